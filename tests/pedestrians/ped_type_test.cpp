/*
 * Checks how folders under Pedestrians become type records and how a name finds one. LoadPedTypes
 * builds the shared list that PedTypes and FindPedType read, while LoadPedType builds a single
 * record that the caller owns. Paths are relative to the current folder, so each test makes its
 * DataFolder before it loads anything. LogCapture then shows which missing files are reported and
 * which are passed over in silence.
 */
#include "pedestrians/ped_type.h"
#include "tests/log_capture.h"
#include "tests/pedestrians/ped_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace ped_test;

// ---- types

class PedTypeFiles : public ::testing::Test {
protected:
    // The list is shared between tests, so it is emptied on both sides of each one.
    void SetUp() override { ReleasePedTypes(); }
    void TearDown() override { ReleasePedTypes(); }
};

TEST_F(PedTypeFiles, FoldersAreTypesSortedWithoutDotsAndLookupTakesPrefixesIgnoringCase) {
    DataFolder data;
    data.WriteWalker("beta");
    data.WriteWalker("Alpha");
    data.WriteWalker("alphabet");
    data.WriteWalker("Dot.ted");
    LoadPedTypes();
    std::vector<std::string> names;
    for (qzPedType* type : PedTypes()) {
        names.push_back(Narrow(type->name));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "alphabet", "beta"}));

    LogCapture log;
    // The asked name must be a prefix of the type's name, not the other way round: ALPHABET passes
    // over Alpha, which comes first, and finds alphabet. The shorter alp fits both, and list order
    // decides.
    EXPECT_EQ(Narrow(FindPedType(u"ALPHABET")->name), "alphabet");
    EXPECT_EQ(Narrow(FindPedType(u"alp")->name), "Alpha");  // the first of two
    EXPECT_EQ(Narrow(FindPedType(u"BETA")->name), "beta");
    EXPECT_EQ(log.Lines().size(), 0u);
    EXPECT_EQ(Narrow(FindPedType(u"Gamma")->name), "Alpha");  // the fallback
    EXPECT_EQ(log.Count(u"Unable to find Ped: Gamma"), 1u);

    // Each load rebuilds the list; earlier records stay valid for the figures made of them.
    qzPedType* old = PedTypes().front();
    LoadPedTypes();
    // The old record is still alive, so a rebuilt one cannot have the same address.
    EXPECT_NE(PedTypes().front(), old);
    EXPECT_EQ(Narrow(old->name), "Alpha");
}

