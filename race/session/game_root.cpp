/*
 * Runs one game: its player slots, its level, the entity manager the level lives in, and the
 * transports and replay objects tied to that manager. A start passes through LoadLevel, which
 * builds, resets or extends the level and reads the script, and then StartLevel, which gives local
 * players cameras and fires the root triggers. If a loading screen takes over, LoadLevel returns
 * no ids and the start stops there. Deleting the level also releases the manager, so the manager
 * is released directly only when there is no level.
 */
#include "race/session/game_root.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/fast_fs.h"
#include "foundation/fast_table_fs.h"
#include "foundation/file_system.h"
#include "foundation/memory_fs.h"
#include "foundation/property_list.h"
#include "mission/core/mission_factory.h"
#include "mission/core/serialize_load.h"
#include "mission/core/start_trigger.h"
#include "mission/core/trigger.h"
#include "model/physics/physics_library.h"
#include "platform/os/local_time.h"
#include "platform/text/random.h"
#include "race/camera/entity_camera.h"
#include "race/session/game_entry.h"
#include "race/session/level_runtime.h"

#include <algorithm>
#include <cstring>

std::function<qzMLP*(qzGameRoot*, const qzSharedString&, bool)> qzGameRoot::loadScreenFactory;
qzReplayMaker* qzGameRoot::replayMaker = nullptr;

namespace {

// Start values that keep entity ids from different sources apart. The counter stands at the first
// while a script is read in LoadLevel; afterwards it moves to the second on a host or in a local
// game, and to the third on a client without a server.
constexpr int32_t kScriptIdBase = 0x10000;
constexpr int32_t kLocalIdBase = 0x20000;
constexpr int32_t kClientIdBase = 0x40000;

// The path is kept whole, extension included: "Scripts\Demo.qzScript" becomes
// "QZD\Scripts\Demo.qzScript.QZX". FolderPackName gives the same without the last extension.
qzSharedString TablePackName(const qzSharedString& path) {
    return FormatString(u"QZD\\%ls.QZX", path.CStr());
}

qzSharedString FolderPackName(const qzSharedString& path) {
    return FormatString(u"QZD\\%ls", path.CStr());
}

int VariableInt(const char16_t* name, int fallback) {
    return g_Variables.Get(name).GetInt(fallback);
}

// The two sources a level mounts in front for its load; unmounted when the level starts.
struct LevelPack {
    std::unique_ptr<qzFileSystem> preload;
    std::unique_ptr<qzFileSystem> pack;
};
// Shared by the whole process, while levelPacksMounted_ belongs to one root and records whether
// that root mounted them.
LevelPack g_LevelPack;

}  // namespace

qzGameRoot::qzGameRoot(qzGameServerTransport* server, qzGameClientTransport* client,
                       bool ownTransports)
    : server_(server), client_(client), ownsTransports_(ownTransports) {
    CreateEntityManagers();
    ResetTiming();
}

qzGameRoot::~qzGameRoot() {
    // The transports are cut off first so that they cannot deliver into a manager that is about to
    // be released.
    DetachTransports();
    // A replay player that no level took is the game's own.
    if (auto* player = dynamic_cast<qzEntity*>(replayPlayer_)) {
        // A player inside a manager goes when that manager is released; one without a manager has
        // no other owner and must be deleted here.
        if (player->GetManager() == nullptr) {
            replayPlayer_ = nullptr;
            delete player;
        }
    }
    if (level_ != nullptr) {
        delete level_;  // releases the manager in use with the level's entities
        level_ = nullptr;
    } else if (managerInUse_ != nullptr) {
        managerInUse_->Release();
    }
    managerInUse_ = nullptr;
    UnmountLevelPack();
}

void qzGameRoot::CreateEntityManagers() {
    // The server's node when hosting, else the client's, else a local manager. A host that also
    // plays binds its client to the same manager.
    if (server_ != nullptr) {
        managerInUse_ = server_->CreateNode(this);
        if (client_ != nullptr) {
            client_->AttachNode(managerInUse_, this);
        }
    } else if (client_ != nullptr) {
        managerInUse_ = client_->CreateNode(this);
    } else {
        managerInUse_ = new qzGameEntityManager;
    }
}

