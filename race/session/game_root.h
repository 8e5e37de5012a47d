// The game: `qzGameRoot`, the one object that holds everything a running game owns — the player
// slots, the level runtime of the loaded level, the entity manager through which the game's
// objects are created, the network transports with their managers, and the replay objects — and
// the level loading that turns a mission script into a running level.
//
// Without transports it is a local game; with a client transport it joined a network game; with a
// server transport it hosts one (with both, the host also plays). The game entry commands make
// one current (race/session/game_entry.h) and it stays alive across levels:
//
//     qzGameRoot* root = new qzGameRoot(nullptr, nullptr);     // a local game
//     root->StartScript(u"Scripts\\Demo.qzScript", 1, 1, 1);   // load, then start the level
//
// Loading: LoadLevel reads the script's start settings (mission/core/mission_factory.h), decides a
// full load (a new world), a restart (same world, replace set: next id 3 and the level's reset)
// or an add (objects added to the running level), mounts the level's pack, builds the level
// runtime and steps its loading (or hands it to the loading screen, which completes the start),
// reads the mission objects from 0x10000 and sets the next id to 0x20000 (local or hosting) or
// 0x40000 (a client), so ids a client makes never collide with the server's. StartLevel gives
// every local human slot an entity camera and pulses the mission's roots.
//
// The transports are the game's transport ends (race/session/game_transport.h): the in-process
// loopback pair (race/session/loopback_transport.h) or the sockets (net/transport/
// game_socket_transport.h). Each end makes the entity manager that carries its traffic, with the
// root as its listener; the server's (else the client's, else a local one) is the manager in use.
// The network side: loading progress of every player (the host broadcasts the average every
// quarter second), a ping a second from a client (answered to the sender, whose unreliable
// buffer is then written at once), the connection id the host sends (`qzMPLogin`: stored, then
// the UDP side opens with it), players the server announces, and disconnects.
//
// Decisions:
// - The context's own fields and operations live in this class: `qzGameContext` is the interface
//   the folders below see (scene/game_context.h), and there is no other kind of game.
// - The host's periodic progress byte stays at most 249 (0.99 x 0.99 x 255) whatever the slots
//   report, so 255 — "everybody has loaded" — only ever comes from the final broadcast.
// - Entity managers of an earlier full load are released with that load's level runtime; the
//   root releases the one in use when it has no level.
// - With no video device and no TESTBUILD, or with SHOWLOADING 0 or a fast-load mission, the
//   level loads in place; otherwise the loading screen takes over (`loadScreenFactory`).
// - A loading screen never starts a second load over the first: a start asked while one loads
//   waits for it (`IsLoading`). A full load first lets the command queue run what it holds; a
//   start among those commands is refused the same way, so no load runs inside another.
// - With `FrameClockFPS` set (a repeatable run for display tests and benchmarks), every full load
//   or restart starts the C run-time random sequence again (seed 1), as it does the physics
//   library's: the menus before a load run for as many frames as the wall clock allows, and the
//   engine draws a number every frame. Normal play keeps the one sequence of the process.
// Main thread only.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/shared_string.h"
#include "foundation/timer.h"
#include "race/session/loopback_transport.h"
#include "scene/game_context.h"
#include "vehicles/drivers/player_slot.h"

#include <cstdint>
#include <functional>
#include <vector>

class qzFastTableFS;
class qzGameRoot;
class qzLevelRuntime;
class qzMLP;
class qzFileSystem;

namespace qzMessages {
// The payload is 136 bytes: the name (64 UTF-16 units, zero-ended unless full), the slot number
// (int32 at 128) and the AI flag (byte at 132).
inline constexpr qzMessageKind<uint8_t> qzAddPlayerMessage{"qzAddPlayerMessage"};
}  // namespace qzMessages
inline constexpr int32_t kAddPlayerPayloadSize = 136;

// The replay being played, as the game sees it (race/replay/replay.h implements it): the game
// tells it when it stands at its end.
class qzReplayPlayback : public qzReplayClock {
public:
    virtual bool IsLoaded() const = 0;
    virtual float Clock() const = 0;
    virtual float EndTime() const = 0;
    virtual void Seek(float time) = 0;
    // Called by the game's update when the clock stands at the end time.
    virtual void ReachedEnd() = 0;
};

