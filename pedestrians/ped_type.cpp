/*
 * Reads the pedestrian folders into shared records of body, animations, attacks and sound paths,
 * and finds a record by the start of its name. Two function-local statics hold the state: one owns
 * the records, the other lists bare pointers to those of the latest load. LoadPedTypes clears the
 * list but not the owner, so pointers given out earlier stay valid until ReleasePedTypes.
 * LoadPedType touches neither, and its caller owns the result.
 */
#include "pedestrians/ped_type.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "model/mesh/soft_mesh.h"
#include "video/video.h"

#include <string>

namespace {

constexpr float kPi = 3.14159265f;

// Every record ever loaded, and the current list (the newest of them).
std::vector<std::unique_ptr<qzPedType>>& AllRecords() {
    static std::vector<std::unique_ptr<qzPedType>> records;
    return records;
}

std::vector<qzPedType*>& CurrentList() {
    static std::vector<qzPedType*> list;
    return list;
}

// In the order of SoundSet, as LoadPedType uses the set's number as the index.
const char16_t* const kSoundPatterns[qzPedType::SoundSetCount] = {
    u"Hit*.WAV", u"Die*.WAV", u"Scream*.WAV", u"Shout*.WAV", u"gun_fire*.WAV", u"Pray*.WAV"};

// Fills `attackAnimations` and `attackSounds` in step, so one index names an attack and its sound.
// The sound path is the animation path with its last four characters replaced: "AttackH1.QZA"
// gives "AttackH1.WAV". Whether that file exists is not checked.
void LoadAttacks(qzPedType& type, const char16_t* pattern,
                 std::vector<std::unique_ptr<qzAnimation>>& into) {
    std::vector<qzSharedString> files;
    FindFiles(files, type.FilePath(pattern), true, true);
    for (const qzSharedString& file : files) {
        into.push_back(std::make_unique<qzAnimation>(file, true));
        // The bare pointer survives growth of `into`, which moves the unique_ptr and not the
        // animation.
        type.attackAnimations.push_back(into.back().get());
        const qzSharedString stem = file.Mid(0, file.Length() - 4);
        type.attackSounds.push_back(FormatString(u"%ls.WAV", stem.CStr()));
    }
}

}  // namespace

// Indexed by AnimationIndex, so both must change together: DieFront is 5 and picks "die_front".
const char16_t* const qzPedType::kAnimationNames[AnimationCount] = {
    u"Walk",       u"Run",        u"Jump",      u"Wave",       u"Hit",       u"die_front",
    u"die_back",   u"Launch",     u"Show1",     u"Show2",      u"Idle",      u"Pray",
    u"StandShoot", u"WalkFShoot", u"RunFShoot", u"WalkLShoot", u"WalkRShoot"};

// Constructor and destructor are defined here because the header only declares qzSoftMesh, and
// unique_ptr needs the full type to delete it.
qzPedType::qzPedType() = default;
qzPedType::~qzPedType() = default;

qzSharedString qzPedType::FilePath(const char16_t* file) const {
    return FormatString(u"Pedestrians\\%ls\\%ls", name.CStr(), file);
}

std::unique_ptr<qzPedType> LoadPedType(const qzSharedString& name) {
    auto type = std::make_unique<qzPedType>();
    type->name = name;
    type->skeletonPath = type->FilePath(u"Body.QZSK");

    qzBox bounds{};
    if (EngineVideo() != nullptr) {
        type->body = std::make_unique<qzSoftMesh>(type->FilePath(u"Body.QZM"));
        bounds = type->body->bounds;
    }
    // The body faces the other way from the figure it stands for: turned half about up.
    qzMatrix turn = kIdentityMatrix;
    MatrixRotateWorldAxis(turn, {0.0f, 1.0f, 0.0f}, kPi);
    // Half a turn about y negates x and z of the centre and keeps its height: (2, 30, 1) becomes
    // (-2, 30, -1). The size stored below is the full one, twice the half extents.
    const qzBox turned = TransformBox(bounds, turn);
    type->boundsCentre = turned.centre;
    type->boundsSize = turned.halfExtents * 2.0f;

    const qzPedType::AnimationIndex required[] = {qzPedType::Walk,    qzPedType::Jump,
                                                  qzPedType::Run,     qzPedType::DieFront,
                                                  qzPedType::DieBack, qzPedType::Hit};
    // The two lists together cover the enum, 6 + 11 = 17. An index in neither would stay null
    // without a word.
    const qzPedType::AnimationIndex optional[] = {
        qzPedType::Launch,     qzPedType::Show1,     qzPedType::Show2,      qzPedType::StandShoot,
        qzPedType::WalkFShoot, qzPedType::RunFShoot, qzPedType::WalkLShoot, qzPedType::WalkRShoot,
        qzPedType::Wave,       qzPedType::Idle,      qzPedType::Pray};
    auto path = [&type](int32_t index) {
        return type->FilePath(
            (std::u16string(qzPedType::kAnimationNames[index]) + u".QZA").c_str());
    };
    for (qzPedType::AnimationIndex index : required) {
        type->animations[index] = std::make_unique<qzAnimation>(path(index), true);
    }
    for (qzPedType::AnimationIndex index : optional) {
        if (FileExists(path(index))) {
            type->animations[index] = std::make_unique<qzAnimation>(path(index), false);
        }
    }

    // High attacks go first, so with two of them the low ones start at index 2 of
    // `attackAnimations`.
    LoadAttacks(*type, u"AttackH*.QZA", type->highAttacks);
    LoadAttacks(*type, u"AttackL*.QZA", type->lowAttacks);

    for (int32_t set = 0; set < qzPedType::SoundSetCount; ++set) {
        for (const qzSharedString& file : ListFiles(type->FilePath(kSoundPatterns[set]))) {
            // The listed names are joined to the type's folder again, while LoadAttacks uses the
            // paths from FindFiles as they come.
            type->soundSets[set].push_back(type->FilePath(file.CStr()));
        }
    }
    type->walkSpeed = 20.0f;
    type->runSpeed = 60.0f;
    type->sideSpeed = 20.0f;
    return type;
}

void LoadPedTypes() {
    std::vector<qzPedType*>& list = CurrentList();
    list.clear();
    for (const qzSharedString& folder : ListFiles(qzSharedString(u"Pedestrians\\*."))) {
        AllRecords().push_back(LoadPedType(folder));
        list.push_back(AllRecords().back().get());
    }
}

qzPedType* FindPedType(const qzSharedString& name) {
    const std::vector<qzPedType*>& list = CurrentList();
    for (qzPedType* type : list) {
        // "walk" finds "Walker"; if several names begin that way, the first in list order wins.
        if (type->name.StartsWithNoCase(name)) {
            return type;
        }
    }
    ConsolePrintf(&g_Console, "Unable to find Ped: %ls", name.CStr());
    return list.empty() ? nullptr : list.front();
}

const std::vector<qzPedType*>& PedTypes() {
    return CurrentList();
}

// Ends the life of every qzPedType handed out, with its animations and body, so no pedestrian that
// uses one may remain.
void ReleasePedTypes() {
    CurrentList().clear();
    AllRecords().clear();
}