// Takes ownership of both transports, even if the constructor was told not to own the first pair,
// so DetachTransports will delete them later. The old pair has to be detached before the fields
// are overwritten.
void qzGameRoot::SetConnections(qzGameServerTransport* server, qzGameClientTransport* client) {
    DetachTransports();
    if (level_ == nullptr && managerInUse_ != nullptr) {
        managerInUse_->Release();
    }
    managerInUse_ = nullptr;
    server_ = server;
    client_ = client;
    ownsTransports_ = true;
    if (level_ == nullptr) {
        CreateEntityManagers();
    } else {
        // The level keeps its manager; the new transports deliver into it.
        ReattachNetworkEntityManagers();
    }
}

void qzGameRoot::ReattachNetworkEntityManagers() {
    if (server_ != nullptr) {
        server_->AttachNode(managerInUse_, this);
    }
    if (client_ != nullptr) {
        client_->AttachNode(managerInUse_, this);
    }
}

void ReattachNetworkEntityManagers() {
    if (qzGameRoot* root = CurrentGameRoot()) {
        root->ReattachNetworkEntityManagers();
    }
}

// A tick on a host takes in what has arrived at its start and sends what has gathered at its end.
// Without a server both ends do nothing.
void qzGameRoot::ServerTick::BeginTick() {
    if (root_.server_ != nullptr) {
        root_.server_->ReceiveAll();
    }
}

void qzGameRoot::ServerTick::EndTick() {
    if (root_.server_ != nullptr) {
        root_.server_->FlushAll();
    }
}

void qzGameRoot::ClientReceiver::Receive() {
    if (root_.client_ != nullptr) {
        root_.client_->Receive();
    }
}

// False means that nothing was sent, either because there is no client transport or because it is
// not connected.
bool qzGameRoot::ClientReceiver::SendToHost(int32_t targetId, int32_t messageId,
                                            const void* payload, int32_t size) {
    if (root_.client_ == nullptr || !root_.client_->IsConnected()) {
        return false;
    }
    root_.client_->Send(targetId, messageId, payload, size);
    return true;
}

void qzGameRoot::ResetTiming() {
    pingTimer_.Start();
    pingClock = 0.0f;
    averagePing = 0.999f;
    // Already above the 0.25 second interval, so a host that also plays sends a progress report on
    // its next update. It also lifts the negative value that stops the reports once everybody has
    // loaded.
    progressClock = 1.0f;
    alive = 1;
    localLoadProgress = 1.0f;
}

void qzGameRoot::NetworkUpdate(float frameTime, int32_t flag) {
    if (server_ != nullptr) {
        server_->Update(frameTime, flag);
    }
    if (client_ != nullptr) {
        client_->Update(frameTime, 1);
    }
}

void qzGameRoot::Update(float frameTime) {
    // RequestScriptSwitch only stores the script, because the start may delete the very level
    // whose code asked for it. The flag is cleared before the start, so a request made during the
    // load is kept for the next update.
    if (startPending != 0) {
        startPending = 0;
        StopReplay();
        StartScript(pendingScript, pendingReplace != 0, false, true);
    } else if (replayPlayer_ != nullptr && replayPlayer_->IsLoaded() &&
               replayPlayer_->Clock() == replayPlayer_->EndTime()) {
        replayPlayer_->ReachedEnd();
    }
    if (client_ != nullptr && level_ != nullptr && level_->IsLoaded()) {
        pingClock += frameTime;
        if (pingClock > 1.0f) {
            // The timer starts just before the send, and OnPingMessage reads it when the host's
            // echo comes back.
            pingTimer_.Start();
            uint8_t payload = 0;
            client_->Send(client_->HostTarget(), qzMessages::qzPingMessage.Id(), &payload, 1);
            pingClock = 0.0f;
        }
    }
    if (server_ != nullptr && client_ != nullptr && progressClock >= 0.0f) {
        progressClock += frameTime;
        if (progressClock > 0.25f) {
            // Stays below 255 on purpose of the scale: with every slot at 1 the average is 0.99,
            // and 0.99 * 0.99 * 255 is cut to 249. The full 255 is sent by OnProgressMessage once
            // everybody is done.
            const float value = AverageProgress() * 0.99f * 255.0f;
            uint8_t payload = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
            payload = std::min(payload, kProgressCeiling);
            lastProgressSent = payload;
            server_->Send(1, qzMessages::qzProgressMessage.Id(), &payload, 1, 0);
            progressClock = 0.0f;
        }
    }
}

