// Character types: what one kind of figure on foot is made of. A type named T lives in the
// folder "Characters": its cache file "Characters\T.QZC" (the ragdoll joints' settings and the
// list of attack files), its skeleton "Characters\T\Body.QZSK" (which gives the joints and the
// bone list), its four camera placements "Characters\T\1.CAM".."4.CAM" and its sounds
// "Characters\T\Run.wav" and "Jump.wav". Every type of the folder is loaded into one
// process-wide list the first time a type is asked for, and is found by the name id of its
// folder name:
//
//     qzCharacterType* type = FindCharacterType(HashString(u"Driver"), false);   // or null
//     qzCharacterType* any = FindCharacterType(id, true);   // a random type when none matches
//     for (const qzCharacterJoint& joint : type->joints) ...
//
// Attack files are XML: every element, whatever its name, applies its attributes in order to
// the attack being read ("Key", "KeyModifier", "Begin", "End", "Combo", "Damage", "Force",
// "RagdollTime", "BeginSound", "HitSound", "EndSound", "DamageBone"). A file named twice (as a
// top-level attack and as a combo, or by itself) is read once and shared through the type's
// attack map, so a combo cycle ends.
//
// Cache file, little-endian; strings are a uint32 length and one byte per character:
//
//     'Q' 'Z' '2', uint32 0, uint32 64, uint32 version (2 written), uint32 joint count N,
//     N joints: parent, child, mass, kind, [limit 1 enabled], min 1, max 1, stop CFM 1,
//               stop ERP 1, [limit 2 enabled], min 2, max 2, stop CFM 2, stop ERP 2
//               (the two bracketed values from version 1 on),
//     from version 2: uint32 attack-file count M, M attack-file names.
//
// Decisions taken here:
//   - The bone list holds the bones' names, not references into the skeleton: the skeleton is
//     read only while the type loads and is gone afterwards.
//   - A missing cache file is normal (the type keeps its skeleton's joints and says nothing);
//     a file that exists but is shorter than ten bytes or lacks the magic is said once
//     ("<path> is not a character type file") and read no further. A joint or attack-file
//     count larger than the bytes left, or a file that ends inside an entry, stops the reading
//     with "<path> is damaged"; what was read before stays. A version above 2 is read as 2,
//     with a console line.
//   - A missing skeleton is said by the skeleton reader; a missing camera file by the camera
//     reader ("... is missing!"); a missing attack file is skipped without a word, an attack
//     file expat refuses says "<file> contains errors".
//   - Loading the list says one line per type with its joint, attack and camera counts, so
//     what a level's figures are made of shows on the console.
//   - With no type loaded at all, a random pick and the warning look-up give null (the caller
//     says so) instead of reaching outside the empty list.
//
// Main thread only; the list owns its types, a type owns its attacks (the attack map).
#pragma once

#include "foundation/shared_string.h"
#include "model/animation/animation.h"
#include "model/animation/skeleton.h"
#include "vehicles/types/cam_mode.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

struct qzCharacterSpawnData;
struct qzMatrix;

// Action keys of attack files ("Key", "KeyModifier"): four attack numbers and three movement
// bits, so a modifier can hold movement bits and one attack number.
enum qzAttackKey : int32_t {
    AK_HIPUNCH = 1,
    AK_LOPUNCH = 2,
    AK_HIKICK = 3,
    AK_LOKICK = 4,
    AK_WALK = 32,
    AK_RUN = 64,
    AK_JUMP = 128,
};
// The code of an action key's name (letter case ignored); 0 for any other text.
int32_t ActionKeyCode(std::string_view name);

// One ragdoll joint between a parent bone and one of its children. Angles are degrees.
struct qzCharacterJoint {
    qzSharedString parent;
    qzSharedString child;
    int32_t depth = 0;  // of the parent in the skeleton; not stored in the cache
    float mass = 10.0f;
    int32_t kind = 2;  // kept and saved; nothing interprets it
    int32_t limit1Enabled = 0;
    float minAngle1 = 0.0f;
    float maxAngle1 = 0.0f;
    float stopCFM1 = 0.0f;
    float stopERP1 = 0.0f;
    int32_t limit2Enabled = 0;
    float minAngle2 = 0.0f;
    float maxAngle2 = 0.0f;
    float stopCFM2 = 0.0f;
    float stopERP2 = 0.0f;
};

