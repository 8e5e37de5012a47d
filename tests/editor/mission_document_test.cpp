// The mission editor's document without its windows: new, save with the big-endian copy, open,
// the guard against saving over a file read in part, and the run commands' file names.
#include "editor/app/mission_document.h"
#include "editor/graph/graph_node.h"
#include "editor/nodes/edit_mission.h"
#include "foundation/entity_manager.h"
#include "mission/core/trigger.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::u16string Text(const qzSharedString& text) {
    return std::u16string(text.View());
}

class MissionDocumentTest : public TempFolderTest {};

uint32_t WordAt(const std::string& bytes, size_t at, bool bigEndian) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const uint32_t byte = static_cast<uint8_t>(bytes[at + i]);
        value |= bigEndian ? byte << (8 * (3 - i)) : byte << (8 * i);
    }
    return value;
}

qzEditMission& RootOf(qzMissionDocument& document) {
    return *dynamic_cast<qzEditMission*>(document.Root());
}

TEST_F(MissionDocumentTest, NewDocumentHoldsTheRootAtItsPlaceWithId3) {
    qzMissionDocument document;
    ASSERT_TRUE(document.NewDocument());
    ASSERT_EQ(document.Nodes().size(), 1u);
    qzTriggerNode* root = document.Root();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetRuntimeId(), 3);
    const qzIntRect rect = root->GetRect();
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.top, 100);
    EXPECT_EQ(rect.right, 220);
    EXPECT_EQ(rect.bottom, 160);
    EXPECT_EQ(Text(root->GetDisplayName()), std::u16string(u"Mission"));
}

// Save writes the file and its "WII" copy; a second document opened from the file writes both
// again byte for byte, with the settings the first one had.
TEST_F(MissionDocumentTest, SaveAndOpenRoundTripBothFilesByteForByte) {
    {
        qzMissionDocument document;
        ASSERT_TRUE(document.NewDocument());
        qzEditMission& root = RootOf(document);
        root.worldFile = u"Maps\\Demo.QZW";
        root.money = 1500;
        root.forcedCars[2].car = u"Runner";
        root.forcedCars[2].colour = -1;
        root.teams.push_back({1, 7, {u"Runner", u"Brick"}});
        ASSERT_TRUE(document.SaveMission(u"Scripts\\First.qzScript"));
    }
    const std::string first = ReadHostFile(folder_ / "Scripts" / "First.qzScript");
    const std::string firstWii = ReadHostFile(folder_ / "Scripts" / "First.qzScriptWII");
    ASSERT_GT(first.size(), 23u);
    ASSERT_EQ(first.size(), firstWii.size());
    EXPECT_EQ(first.substr(0, 3), "QZ2");
    EXPECT_EQ(firstWii.substr(0, 3), "QZ2");
    // Format version 5, data version 75, one root: little-endian here, big-endian in the copy.
    for (size_t at : {7u, 11u, 15u}) {
        EXPECT_EQ(WordAt(first, at, false), WordAt(firstWii, at, true)) << at;
    }
    EXPECT_EQ(WordAt(first, 7, false), 5u);
    EXPECT_EQ(WordAt(first, 11, false), 75u);
    EXPECT_EQ(WordAt(first, 15, false), 1u);

    qzMissionDocument reopened;
    ASSERT_TRUE(reopened.OpenDocument(u"Scripts\\First.qzScript"));
    EXPECT_FALSE(reopened.ReadIncomplete());
    ASSERT_EQ(reopened.Nodes().size(), 1u);
    qzEditMission& root = RootOf(reopened);
    EXPECT_EQ(Text(root.worldFile), std::u16string(u"Maps\\Demo.QZW"));
    EXPECT_EQ(root.money, 1500);
    EXPECT_EQ(root.forcedCars[2].colour, -1);
    ASSERT_EQ(root.teams.size(), 1u);
    EXPECT_EQ(root.teams[0].cars.size(), 2u);
    const qzIntRect rect = root.GetRect();
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 160);

    ASSERT_TRUE(reopened.SaveMission(u"Scripts\\Second.qzScript"));
    EXPECT_EQ(ReadHostFile(folder_ / "Scripts" / "Second.qzScript"), first);
    EXPECT_EQ(ReadHostFile(folder_ / "Scripts" / "Second.qzScriptWII"), firstWii);
}