void qzGameRoot::StopReplay() {
    // Destroy defers while the manager delivers; the destructors forget them again (no harm).
    qzReplayClock* objects[2] = {replayPlayer_, replayRecorder_};
    replayPlayer_ = nullptr;
    replayRecorder_ = nullptr;
    for (qzReplayClock* object : objects) {
        if (auto* entity = dynamic_cast<qzEntity*>(object)) {
            // An object in a manager may be in the middle of a delivery and goes through Destroy;
            // one that was never added is simply deleted.
            if (entity->GetManager() != nullptr) {
                entity->Destroy(1);
            } else {
                delete entity;
            }
        }
    }
    replayMode = 0;
    ResetTiming();
}

void qzGameRoot::SetReplayPlayer(qzReplayPlayback* player) {
    replayPlayer_ = player;
    replayMode = player != nullptr ? 1 : 0;
}

void qzGameRoot::ForgetReplayObject(const qzReplayClock* object) {
    if (object != nullptr && object == replayPlayer_) {
        replayPlayer_ = nullptr;
    }
    if (object != nullptr && object == replayRecorder_) {
        replayRecorder_ = nullptr;
    }
}

// A set replayName goes under LogPath; otherwise the local time makes the name. The numbers are
// not padded, so such names do not sort by time, and the milliseconds tell apart recordings begun
// within the same second.
qzSharedString qzGameRoot::NewReplayFileName() const {
    if (!replayName.IsEmpty()) {
        return FormatString(u"%ls%ls.qzReplay", g_Variables.Get(u"LogPath").Text().CStr(),
                            replayName.CStr());
    }
    const qz::platform::LocalTime now = qz::platform::CurrentLocalTime();
    return FormatString(u"Replays\\%d-%d-%d %d-%d-%d-%d.qzReplay", now.year, now.month, now.day,
                        now.hour, now.minute, now.second, now.milliseconds);
}

// Each transport loses its node before it is closed, so that nothing arriving during the close
// reaches this root. The objects are deleted only when the game owns them; both pointers end up
// null either way.
void qzGameRoot::DetachTransports() {
    if (server_ != nullptr) {
        server_->AttachNode(nullptr, nullptr);
        server_->Close();
    }
    if (client_ != nullptr) {
        client_->AttachNode(nullptr, nullptr);
        client_->Close();
    }
    if (ownsTransports_) {
        delete server_;
        delete client_;
    }
    server_ = nullptr;
    client_ = nullptr;
}

// Playing excludes recording: with a replay player set, no recorder is made. The player is added
// to the manager only if it has none, which is the case after LoadLevel took it out of the old
// one. Call this after EndLevel, since that replaces managerInUse_.
void qzGameRoot::StartRecording(const qzSharedString& script) {
    if (replayPlayer_ != nullptr) {
        auto* entity = dynamic_cast<qzEntity*>(replayPlayer_);
        if (entity != nullptr && entity->GetManager() == nullptr) {
            managerInUse_->AddEntity(entity);
        }
        return;
    }
    // Recording needs a maker and is on unless RecordReplay is set to 0. A recorder that is
    // already running is kept.
    if (replayRecorder_ != nullptr || replayMaker == nullptr ||
        VariableInt(u"RecordReplay", 1) == 0) {
        return;
    }
    qzReplayRecording* recorder = replayMaker->NewRecorder(NewReplayFileName(), script, this);
    if (auto* entity = dynamic_cast<qzEntity*>(recorder)) {
        replayRecorder_ = recorder;
        managerInUse_->AddEntity(entity);
    }
}

float qzGameRoot::AverageProgress() const {
    if (players.empty()) {
        return 0.0f;
    }
    float sum = 0.0f;
    for (const qzPlayerSlot& slot : players) {
        sum += slot.loadProgress * 0.99f;
    }
    return sum / static_cast<float>(players.size());
}

