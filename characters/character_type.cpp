/*
 * Builds character types from their files, writes them back and keeps the loaded ones in one list.
 * Loading a type walks its skeleton first, then lays the cache file's joint values over the joints
 * found there, and then reads the attack files, which need the bone list. Attacks are shared
 * inside a type through its attack map; everything else that refers to an attack holds a plain
 * pointer. The look-ups fill the list on demand, so callers need no loading step of their own.
 */
#include "characters/character_type.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/name_hash.h"
#include "mission/objects/spawning_actions.h"
#include "platform/text/random.h"
#include "vehicles/types/file_bytes.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstring>

namespace {

// The types sit behind unique_ptrs, so pointers given out by the look-ups stay good while the list
// grows, until `ReleaseCharacterTypes`.
std::vector<std::unique_ptr<qzCharacterType>> g_types;

// This is less than the full header of 3 + 4 * 4 = 19 bytes. A 12-byte file with the right magic
// passes this test and is then reported as damaged, because the reads run out.
constexpr size_t kMinimumFile = 10;
constexpr uint32_t kHeaderWord = 64;

// Little-endian reads that stop at the end: `ok` turns false once a read runs past the bytes.
class CacheReader {
public:
    // The reader keeps a reference, so the bytes must outlive it.
    explicit CacheReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    uint32_t U32() {
        if (Left() < 4) {
            ok = false;
            // Jumping to the end makes every later read of a value fail as well, so callers may
            // read several values and test `ok` once.
            position_ = bytes_.size();
            return 0;
        }
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            // Putting the value together byte by byte makes the result independent of the
            // machine's byte order: 40 00 00 00 in hex gives 64.
            value |= static_cast<uint32_t>(bytes_[position_ + static_cast<size_t>(i)]) << (8 * i);
        }
        position_ += 4;
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float Float() { return std::bit_cast<float>(U32()); }
    qzSharedString String() {
        const uint32_t length = U32();
        // `ok` has to be tested too: a failed length read returns 0, which would otherwise pass
        // for an empty string.
        if (!ok || length > Left()) {
            ok = false;
            position_ = bytes_.size();
            return qzSharedString();
        }
        const char* text = reinterpret_cast<const char*>(bytes_.data() + position_);
        position_ += length;
        return qzSharedString::FromNarrowBytes(text, static_cast<int32_t>(length));
    }
    // Skipping stops at the end without clearing `ok`; the next read of a value then reports the
    // shortage.
    void Skip(size_t count) { position_ = std::min(bytes_.size(), position_ + count); }
    size_t Left() const { return bytes_.size() - position_; }

    bool ok = true;

private:
    const std::vector<uint8_t>& bytes_;
    size_t position_ = 0;
};

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void PutFloat(std::vector<uint8_t>& out, float value) {
    PutU32(out, std::bit_cast<uint32_t>(value));
}

// As the output stream writes a narrow string: the length, then the low byte of each character.
void PutString(std::vector<uint8_t>& out, const qzSharedString& text) {
    // Each character becomes one byte, so the character count is also the byte count that
    // `CacheReader::String` expects.
    PutU32(out, static_cast<uint32_t>(text.Length()));
    for (char16_t c : text.View()) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
    }
}

// Adds the bone, then for each child the joint to it and the child's whole subtree. For a bone A
// with children B and C, where B has a child D, the bones come out as A, B, D, C and the joints as
// A-B (depth 0), B-D (depth 1), A-C (depth 0).
void WalkBones(const qzBone& bone, int32_t depth, qzCharacterType& type) {
    type.bones.push_back(bone.name);
    for (const qzBone& child : bone.children) {
        // This reference must not be used after the recursive call, which may grow `joints` and
        // move its elements.
        qzCharacterJoint& joint = type.joints.emplace_back();
        joint.parent = bone.name;
        joint.child = child.name;
        joint.depth = depth;
        WalkBones(child, depth + 1, type);
    }
}

// The smallest joint entry: two empty names and ten values.
constexpr size_t kSmallestJoint = 8 + 10 * 4;

}  // namespace