// Makes the recorder a loaded level records into; the replay folder (race/replay/) sets one at
// start-up. Without one nothing is recorded.
class qzReplayMaker {
public:
    virtual ~qzReplayMaker() = default;
    // A recorder entity writing the file (not yet in a manager).
    virtual qzReplayRecording* NewRecorder(const qzSharedString& fileName,
                                           const qzSharedString& script, qzGameRoot* root) = 0;
};

class qzGameRoot : public qzGameContext, public qzNetworkListener {
public:
    static constexpr float kNeverGameTime = 24000000.0f;
    static constexpr uint8_t kProgressCeiling = 249;

    // Either transport may be null; the root does not own them... unless `ownTransports`.
    qzGameRoot(qzGameServerTransport* server, qzGameClientTransport* client,
               bool ownTransports = false);
    ~qzGameRoot() override;
    qzGameRoot(const qzGameRoot&) = delete;
    qzGameRoot& operator=(const qzGameRoot&) = delete;

    // Replaces the transports (the root owns the new ones) and builds the managers anew; the
    // old ones go as DetachTransports lets them.
    void SetConnections(qzGameServerTransport* server, qzGameClientTransport* client);
    // Builds the managers: the server's when hosting, else the client's, else a local one.
    void CreateEntityManagers();
    // Binds the manager in use back to the transports, with this root as their listener (the
    // multiplayer session pumps the same transports between games).
    void ReattachNetworkEntityManagers();
    void NetworkUpdate(float frameTime, int32_t flag);
    void Update(float frameTime);
    void StopReplay();

    // Level loading.
    std::vector<int32_t> LoadLevel(const qzSharedString& script, bool replace, bool main,
                                   bool reload);
    void StartLevel(std::vector<int32_t> rootIds);
    bool StartScript(const qzSharedString& script, bool replace, bool main, bool reload);
    void StartScripts(const std::vector<qzSharedString>& scripts, bool replace, bool main,
                      bool reload);
    // Reads a further script into the running level; its roots are appended to `rootIds`.
    void ReadFurtherScript(const qzSharedString& script, std::vector<int32_t>& rootIds);

    // A client reports its own loading progress (0..1) to the server.
    void ReportLoadProgress(float progress);
    // The host's average of every slot's progress, each x 0.99.
    float AverageProgress() const;

    // qzGameContext (what the world, missions and cars see)
    qzEntityManager* GetEntityManager() override { return managerInUse_; }
    qzGameNetHost* GetServerManager() override { return server_; }
    qzEntityManager* GetClientManager() override {
        return client_ != nullptr && server_ == nullptr ? managerInUse_ : nullptr;
    }
    qzNetworkTick* NetworkServer() override { return server_ != nullptr ? &serverTick_ : nullptr; }
    qzNetworkReceiver* NetworkClient() override {
        return client_ != nullptr ? &clientReceiver_ : nullptr;
    }
    // A joined player's smoothed ping (0 when this machine hosts or plays alone).
    float RoundTripTime() override {
        return client_ != nullptr && server_ == nullptr ? averagePing : 0.0f;
    }
    qzReplayPlayback* ReplayPlayer() override { return replayPlayer_; }
    qzReplayRecording* ReplayRecorder() override { return replayRecorder_; }
    std::vector<qzPlayerSlot>* PlayerSlots() override { return &players; }
    bool HasNetworkClient() override { return client_ != nullptr; }
    int32_t NetworkClientId() override;
    void RequestScriptSwitch(const qzSharedString& script) override;
    bool HasGhostFile() override { return !ghostFile.IsEmpty(); }
    int32_t PlayerSlotNumber(const qzSharedString& playerName) override;
    // qzNetworkListener: messages addressed to target 1.
    int32_t ReceiveNetworkMessage(int32_t messageId, void* payload, int32_t size,
                                  int32_t sender) override;

    qzLevelRuntime* Level() const { return level_; }
    qzGameServerTransport* Server() const { return server_; }
    qzGameClientTransport* Client() const { return client_; }
    bool IsLocal() const { return server_ == nullptr && client_ == nullptr; }
    // Whether the loading screen is loading a level of this game.
    bool IsLoading() const { return loading_; }
    void SetLoading(bool loading) { loading_ = loading; }
    // Ends the level (the front end's way back); the managers are built anew.
    void EndLevel();

