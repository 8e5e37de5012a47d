#include "race/game_commands.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/engine_class.h"
#include "foundation/file_system.h"
#include "foundation/memory_fs.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu/hud_display.h"
#include "menu/menu_function.h"
#include "menu/menu_messages.h"
#include "scene/game_context.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The extension of mission scripts, 9 characters.
constexpr const char16_t* kScriptExtension = u".qzScript";
constexpr int32_t kScriptExtensionLength = 9;
// The extension of world files, 4 characters.
constexpr int32_t kWorldExtensionLength = 4;

struct QueuedLine {
    qzSharedString command;
    qzSharedString arguments;
};

// Whether `count` more lines fit in the command queue; says so when they do not.
bool QueueHasRoom(const char* tool, size_t count) {
    const size_t queued = g_CommandQueue.Count();
    if (queued <= qzCommandQueue::kMaxQueued && count <= qzCommandQueue::kMaxQueued - queued) {
        return true;
    }
    ConsolePrintf(&g_Console,
                  "%s: its %d commands do not fit in the command queue (%d queued, %d at most); "
                  "nothing queued",
                  tool, static_cast<int>(count), static_cast<int>(queued),
                  static_cast<int>(qzCommandQueue::kMaxQueued));
    return false;
}

// Appends every line, or none when they do not all fit: half a batch is worse than none.
void EnqueueAll(const char* tool, const std::vector<QueuedLine>& lines) {
    if (!QueueHasRoom(tool, lines.size())) {
        return;
    }
    for (const QueuedLine& line : lines) {
        g_CommandQueue.Enqueue(line.command, line.arguments);
    }
}

// The mission scripts of the data set, without folder, sorted.
std::vector<qzSharedString> MissionScripts(const char* tool) {
    std::vector<qzSharedString> names = ListFiles(u"Scripts\\*.qzScript");
    if (names.empty()) {
        ConsolePrintf(&g_Console, "%s: no mission script matches Scripts\\*.qzScript", tool);
    }
    return names;
}

// The visibility steps for one world, unless its visibility file exists.
void QueueVisibility(const qzSharedString& world) {
    if (world.IsEmpty()) {
        ConsolePrintf(&g_Console, "VISMAP: no world name given");
        return;
    }
    const qzSharedString visibility = FormatString(u"Maps\\%ls.QZV", world.CStr());
    if (visibility.IsEmpty()) {
        ConsolePrintf(&g_Console, "VISMAP: the world name is too long");
        return;
    }
    if (FileExists(visibility) || !QueueHasRoom("VISMAP", 3)) {
        return;
    }
    g_CommandQueue.Enqueue(u"LoadMap", world);
    if (!g_CommandQueue.LoadFile(u"Vis.cfg", false)) {
        ConsolePrintf(&g_Console, "VISMAP %ls: the command file ^1Vis.cfg^7 is missing",
                      world.CStr());
    }
    g_CommandQueue.Enqueue(u"VisMerge", qzSharedString());
    g_CommandQueue.Enqueue(u"VisSave", visibility);
}

// Loads every mission script but the big-endian copies in turn and runs the tool step on it.
void QueueScriptBatch(const char* tool, const char16_t* toolStep) {
    std::vector<QueuedLine> lines;
    for (const qzSharedString& name : MissionScripts(tool)) {
        if (name.EndsWithNoCase(u".qzScriptWii")) {
            continue;
        }
        const qzSharedString mission = name.Mid(0, name.Length() - kScriptExtensionLength);
        lines.push_back({u"VAR", u"SHOWLOADING 0"});
        lines.push_back({u"LoadScript", mission});
        lines.push_back({u"WAIT", qzSharedString()});
        lines.push_back({toolStep, qzSharedString()});
        lines.push_back({u"VAR", u"SHOWLOADING 1"});
    }
    EnqueueAll(tool, lines);
}

// The files PRELOADFILES keeps, mounted in front of every other source.
std::unique_ptr<qzMemoryFS>& PreloadedFiles() {
    static std::unique_ptr<qzMemoryFS> files;
    return files;
}

// A visibility step run where no level offers it (the level adds its own only when it was
// loaded with the debug flag).
class qzLevelVisibilityStep final : public qzConsoleCommand {
public:
    explicit qzLevelVisibilityStep(const char16_t* name) : qzConsoleCommand(name) {}
    void Execute(const qzSharedString&) override {
        ConsolePrintf(&g_Console,
                      "%ls: the visibility commands exist only in a level loaded with DEBUG 1",
                      Name().CStr());
    }
};

QZ_CONSOLE_COMMAND(qzVisMapCommand, u"VISMAP");
QZ_CONSOLE_COMMAND(qzVisMapsCommand, u"VISMAPS");
QZ_CONSOLE_COMMAND(qzPrintAllWiiLightsCommand, u"PRINTALLWIILIGHTS");
QZ_CONSOLE_COMMAND(qzVisAllCamsCommand, u"VISALLCAMS");
QZ_CONSOLE_COMMAND(qzGenerateQZDsCommand, u"GENERATEQZDS");
QZ_CONSOLE_COMMAND(qzPreloadFilesCommand, u"PRELOADFILES");