int32_t ActionKeyCode(std::string_view name) {
    struct Key {
        std::string_view name;
        int32_t code;
    };
    static constexpr Key kKeys[] = {{"AK_HIPUNCH", AK_HIPUNCH}, {"AK_LOPUNCH", AK_LOPUNCH},
                                    {"AK_HIKICK", AK_HIKICK},   {"AK_LOKICK", AK_LOKICK},
                                    {"AK_WALK", AK_WALK},       {"AK_RUN", AK_RUN},
                                    {"AK_JUMP", AK_JUMP}};
    for (const Key& key : kKeys) {
        // The sizes are compared first because `std::equal` takes its length from the first range
        // only. Just the given name is turned to upper case, so the table's names must be upper
        // case.
        if (key.name.size() == name.size() &&
            std::equal(name.begin(), name.end(), key.name.begin(), [](char a, char b) {
                return std::toupper(static_cast<unsigned char>(a)) == b;
            })) {
            return key.code;
        }
    }
    return 0;
}

qzCharacterType::qzCharacterType() = default;
qzCharacterType::~qzCharacterType() = default;

void qzCharacterType::Load(const qzSharedString& fileName) {
    // Cuts the four characters of ".QZC": "Driver.QZC" has 10, which leaves the 6 of "Driver". The
    // maximum keeps a shorter name from giving a negative length.
    const int32_t nameLength = std::max(0, fileName.Length() - 4);
    name = qzSharedString::FromWide(fileName.CStr(), nameLength);
    folder = FormatString(u"Characters\\%ls", name.CStr());
    nameId = HashString(name);
    joints.clear();
    bones.clear();
    attackFiles.clear();
    // `attacks` holds plain pointers into `attackMap`, so the two must be emptied together.
    attacks.clear();
    attackMap.clear();
    for (qzCamMode& camera : cameras) {
        camera = qzCamMode();
    }
    cameraFiles = 0;
    runSound = qzSharedString();
    jumpSound = qzSharedString();

    {
        // The skeleton is read for its bone tree only; the reader says when it is missing.
        const qzSkeleton skeleton(FormatString(u"%ls\\Body.QZSK", folder.CStr()), nullptr);
        // The skeleton has to be walked before the cache is read: joint entries are matched
        // against its joints, and "DamageBone" attributes are resolved in the bone list filled
        // here.
        for (const qzBone& top : skeleton.TopLevelBones()) {
            WalkBones(top, 0, *this);
        }
    }

    const qzSharedString path = FormatString(u"Characters\\%ls", fileName.CStr());
    std::vector<uint8_t> bytes;
    if (!ReadVehicleFile(path, bytes)) {
        return;  // no cache: the skeleton's joints, default cameras, no sounds
    }
    // False means the bytes are no cache file at all. A damaged one gives true, so its type still
    // gets cameras and sounds.
    if (!ReadCharacterCache(*this, path, bytes)) {
        return;
    }
    cameraFiles = LoadFixedCameras(folder, cameras);
    runSound = FormatString(u"%ls\\Run.wav", folder.CStr());
    jumpSound = FormatString(u"%ls\\Jump.wav", folder.CStr());
}

