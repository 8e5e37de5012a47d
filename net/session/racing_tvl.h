// The multiplayer race session: the one object that holds a LAN or internet game together while
// its players are in the menus, until the race starts.
//
//     qzRacingTVL* session = CreateRacingSession();        // once, by the career registrar
//     session->Host(false);                                // a game on this machine, LAN only
//     other->FindLocalServers();                           // another machine lists it...
//     other->JoinListedServer(other->serverList[0].serverId);   // ...and joins
//     ... every frame: session->Update(dt)                 // records, pings, lobby replies
//     session->Leave();
//
// It hosts (a socket server and host node, plus a client connected to itself through which the
// host's own player plays), finds games (LAN announcements on UDP `lanPort`, or the lobby web
// service's list), joins a listed game or a typed address, and keeps the player records (sent
// by every player to the host on the player timer) and the game record (sent by the host to
// every player on the game timer) in step. It relays chat, pings idle peers and mirrors the
// host's menu moves (push, pop, clear) on the players' main menus. It is the listener of both
// its nodes: transport events and every message to target 0 (host) or 1 (client) reach its
// `Dispatch`, whose table holds the fifteen messages below in order, with no base fallback.
//
// It is also the lobby's web-service client: its base address is the variable "MPLobbyHost"
// (default "http://127.0.0.1:8089", no lobby ships with the system) followed by "/tvl", and it
// sends "/VLD_AutoUpdate.php" when built, "/VLD_CreateServer.php", "/VLD_UpdateServer.php" and
// "/VLD_DestroyServer.php" while a registered game runs, "/VLD_ListServers.php" to find games.
// Its per-frame step is the engine's frame-update list (the web-service client joins it).
//
// Decisions:
// - Peers are not trusted. Records are read within their sizes and texts only up to their
//   fields' ends (net/session/session_records.h); a game record's player count is clamped to
//   the table; a player record is stored only over the record of the connection that sent it,
//   keeping that connection's id. Messages only the host may send (login, logout, game record,
//   race start, menu mirroring) are acted on only when they come from the host (sender 0):
//   a peer that addresses them to the host's session is ignored. A race start naming no race
//   mode (outside 0..5) is ignored with a line. Chat is stored and shown as
//   text, never run; a relayed line is cut to what fits a packet to the host.
// - The host refuses a ninth player (the record holds eight), beside the maximum and a closed
//   announcement socket.
// - Lobby query texts (game name, track) are percent-encoded, so a name cannot add or change a
//   query parameter.
// - Lobby attributes read as base-10 numbers; a missing one reads as 0.
// Main thread only.
#pragma once

#include "foundation/entity.h"
#include "foundation/registered_name.h"
#include "foundation/shared_string.h"
#include "net/session/session_records.h"
#include "net/web_service_client.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzNetClient;
class qzNetHost;
class qzSocketClient;
class qzSocketServer;

class qzRacingTVL : public qzWebServiceClient, public qzEntity {
public:
    static constexpr qzRegisteredName kClassName{"qzRacingTVL"};
    static constexpr int32_t kTypeId = kClassName.Id();
    static constexpr int32_t kLanPort = 5601;
    // Race modes run from 0 (a career race) to 5 (a split-screen tournament race).
    static constexpr int32_t kLastRaceMode = 5;

    qzRacingTVL();
    ~qzRacingTVL() override;

    // The type layer and the message table (see the header).
    const qzSharedString* GetTypeName() const override;
    int32_t GetTypeId() const override { return kTypeId; }
    bool IsKindOf(int32_t typeId) const override { return typeId == kTypeId; }
    bool HandlesMessage(int32_t messageId) const override;
    int32_t Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) override;

    // The lobby's replies.
    void OnElementStart(const qzSharedString& name, const char** attributes) override;
    void OnElementEnd(const qzSharedString& name) override;
    void OnFrame(float frameTime) override { Update(frameTime); }

    bool Host(bool registerWithLobby);
    bool JoinListedServer(int32_t serverId);
    bool IsListedServer(int32_t serverId) const;
    bool Connect(const qzSharedString& address, int32_t port);
    void FindLocalServers();
    void FindLobbyServers();
    void Leave();
    void RegisterServer();
    void UnregisterServer();
    void ScheduleGameUpdate() { gameTimer = 0.1f; }
    void SchedulePlayerUpdate() { playerTimer = 0.1f; }
    void Update(float frameTime);
    void SendGameSettings(float frameTime);
    void SendPlayerRecord(float frameTime);
    // Fills the local player record from the career and sends it to the host; timer at 1 s.
    void SendPlayerRecordNow();

    // What the lobby menus send through the session's nodes.
    // Chat: to the host, which prefixes the sender's name and relays it to every player.
    void SendChat(const qzSharedString& text);
    // The local player's ready flag, to the host.
    void SendReady(uint8_t ready);
    // Host only: to every connection (target 1). False (and nothing sent) when not hosting.
    bool SendToAll(int32_t messageId, const void* payload, int32_t size);
    bool SendRaceStart(int32_t raceMode);
    bool SendPushLink(const qzSharedString& menuName);
    bool SendPopLink();
    bool SendClearStack();

    bool IsHosting() const { return socketServer != nullptr; }
    bool HasClient() const { return socketClient != nullptr; }

    std::vector<qzServerEntry> serverList;
    qzServerEntry ownEntry;
    std::unique_ptr<qzSocketServer> socketServer;
    std::unique_ptr<qzSocketClient> socketClient;
    std::unique_ptr<qzNetHost> netHost;
    std::unique_ptr<qzNetClient> netClient;
    qzMPGameRecord gameRecord;
    qzMPPlayerRecord localPlayer;
    std::vector<qzSharedString> chatLines;
    bool registered = false;
    float playerTimer = 0.0f;
    float gameTimer = 0.0f;
    // The lobby's "OnAutoUpdate": whether an update is required, and where it is.
    bool updateRequired = false;
    qzSharedString updateUrl;
    // The UDP port of LAN announcements (tests use a free one).
    int32_t lanPort = kLanPort;
    // The local client's connection id, as the host's login gave it.
    int32_t connectionId = 0;

private:
    void OnServerInfo(void* payload, int32_t size);
    void OnFilterConnection(void* payload, int32_t size);
    void OnConnect(int32_t sender);
    void OnDisconnect(int32_t sender);
    void OnLogin(const void* payload, int32_t size, int32_t sender);
    void OnLogout(int32_t sender);
    void OnPing(int32_t sender);
    void OnPlayerRecord(const void* payload, int32_t size, int32_t sender);
    void OnGameRecord(const void* payload, int32_t size, int32_t sender);
    void OnChat(const void* payload, int32_t size, int32_t sender);
    void OnRaceStart(const void* payload, int32_t size, int32_t sender);
    void OnPushLink(const void* payload, int32_t size, int32_t sender);
    void OnPopLink(int32_t sender);
    void OnClearStack(int32_t sender);
    void OnReady(const void* payload, int32_t size, int32_t sender);

    bool ConnectClient(const qzSharedString& address, int32_t port, bool allowUdp);
    void DropClient();
    void SendToHost(int32_t messageId, const void* payload, int32_t size);
    void ListPlayers();
    void SendLobbyUpdate();
    void SendPings();
    void BindNodes();
    qzSharedString TrackName(const qzSharedString& raceName);
};

// The one session; null until created.
qzRacingTVL* RacingSession();
// Creates the session once (later calls give the same one).
qzRacingTVL* CreateRacingSession();
// Deletes it (shutdown and tests).
void DestroyRacingSession();
