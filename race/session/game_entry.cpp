/*
 * Turns console commands and front menu starts into a running game. One owning global, g_Root,
 * holds the current game; EnsureGameRoot fills it on demand, and the start functions prepare
 * player slots or a temporary mission before they hand script names to the root.
 * StartFrontMenuGame wraps such a start so that leaving the level deletes the game and brings back
 * the earlier process. RegisterRaceCommands connects the commands, the leave handler and the
 * loading screen to the engine, and ReleaseRaceGame drops the globals.
 */
#include "race/session/game_entry.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/name_hash.h"
#include "foundation/property_list.h"
#include "mission/core/serialize_save.h"
#include "mission/core/start_trigger.h"
#include "mission/objects/create_camera.h"
#include "race/game_commands.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "race/session/load_screen.h"
#include "vehicles/types/camera_messages.h"

#include <memory>

namespace {

std::unique_ptr<qzGameRoot> g_Root;
// The write folder as a read source at the back of the list, where LOADMAP's "Temp.qzScript" is
// found (the loading screen reads it again later); mounted on the first LOADMAP.
std::unique_ptr<qzDirectoryFS> g_WriteFolderSource;

constexpr int32_t kComputerSlots = 32;

QZ_CONSOLE_COMMAND(qzCreateSPGameCommand, u"CREATESPGAME");
QZ_CONSOLE_COMMAND(qzLoadScriptCommand, u"LOADSCRIPT");
QZ_CONSOLE_COMMAND(qzLoadMapCommand, u"LOADMAP");
QZ_CONSOLE_COMMAND(qzPrintWiiLightCommand, u"PRINTWIILIGHT");
QZ_CONSOLE_COMMAND(qzVisCamsCommand, u"VISCAMS");

void qzCreateSPGameCommand::Execute(const qzSharedString& arguments) {
    const qzSharedString name = arguments.Trim();
    // An empty name is caught here because IsDataRelativeName accepts one.
    if (name.IsEmpty()) {
        ConsolePrintf(&g_Console, "CREATESPGAME needs a mission name (Scripts\\<name>.qzScript)");
        return;
    }
    if (!IsDataRelativeName("CREATESPGAME", name)) {
        return;
    }
    StartScriptGame(FormatString(u"Scripts\\%ls.qzScript", name.CStr()));
}

void qzLoadScriptCommand::Execute(const qzSharedString& arguments) {
    const qzSharedString name = arguments.Trim();
    if (!IsDataRelativeName("LOADSCRIPT", name)) {
        return;
    }
    qzGameRoot* root = CurrentGameRoot();
    if (root == nullptr) {
        ConsolePrintf(&g_Console,
                      "LOADSCRIPT needs a game: start one with CREATESPGAME or the front menu");
        return;
    }
    // If the replay player stayed set, LoadLevel would carry it on and StartRecording would make
    // no recorder for the new script.
    root->StopReplay();
    RunScriptInGame(MissionScriptPath(name), true);
}

void qzLoadMapCommand::Execute(const qzSharedString& arguments) {
    const qzSharedString name = arguments.Trim();
    if (!IsDataRelativeName("LOADMAP", name)) {
        return;
    }
    // A bare program (a start-up configuration, VISMAP's batch) gets a game to load it in.
    EnsureGameRoot();
    LoadMapInGame(name);
}

void qzPrintWiiLightCommand::Execute(const qzSharedString&) {
    qzLevelRuntime* level = g_LevelRuntime;
    if (level == nullptr) {
        ConsolePrintf(&g_Console, "PRINTWIILIGHT needs a loaded level; there is none");
        return;
    }
    g_Console.Write(0, FormatString(u"Wii Lights: %ls, %ls", level->MainScript().CStr(),
                                    level->WorldMap().CStr()));
    // The lighting renderer's lines follow once levels have one.
    static constexpr qzRegisteredName kFastLighting{"qzFastLighting"};
    if (level->entityManager == nullptr ||
        level->entityManager->FindEntityOfType(kFastLighting.Id()) == nullptr) {
        return;
    }
}

// The scratch manager LOADMAP writes its temporary mission from.
class ScratchManager final : public qzEntityManager {
public:
    ScratchManager() { SetNextId(3); }
    int32_t NewId() override { return TakeNextId(); }
};

}  // namespace