void qzGameRoot::ReportLoadProgress(float progress) {
    if (client_ == nullptr) {
        return;
    }
    // The cast cuts off the fraction, so 0.5 goes out as 127 and 0.999 as 254. Only a full 1.0
    // gives 255, the one value that the host reads as finished.
    uint8_t payload = static_cast<uint8_t>(std::clamp(progress, 0.0f, 1.0f) * 255.0f);
    client_->Send(client_->HostTarget(), qzMessages::qzProgressMessage.Id(), &payload, 1);
    ConsolePrintf(&g_Console, "Sending progress %.2f", static_cast<double>(progress));
}

// Returns 1 when the message was handled and 0 when it was not, which includes a known message
// whose payload is too short. The sizes are checked here because the handlers read their payload
// without a check; ping and disconnect do not read theirs.
int32_t qzGameRoot::ReceiveNetworkMessage(int32_t messageId, void* payload, int32_t size,
                                          int32_t sender) {
    const auto* bytes = static_cast<const uint8_t*>(payload);
    if (messageId == qzMessages::qzProgressMessage.Id() && size >= 1) {
        OnProgressMessage(bytes, sender);
    } else if (messageId == qzMessages::qzPingMessage.Id()) {
        OnPingMessage(sender);
    } else if (messageId == qzMessages::qzDisconnectMessage.Id()) {
        OnDisconnectMessage(sender);
    } else if ((messageId == qzMessages::qzMPLogin.Id() ||
                messageId == qzMessages::qzConfirmMessage.Id()) &&
               size >= 4) {
        int32_t id = 0;
        std::memcpy(&id, bytes, 4);
        OnLoginMessage(id);
    } else if (messageId == qzMessages::qzAddPlayerMessage.Id() && size >= kAddPlayerPayloadSize) {
        OnAddPlayerMessage(bytes, size);
    } else {
        return 0;
    }
    return 1;
}

void qzGameRoot::OnProgressMessage(const uint8_t* payload, int32_t sender) {
    const float progress = static_cast<float>(*payload) / 255.0f;
    ConsolePrintf(&g_Console, "Received progress %.2f, RemoteID = %d",
                  static_cast<double>(progress), sender);
    // Sender 0 stands for the host's own report of the overall progress, which a client shows as
    // its local value.
    if (sender == 0) {
        localLoadProgress = progress;
        ConsolePrintf(&g_Console, "Setting local progress to %.2f",
                      static_cast<double>(localLoadProgress));
        return;
    }
    // Once everybody has loaded the clock is negative, and late reports are ignored until
    // ResetTiming.
    if (progressClock < 0.0f) {
        return;
    }
    for (qzPlayerSlot& slot : players) {
        if (slot.remoteId == sender) {
            slot.loadProgress = progress;
        }
    }
    const bool everybody = std::all_of(players.begin(), players.end(), [](const qzPlayerSlot& s) {
        // The exact comparison works because 255 / 255 is exactly 1.
        return s.loadProgress == 1.0f;
    });
    if (everybody && server_ != nullptr) {
        uint8_t done = 255;
        server_->Send(1, qzMessages::qzProgressMessage.Id(), &done, 1, 0);
        // Any negative value would do: Update does not advance a negative clock, so the periodic
        // reports stay off and cannot follow the final 255 with a lower number.
        progressClock = -1e15f;
    }
}

// Without a server this is the echo of the game's own ping, and the time since Update sent it is
// averaged in. With a server it is a client's ping, which is sent back to that client.
void qzGameRoot::OnPingMessage(int32_t sender) {
    if (server_ == nullptr) {
        const float elapsed = pingTimer_.Lap();
        ConsolePrintf(&g_Console, "Ping = %.2fms", static_cast<double>(elapsed * 1000.0f));
        // Moves halfway to the new value: from the initial 0.999, a ping of 0.099 seconds gives
        // 0.549.
        averagePing += (elapsed - averagePing) * 0.5f;
        return;
    }
    if (sender != 0 && server_->HasConnection(sender)) {
        uint8_t payload = 0;
        server_->Send(1, qzMessages::qzPingMessage.Id(), &payload, 1, sender);
        // Flushed at once, since any wait for the end of the tick would be counted in the client's
        // ping.
        server_->FlushUnreliable(sender);
    }
}

