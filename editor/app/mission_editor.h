// The mission editor's process-wide side: the console command MISSIONEDITOR, the editor-wide
// state, the idle pump that drives the engine while the editor's loop runs, and the loading of
// the editor's window module.
//
// The editor's windows are a module of their own, "qz_mission_editor.so" (editor/app/
// mission_editor_window.cpp), loaded beside the program at the first MISSIONEDITOR, so that a
// program that never opens the editor (the dedicated server above all) never maps the toolkit.
// The module takes the engine's symbols from the program; everything it needs of the engine is
// here and in the document (editor/app/mission_document.h).
//
//     MISSIONEDITOR          toggles the level's edit mode; the first time, opens the editor and
//                            returns only when its main window closes
//     MISSIONEDITOR New      does nothing
//
// The editor runs on the engine's main thread: its loop replaces the engine's main loop while
// it is open, and engine frames come from its idle time (`MissionEditorIdle`), only while the
// game window is in the foreground; otherwise the sound is muted and the frame timer restarted,
// so the time spent in the editor does not count as game time.
//
// Decisions:
// - Without a display the module is never loaded: MISSIONEDITOR says that the editor needs one.
//   A module that cannot be loaded is reported with the loader's reason. Either way the editor
//   counts as started, like an editor whose start failed.
// - A mission file dropped on the game window opens in the editor only while the editor's loop
//   runs; before and after, the drop loads the script in the game as it would without the editor.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "race/session/mission_editor_link.h"

#include <vector>

class qzEntityManager;
class qzWindow;

// What the window module offers the program; it is loaded once and stays loaded.
struct qzMissionEditorModule {
    // Runs the editor's application on the calling thread; false when it could not start.
    bool (*run)() = nullptr;
    // Opens a mission file as a new document while the editor runs; false otherwise.
    bool (*openDocument)(const qzSharedString& path) = nullptr;
};

// The editor-wide state.
struct qzMissionEditorState {
    bool started = false;
    // True while the editor's loop runs.
    bool running = false;
    // The windows in front of which the engine keeps running: the game window.
    std::vector<qzWindow*> foregroundWindows;
    // The names of "Pedestrians\*", read by the pedestrian dialogs.
    std::vector<qzSharedString> pedestrians;
    // The manager of the document the user works in now; not owned.
    qzEntityManager* currentEntityManager = nullptr;
};
extern qzMissionEditorState g_MissionEditor;

// MISSIONEDITOR with its argument text. `module` (for tests) replaces the loaded module.
void RunMissionEditorCommand(const qzSharedString& arguments,
                             const qzMissionEditorModule* module = nullptr);

// Loads the window module, once; null (with a console line) when there is no display or the
// module cannot be loaded.
const qzMissionEditorModule* LoadMissionEditorModule();
// Whether a display exists that the toolkit could open windows on.
bool MissionEditorDisplayAvailable();

// The application's start on the engine's side: the game window into the foreground list, a
// folder file source when nothing is mounted, the pedestrian list.
void PrepareMissionEditorStart();

// What the idle pump decided.
enum class qzEditorIdleResult {
    kNoGameWindow,  // the engine has no game window: the editor idles on its own
    kQuit,          // the engine was told to stop: the editor's loop ends
    kFrameRun,      // the game window is in front: one engine frame ran
    kHeld,          // something else is in front: the game stands still and is silent
};
// One idle step; the module calls it whenever the editor's message queue is empty.
qzEditorIdleResult MissionEditorIdle();

// Opens the mission file in the editor; false when the editor's loop does not run.
bool OpenMissionInEditor(const qzSharedString& path);

// Hands the editor to the level (MISSIONEDITOR) and to the game window (dropped missions).
void RegisterMissionEditor();