    // The replay objects are entities of the manager in use; the game keeps them until
    // StopReplay destroys them or they end with their manager (their destructors forget them).
    void SetReplayPlayer(qzReplayPlayback* player);
    void SetReplayRecorder(qzReplayRecording* recorder) { replayRecorder_ = recorder; }
    void ForgetReplayObject(const qzReplayClock* object);
    // The name a recording of this game is written under ("Replays\<local time>.qzReplay", or
    // "<LogPath><replay name>.qzReplay" when the game has a replay name).
    qzSharedString NewReplayFileName() const;
    // Ends the network part of the game (the replay of a race plays alone).
    void DetachTransports();
    // The next load is a full one even of the same world (a replay starts its race from a
    // freshly loaded level, as it was recorded).
    void RequestFullLoad() { fullLoadRequested_ = true; }
    static qzReplayMaker* replayMaker;

    std::vector<qzPlayerSlot> players;
    qzSharedString pendingScript;
    int32_t pendingReplace = 0;
    uint8_t startPending = 0;
    float localLoadProgress = 0.0f;
    uint8_t resultsShown = 0;
    uint8_t replayMode = 0;
    qzSharedString ghostFile;
    qzSharedString hudPrefix;
    int32_t lapOverride = -1;
    int32_t secondRaceSetting = -1;
    float averagePing = 0.0f;
    int32_t loadCount = 0;
    float maximumGameTime = kNeverGameTime;
    float finishWaitTime = kNeverGameTime;
    qzSharedString replayName;
    // Network state.
    float pingClock = 0.0f;
    float progressClock = 1.0f;
    uint8_t alive = 1;
    // The last periodic progress byte the host sent (0 before the first).
    uint8_t lastProgressSent = 0;

    // Builds the loading screen for a full load (set by start-up when a video device exists);
    // null or returning null loads in place.
    static std::function<qzMLP*(qzGameRoot* root, const qzSharedString& menu, bool fastLoad)>
        loadScreenFactory;

private:
    // The transports as a level's physics tick drives them: the host reads every peer before
    // the step and writes what the step queued after it; a client reads before the step and
    // sends its cars' input to the host.
    class ServerTick final : public qzNetworkTick {
    public:
        explicit ServerTick(qzGameRoot& root) : root_(root) {}
        void BeginTick() override;
        void EndTick() override;

    private:
        qzGameRoot& root_;
    };
    class ClientReceiver final : public qzNetworkReceiver {
    public:
        explicit ClientReceiver(qzGameRoot& root) : root_(root) {}
        void Receive() override;
        bool SendToHost(int32_t targetId, int32_t messageId, const void* payload,
                        int32_t size) override;

    private:
        qzGameRoot& root_;
    };

    void ResetTiming();
    void OnProgressMessage(const uint8_t* payload, int32_t sender);
    void OnPingMessage(int32_t sender);
    void OnDisconnectMessage(int32_t sender);
    void OnLoginMessage(int32_t connectionId);
    void OnAddPlayerMessage(const uint8_t* payload, int32_t size);
    void MountLevelPack();
    // True, with a line, while the loading screen loads a level of this game.
    bool RefuseWhileLoading(const qzSharedString& script);
    void UnmountLevelPack();

    qzGameServerTransport* server_;
    qzGameClientTransport* client_;
    bool ownsTransports_;
    ServerTick serverTick_{*this};
    ClientReceiver clientReceiver_{*this};
    // Step 4 of a load: a recorder when none records and no replay plays; a player not yet in
    // a manager joins the one in use.
    void StartRecording(const qzSharedString& script);

    qzEntityManager* managerInUse_ = nullptr;
    qzLevelRuntime* level_ = nullptr;
    qzReplayPlayback* replayPlayer_ = nullptr;
    qzReplayRecording* replayRecorder_ = nullptr;
    bool fullLoadRequested_ = false;
    qzTimer pingTimer_;
    bool loading_ = false;
    int32_t levelPacksMounted_ = 0;
};

// ReattachNetworkEntityManagers of the current game, when there is one.
void ReattachNetworkEntityManagers();