void qzGameRoot::OnDisconnectMessage(int32_t sender) {
    if (sender != 0) {
        ConsolePrintf(&g_Console, "Received disconnect from ID %d", sender);
        for (qzPlayerSlot& slot : players) {
            if (slot.remoteId == sender) {
                slot.connected = 0;
                // Counted as loaded, so that a player who has left does not hold back the others
                // in OnProgressMessage.
                slot.loadProgress = 1.0f;
                break;
            }
        }
        // Only a host that does not play itself closes down when the last connected player is
        // gone.
        if (client_ == nullptr) {
            const bool anyConnected = std::any_of(
                players.begin(), players.end(), [](const qzPlayerSlot& s) { return s.connected; });
            if (!anyConnected) {
                alive = 0;
                ConsolePrintf(&g_Console, "Marking game for destroyal");
            }
        }
        return;
    }
    ConsolePrintf(&g_Console, "Received disconnect from game server");
    // The HUD shows "Server_Disconnected.qzMenu" once the HUD exists; until then the line above
    // is what the player sees.
    localLoadProgress = 1.0f;
}

void qzGameRoot::OnLoginMessage(int32_t connectionId) {
    if (client_ == nullptr) {
        return;
    }
    client_->SetConnectionId(connectionId);
    ConsolePrintf(&g_Console, "Connecting UDP port for %d", connectionId);
    client_->OpenUdpToServer(connectionId);
}

// The payload holds up to 64 UTF-16 units of name, low byte first, in bytes 0 to 127, the slot
// number in bytes 128 to 131 and the computer flag in byte 132. The caller has checked the size. A
// name of 64 units has no terminator, so the loop stops by count as well.
void qzGameRoot::OnAddPlayerMessage(const uint8_t* payload, int32_t) {
    qzPlayerSlot& slot = AddPlayerSlot(players, qzPlayerSlot());
    char16_t name[65] = {};
    int32_t length = 0;
    while (length < 64) {
        const auto unit =
            static_cast<char16_t>(payload[length * 2] | (payload[length * 2 + 1] << 8));
        if (unit == 0) {
            break;
        }
        name[length++] = unit;
    }
    slot.name = qzSharedString::FromWide(name, length);
    std::memcpy(&slot.slotNumber, payload + 128, 4);
    slot.aiFlag = payload[132];
}

void qzGameRoot::MountLevelPack() {
    if (level_ == nullptr || level_->Scripts().empty()) {
        return;
    }
    // The pack is chosen by the first script alone, so the Scripts list must be up to date before
    // this is called.
    const qzSharedString& first = level_->Scripts().front();
    const qzSharedString table = TablePackName(first);
    const qzSharedString folder = FolderPackName(first);
    const bool hasTable = FileExists(table);
    if (!hasTable && !FileExists(folder)) {
        if (VariableInt(u"ReportQZD", 0) != 0) {
            ConsolePrintf(&g_Console, "Opening QZD %ls", first.CStr());
        }
        return;
    }
    std::vector<qzSharedString> names = level_->Scripts();
    if (g_MissionStartSettings.fastLoad == 0) {
        names.push_back(u"Models\\Sky.QZM");
    }
    auto* preload = new qzMemoryFS(names);
    std::unique_ptr<qzFileSystem> pack;
    // When both kinds exist, the table pack wins over the folder.
    if (hasTable) {
        pack = std::make_unique<qzFastTableFS>(table);
    } else {
        pack = std::make_unique<qzFastFS>(folder);
    }
    g_LevelPack.preload.reset(preload);
    g_LevelPack.pack = std::move(pack);
    MountFileSystem(g_LevelPack.pack.get(), true);
    // Mounted second and also at the front, so the preloaded files are found before those in the
    // pack.
    MountFileSystem(g_LevelPack.preload.get(), true);
    levelPacksMounted_ = 1;
}

void qzGameRoot::UnmountLevelPack() {
    if (levelPacksMounted_ == 0) {
        return;
    }
    levelPacksMounted_ = 0;
    g_LevelPack.preload.reset();  // their destructors unmount them
    g_LevelPack.pack.reset();
}