void qzVisMapCommand::Execute(const qzSharedString& arguments) {
    QueueVisibility(arguments);
}

void qzVisMapsCommand::Execute(const qzSharedString&) {
    for (const qzSharedString& name : ListFiles(u"Maps\\*.QZW")) {
        if (!name.EndsWithNoCase(u".QZWWii")) {
            QueueVisibility(name.Mid(0, name.Length() - kWorldExtensionLength));
        }
    }
}

void qzPrintAllWiiLightsCommand::Execute(const qzSharedString&) {
    QueueScriptBatch("PRINTALLWIILIGHTS", u"PRINTWIILIGHT");
}

void qzVisAllCamsCommand::Execute(const qzSharedString&) {
    QueueScriptBatch("VISALLCAMS", u"VISCAMS");
}

void qzGenerateQZDsCommand::Execute(const qzSharedString& arguments) {
    std::vector<qzSharedString> names = MissionScripts("GENERATEQZDS");
    // The game context logs every level data folder it opens and closes from now on.
    g_Variables.Set(u"ReportQZD", u"1");
    auto wiiMain = std::find_if(names.begin(), names.end(), [](const qzSharedString& name) {
        return name.EqualsNoCase(u"WiiMain.qzScript");
    });
    if (wiiMain != names.end()) {
        names.erase(wiiMain);
    }
    const qzSharedString wait = FormatString(u"%f", static_cast<double>(arguments.ToFloat()));
    constexpr int kPasses = 100;
    std::vector<QueuedLine> lines;
    lines.reserve(names.size() * 2 * kPasses);
    for (int pass = 0; pass < kPasses; ++pass) {
        for (const qzSharedString& name : names) {
            lines.push_back({u"LoadScript", name});
            lines.push_back({u"Wait", wait});
        }
    }
    EnqueueAll("GENERATEQZDS", lines);
}

void qzPreloadFilesCommand::Execute(const qzSharedString&) {
    qzVariable& report = g_Variables.Get(u"REPORTQZD");
    if (report.IsDefined() && report.GetInt(0) != 0) {
        ConsolePrintfLevel1(&g_Console,
                            "PRELOADFILES: nothing preloaded while REPORTQZD is set, since the "
                            "reports need the real files");
        return;
    }
    // Without the list, the files already kept stay as they are.
    if (OpenFile(u"Preload.txt")->Size() == -1) {
        ConsolePrintf(&g_Console, "PRELOADFILES: ^1Preload.txt^7 is missing; nothing preloaded");
        return;
    }
    qzPropertyList patterns;
    patterns.Load(u"Preload.txt");
    std::vector<qzSharedString> names;
    patterns.ForEach([&names](const qzSharedString& pattern, const qzVariable&) {
        FindFiles(names, pattern, true, false);
    });
    auto files = std::make_unique<qzMemoryFS>();
    files->Preload(names);
    MountFileSystem(files.get(), true);
    // The set replaced unmounts itself as it goes.
    PreloadedFiles() = std::move(files);
    ConsolePrintfLevel1(&g_Console, "PRELOADFILES: %d files matched Preload.txt",
                        static_cast<int>(names.size()));
}

qzGameContext* (*g_currentContext)() = nullptr;

qzGameContext* CurrentContext() {
    return g_currentContext != nullptr ? g_currentContext() : nullptr;
}

// Continue: the race menu's way back into the race, or, with "DisableMenu" / "EnableMenu", the
// switch that lets a menu stand over a running game without pausing it (the context's no-pause
// flag). Without a game the flag reads as clear.
class qzContinueFunc : public qzEntity {
    QZ_CLASS(qzContinueFunc, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    static bool NoPause() {
        const qzGameContext* context = CurrentContext();
        return context != nullptr && context->noPause != 0;
    }
    void OnEnabled(qzMenuEnabledMsg* payload) {
        if (NoPause()) {
            payload->enabled = 0;
        }
    }
    void OnColor(qzMenuColorMsg* payload) {
        if (NoPause()) {
            payload->colour = {0.5f, 0.5f, 0.5f, 1.0f};
        }
    }
    void OnClicked(qzMenuMessage* payload) {
        if (payload != nullptr) {
            for (const char16_t* name : {u"DisableMenu", u"EnableMenu"}) {
                qzVariable& parameter = payload->parameters.Get(name);
                if (!parameter.IsDefined() || parameter.GetInt(0) == 0) {
                    continue;
                }
                qzGameContext* context = CurrentContext();
                if (context == nullptr) {
                    ConsolePrintf(&g_Console, "qzContinueFunc: %ls needs a running game", name);
                    return;
                }
                context->noPause = name[0] == u'E' ? 1 : 0;
                return;
            }
        }
        // The live menu over a level is the HUD's race menu: hiding it lets the race run on.
        if (g_HUD == nullptr) {
            ConsolePrintf(&g_Console, "qzContinueFunc: no game to continue");
            return;
        }
        g_HUD->menuShown = 0;
    }
};

bool (*g_leaveRace)() = nullptr;

// The race menu's way out of the race: the level leaves at the start of the next frame, as it
// does on Escape, and the front menu is current again. Without a level it says so.
class qzLeaveRaceFunc : public qzEntity {
    QZ_CLASS(qzLeaveRaceFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage*) {
        if (g_leaveRace == nullptr || !g_leaveRace()) {
            ConsolePrintf(&g_Console, "qzLeaveRaceFunc: no race to leave");
        }
    }
};

// Quit: the main loop ends after the current frame and the program shuts down.
class qzExitFunc : public qzEntity {
    QZ_CLASS(qzExitFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage*) { g_Engine.Stop(); }
};

qzContinueFunc& ContinueFunction() {
    static qzContinueFunc function;
    return function;
}

qzExitFunc& ExitFunction() {
    static qzExitFunc function;
    return function;
}

qzLeaveRaceFunc& LeaveRaceFunction() {
    static qzLeaveRaceFunc function;
    return function;
}

}  // namespace

