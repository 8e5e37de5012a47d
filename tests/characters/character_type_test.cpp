/*
 * Checks how character types are read, saved and looked up, from cache, skeleton, camera and
 * attack files to the list of loaded types and the joint copies made for driver figures. Loading a
 * type starts with the skeleton, which gives bones and default joints; cache entries then change
 * or extend those joints, and cameras and attacks follow. The tests build cache files byte by
 * byte, so that versions, damage and cut entries can be chosen exactly, and compare both the
 * resulting type and the captured log. The loaded list is shared by the whole process, so the
 * fixtures release it around their tests.
 */
#include "characters/character_type.h"
#include "characters/character_registration.h"
#include "foundation/name_hash.h"
#include "fuzz/character_cache_fuzz_entries.h"
#include "mission/objects/spawning_actions.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tools/animation_writers.h"
#include "tools/demo_characters.h"
#include "vehicles/types/driver_character.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

namespace {

std::string AsText(const std::vector<uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// Each bone is one unit long along y; these tests look at names and order, not at the shape.
SkeletonBoneRecord Bone(const char* name, std::vector<SkeletonBoneRecord> children = {}) {
    SkeletonBoneRecord bone;
    bone.name = name;
    bone.tail = {0.0f, 1.0f, 0.0f};
    bone.children = std::move(children);
    return bone;
}

// Root with two children, the first with a child of its own.
std::vector<uint8_t> SmallSkeleton() {
    std::vector<SkeletonBoneRecord> bones{
        Bone("Root", {Bone("Spine", {Bone("Head")}), Bone("Leg")})};
    // The numbers run depth first: Root 0, Spine 1, Head 2, Leg 3. The default joints follow the
    // same order, so joints[0] is Root to Spine, joints[1] Spine to Head and joints[2] Root to
    // Leg, and the tests below index them that way.
    NumberBonesDepthFirst(bones);
    return EncodeSkeleton(bones, 3);
}

// Builds a cache file in memory. The methods return the object itself, so a file reads as one
// chain in the order of its fields.
class Bytes {
public:
    // Adds the characters alone, with no length and no closing zero.
    Bytes& Raw(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    // Low byte first whatever the host's byte order: 500, which is 0x1F4, becomes F4 01 00 00.
    Bytes& U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
        return *this;
    }
    // Stores the float's bit pattern, so 1.0 becomes 00 00 80 3F.
    Bytes& F(float value) { return U32(std::bit_cast<uint32_t>(value)); }
    // The length comes first and no closing zero is written: "Hat" takes seven bytes, 03 00 00 00
    // and its three letters.
    Bytes& S(std::string_view text) { return U32(static_cast<uint32_t>(text.size())).Raw(text); }
    // Three letters and four numbers make 19 bytes, the length the saving test cuts off for its
    // comparison.
    Bytes& Header(uint32_t version, uint32_t joints) {
        return Raw("QZ2").U32(0).U32(64).U32(version).U32(joints);
    }
    // A joint entry whose values count up from `first`; the limit flags only from version 1.
    Bytes& Joint(std::string_view parent, std::string_view child, uint32_t version, float first) {
        // With first = 1 the mass is 1, minAngle1 is 2, stopERP1 is 5 and stopERP2 is 9, while
        // kind is 7 for any first. Distinct values show at once when a reader has slipped by a
        // field. Without the two flags an entry is eight bytes shorter.
        S(parent).S(child).F(first).U32(7);
        if (version >= 1) {
            U32(1);
        }
        F(first + 1).F(first + 2).F(first + 3).F(first + 4);
        if (version >= 1) {
            U32(1);
        }
        return F(first + 5).F(first + 6).F(first + 7).F(first + 8);
    }

    std::vector<uint8_t> bytes;
};

class CharacterTypeFiles : public TempFolderTest {
protected:
    // The list of types outlives a test, so it is emptied both before and after; otherwise types
    // from an earlier folder would be found in this one.
    void SetUp() override {
        TempFolderTest::SetUp();
        ReleaseCharacterTypes();
    }
    void TearDown() override {
        ReleaseCharacterTypes();
        TempFolderTest::TearDown();
    }

    // Writes only what is asked for: an empty cache means no .QZC file at all, which is not the
    // same as a cache without entries. Cameras are numbered from 1.
    void WriteType(const std::string& name, const std::vector<uint8_t>& cache, bool skeleton,
                   int cameras) {
        if (!cache.empty()) {
            WriteHostFile(folder_ / "Characters" / (name + ".QZC"), AsText(cache));
        }
        if (skeleton) {
            WriteHostFile(folder_ / "Characters" / name / "Body.QZSK", AsText(SmallSkeleton()));
        }
        for (int i = 1; i <= cameras; ++i) {
            qzCamMode camera;
            // The file's number doubles as its x position, so a test can tell which file ended up
            // in which slot.
            camera.Position = {static_cast<float>(i), 0.0f, 0.0f};
            WriteHostFile(folder_ / "Characters" / name / (std::to_string(i) + ".CAM"),
                          AsText(CameraViewBytes(camera, false)));
        }
    }
    // The path is relative to the Characters folder.
    void WriteAttack(const std::string& file, const std::string& text) {
        WriteHostFile(folder_ / "Characters" / file, text);
    }
};

TEST_F(CharacterTypeFiles, TheSkeletonGivesBonesAndDefaultJointsDepthFirst) {
    // The cache lists no joints and no attacks, so the joints checked below can only come from the
    // skeleton.
    WriteType("Walker", Bytes().Header(2, 0).U32(0).bytes, true, 4);
    qzCharacterType type;
    type.Load(u"Walker.QZC");
    EXPECT_EQ(type.name.View(), std::u16string_view(u"Walker"));
    EXPECT_EQ(type.folder.View(), std::u16string_view(u"Characters\\Walker"));
    EXPECT_EQ(type.nameId, HashString(u"Walker"));
    ASSERT_EQ(type.bones.size(), 4u);
    EXPECT_EQ(type.bones[2].View(),
              std::u16string_view(u"Head"));  // the first child's child before the leg
    ASSERT_EQ(type.joints.size(), 3u);
    struct Expected {
        const char16_t* parent;
        const char16_t* child;
        int32_t depth;
    };
    // Depth counts from the root's own pairs: Root to Spine and Root to Leg are 0, and Spine to
    // Head is one level down.
    const Expected expected[] = {
        {u"Root", u"Spine", 0}, {u"Spine", u"Head", 1}, {u"Root", u"Leg", 0}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(type.joints[i].parent.View(), std::u16string_view(expected[i].parent));
        EXPECT_EQ(type.joints[i].child.View(), std::u16string_view(expected[i].child));
        EXPECT_EQ(type.joints[i].depth, expected[i].depth);
        EXPECT_EQ(type.joints[i].mass, 10.0f);
        EXPECT_EQ(type.joints[i].kind, 2);
    }
    EXPECT_EQ(type.runSound.View(), std::u16string_view(u"Characters\\Walker\\Run.wav"));
    EXPECT_EQ(type.jumpSound.View(), std::u16string_view(u"Characters\\Walker\\Jump.wav"));
    // Slot i holds file i + 1, so the first four have x from 1 to 4 and the slots after them keep
    // the default 0.
    for (int32_t i = 0; i < kFixedCameraCount; ++i) {
        EXPECT_EQ(type.cameras[i].Position.x, i < 4 ? static_cast<float>(i + 1) : 0.0f) << i;
    }
    EXPECT_EQ(type.cameras[3].Mode, 3);
}

TEST_F(CharacterTypeFiles, SavingAndLoadingGiveBackTheJointsAndAttackList) {
    // No cache file yet: Load still gives the three joints of the skeleton, which are then changed
    // and saved.
    WriteType("Walker", {}, true, 0);
    WriteAttack("Walker/Kick.xml", "<A Key=\"AK_HIKICK\"/>");
    qzCharacterType type;
    type.Load(u"Walker.QZC");
    // Index 1 is the pair Spine to Head. The values differ from the defaults, so finding them
    // again proves they came through the file.
    type.joints[1].mass = 3.5f;
    type.joints[1].limit1Enabled = 1;
    type.joints[1].minAngle1 = -45.0f;
    type.joints[1].stopERP2 = 0.25f;
    qzCharacterJoint& extra = type.joints.emplace_back();  // a pair the skeleton does not have
    extra.parent = u"Head";
    extra.child = u"Hat";
    extra.kind = 5;
    type.attackFiles = {u"Characters\\Walker\\Kick.xml", u"Characters\\Walker\\Kick.xml"};

    // Saving goes to a separate folder, so the written bytes are copied to where Load reads before
    // the second type is loaded.
    const std::filesystem::path out = UseWriteFolder("out");
    ASSERT_TRUE(type.SaveBinary());
    const std::string written = ReadHostFile(out / "Characters" / "Walker.QZC");
    ASSERT_EQ(written, AsText(CharacterCacheBytes(type)));
    // The count is 4: three pairs from the skeleton and the added one.
    EXPECT_EQ(written.substr(0, 19), AsText(Bytes().Header(2, 4).bytes));
    WriteHostFile(folder_ / "Characters" / "Walker.QZC", written);

    qzCharacterType again;
    again.Load(u"Walker.QZC");
    ASSERT_EQ(again.joints.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(again.joints[i].parent.View(), type.joints[i].parent.View());
        EXPECT_EQ(again.joints[i].child.View(), type.joints[i].child.View());
        EXPECT_EQ(again.joints[i].mass, type.joints[i].mass);
        EXPECT_EQ(again.joints[i].kind, type.joints[i].kind);
        EXPECT_EQ(again.joints[i].limit1Enabled, type.joints[i].limit1Enabled);
        EXPECT_EQ(again.joints[i].minAngle1, type.joints[i].minAngle1);
        EXPECT_EQ(again.joints[i].stopERP2, type.joints[i].stopERP2);
    }
    EXPECT_EQ(again.joints[3].depth, 0);  // not stored: an added pair has depth 0
    ASSERT_EQ(again.attackFiles.size(), 2u);
    EXPECT_EQ(again.attackFiles[1].View(), type.attackFiles[1].View());
    // Listed twice, read once: one attack referred to twice.
    ASSERT_EQ(again.attacks.size(), 2u);
    // Compares the pointers, not the contents: both entries lead to the same attack.
    EXPECT_EQ(again.attacks[0], again.attacks[1]);
    EXPECT_EQ(again.attackMap.size(), 1u);
    EXPECT_EQ(again.attacks[0]->key, AK_HIKICK);

    const std::filesystem::path cameras = UseWriteFolder("cameras");
    // Index 2 is saved as 3.CAM, because the file numbers start at 1.
    again.cameras[2].Position = {4.0f, 5.0f, 6.0f};
    ASSERT_TRUE(again.SaveCameras());
    for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(std::filesystem::exists(cameras / "Characters" / "Walker" /
                                            (std::to_string(i) + ".CAM")));
        EXPECT_TRUE(std::filesystem::exists(cameras / "Characters" / "Walker" /
                                            (std::to_string(i) + ".CAMWii")));
    }
    // Only the first four slots are saved, although the type has more.
    EXPECT_FALSE(std::filesystem::exists(cameras / "Characters" / "Walker" / "5.CAM"));
    EXPECT_EQ(ReadHostFile(cameras / "Characters" / "Walker" / "3.CAM"),
              AsText(CameraViewBytes(again.cameras[2], false)));
}

TEST_F(CharacterTypeFiles, EachFileIsReadWithItsOwnVersion) {
    struct Case {
        uint32_t version;
        bool flagsRead;
        bool attacksRead;
        bool reported;
    };
    WriteAttack("Walker/Kick.xml", "<A Key=\"AK_LOKICK\"/>");
    // The flags column starts with version 1 and the attack list with version 2. An unknown
    // version 7 is laid out and read like version 2, and is the only one that is reported.
    for (const Case& c : {Case{2, true, true, false}, Case{0, false, false, false},
                          Case{1, true, false, false}, Case{7, true, true, true}}) {
        Bytes cache;
        // The first entry changes the skeleton's pair Spine to Head in place; the second names a
        // pair the skeleton lacks and is appended at index 3. Three and one make the four joints
        // expected below.
        cache.Header(c.version, 2)
            .Joint("Spine", "head", c.version, 1.0f)
            .Joint("Head", "Hat", c.version, 20.0f);
        if (c.version >= 2) {
            cache.U32(1).S("Characters\\Walker\\Kick.xml");
        }
        WriteType("Walker", cache.bytes, true, 4);
        // A new capture for each version, so the line about version 7 cannot be counted for
        // another one.
        LogCapture log;
        qzCharacterType type;
        type.Load(u"Walker.QZC");
        SCOPED_TRACE(c.version);
        ASSERT_EQ(type.joints.size(), 4u);
        // The entry finds the skeleton's pair whatever the letter case.
        const qzCharacterJoint& head = type.joints[1];
        EXPECT_EQ(head.mass, 1.0f);
        EXPECT_EQ(head.kind, 7);
        // A version 0 entry has no flags, which leaves both limits off while the numbers around
        // them are still read into the right fields.
        EXPECT_EQ(head.limit1Enabled, c.flagsRead ? 1 : 0);
        EXPECT_EQ(head.minAngle1, 2.0f);
        EXPECT_EQ(head.stopERP1, 5.0f);
        EXPECT_EQ(head.limit2Enabled, c.flagsRead ? 1 : 0);
        EXPECT_EQ(head.stopERP2, 9.0f);
        EXPECT_EQ(type.joints[3].child.View(), std::u16string_view(u"Hat"));
        EXPECT_EQ(type.joints[3].mass, 20.0f);
        EXPECT_EQ(type.attacks.size(), c.attacksRead ? 1u : 0u);
        EXPECT_EQ(log.Count(u"Characters\\Walker.QZC has format version 7: read as version 2"),
                  c.reported ? 1u : 0u);
    }
}

TEST_F(CharacterTypeFiles, BadAndMissingFilesAreSaidAndKeepWhatWasRead) {
    struct Case {
        const char* what;
        std::vector<uint8_t> cache;
        const char16_t* line;  // null: nothing said about the cache
        size_t joints;
        bool cameras;
    };
    // Three letters, one number and two more letters are nine bytes: the right start, but shorter
    // than the header.
    Bytes nine;
    nine.Raw("QZ2").U32(0).Raw("xx");
    // A full header whose third letter is wrong, so only the opening letters can be the reason for
    // refusing it.
    Bytes foreign;
    foreign.Raw("QZ3").U32(0).U32(64).U32(2).U32(0);
    // Announces 1000 joints and holds one.
    Bytes tooMany;
    tooMany.Header(2, 1000).Joint("Root", "Leg", 2, 4.0f);
    // The first entry is whole. The second ends right after its mass, so it must not be added, and
    // the count stays at the skeleton's three.
    Bytes cut;
    cut.Header(2, 2).Joint("Root", "Leg", 2, 4.0f).S(std::string(20, 'x')).S("Head").F(1.0f);
    // Announces three names: the first is complete, the second claims 500 bytes and nothing
    // follows.
    Bytes names;
    names.Header(2, 0).U32(3).S("A.xml").U32(500);
    const Case cases[] = {
        {"missing", {}, nullptr, 3, false},
        {"nine bytes", nine.bytes, u"Characters\\Walker.QZC is not a character type file", 3,
         false},
        {"foreign", foreign.bytes, u"Characters\\Walker.QZC is not a character type file", 3,
         false},
        {"count past the end", tooMany.bytes, u"Characters\\Walker.QZC is damaged", 3, true},
        {"cut in an entry", cut.bytes, u"Characters\\Walker.QZC is damaged", 3, true},
        {"name past the end", names.bytes, u"Characters\\Walker.QZC is damaged", 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the case before wrote, so the first case really has no cache and the others
        // see only their own.
        std::filesystem::remove_all(folder_ / "Characters");
        WriteType("Walker", c.cache, true, 0);
        LogCapture log;
        qzCharacterType type;
        type.Load(u"Walker.QZC");
        EXPECT_EQ(type.joints.size(), c.joints);
        // The name and its id do not depend on the cache and are set even when that is missing or
        // refused.
        EXPECT_EQ(type.nameId, HashString(u"Walker"));
        if (c.line != nullptr) {
            EXPECT_EQ(log.Count(c.line), 1u);
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
        // A cache that is read (even in part) goes on to the cameras, each missing one said.
        EXPECT_EQ(log.Count(u"Characters\\Walker\\1.CAM is missing!"), c.cameras ? 1u : 0u);
        // The sound paths are set only when the cache's header was accepted, just like the
        // cameras.
        EXPECT_EQ(type.runSound.IsEmpty(), !c.cameras);
    }
    // The entry read before the cut stays.
    std::filesystem::remove_all(folder_ / "Characters");
    WriteType("Walker", cut.bytes, true, 0);
    qzCharacterType type;
    type.Load(u"Walker.QZC");
    // Index 2 is Root to Leg; its mass is 4 and not the default 10.
    EXPECT_EQ(type.joints[2].mass, 4.0f);
}

TEST_F(CharacterTypeFiles, WithoutASkeletonOnlyTheCacheGivesJoints) {
    // Only 1.CAM and 2.CAM are written, so exactly 3 and 4 must be reported as missing.
    WriteType("Ghost", Bytes().Header(2, 1).Joint("A", "B", 2, 1.0f).U32(0).bytes, false, 2);
    LogCapture log;
    qzCharacterType type;
    type.Load(u"Ghost.QZC");
    EXPECT_TRUE(type.bones.empty());
    ASSERT_EQ(type.joints.size(), 1u);
    EXPECT_EQ(type.joints[0].child.View(), std::u16string_view(u"B"));
    // Looks for the path alone, so the wording around it may change without breaking the test.
    const bool said =
        std::any_of(log.Lines().begin(), log.Lines().end(), [](const std::u16string& l) {
            return l.find(u"Characters\\Ghost\\Body.QZSK") != std::u16string::npos;
        });
    EXPECT_TRUE(said);
    EXPECT_EQ(log.Count(u"Characters\\Ghost\\1.CAM is missing!"), 0u);
    EXPECT_EQ(log.Count(u"Characters\\Ghost\\3.CAM is missing!"), 1u);
    EXPECT_EQ(log.Count(u"Characters\\Ghost\\4.CAM is missing!"), 1u);
}

TEST_F(CharacterTypeFiles, AnAttackFileWithErrorsKeepsWhatCameBefore) {
    // The first element is complete and the second breaks off inside its tag; the key and damage
    // already read must stay.
    WriteAttack("Walker/Jab.xml", "<Attack Key=\"AK_RUN\" Damage=\"3\"/><Broken");
    WriteType("Walker",
              Bytes()
                  .Header(2, 0)
                  .U32(2)
                  .S("Characters\\Walker\\None.xml")
                  .S("Characters\\Walker\\Jab.xml")
                  .bytes,
              true, 4);
    LogCapture log;
    qzCharacterType type;
    type.Load(u"Walker.QZC");
    // Both names stay in the type, even the one whose file does not exist, while attacks holds
    // only what could be read.
    ASSERT_EQ(type.attackFiles.size(), 2u);
    ASSERT_EQ(type.attacks.size(), 1u);  // the missing file adds nothing and says nothing
    EXPECT_EQ(log.Count(u"Characters\\Walker\\Jab.xml contains errors"), 1u);
    // With four cameras, a skeleton and a good cache in place, the broken attack file is the only
    // thing left to report.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(type.attacks[0]->key, AK_RUN);
    EXPECT_EQ(type.attacks[0]->damage, 3.0f);
    EXPECT_EQ(type.attackMap.size(), 1u);
}

TEST_F(CharacterTypeFiles, CombosKeysBonesAndNumbers) {
    // Nested elements do not make attacks of their own: the attributes of the outer element and of
    // its Hit elements all go into one attack. The values mix letter cases, trailing text and
    // unknown names on purpose.
    WriteAttack(
        "Walker/Combo.xml",
        "<Attack Key=\"AK_HIPUNCH\" KeyModifier=\"AK_WALK\" Damage=\"12.5kg\">"
        "<Hit Key=\"ak_lokick\" KeyModifier=\"AK_JUMP\" Force=\"abc\" RagdollTime=\"2\" "
        "DamageBone=\"head\"/>"
        "<Hit DamageBone=\"Tail\" HitSound=\"Audio\\Hit.wav\" "
        "Combo=\"Characters\\Walker\\Combo.xml\"/>"
        "<Hit Combo=\"Characters\\Walker\\Jab.xml\"/><Hit Combo=\"Characters\\Walker\\None.xml\"/>"
        "<Hit Begin=\"Characters\\Walker\\Swing.QZA\" End=\"Characters\\Walker\\Back.QZA\"/>"
        "<Hit Begin=\"Characters\\Walker\\Other.QZA\"/>"
        "</Attack>");
    WriteAttack("Walker/Jab.xml", "<Attack Key=\"AK_RUN\"/>");
    WriteType("Walker", Bytes().Header(2, 0).U32(1).S("Characters\\Walker\\Combo.xml").bytes, true,
              4);
    LogCapture log;
    qzCharacterType type;
    type.Load(u"Walker.QZC");
    ASSERT_EQ(type.attacks.size(), 1u);
    const qzCharacterAttack& attack = *type.attacks[0];
    EXPECT_EQ(attack.key, AK_LOKICK);                  // the last "Key" wins
    // 32 and 128 combine to 160.
    EXPECT_EQ(attack.keyModifier, AK_WALK | AK_JUMP);  // every "KeyModifier" ORs in
    // The number at the start counts and the "kg" after it is passed over; "abc" below has no
    // number at its start and gives 0.
    EXPECT_EQ(attack.damage, 12.5f);
    EXPECT_EQ(attack.force, 0.0f);
    EXPECT_EQ(attack.ragdollTime, 2.0f);
    // "head" finds bone 2 without regard to letter case.
    EXPECT_EQ(attack.damageBones, std::vector<int32_t>{2});  // "Tail" names no bone
    EXPECT_EQ(attack.hitSound.View(), std::u16string_view(u"Audio\\Hit.wav"));
    // Itself (found in the map, not read again) and the jab; the missing file adds nothing.
    ASSERT_EQ(attack.combos.size(), 2u);
    // The attack names its own file as a combo. It has to be in the map before its combos are
    // followed, or the file would be read over and over without end.
    EXPECT_EQ(attack.combos[0], &attack);
    EXPECT_EQ(attack.combos[1]->key, AK_RUN);
    // One entry for the combo file and one for the jab; the missing file leaves none.
    EXPECT_EQ(type.attackMap.size(), 2u);
    // "Begin" and "End" each add a fresh play record of weight 1 per occurrence.
    ASSERT_EQ(attack.beginAnimations.size(), 2u);
    ASSERT_EQ(attack.endAnimations.size(), 1u);
    EXPECT_EQ(attack.beginAnimations[0].weight, 1.0f);
    // None of the named animation files is written here, yet the record still has an animation
    // object.
    EXPECT_NE(attack.beginAnimations[0].animation, nullptr);
    EXPECT_EQ(log.Count(u"Characters\\Walker\\Combo.xml contains errors"), 0u);

    struct Key {
        const char* name;
        int32_t code;
    };
    // Letter case does not matter but the whole name does: AK_JUMPS begins like AK_JUMP and still
    // gives 0, as an unknown or empty name does.
    for (const Key& k : {Key{"AK_HIPUNCH", 1}, Key{"ak_lopunch", 2}, Key{"AK_HIKICK", 3},
                         Key{"AK_LOKICK", 4}, Key{"Ak_Walk", 32}, Key{"AK_RUN", 64},
                         Key{"AK_JUMP", 128}, Key{"AK_JUMPS", 0}, Key{"", 0}}) {
        EXPECT_EQ(ActionKeyCode(k.name), k.code) << k.name;
    }
}

TEST_F(CharacterTypeFiles, TheListIsFoundByNameIdAndByName) {
    LogCapture log;
    // An empty folder: nothing found, and the next call looks again.
    EXPECT_EQ(FindCharacterType(HashString(u"Alpha"), false), nullptr);
    EXPECT_EQ(FindCharacterType(HashString(u"Alpha"), true), nullptr);
    EXPECT_EQ(FindCharacterTypeOrWarn(u"Al"), nullptr);
    WriteType("Bravo", Bytes().Header(2, 0).U32(0).bytes, true, 4);
    WriteType("alpha", Bytes().Header(2, 0).U32(0).bytes, true, 4);
    WriteType("Charlie", Bytes().Header(2, 0).U32(0).bytes, true, 4);

    // The first lookup after the files exist loads all three types, since the empty results above
    // were not kept as a finished list.
    qzCharacterType* bravo = FindCharacterType(HashString(u"Bravo"), false);
    ASSERT_NE(bravo, nullptr);
    EXPECT_EQ(bravo->name.View(), std::u16string_view(u"Bravo"));
    ASSERT_EQ(CharacterTypes().size(), 3u);
    // A plain comparison of characters would put "Bravo" first, because capital letters come
    // before small ones.
    EXPECT_EQ(CharacterTypes()[0]->name.View(),
              std::u16string_view(u"alpha"));                            // sorted without case
    EXPECT_EQ(FindCharacterType(HashString(u"Alpha"), false), nullptr);  // the id keeps case
    EXPECT_EQ(FindCharacterType(HashString(u"Delta"), false), nullptr);
    // With true as the second argument an unknown id still gives a type. The test asks only that
    // it be one from the list, not which one.
    qzCharacterType* any = FindCharacterType(HashString(u"Delta"), true);
    EXPECT_NE(std::find_if(CharacterTypes().begin(), CharacterTypes().end(),
                           [any](const auto& t) { return t.get() == any; }),
              CharacterTypes().end());

    qzCharacterSpawnData spawn;
    spawn.typeName = u"Charlie";
    EXPECT_EQ(FindCharacterTypeByName(spawn, false)->name.View(), std::u16string_view(u"Charlie"));
    spawn.typeName = qzSharedString();
    EXPECT_EQ(FindCharacterTypeByName(spawn, false), nullptr);

    EXPECT_EQ(log.Count(u"Character type Bravo: 3 joints, 0 attacks, 4 cameras"), 1u);
    // Dropped so that the following checks see only what the lookups say, not the lines from
    // loading.
    log.Clear();
    // Part of the name in another letter case is enough here, unlike the lookup by id, and nothing
    // is logged.
    EXPECT_EQ(FindCharacterTypeOrWarn(u"CHAR")->name.View(), std::u16string_view(u"Charlie"));
    EXPECT_TRUE(log.Lines().empty());
    // An unknown name falls back to the first type of the list, and this time with a line in the
    // log.
    EXPECT_EQ(FindCharacterTypeOrWarn(u"Echo"), CharacterTypes()[0].get());
    EXPECT_EQ(log.Count(u"Unable to find Character: Echo"), 1u);

    // Once loaded, the list is not read again.
    WriteType("Delta", Bytes().Header(2, 0).U32(0).bytes, true, 4);
    EXPECT_EQ(FindCharacterType(HashString(u"Delta"), false), nullptr);
}

TEST(CameraSettings, BlendAndFixedForm) {
    qzCamMode record;
    record.Data[0].FOV = 1.0f;
    record.Data[1].FOV = 2.0f;
    struct Case {
        float blend;
        float fov;
    };
    // The value runs from the first setting to the second: a blend of 0.25 gives 1 + 0.25 * (2 -
    // 1) = 1.25. Blends outside 0 to 1 are held at the nearer end, so -3 gives 1 and 7 gives 2.
    for (const Case& c : {Case{0.0f, 1.0f}, Case{0.25f, 1.25f}, Case{1.0f, 2.0f}, Case{-3.0f, 1.0f},
                          Case{7.0f, 2.0f}}) {
        record.Blend = c.blend;
        EXPECT_EQ(BlendedCameraValue(record, &qzCamData::FOV), c.fov) << c.blend;
    }
    // Speeds in file units (km/h as the description files give them) through the conversion.
    record.Vel0 = 50.0f * 2.7777776f;
    record.Vel1 = 100.0f * 2.7777776f;
    // Up to Vel0 the blend is 0, from Vel1 on it is 1, and it is linear between: 75 lies halfway
    // from 50 to 100 and gives 0.5.
    EXPECT_EQ(CameraSpeedBlend(record, 0.0f), 0.0f);
    EXPECT_EQ(CameraSpeedBlend(record, record.Vel0), 0.0f);
    EXPECT_FLOAT_EQ(CameraSpeedBlend(record, 75.0f * 2.7777776f), 0.5f);
    EXPECT_EQ(CameraSpeedBlend(record, 200.0f * 2.7777776f), 1.0f);

    const qzCamMode fresh;
    // A quarter of pi, so the default angle of 45 degrees is held in radians.
    EXPECT_FLOAT_EQ(fresh.Data[0].FOV, 0.7853982f);
    EXPECT_TRUE(fresh.EntityVisible);
    EXPECT_FALSE(fresh.Attached);
    // The number goes into the name as given; callers with a slot index have to add 1 themselves.
    EXPECT_EQ(CameraFilePath(u"Characters\\Driver", 3).View(),
              std::u16string_view(u"Characters\\Driver\\3.CAM"));
}

TEST_F(CharacterTypeFiles, TheFixedFormReadsFourFilesAndKeepsTheRestDefault) {
    WriteType("Walker", {}, false, 6);  // 5.CAM and 6.CAM are not read
    // Replaces the good second file. The length 9 must be passed, because the text contains zero
    // bytes and would otherwise end after its fourth character.
    WriteHostFile(folder_ / "Characters" / "Walker" / "2.CAM",
                  std::string("QZ2\3\0\0\0\1\2", 9));  // nine bytes, with the magic
    LogCapture log;
    qzCamMode cameras[kFixedCameraCount];
    LoadFixedCameras(u"Characters\\Walker", cameras);
    EXPECT_EQ(cameras[0].Position.x, 1.0f);
    EXPECT_EQ(cameras[1].Position.x, 0.0f);
    // A file too short to read gets the same line as one that is not there, and its slot keeps the
    // default position.
    EXPECT_EQ(log.Count(u"Characters\\Walker\\2.CAM is missing!"), 1u);
    EXPECT_EQ(cameras[3].Position.x, 4.0f);
    for (int32_t i = 0; i < kFixedCameraCount; ++i) {
        if (i >= 4) {
            EXPECT_EQ(cameras[i].Position.x, 0.0f) << i;
        } else {
            // The mode is set from the slot's index even for the second camera, whose file could
            // not be read.
            EXPECT_EQ(cameras[i].Mode, i);
        }
    }
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(CharacterCacheFuzz, DamagedFilesAreReadSafely) {
    const std::vector<uint8_t> seed = DemoCharacterFiles().front().second;
    // Tries each possible cut of a good file, from no bytes at all up to the whole of it.
    for (size_t cut = 0; cut <= seed.size(); ++cut) {
        character_cache_fuzz::CharacterCache(seed.data(), cut);
    }
    // A fixed start value gives the same 256 damaged files on each run, so a failure can be
    // repeated.
    uint32_t random = 7;
    // The product wraps at 32 bits, which is well defined for unsigned numbers. The callers shift
    // the result right first, because the low bits of such a generator repeat after a short
    // period.
    auto next = [&random] { return random = random * 214013u + 2531011u; };
    for (int round = 0; round < 256; ++round) {
        std::vector<uint8_t> bytes = seed;
        // One to four flips in each round, always starting from the undamaged bytes.
        for (int flips = 1 + (next() >> 16) % 4; flips > 0; --flips) {
            // The right side of an assignment is evaluated first, so the bit is drawn before the
            // byte's index. Swapping the draws would change which files are tried.
            bytes[(next() >> 8) % bytes.size()] ^= static_cast<uint8_t>(1 << ((next() >> 16) % 8));
        }
        character_cache_fuzz::CharacterCache(bytes.data(), bytes.size());
    }
}

// The demo data set's driver is a whole character type, and the cars' driver figures take their
// copy of it from the loaded list.
class DemoCharacter : public ::testing::Test {
protected:
    // The loaders use paths relative to the current folder, so the test moves into the demo data
    // and remembers where it was.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(QZ_DATA_DIR);
        ReleaseCharacterTypes();
    }
    void TearDown() override {
        // Undoes RegisterCharacters for the test that calls it and is also run after the one that
        // does not. It comes before the current folder is put back.
        ReleaseCharacters();
        std::filesystem::current_path(previous_);
    }
    std::filesystem::path previous_;
};

TEST_F(DemoCharacter, TheDriverLoadsWhole) {
    LogCapture log;
    qzCharacterType* driver = FindCharacterType(HashString(u"Driver"), false);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(CharacterTypes().size(), 1u);  // the walker has no cache file: not a type
    // Eight bones in one tree have seven pairs of parent and child.
    EXPECT_EQ(driver->joints.size(), 7u);
    EXPECT_EQ(driver->bones.size(), 8u);
    ASSERT_EQ(driver->attacks.size(), 2u);
    EXPECT_EQ(driver->attacks[0]->key, AK_HIPUNCH);
    EXPECT_EQ(driver->attacks[0]->damageBones, std::vector<int32_t>{driver->BoneIndex("ArmR")});
    ASSERT_EQ(driver->attacks[1]->combos.size(), 1u);
    // The second attack's combo is the very object listed first, found again and not read as a
    // copy.
    EXPECT_EQ(driver->attacks[1]->combos[0], driver->attacks[0]);
    EXPECT_EQ(driver->attacks[1]->keyModifier, AK_WALK);
    EXPECT_GT(driver->cameras[0].Position.z, 0.0f);
    EXPECT_GT(driver->cameras[3].Position.y, 0.0f);
    EXPECT_TRUE(std::filesystem::exists("Characters/Driver/Run.wav"));
    EXPECT_TRUE(std::filesystem::exists("Characters/Driver/Jump.wav"));
    // The summary is the only line, so nothing in the demo driver was missing, damaged or of an
    // unknown version.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], u"Character type Driver: 7 joints, 2 attacks, 4 cameras");
}

TEST_F(DemoCharacter, DriverFiguresTakeTheirJointsFromTheList) {
    // Without the characters the figure gets the folder alone.
    std::unique_ptr<qzDriverCharacterType> bare = FindDriverCharacterType(u"Driver");
    ASSERT_NE(bare, nullptr);
    // RegisterCharacters has not run yet, so there is no list to copy joints from, and the figure
    // is still found.
    EXPECT_TRUE(bare->joints.empty());

    RegisterCharacters();
    std::unique_ptr<qzDriverCharacterType> copy = FindDriverCharacterType(u"Driver");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->folder.View(), std::u16string_view(u"Characters\\Driver"));
    ASSERT_EQ(copy->joints.size(), 7u);
    // Searched by name, so the test does not depend on the order of the joints.
    const auto head =
        std::find_if(copy->joints.begin(), copy->joints.end(),
                     [](const qzJointSettings& j) { return j.childBone.EqualsNoCase(u"Head"); });
    ASSERT_NE(head, copy->joints.end());
    EXPECT_EQ(head->mass, 5.0f);
    EXPECT_EQ(head->limitEnabled, 1);
    EXPECT_EQ(head->lowStop, -40.0f);
    // The figure's copy is its own: the list's type is unchanged by it.
    copy->joints.clear();
    EXPECT_EQ(FindCharacterType(HashString(u"Driver"), false)->joints.size(), 7u);
    // A folder that is no type (no cache) is read into a temporary type for the figure.
    std::unique_ptr<qzDriverCharacterType> walker = FindDriverCharacterType(u"Figure");
    ASSERT_NE(walker, nullptr);
    EXPECT_FALSE(walker->joints.empty());
    // The default mass shows that these joints come from the skeleton and not from a cache.
    EXPECT_EQ(walker->joints.front().mass, 10.0f);
    // The temporary type is not entered in the list, which still holds only the driver.
    EXPECT_EQ(CharacterTypes().size(), 1u);
    EXPECT_EQ(FindDriverCharacterType(u"Nobody"), nullptr);
}

}  // namespace