TEST_F(PedTypeFiles, ATypeHoldsItsAnimationsAttacksAndSoundSetsByFileName) {
    DataFolder data;
    data.WriteWalker("Walker");
    // Picked by its position in the demo's file list; if that order changes, this index must
    // change too.
    const std::vector<uint8_t> animation = DemoPedestrianFiles()[2].second;  // Idle
    data.Write("Pedestrians/Walker/AttackL1.QZA", animation);
    // H2 is written before H1, so the order expected below cannot come from the order of writing.
    data.Write("Pedestrians/Walker/AttackH2.QZA", animation);
    data.Write("Pedestrians/Walker/AttackH1.QZA", animation);
    // A single byte is no playable sound, yet the log stays empty: the sets are filled by file
    // name and the contents are not checked here.
    data.Write("Pedestrians/Walker/Hit1.WAV", {1});
    data.Write("Pedestrians/Walker/Pray1.WAV", {1});
    data.Write("Pedestrians/Walker/Shout.WAV", {1});
    LogCapture log;
    std::unique_ptr<qzPedType> type = LoadPedType(u"Walker");
    EXPECT_EQ(log.Lines().size(), 0u);
    EXPECT_EQ(Narrow(type->skeletonPath), "Pedestrians\\Walker\\Body.QZSK");
    for (int32_t index : {qzPedType::Walk, qzPedType::Run, qzPedType::Jump, qzPedType::Hit,
                          qzPedType::DieFront, qzPedType::DieBack, qzPedType::Idle}) {
        ASSERT_NE(type->Animation(index), nullptr) << index;
        // A pointer alone does not prove that the file was read, since a required animation that
        // failed to load is not null either; the frame count does.
        EXPECT_GT(type->Animation(index)->FrameCount(), 0) << index;
    }
    EXPECT_EQ(type->Animation(qzPedType::Pray), nullptr);  // optional, no file
    // Attack sounds follow their animations, the high attacks first.
    ASSERT_EQ(type->highAttacks.size(), 2u);
    ASSERT_EQ(type->lowAttacks.size(), 1u);
    // attackAnimations holds plain pointers into highAttacks and lowAttacks, which own the
    // animations. With two high attacks and one low, entry 2 is lowAttacks[0], and entry 2 of
    // attackSounds is its AttackL1.WAV.
    EXPECT_EQ(type->attackAnimations.front(), type->highAttacks[0].get());
    EXPECT_EQ(type->attackAnimations.back(), type->lowAttacks[0].get());
    std::vector<std::string> sounds;
    for (const qzSharedString& sound : type->attackSounds) {
        sounds.push_back(Narrow(sound));
    }
    EXPECT_EQ(sounds, (std::vector<std::string>{"Pedestrians\\Walker\\AttackH1.WAV",
                                                "Pedestrians\\Walker\\AttackH2.WAV",
                                                "Pedestrians\\Walker\\AttackL1.WAV"}));
    const auto set = [&type](int32_t index) {
        std::vector<std::string> names;
        for (const qzSharedString& name : type->soundSets[index]) {
            names.push_back(Narrow(name));
        }
        return names;
    };
    EXPECT_EQ(set(qzPedType::DieSounds),
              (std::vector<std::string>{"Pedestrians\\Walker\\Die1.WAV",
                                        "Pedestrians\\Walker\\Die2.WAV"}));
    EXPECT_EQ(set(qzPedType::HitSounds),
              (std::vector<std::string>{"Pedestrians\\Walker\\Hit1.WAV"}));
    // A name without a number belongs to its set as well.
    EXPECT_EQ(set(qzPedType::ShoutSounds),
              (std::vector<std::string>{"Pedestrians\\Walker\\Shout.WAV"}));
    EXPECT_TRUE(set(qzPedType::ScreamSounds).empty());
    EXPECT_EQ(type->walkSpeed, 20.0f);
    EXPECT_EQ(type->runSpeed, 60.0f);
}

TEST_F(PedTypeFiles, AnEmptyFolderIsATypeWhoseMissingRequiredAnimationsAreReported) {
    DataFolder data;
    std::filesystem::create_directories("Pedestrians/Empty");
    // This file exists but starts with the wrong bytes, so it gets a different message from a file
    // that is missing.
    data.Write("Pedestrians/Broken/Walk.QZA", {'N', 'O', 'P', 'E', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                               0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    LogCapture log;
    LoadPedTypes();
    // A folder is enough to make a type, even if none of its animations can be loaded.
    ASSERT_EQ(PedTypes().size(), 2u);
    for (const char* animation : {"Walk", "Jump", "Run", "die_front", "die_back", "Hit"}) {
        const std::string line =
            std::string("Failed loading animation Pedestrians\\Empty\\") + animation + ".QZA";
        EXPECT_EQ(log.Count(qzSharedString::FromNarrow(line.c_str()).CStr()), 1u) << line;
    }
    EXPECT_EQ(log.Count(u"Pedestrians\\Broken\\Walk.QZA is NOT a QZA File"), 1u);
    // Optional animations and sound sets say nothing when they are missing.
    for (const std::u16string& line : log.Lines()) {
        EXPECT_EQ(line.find(u"Idle"), std::u16string::npos);
    }
    qzPedType* empty = FindPedType(u"Empty");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->Animation(qzPedType::Idle), nullptr);
    // Walk is required and gives an object even though its file is missing, while the optional
    // Idle above gives null. Code that uses an optional animation has to test for that.
    EXPECT_NE(empty->Animation(qzPedType::Walk), nullptr);
    EXPECT_TRUE(empty->soundSets[qzPedType::DieSounds].empty());
}

TEST_F(PedTypeFiles, WithoutAnyTypeTheLookupSaysSoAndGivesNone) {
    DataFolder data;
    // Not even the Pedestrians folder exists here, and the load must cope with that. The list
    // stays empty, so the lookup has no first type to fall back on.
    LoadPedTypes();
    LogCapture log;
    EXPECT_EQ(FindPedType(u"Walker"), nullptr);
    EXPECT_EQ(log.Count(u"Unable to find Ped: Walker"), 1u);
}

}  // namespace