// Compares whole components, not substrings: "a\..\b" splits into "a", ".." and "b" and is refused
// at the second, while "a..b" is one component and passes. An empty name passes too, so a caller
// that needs one must check for it.
bool IsDataRelativeName(const char* command, const qzSharedString& name) {
    const std::u16string_view text = name.View();
    bool refused = !text.empty() && (text[0] == u'/' || text[0] == u'\\');
    refused = refused || text.find(u':') != std::u16string_view::npos;
    // A ".." component anywhere: between separators or at either end.
    size_t start = 0;
    // The test includes size() for a name that ends in a separator: substr at size() is valid and
    // gives an empty part, and the next start lies past the end and stops the loop.
    while (!refused && start <= text.size()) {
        size_t end = text.find_first_of(u"/\\", start);
        if (end == std::u16string_view::npos) {
            end = text.size();
        }
        if (text.substr(start, end - start) == u"..") {
            refused = true;
        }
        start = end + 1;
    }
    if (refused) {
        ConsolePrintf(&g_Console, "%s: ^1%ls^7 is refused: names stay inside the data folders",
                      command, name.CStr());
    }
    return !refused;
}

qzGameRoot* CurrentGameRoot() {
    return g_Root.get();
}

// The previous root is deleted on the spot, so pointers to it, its level or its entities are dead
// after the call. The root passed in becomes owned here and must not be the one already current.
void SetCurrentGameRoot(qzGameRoot* root) {
    g_Root.reset(root);
}

qzGameRoot& EnsureGameRoot() {
    if (!g_Root) {
        g_Root = std::make_unique<qzGameRoot>(nullptr, nullptr);
    }
    return *g_Root;
}

// Fills slot 0 for the human and slots 1 to 32 for the computer, then starts the script with
// replace, main and reload all set. The lap override is stored before StartScript because the
// level's first update can run inside that call; a TestLapCount of 0 or less leaves it as it was.
void StartScriptGame(const qzSharedString& script) {
    qzGameRoot& root = EnsureGameRoot();
    qzPlayerSlot& human = AddPlayerSlot(root.players, qzPlayerSlot());
    human.name = u"Tavi";
    human.slotNumber = 0;
    qzVariable& manual = g_Variables.Get(u"ManualGear");
    human.SetCarSetup(qzCarSetup(manual.IsDefined() && manual.GetInt(0) != 0 ? 1 : 0));
    for (int32_t i = 1; i <= kComputerSlots; ++i) {
        qzPlayerSlot& computer = AddPlayerSlot(root.players, qzPlayerSlot());
        computer.name = u"AI";
        computer.slotNumber = i;
        computer.aiFlag = 1;
        computer.SetCarSetup(qzCarSetup(0));
    }
    root.StopReplay();
    // TestLapCount: a shorter (or longer) race for display tests and benchmarks.
    if (const int32_t laps = g_Variables.Get(u"TestLapCount").GetInt(0); laps > 0) {
        root.lapOverride = laps;
    }
    root.StartScript(script, true, true, true);
}

// False does not always mean failure: when a loading screen takes over the load, no root ids come
// back yet and StartScript reports false as well.
bool RunScriptInGame(const qzSharedString& script, bool replace) {
    qzGameRoot* root = CurrentGameRoot();
    return root != nullptr && root->StartScript(script, replace, true, true);
}

// Gives a bare world file a mission to start from: a start trigger naming the world is written out
// as a script, which is then loaded like any other, followed by the atmosphere script. Without a
// current game it does nothing.
void LoadMapInGame(const qzSharedString& name) {
    qzGameRoot* root = CurrentGameRoot();
    if (root == nullptr) {
        return;
    }
    root->StopReplay();
    const qzSharedString temp = u"Temp.qzScript";
    {
        auto* scratch = new ScratchManager;
        auto* trigger = new qzStartTrigger;
        trigger->worldFile = FormatString(u"Maps\\%ls.QZW", name.CStr());
        const int32_t id = scratch->AddEntity(trigger);
        qzSerializeSave writer;
        writer.SetEntityManager(scratch);
        writer.SetDataVersion(qzStartTrigger::kDataVersion);
        const bool written = writer.WriteDumpOfRoot(temp, id);
        scratch->Release();  // the trigger with it: the file holds what the game needs
        // The level is untouched at this point; only the replay has been stopped.
        if (!written) {
            return;
        }
    }
    MountWriteFolderSource();
    root->StartScripts({temp, u"Scripts\\Atmosphere\\Night.qzScript"}, true, true, true);
}

void qzVisCamsCommand::Execute(const qzSharedString&) {
    qzGameRoot* root = CurrentGameRoot();
    BakeLevelCameras(root != nullptr ? root->Level() : nullptr);
}

