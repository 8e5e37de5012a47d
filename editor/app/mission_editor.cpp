/*
 * Starts the editor's window module and joins its loop to the engine. The first command whose
 * argument is not "New" loads the module and blocks in its run(); until that returns, the module's
 * idle steps come back through MissionEditorIdle, and dropped files go to it through
 * OpenMissionInEditor. g_MissionEditor.running and g_RunningModule are set together around the
 * call and tell the other functions whether a loop exists. RegisterMissionEditor connects the
 * level's command and the game window's drops to this code.
 */
#include "editor/app/mission_editor.h"

#include "app/engine.h"
#include "app/window.h"
#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "platform/os/shared_library.h"
#include "platform/window/native_window.h"

#include <cstdlib>
#include <memory>
#include <string>

qzMissionEditorState g_MissionEditor;

namespace {

constexpr const char* kModule = "qz_mission_editor.so";

class qzMissionEditorCommandLink final : public qzMissionEditorLink {
public:
    void Run(const qzSharedString& arguments) override { RunMissionEditorCommand(arguments); }
    qzEntityManager* CurrentEntityManager() const override {
        return g_MissionEditor.running ? g_MissionEditor.currentEntityManager : nullptr;
    }
};

qzMissionEditorCommandLink g_Link;

class qzEditorDropTarget final : public qzDroppedMissionTarget {
public:
    bool OpenMission(const qzSharedString& path) override { return OpenMissionInEditor(path); }
};
qzEditorDropTarget g_DropTarget;
qzMissionEditorModule g_Module;
// Two flags, so that a failed attempt is remembered too: later calls answer null at once, without
// a new try or a second message.
bool g_ModuleTried = false;
bool g_ModuleLoaded = false;
const qzMissionEditorModule* g_RunningModule = nullptr;

}  // namespace

bool MissionEditorDisplayAvailable() {
    // A variable set to the empty string counts as missing: with DISPLAY empty and WAYLAND_DISPLAY
    // at "wayland-0", the second one decides.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

const qzMissionEditorModule* LoadMissionEditorModule() {
    if (g_ModuleTried) {
        return g_ModuleLoaded ? &g_Module : nullptr;
    }
    g_ModuleTried = true;
    if (!MissionEditorDisplayAvailable()) {
        ConsolePrintf(&g_Console, "^1The mission editor needs a display to open its windows on");
        return nullptr;
    }
    std::string failure;
    void* library = qz::platform::LoadLibraryFrom(qz::platform::ProgramFolder(), kModule, &failure);
    using RunFunction = bool (*)();
    using OpenFunction = bool (*)(const qzSharedString&);
    auto run = reinterpret_cast<RunFunction>(
        qz::platform::FindLibraryEntry(library, "qzMissionEditorRun"));
    auto open = reinterpret_cast<OpenFunction>(
        qz::platform::FindLibraryEntry(library, "qzMissionEditorOpenDocument"));
    // Both entry points must be found before g_Module is filled, so a module returned from here
    // has neither function null.
    if (run == nullptr || open == nullptr) {
        ConsolePrintf(
            &g_Console, "^1The mission editor cannot open: %s",
            failure.empty() ? "qz_mission_editor.so is not beside the program" : failure.c_str());
        return nullptr;
    }
    g_Module.run = run;
    g_Module.openDocument = open;
    g_ModuleLoaded = true;
    return &g_Module;
}

void RunMissionEditorCommand(const qzSharedString& arguments, const qzMissionEditorModule* module) {
    if (arguments.EqualsNoCase(u"New")) {
        return;
    }
    g_MissionEditMode = !g_MissionEditMode;
    if (g_MissionEditor.started) {
        return;
    }
    // Set before loading, so a failed start is not tried again, and a command arriving from an
    // engine frame while run() blocks toggles the edit mode and returns above.
    g_MissionEditor.started = true;
    if (module == nullptr) {
        module = LoadMissionEditorModule();
    }
    if (module == nullptr || module->run == nullptr) {
        return;
    }
    qz::platform::ShowMouseCursor(true);
    // The game window is not created, shown or pumped by anyone else while the editor runs.
    g_WindowLock.Enter();
    // Both are set before run(), because the calls that test them come from inside it, and are
    // taken back once the loop has ended.
    g_RunningModule = module;
    g_MissionEditor.running = true;
    module->run();
    g_MissionEditor.running = false;
    g_RunningModule = nullptr;
    g_MissionEditor.currentEntityManager = nullptr;
    g_WindowLock.Leave();
}

void PrepareMissionEditorStart() {
    g_MissionEditor.foregroundWindows.clear();
    if (g_Engine.Window() != nullptr) {
        g_MissionEditor.foregroundWindows.push_back(g_Engine.Window());
    }
    // Static because the mount is given a raw pointer, which has to stay valid after the return;
    // testing folder keeps a second start from mounting another one.
    static std::unique_ptr<qzDirectoryFS> folder;
    if (MountedFileSystems().empty() && !folder) {
        folder = std::make_unique<qzDirectoryFS>(u"");
        MountFileSystem(folder.get(), false);
    }
    g_MissionEditor.pedestrians.clear();
    FindFiles(g_MissionEditor.pedestrians, u"Pedestrians\\*", false, false);
}

qzEditorIdleResult MissionEditorIdle() {
    // Tested before the running state, so a stopped engine without a window reports kNoGameWindow,
    // not kQuit.
    if (g_Engine.Window() == nullptr) {
        return qzEditorIdleResult::kNoGameWindow;
    }
    if (!g_Engine.IsRunning()) {
        return qzEditorIdleResult::kQuit;
    }
    bool inFront = false;
    for (qzWindow* window : g_MissionEditor.foregroundWindows) {
        inFront = inFront || (window != nullptr && window->IsForeground());
    }
    qzAudio* audio = EngineAudio();
    if (inFront) {
        if (audio != nullptr) {
            audio->SetSoundEnabled(1.0f);
        }
        // The window may be gone after a frame, which is why it is fetched and tested again below.
        g_Engine.Frame();
        // The game window's own messages: the editor's loop does not see them.
        if (g_Engine.Window() != nullptr) {
            g_Engine.Window()->PumpMessages();
        }
        return qzEditorIdleResult::kFrameRun;
    }
    if (audio != nullptr) {
        audio->SetSoundEnabled(0.0f);
    }
    // Keeps the game window answering (focus clicks, closing) while the game stands still.
    g_Engine.Window()->PumpMessages();
    // Restarted in each held step, so the first frame after the game window comes to the front
    // measures only the time since the last such step.
    g_Engine.RestartFrameTimer();
    return qzEditorIdleResult::kHeld;
}

bool OpenMissionInEditor(const qzSharedString& path) {
    if (!g_MissionEditor.running || g_RunningModule == nullptr ||
        g_RunningModule->openDocument == nullptr) {
        return false;
    }
    // Uses the running module, not g_Module, so a module handed to RunMissionEditorCommand
    // receives the files itself.
    return g_RunningModule->openDocument(path);
}

void RegisterMissionEditor() {
    SetMissionEditorLink(&g_Link);
    g_DroppedMissionTarget = &g_DropTarget;
}