// Has three outcomes. A full load deletes the level and builds a new one; a restart keeps the
// world and resets the level; otherwise the script's entities are added to the level as it stands.
// Returns the ids of the script's root entities for StartLevel. An empty result means that the
// settings could not be read, that the script gave no roots, or that a loading screen has taken
// over.
std::vector<int32_t> qzGameRoot::LoadLevel(const qzSharedString& script, bool replace, bool main,
                                           bool reload) {
    std::vector<int32_t> roots;
    if (!ReadMissionStartSettings(script)) {
        ConsolePrintf(&g_Console, "Failed loading %ls", script.CStr());
        return roots;
    }
    if (!g_TextureFactory.folders.empty()) {
        g_TextureFactory.folders[0] = g_MissionStartSettings.textureFolder;
    }
    // The comparison ignores case, so naming the same world in other letters does not force a full
    // load.
    const bool full = level_ == nullptr || fullLoadRequested_ ||
                      (reload && level_->WorldMap().DiffersNoCase(g_MissionStartSettings.worldMap));
    fullLoadRequested_ = false;
    // The way back from the game's levels, and whether the level is the one the engine runs,
    // go on to the level that replaces it.
    std::function<void()> leave = level_ != nullptr ? level_->onLeave : nullptr;
    // Compared now, while the level still exists; EndLevel deletes it further down.
    const bool wasRunning = level_ != nullptr && g_Engine.CurrentMLP() == level_;
    const bool restart = !full && replace;
    if (full) {
        // The recorder ends with the old level (closing its file); a replay being played
        // carries over into the new one.
        replayRecorder_ = nullptr;
        // Taken out before EndLevel, which releases the manager and every entity still in it.
        // StartRecording then adds the player to the new manager.
        if (auto* player = dynamic_cast<qzEntity*>(replayPlayer_)) {
            if (player->GetManager() != nullptr) {
                player->GetManager()->RemoveEntity(player, 0);
            }
        }
        EndLevel();
    } else if (restart) {
        managerInUse_->SetNextId(3);
    }
    StartRecording(script);
    if (full || restart) {
        ResetPhysicsRandom();  // a replay of the level steps it the same way
        // A repeatable run (FrameClockFPS) draws the same numbers from every load on, however
        // many frames the menus ran before it: the engine draws one a frame.
        if (g_Variables.Get(u"FrameClockFPS").GetFloat(0.0f) > 0.0f) {
            qz::platform::SeedRand(1);
        }
    }
    if (full) {
        ++loadCount;
        if (VariableInt(u"TexDump", 0) != 0 && g_Engine.Video() != nullptr) {
            g_Engine.Video()->PrintResourceStats(0);
        }
        // Commands queued so far (a configuration held by BLOCK) take effect before the load;
        // a start among them waits, as during the loading screen.
        loading_ = true;
        g_CommandQueue.Resume();
        g_CommandQueue.Run();
        loading_ = false;
        const bool fastLoad = g_MissionStartSettings.fastLoad != 0;
        // The loading menu's pack is mounted only while the loading screen is built.
        std::unique_ptr<qzFileSystem> menuPack;
        const qzSharedString& menu = g_MissionStartSettings.loadingMenu;
        if (FileExists(TablePackName(menu))) {
            menuPack = std::make_unique<qzFastTableFS>(TablePackName(menu));
        } else if (FileExists(FolderPackName(menu))) {
            menuPack = std::make_unique<qzFastFS>(FolderPackName(menu));
        }
        if (menuPack) {
            MountFileSystem(menuPack.get(), true);
        }
        level_ = new qzLevelRuntime(this, g_MissionStartSettings.worldMap, script, fastLoad);
        level_->Scripts().push_back(script);
        level_->onLeave = std::move(leave);
        const bool canShow = g_Engine.Video() != nullptr || VariableInt(u"TESTBUILD", 0) != 0;
        // The loading screen needs a video device or TESTBUILD, and is skipped for a fast load,
        // with SHOWLOADING at 0 or when no factory is set.
        if (!fastLoad && canShow && VariableInt(u"SHOWLOADING", 1) != 0 && loadScreenFactory) {
            if (qzMLP* screen = loadScreenFactory(this, menu, fastLoad)) {
                // Left set on return, so that further starts are refused while the screen loads
                // the level. The ids are still empty, which makes the caller's StartLevel do
                // nothing.
                loading_ = true;
                g_Engine.PushMLP(screen, true);
                return roots;
            }
        }
        // Without a screen the whole load runs here, and the call does not return until it is
        // done.
        while (!level_->IsLoaded()) {
            level_->StepLoading();
        }
        // The level takes over the engine only if nothing is current or if it replaces the level
        // that was running; another current process stays in place.
        if (g_Engine.CurrentMLP() == nullptr || wasRunning) {
            g_Engine.PushMLP(level_, true);
        }
    } else if (restart) {
        if (main) {
            level_->SetMainScript(script);
        }
        level_->ResetLevel();
    }
    if (replace) {
        level_->Scripts().clear();
        level_->Scripts().push_back(script);
    }
    MountLevelPack();
    // Set before the read and changed again after it, so that entities made later do not take ids
    // from the script range.
    managerInUse_->SetNextId(kScriptIdBase);
    {
        RegisterMissionObjectCreators();
        qzSerializeLoad reader;
        AddMissionObjectCreators(reader);
        reader.SetEntityManager(managerInUse_);
        reader.SetOwner(level_);
        reader.ReadDump(script, roots, true);
    }
    uint8_t precache = 0;
    // Sent once all the script's entities exist and before StartLevel fires any root trigger.
    level_->groups[qzLevelMLP::kTriggerPreCacheGroup].SendMessage(
        qzMessages::qzTriggerPreCache.Id(), &precache, 1, 0);
    managerInUse_->SetNextId(server_ != nullptr || client_ == nullptr ? kLocalIdBase
                                                                      : kClientIdBase);
    if (IsLocal()) {
        // Otherwise the time spent loading would count as part of the next frame.
        g_Engine.RestartFrameTimer();
    }
    return roots;
}