void MountWriteFolderSource() {
    if (!g_WriteFolderSource) {
        // WritePath is read once, at the first mount. A later change to the variable has no effect
        // until ReleaseRaceGame has dropped this source.
        g_WriteFolderSource = std::make_unique<qzDirectoryFS>(g_Variables.Get(u"WritePath").Text());
        MountFileSystem(g_WriteFolderSource.get(), false);
    }
}

void StartFrontMenuRace(const qzSharedString& script) {
    // The callback can ignore its root because StartScriptGame reaches the same one through
    // EnsureGameRoot. Capturing the script by reference works since the callback is run before
    // StartFrontMenuGame returns.
    StartFrontMenuGame(script, [&script](qzGameRoot&) {
        StartScriptGame(script);
        return true;
    });
}

bool StartFrontMenuGame(const qzSharedString& what, const std::function<bool(qzGameRoot&)>& start,
                        std::function<void()> left) {
    // The loading screen draws from the game it loads: a second start (the front menu's key
    // pressed again) waits rather than deleting that game under it.
    if (qzGameRoot* loading = CurrentGameRoot(); loading != nullptr && loading->IsLoading()) {
        ConsolePrintf(&g_Console, "%ls waits: a level is loading; start it again once it has",
                      what.CStr());
        return false;
    }
    // Read before the start, which may push a loading screen or the level as the current process.
    qzMLP* front = g_Engine.CurrentMLP();
    // The old game is deleted first, so EnsureGameRoot has to build a new one and no slots or
    // settings carry over.
    SetCurrentGameRoot(nullptr);
    start(EnsureGameRoot());
    qzGameRoot* root = CurrentGameRoot();
    // Success is judged by the level, not by what start returned. With a loading screen the level
    // already exists here although its scripts have not been read.
    if (root == nullptr || root->Level() == nullptr) {
        SetCurrentGameRoot(nullptr);
        return false;
    }
    // The others have this long to finish once the player has (computer cars may never).
    root->finishWaitTime = 10.0f;
    // LoadLevel copies this handler to a level that replaces this one, so the way back survives a
    // change of world.
    root->Level()->onLeave = [front, left = std::move(left)] {
        if (front != nullptr) {
            // This comes before the deletion below because the level being left may still be the
            // engine's current process.
            g_Engine.SetCurrentMLP(front, true);
        }
        SetCurrentGameRoot(nullptr);  // the game, its level and every entity of it
        if (left) {
            left();
        }
    };
    return true;
}

void RegisterSessionMessageNames() {
    namespace m = qzMessages;
    RegisterMessageName(m::qzDisconnectMessage);
    RegisterMessageName(m::qzConfirmMessage);
    RegisterMessageName(m::qzProgressMessage);
    RegisterMessageName(m::qzPingMessage);
    RegisterMessageName(m::qzAddPlayerMessage);
    RegisterMessageName(m::qzCamOrientation);
    RegisterMessageName(m::qzCamModeOverride);
    RegisterMessageName(m::qzCamMode);
    RegisterMessageName(m::qzCamSave);
    RegisterMessageName(m::qzRespawnMessage);
    RegisterMessageName(m::qzCamEdit);
    RegisterMessageName(m::qzTriggerPreCache);
}

void RegisterRaceCommands(qzEngine& engine) {
    RegisterSessionMessageNames();
    SetLeaveRaceHandler([] {
        qzLevelRuntime* level = g_LevelRuntime;
        // Without an onLeave there is nowhere to return to, and false tells the engine side that
        // the request was not taken.
        if (level == nullptr || !level->onLeave) {
            return false;
        }
        level->RequestLeave();
        return true;
    });
    // The source asks for the current root at each call, so it follows every change of game
    // without being set again.
    SetGameContextSource([]() -> qzGameContext* { return CurrentGameRoot(); });
    qzGameRoot::loadScreenFactory = [](qzGameRoot* root, const qzSharedString& menu,
                                       bool quick) -> qzMLP* {
        return new qzLoadScreen(menu, root, quick);
    };
    // Static, so that the addresses given to AddCommand stay valid after this function returns.
    static qzCreateSPGameCommand createSPGame;
    static qzLoadScriptCommand loadScript;
    static qzLoadMapCommand loadMap;
    static qzPrintWiiLightCommand printWiiLight;
    static qzVisCamsCommand visCams;
    for (qzConsoleCommand* command : std::initializer_list<qzConsoleCommand*>{
             &createSPGame, &loadScript, &loadMap, &printWiiLight, &visCams}) {
        engine.AddCommand(command);
    }
}

void ReleaseRaceGame() {
    // The game goes first, while the write folder it may read from is still mounted.
    g_Root.reset();
    g_WriteFolderSource.reset();  // its destructor unmounts it
}