bool ReadCharacterCache(qzCharacterType& type, const qzSharedString& path,
                        const std::vector<uint8_t>& bytes) {
    // The size test comes first so that the comparison cannot read past a short file.
    if (bytes.size() < kMinimumFile || std::memcmp(bytes.data(), "QZ2", 3) != 0) {
        ConsolePrintf(&g_Console, "%ls is not a character type file", path.CStr());
        return false;
    }
    CacheReader in(bytes);
    in.Skip(3);
    // The two words between the magic and the version are read only to step over them; their
    // values are not checked.
    in.U32();
    in.U32();
    uint32_t version = in.U32();
    if (version > static_cast<uint32_t>(qzCharacterType::kVersion)) {
        ConsolePrintf(&g_Console, "%ls has format version %u: read as version %d", path.CStr(),
                      version, qzCharacterType::kVersion);
        version = qzCharacterType::kVersion;
    }
    const uint32_t count = in.U32();
    // A joint takes at least 48 bytes, so with 96 bytes left a count of 3 is refused before the
    // loop starts. A header that ended early is caught here too, through `ok`.
    if (!in.ok || count > in.Left() / kSmallestJoint) {
        ConsolePrintf(&g_Console, "%ls is damaged", path.CStr());
        return true;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const qzSharedString parent = in.String();
        const qzSharedString child = in.String();
        // Version 0 lacks the two enable values: 10 values take 40 bytes, 12 take 48. Testing for
        // all of them at once means that no joint is left half filled.
        const size_t values = version >= 1 ? 12 : 10;
        if (!in.ok || in.Left() < values * 4) {
            ConsolePrintf(&g_Console, "%ls is damaged", path.CStr());
            return true;
        }
        auto found = std::find_if(
            type.joints.begin(), type.joints.end(), [&](const qzCharacterJoint& joint) {
                return joint.parent.EqualsNoCase(parent) && joint.child.EqualsNoCase(child);
            });
        // An entry for a joint of the skeleton updates it in place, so its position and depth
        // stay. Any other entry is added at the end with depth 0.
        if (found == type.joints.end()) {
            qzCharacterJoint& added = type.joints.emplace_back();
            added.parent = parent;
            added.child = child;
            // Adding an element may move the vector, so the old iterator cannot be used any more.
            found = type.joints.end() - 1;
        }
        qzCharacterJoint& joint = *found;
        joint.mass = in.Float();
        joint.kind = in.I32();
        // For version 0 the enable values keep what the joint already had, which is 0 after
        // `Load`.
        if (version >= 1) {
            joint.limit1Enabled = in.I32();
        }
        joint.minAngle1 = in.Float();
        joint.maxAngle1 = in.Float();
        joint.stopCFM1 = in.Float();
        joint.stopERP1 = in.Float();
        if (version >= 1) {
            joint.limit2Enabled = in.I32();
        }
        joint.minAngle2 = in.Float();
        joint.maxAngle2 = in.Float();
        joint.stopCFM2 = in.Float();
        joint.stopERP2 = in.Float();
    }
    if (version >= 2) {
        const uint32_t files = in.U32();
        // Every name takes at least its length word.
        if (!in.ok || files > in.Left() / 4) {
            ConsolePrintf(&g_Console, "%ls is damaged", path.CStr());
            return true;
        }
        type.attackFiles.resize(files);
        for (uint32_t i = 0; i < files; ++i) {
            type.attackFiles[i] = in.String();
            if (!in.ok) {
                ConsolePrintf(&g_Console, "%ls is damaged", path.CStr());
                // Drops the entry that failed and the unread ones after it; the names before it
                // are kept and their attacks are still loaded below.
                type.attackFiles.resize(i);
                break;
            }
        }
        for (const qzSharedString& file : type.attackFiles) {
            type.LoadAttacks(file, type.attacks);
        }
    }
    return true;
}

// The order and widths here must match `ReadCharacterCache`, enable values included, since the
// version written is always the newest. A type without joints or attack files gives 3 + 5 * 4 = 23
// bytes.
std::vector<uint8_t> CharacterCacheBytes(const qzCharacterType& type) {
    std::vector<uint8_t> out = {'Q', 'Z', '2'};
    PutU32(out, 0);
    PutU32(out, kHeaderWord);
    PutU32(out, qzCharacterType::kVersion);
    PutU32(out, static_cast<uint32_t>(type.joints.size()));
    for (const qzCharacterJoint& joint : type.joints) {
        PutString(out, joint.parent);
        PutString(out, joint.child);
        PutFloat(out, joint.mass);
        PutU32(out, static_cast<uint32_t>(joint.kind));
        PutU32(out, static_cast<uint32_t>(joint.limit1Enabled));
        PutFloat(out, joint.minAngle1);
        PutFloat(out, joint.maxAngle1);
        PutFloat(out, joint.stopCFM1);
        PutFloat(out, joint.stopERP1);
        PutU32(out, static_cast<uint32_t>(joint.limit2Enabled));
        PutFloat(out, joint.minAngle2);
        PutFloat(out, joint.maxAngle2);
        PutFloat(out, joint.stopCFM2);
        PutFloat(out, joint.stopERP2);
    }
    PutU32(out, static_cast<uint32_t>(type.attackFiles.size()));
    for (const qzSharedString& file : type.attackFiles) {
        PutString(out, file);
    }
    return out;
}