// Adds a script to a level that is already loaded, without touching its world, its pack or its
// list of scripts. The new root ids are appended to those the caller passes in, ready for one
// StartLevel call.
void qzGameRoot::ReadFurtherScript(const qzSharedString& script, std::vector<int32_t>& rootIds) {
    if (level_ == nullptr) {
        return;
    }
    RegisterMissionObjectCreators();
    std::vector<int32_t> roots;
    // Set only while the script is read; it must go back to 0 afterwards, since it is a global
    // that other loads would see.
    g_TriggerForceFire = 1;
    {
        qzSerializeLoad reader;
        AddMissionObjectCreators(reader);
        reader.SetEntityManager(managerInUse_);
        reader.SetOwner(level_);
        reader.ReadDump(script, roots, true);
    }
    g_TriggerForceFire = 0;
    uint8_t precache = 0;
    level_->groups[qzLevelMLP::kTriggerPreCacheGroup].SendMessage(
        qzMessages::qzTriggerPreCache.Id(), &precache, 1, 0);
    rootIds.insert(rootIds.end(), roots.begin(), roots.end());
}

void qzGameRoot::RequestScriptSwitch(const qzSharedString& script) {
    pendingScript = script;
    pendingReplace = 1;
    startPending = 1;
}

int32_t qzGameRoot::NetworkClientId() {
    return client_ != nullptr ? client_->ConnectionId() : 0;
}