void SetLeaveRaceHandler(bool (*leave)()) {
    g_leaveRace = leave;
}

void SetGameContextSource(qzGameContext* (*current)()) {
    g_currentContext = current;
}

qzSharedString MissionScriptPath(const qzSharedString& name) {
    // A drive letter marks a full path where the data was made; here a full path starts at the
    // root (a script dropped on the window arrives as one).
    const bool rooted = !name.IsEmpty() && (name.CStr()[0] == u'\\' || name.CStr()[0] == u'/');
    if (rooted || name.FindChar(u':') < name.Length()) {
        return name;
    }
    if (name.EndsWithNoCase(kScriptExtension)) {
        return FormatString(u"Scripts\\%ls", name.CStr());
    }
    return FormatString(u"Scripts\\%ls%ls", name.CStr(), kScriptExtension);
}

void RegisterGameCommands() {
    // After a release only the menu functions come back: commands and scales stay as they are.
    static bool registered = false;
    if (registered) {
        RegisterMenuFunction(&ContinueFunction());
        RegisterMenuFunction(&ExitFunction());
        RegisterMenuFunction(&LeaveRaceFunction());
        return;
    }
    registered = true;

    // PRINTAUDIOSTATS (audio/) and OpenQZX/CloseQZX (the engine's commands) are registered
    // before the configuration runs; they are not registered a second time here.
    // LOADSCRIPT, LOADMAP, PRINTWIILIGHT, VISCAMS and CREATESPGAME are the game session's
    // (race/session/game_entry.h) and LOADREPLAY the replay player's (race/replay/replay.h),
    // registered before these.
    static qzVisMapCommand visMap;
    static qzVisMapsCommand visMaps;
    static qzPrintAllWiiLightsCommand printAllWiiLights;
    static qzVisAllCamsCommand visAllCams;
    static qzGenerateQZDsCommand generateQZDs;
    static qzPreloadFilesCommand preloadFiles;
    qzConsoleCommand* tools[] = {&visMap,     &visMaps,      &printAllWiiLights,
                                 &visAllCams, &generateQZDs, &preloadFiles};
    for (qzConsoleCommand* command : tools) {
        g_Engine.AddCommand(command);
    }

    // The model attachments (sounds, effects, lights, meshes, rotors, turrets) are registered
    // at start-up by their own folders (program/startup_registration.cpp).

    // Game time stands still until the game sets the scales. The effects' sounds follow the
    // game's time: a paused game silences them.
    g_TimeScaleRoot.AddChild(&g_GameTimeScale);
    g_TimeScaleRoot.AddChild(&g_LevelTimeScale);
    g_GameTimeScale.AddChild(&g_EffectSoundTimeScale);
    g_GameTimeScale.SetScale(0.0f);
    g_LevelTimeScale.SetScale(0.0f);
    g_TimeScaleRoot.SetScale(0.0f);

    RegisterEngineMenuFunctions();  // already there from the start-up: adds nothing then

    RegisterMenuFunction(&ContinueFunction());
    RegisterMenuFunction(&ExitFunction());
    RegisterMenuFunction(&LeaveRaceFunction());

    // The level visibility steps that VISMAP queues after the level's load are the level's
    // own VISMERGE and VISSAVE, which find these only when the level has none.
    static qzLevelVisibilityStep visMerge(u"VisMerge");
    static qzLevelVisibilityStep visSave(u"VisSave");
    g_Engine.AddCommand(&visMerge);
    g_Engine.AddCommand(&visSave);
}

void ReleaseGameCommands() {
    PreloadedFiles().reset();
    UnregisterMenuFunctionObject(&ContinueFunction());
    UnregisterMenuFunctionObject(&ExitFunction());
    UnregisterMenuFunctionObject(&LeaveRaceFunction());
}