TEST_F(MissionDocumentTest, AFileThatYieldsNoRootCannotBeSaved) {
    LogCapture log;
    qzMissionDocument document;
    EXPECT_FALSE(document.OpenDocument(u"Scripts\\Missing.qzScript"));
    EXPECT_EQ(document.Root(), nullptr);
    EXPECT_FALSE(document.SaveMission(u"Scripts\\Missing.qzScript"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Scripts" / "Missing.qzScript"));
}

// A file holding an object the editor cannot make is read only up to it: saving over that file
// would drop the rest, so it is refused; another name is still written.
TEST_F(MissionDocumentTest, AFileReadInPartIsNotSavedOver) {
    {
        // The root starts a plain trigger base object, which no editor kind makes.
        qzMissionDocument document;
        ASSERT_TRUE(document.NewDocument());
        const int32_t plain = document.GetEntityManager()->AddEntity(new qzTrigger);
        RootOf(document).Targets().push_back(plain);
        ASSERT_TRUE(document.SaveMission(u"Scripts\\Odd.qzScript"));
    }
    const std::string bytes = ReadHostFile(folder_ / "Scripts" / "Odd.qzScript");

    LogCapture log;
    qzMissionDocument document;
    ASSERT_TRUE(document.OpenDocument(u"Scripts\\Odd.qzScript"));
    EXPECT_TRUE(document.ReadIncomplete());
    EXPECT_FALSE(document.SaveMission(u"Scripts\\Odd.qzScript"));
    EXPECT_EQ(ReadHostFile(folder_ / "Scripts" / "Odd.qzScript"), bytes);
    EXPECT_TRUE(document.SaveMission(u"Scripts\\Other.qzScript"));
}

TEST_F(MissionDocumentTest, RunCommandsNeedAGameAndWriteNothingWithoutOne) {
    LogCapture log;
    qzMissionDocument document;
    ASSERT_TRUE(document.NewDocument());
    EXPECT_FALSE(document.RunMission(u"Scripts\\Demo.qzScript"));
    EXPECT_FALSE(document.RunSelection({document.Root()}));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Scripts" / "Temp.qzScript"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / "Temp.qzScript"));
}

TEST(MissionDocumentNames, TempScriptLandsBesideTheDocumentOrInTheCurrentFolder) {
    EXPECT_EQ(Text(qzMissionDocument::TempScriptBeside(u"Scripts\\Demo.qzScript")),
              std::u16string(u"Scripts\\Temp.qzScript"));
    EXPECT_EQ(Text(qzMissionDocument::TempScriptBeside(u"Demo.qzScript")),
              std::u16string(u"Temp.qzScript"));
    EXPECT_EQ(Text(qzMissionDocument::TempScriptBeside(u"")), std::u16string(u"Temp.qzScript"));
}

TEST_F(MissionDocumentTest, SaveSelectionWritesOneRootPerSelectedObject) {
    qzMissionDocument document;
    ASSERT_TRUE(document.NewDocument());
    ASSERT_TRUE(document.SaveSelection(u"Two.qzScript", {3, 3}));
    ASSERT_TRUE(document.SaveSelection(u"None.qzScript", {}));
    EXPECT_EQ(WordAt(ReadHostFile(folder_ / "Two.qzScript"), 15, false), 2u);
    EXPECT_EQ(WordAt(ReadHostFile(folder_ / "None.qzScript"), 15, false), 0u);
}

}  // namespace
