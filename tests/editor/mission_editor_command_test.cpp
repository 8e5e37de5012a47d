// MISSIONEDITOR: a debug-level command only, its argument "New", its once-per-process start, and
// the window module that is never loaded without a display.
#include "editor/app/mission_editor.h"
#include "foundation/file_system.h"
#include "race/session/level_runtime.h"
#include "race/session/mission_editor_link.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::u16string Text(const qzSharedString& text) {
    return std::u16string(text.View());
}

// The module takes plain functions, which can carry no state of their own, so the count lives in a
// global and is never reset.
int g_Runs = 0;
bool CountRun() {
    ++g_Runs;
    return true;
}
bool NoOpen(const qzSharedString&) {
    return false;
}

// Takes the place of the real link, so executing the command only stores its arguments and no
// editor starts.
class RecordingLink final : public qzMissionEditorLink {
public:
    void Run(const qzSharedString& arguments) override { runs.push_back(arguments); }
    qzEntityManager* CurrentEntityManager() const override { return nullptr; }
    std::vector<qzSharedString> runs;
};

TEST(MissionEditorCommand, OnlyALevelBuiltWithTheDebugFlagHasIt) {
    LogCapture log;
    const bool debug = g_Debug;
    RecordingLink link;
    qzMissionEditorLink* previous = MissionEditorLink();
    SetMissionEditorLink(&link);
    for (bool flag : {false, true}) {
        g_Debug = flag;
        // The flag is set before the level is built, and each pass builds a fresh level, because
        // the command list is expected to follow the flag's value at construction.
        qzLevelRuntime level(nullptr, u"Maps\\None.QZW", u"", true);
        auto found = level.Commands().find(u"MISSIONEDITOR");
        // This has to be an ASSERT: if the command were missing with the flag on, the lines below
        // would dereference the end iterator.
        ASSERT_EQ(found != level.Commands().end(), flag);
        if (flag) {
            found->second->Execute(u"New");
            ASSERT_EQ(link.runs.size(), 1u);
            EXPECT_EQ(Text(link.runs[0]), std::u16string(u"New"));
        }
    }
    g_Debug = debug;
    SetMissionEditorLink(previous);
}

// One test walks the process-wide start: the editor starts once per process.
TEST(MissionEditorCommand, NewChangesNothingAndTheEditorStartsOnce) {
    const qzMissionEditorModule module{&CountRun, &NoOpen};
    const bool mode = g_MissionEditMode;
    // Holds only while no earlier test in this process has started the editor, since nothing here
    // resets the started state.
    ASSERT_FALSE(g_MissionEditor.started);

    // Lower case on purpose: the argument has to be recognised in this spelling too. If it were
    // not, the call would act like the empty argument below and flip the mode.
    RunMissionEditorCommand(u"new", &module);
    EXPECT_EQ(g_MissionEditMode, mode);
    EXPECT_FALSE(g_MissionEditor.started);
    EXPECT_EQ(g_Runs, 0);

    // An empty argument flips the mode and starts the editor. CountRun returns at once, so the
    // editor is already no longer running here, while "started" stays set.
    RunMissionEditorCommand(u"", &module);
    EXPECT_EQ(g_MissionEditMode, !mode);
    EXPECT_TRUE(g_MissionEditor.started);
    EXPECT_FALSE(g_MissionEditor.running);
    EXPECT_EQ(g_Runs, 1);

    // The second call flips the mode back to its first value, but the count stays at 1: "started"
    // blocks another start even though the first run has ended.
    RunMissionEditorCommand(u"", &module);
    EXPECT_EQ(g_MissionEditMode, mode);
    EXPECT_EQ(g_Runs, 1);
    // Not running: a dropped mission goes to the game.
    EXPECT_FALSE(OpenMissionInEditor(u"Scripts\\Demo.qzScript"));
}

TEST(MissionEditorModule, IsNotLoadedWithoutADisplay) {
    // The value is copied into a string because the pointer from getenv may no longer be valid
    // once unsetenv has changed the environment.
    std::string display;
    if (const char* value = std::getenv("DISPLAY")) {
        display = value;
    }
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    LogCapture log;
    EXPECT_FALSE(MissionEditorDisplayAvailable());
    EXPECT_EQ(LoadMissionEditorModule(), nullptr);
    EXPECT_EQ(log.Count(u"^1The mission editor needs a display to open its windows on"), 1u);
    if (!display.empty()) {
        setenv("DISPLAY", display.c_str(), 1);
    }
}

}  // namespace