bool qzCharacterType::SaveBinary() const {
    return WriteVehicleFile(FormatString(u"Characters\\%ls.QZC", name.CStr()),
                            CharacterCacheBytes(*this));
}

bool qzCharacterType::SaveCameras() const {
    return SaveFixedCameras(folder, cameras);
}

void qzCharacterType::LoadAttacks(const qzSharedString& fileName,
                                  std::vector<qzCharacterAttack*>& target) {
    // The map compares names without regard to letter case, so two spellings that differ only in
    // case share one attack.
    auto known = attackMap.find(fileName);
    if (known != attackMap.end()) {
        target.push_back(known->second.get());
        return;
    }
    std::vector<uint8_t> bytes;
    // A missing file is not remembered in the map, so each further mention tries to read it again.
    if (!ReadVehicleFile(fileName, bytes)) {
        return;
    }
    auto owned = std::make_unique<qzCharacterAttack>();
    qzCharacterAttack* attack = owned.get();
    target.push_back(attack);
    // The entry must be in the map before parsing: a combo that leads back to this file then finds
    // it, where it would otherwise recurse without end. `attack` was taken beforehand because the
    // move empties `owned`.
    attackMap.emplace(fileName, std::move(owned));
    ParseCharacterAttack(*this, *attack, fileName, reinterpret_cast<const char*>(bytes.data()),
                         static_cast<int32_t>(bytes.size()));
}

void qzCharacterType::DrawPreview(const qzMatrix&, int32_t) {}

// When two bones share a name, the first in the list wins.
int32_t qzCharacterType::BoneIndex(std::string_view boneName) const {
    const qzSharedString wanted =
        qzSharedString::FromNarrowBytes(boneName.data(), static_cast<int32_t>(boneName.size()));
    for (size_t i = 0; i < bones.size(); ++i) {
        if (bones[i].EqualsNoCase(wanted)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

void LoadCharacterTypes() {
    // If the folder holds no cache file, the list stays empty and every look-up searches the
    // folder again.
    if (!g_types.empty()) {
        return;
    }
    for (const qzSharedString& file : ListFiles(u"Characters\\*.QZC")) {
        auto type = std::make_unique<qzCharacterType>();
        type->Load(file);
        ConsolePrintf(&g_Console, "Character type %ls: %d joints, %d attacks, %d cameras",
                      type->name.CStr(), static_cast<int>(type->joints.size()),
                      static_cast<int>(type->attacks.size()), static_cast<int>(type->cameraFiles));
        g_types.push_back(std::move(type));
    }
}

qzCharacterType* FindCharacterType(uint32_t nameId, bool randomWhenMissing) {
    LoadCharacterTypes();
    for (const auto& type : g_types) {
        if (type->nameId == nameId) {
            return type.get();
        }
    }
    // The test for an empty list also keeps the remainder below from dividing by zero.
    if (!randomWhenMissing || g_types.empty()) {
        return nullptr;
    }
    return g_types[static_cast<size_t>(qz::platform::Rand()) % g_types.size()].get();
}

qzCharacterType* FindCharacterTypeByName(const qzCharacterSpawnData& data, bool randomWhenMissing) {
    return FindCharacterType(HashString(data.typeName), randomWhenMissing);
}

qzCharacterType* FindCharacterTypeOrWarn(const qzSharedString& typeName) {
    LoadCharacterTypes();
    for (const auto& type : g_types) {
        // A prefix is enough, so "Dri" finds "Driver"; among several matches the load order
        // decides.
        if (type->name.StartsWithNoCase(typeName)) {
            return type.get();
        }
    }
    ConsolePrintf(&g_Console, "Unable to find Character: %ls", typeName.CStr());
    return g_types.empty() ? nullptr : g_types.front().get();
}

// Unlike the look-ups this loads nothing, so the list is empty until one of them or
// `LoadCharacterTypes` has run.
const std::vector<std::unique_ptr<qzCharacterType>>& CharacterTypes() {
    return g_types;
}

// Destroys the types and their attacks, so every pointer from a look-up becomes invalid. The next
// look-up loads the folder again.
void ReleaseCharacterTypes() {
    g_types.clear();
}