// One attack file's content. Its play records point at animations the attack owns.
struct qzCharacterAttack {
    int32_t key = 0;
    int32_t keyModifier = 0;
    std::vector<qzAnimationPlay> beginAnimations;
    std::vector<qzAnimationPlay> endAnimations;
    std::vector<qzCharacterAttack*> combos;  // attacks of the type's attack map
    float damage = 0.0f;
    float force = 0.0f;
    float ragdollTime = 0.0f;
    qzSharedString beginSound;
    qzSharedString hitSound;
    qzSharedString endSound;
    std::vector<int32_t> damageBones;  // indices into the type's bone list
    std::vector<std::unique_ptr<qzAnimation>> animations;
};

class qzCharacterType {
public:
    static constexpr int32_t kVersion = 2;

    qzCharacterType();
    ~qzCharacterType();
    qzCharacterType(const qzCharacterType&) = delete;
    qzCharacterType& operator=(const qzCharacterType&) = delete;

    // Fills the type from its files; `fileName` is the cache file's name as listed ("T.QZC").
    void Load(const qzSharedString& fileName);
    // Writes "Characters\<name>.QZC" (version 2, the joints in their order, the attack files).
    // False, with a console line, when the file could not be written.
    bool SaveBinary() const;
    // Writes camera records 0..3 to "Characters\<name>\1.CAM".."4.CAM" with their twins.
    bool SaveCameras() const;
    // Appends the attack of the named file to `target`: the one of the attack map when the file
    // was read before, else a new attack read from the file; nothing for a missing file.
    void LoadAttacks(const qzSharedString& fileName, std::vector<qzCharacterAttack*>& target);
    // The spawner preview's hook: a type draws nothing.
    void DrawPreview(const qzMatrix& transform, int32_t renderPass);

    // The bone's index in the bone list (letter case ignored), or -1.
    int32_t BoneIndex(std::string_view name) const;

    uint32_t nameId = 0;
    qzSharedString name;
    qzSharedString folder;  // "Characters\<name>"
    std::vector<qzCharacterJoint> joints;
    std::vector<qzSharedString> bones;  // depth first, parents before children
    std::vector<qzSharedString> attackFiles;
    std::vector<qzCharacterAttack*> attacks;  // of the attack map, one per attack file
    struct LessNoCase {
        bool operator()(const qzSharedString& a, const qzSharedString& b) const {
            return a.LessNoCase(b);
        }
    };
    std::map<qzSharedString, std::unique_ptr<qzCharacterAttack>, LessNoCase> attackMap;
    qzCamMode cameras[kFixedCameraCount];
    int32_t cameraFiles = 0;  // camera records read from files (of the first four)
    qzSharedString runSound;
    qzSharedString jumpSound;
};

// The bytes of the type's cache file, as `SaveBinary` writes them.
std::vector<uint8_t> CharacterCacheBytes(const qzCharacterType& type);
// Reads a cache file's bytes into the type (joints and attack files, attacks loaded); `path`
// names the file in console lines. False when the bytes are not a cache file.
bool ReadCharacterCache(qzCharacterType& type, const qzSharedString& path,
                        const std::vector<uint8_t>& bytes);
// Parses an attack file's text into the attack (the reader of attack files).
void ParseCharacterAttack(qzCharacterType& type, qzCharacterAttack& attack,
                          const qzSharedString& fileName, const char* text, int32_t length);

// Loads every "Characters\*.QZC" into the list when it is empty (sorted by name), and says on
// the console what each type holds: "Character type Driver: 7 joints, 2 attacks, 4 cameras".
void LoadCharacterTypes();
// The first type whose name id is `nameId`; else a random one when `randomWhenMissing`, else
// null. Null when no type is loaded at all.
qzCharacterType* FindCharacterType(uint32_t nameId, bool randomWhenMissing);
// The type named by a character spawner's record (name id 0 for an empty name).
qzCharacterType* FindCharacterTypeByName(const qzCharacterSpawnData& data, bool randomWhenMissing);
// The first type whose name begins with `name` (letter case ignored); else "Unable to find
// Character: <name>" and the first type. Null when no type is loaded.
qzCharacterType* FindCharacterTypeOrWarn(const qzSharedString& name);
// The loaded list, in load order.
const std::vector<std::unique_ptr<qzCharacterType>>& CharacterTypes();
// Empties the list (shutdown, and tests that change the folder).
void ReleaseCharacterTypes();