// Rebuilds the list of local players with their cameras, fires the root triggers, and lets go of
// the level pack. Without ids or a level it changes nothing. It may run more than once for a
// level, as StartScripts does.
void qzGameRoot::StartLevel(std::vector<int32_t> rootIds) {
    if (rootIds.empty() || level_ == nullptr) {
        return;
    }
    qzEntityCamera* kept = nullptr;
    for (qzPlayerEntry& entry : level_->Players()) {
        if (entry.camera == nullptr) {
            continue;
        }
        // The first camera is taken out of its manager and reused for the first local player; any
        // others are destroyed.
        if (kept == nullptr) {
            kept = entry.camera;
            if (kept->GetManager() != nullptr) {
                kept->GetManager()->RemoveEntity(kept, 0);
            }
        } else {
            entry.camera->Destroy(1);
        }
        entry.camera = nullptr;
    }
    level_->Players().clear();
    // Published while empty, so that no one keeps using the cameras just removed, and again once
    // the new list is filled.
    level_->PublishPlayers();
    for (qzPlayerSlot& slot : players) {
        // Only players at this machine get a camera. Computer and ghost slots are skipped, then
        // slots of other connections on a client, and finally every slot on a host that does not
        // play.
        if (slot.aiFlag != 0 || slot.ghost != nullptr) {
            continue;
        }
        if (client_ != nullptr && slot.remoteId != client_->ConnectionId()) {
            continue;
        }
        if (server_ != nullptr && client_ == nullptr) {
            continue;
        }
        slot.playerListIndex = static_cast<int32_t>(level_->Players().size());
        qzEntityCamera* camera = kept != nullptr ? kept : new qzEntityCamera(level_);
        kept = nullptr;
        camera->playerView = 1;
        managerInUse_->AddEntity(camera);
        level_->Players().push_back({camera, 0});
        level_->PlaceAtStartCamera(camera);
    }
    level_->PublishPlayers();
    // No slot took the old camera. It has been out of its manager since the first loop, so nothing
    // else would delete it.
    if (kept != nullptr) {
        delete kept;
    }
    for (int32_t id : rootIds) {
        // Each root is looked up just before it is fired, since an earlier trigger may have
        // removed it.
        if (qzEntity* root = managerInUse_->GetEntity(id)) {
            int32_t sender = 0;
            root->Dispatch(qzMessages::qzTriggerMessage.Id(), &sender, sizeof(sender), 0);
        }
    }
    // Unmounted only now, so that the triggers fired above could still read from the pack.
    if (levelPacksMounted_ != 0) {
        UnmountLevelPack();
    } else if (VariableInt(u"ReportQZD", 0) != 0 && !level_->Scripts().empty()) {
        ConsolePrintf(&g_Console, "Closing QZD %ls", level_->Scripts().front().CStr());
    }
    // One short step, so that the level has been updated once before the next regular frame.
    level_->Update(1.0f / 120.0f);
    if (IsLocal()) {
        g_Engine.RestartFrameTimer();
    }
}

bool qzGameRoot::RefuseWhileLoading(const qzSharedString& script) {
    if (!loading_) {
        return false;
    }
    ConsolePrintf(&g_Console, "%ls waits: a level is loading; start it again once it has",
                  script.CStr());
    return true;
}

// Returns whether root entities were read and started. It is false when the start is refused
// during a load, when the load fails, and when a loading screen takes over.
bool qzGameRoot::StartScript(const qzSharedString& script, bool replace, bool main, bool reload) {
    if (RefuseWhileLoading(script)) {
        return false;
    }
    std::vector<int32_t> roots = LoadLevel(script, replace, main, reload);
    const bool started = !roots.empty();
    StartLevel(std::move(roots));
    return started;
}

// Loads and starts the first script by itself, then reads the others into the same level and
// starts their roots together. The second StartLevel finds the cameras of the first and reuses
// one.
void qzGameRoot::StartScripts(const std::vector<qzSharedString>& scripts, bool replace, bool main,
                              bool reload) {
    if (scripts.empty() || RefuseWhileLoading(scripts[0])) {
        return;
    }
    std::vector<int32_t> ids = LoadLevel(scripts[0], replace, main, reload);
    if (!ids.empty()) {
        StartLevel(ids);
        ids.clear();
        for (size_t i = 1; i < scripts.size(); ++i) {
            ReadFurtherScript(scripts[i], ids);
        }
        StartLevel(ids);
    }
    if (level_ != nullptr) {
        // Stored even when no ids came back, so a level left to the loading screen still lists
        // every script. LoadLevel itself enters only the first.
        level_->Scripts() = scripts;
    }
}

// Leaves the game without a level but with a new entity manager, so managerInUse_ can be used
// right after the call. Pointers to the old manager or its entities are dead by then.
void qzGameRoot::EndLevel() {
    if (level_ != nullptr) {
        delete level_;  // releases the manager in use and every entity of the level
        level_ = nullptr;
        managerInUse_ = nullptr;
    } else if (managerInUse_ != nullptr) {
        managerInUse_->Release();
        managerInUse_ = nullptr;
    }
    loading_ = false;
    CreateEntityManagers();
}

int32_t qzGameRoot::PlayerSlotNumber(const qzSharedString& playerName) {
    // The search returns a slot in every case, so an empty list has to be answered here, with 0.
    return players.empty() ? 0 : FindPlayerSlotByName(players, playerName).slotNumber;
}
