/*
 * Runs a multiplayer race session outside the race itself: it hosts, joins and finds games, and
 * keeps the players' records in step. One object plays both roles, and a host also connects to its
 * own server as a client, so what it sends to all players comes back to it through `Dispatch` with
 * sender 0. A non-zero sender is a client's connection id, as seen on the host. Clients send their
 * player record on a timer, the host merges these into `gameRecord`, and `gameRecord` goes out to
 * all on a second timer. `Update` drives the timers and sockets each frame, while lobby replies
 * arrive as XML elements.
 */
#include "net/session/racing_tvl.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "menu/live_menu.h"
#include "menu/menu_messages.h"
#include "menu/panel.h"
#include "net/session/session_career.h"
#include "net/session/session_messages.h"
#include "net/transport/net_nodes.h"
#include "net/transport/socket_client.h"
#include "net/transport/socket_server.h"
#include "net/transport/transport_messages.h"
#include "net/transport/wire_fields.h"
#include "platform/text/random.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/game_transport.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Null until `CreateRacingSession`; the destructor clears it too, so it does not outlive the
// object it points to.
qzRacingTVL* g_Session = nullptr;

// `SendPings` compares this with a connection's `idleTime`.
constexpr float kIdlePing = 20.0f;
// Bytes in each of the two text fields that a client reads from a LAN announcement.
constexpr size_t kTextField = 128;
// What a chat line from a client may hold: a packet to the host is at most 1,024 bytes.
constexpr int32_t kMaxChatChars = (1024 - kPacketHeaderSize) / 2;

// The message table, in order. qzServerMessage has two rows: the host fills its announcement,
// a client in discovery mode lists one; the session's state tells which applies.
constexpr std::array<int32_t, 16> kTable = {
    qzMessages::qzServerMessage.Id(),     qzMessages::qzServerMessage.Id(),
    qzMessages::qzFilterConnection.Id(),  qzMessages::qzConnectMessage.Id(),
    qzMessages::qzDisconnectMessage.Id(), qzMessages::qzMPLogin.Id(),
    qzMessages::qzMPLogout.Id(),          qzMessages::qzPingMessage.Id(),
    qzMessages::qzMPPlayerMessage.Id(),   qzMessages::qzMPGameMessage.Id(),
    qzMessages::qzChatMessage.Id(),       qzMessages::qzMPStart.Id(),
    qzMessages::qzMPPushLink.Id(),        qzMessages::qzMPPopLink.Id(),
    qzMessages::qzMPClearStack.Id(),      qzMessages::qzMPReady.Id(),
};

// May return null, so callers check the result. The static flag limits the console line to one per
// program run, however often the career is asked for.
qzSessionCareer* Career() {
    qzSessionCareer* career = GetSessionCareer();
    static bool told = false;
    if (career == nullptr && !told) {
        told = true;
        ConsolePrintf(&g_Console,
                      "The multiplayer race session has no career to read: player and race names "
                      "stay empty");
    }
    return career;
}

// An absent attribute reads as empty text.
qzSharedString Attribute(const char** attributes, const char* name) {
    return GetXmlAttribute(attributes, name, qzSharedString());
}

int32_t IntAttribute(const char** attributes, const char* name) {
    return Attribute(attributes, name).ToInt();
}

}  // namespace

// The function-local static runs the lambda on the first call; later calls do nothing, so each new
// session may call this again.
void RegisterSessionMessages() {
    static const bool done = [] {
        RegisterMessageName(qzMessages::qzMPLogin);
        RegisterMessageName(qzMessages::qzMPPlayerMessage);
        RegisterMessageName(qzMessages::qzMPGameMessage);
        RegisterMessageName(qzMessages::qzChatMessage);
        RegisterMessageName(qzMessages::qzMPStart);
        RegisterMessageName(qzMessages::qzMPPushLink);
        RegisterMessageName(qzMessages::qzMPPopLink);
        RegisterMessageName(qzMessages::qzMPClearStack);
        RegisterMessageName(qzMessages::qzMPReady);
        RegisterMessageName(qzMessages::qzPingMessage);
        return true;
    }();
    (void)done;
}

// Registers the message names, then asks the lobby whether this version must be updated. The
// answer comes later as an `OnAutoUpdate` element and sets `updateRequired`.
qzRacingTVL::qzRacingTVL() {
    RegisterTransportMessages();
    RegisterSessionMessages();
    qzSharedString host = g_Variables.Get(u"MPLobbyHost").Text();
    // With no `MPLobbyHost` variable the lobby is looked for on this machine.
    if (host.IsEmpty()) {
        host = u"http://127.0.0.1:8089";
    }
    SetBaseUrl(host.Concat(u"/tvl"));
    RequestF(u"/VLD_AutoUpdate.php", "?Version=%ls&Language=%ls",
             EncodeQueryValue(g_Engine.VersionText()).CStr(),
             EncodeQueryValue(g_Variables.Get(u"Language").Text()).CStr());
}

// `Leave` comes first, while the server still exists, so that a registered game is taken off the
// lobby's list.
qzRacingTVL::~qzRacingTVL() {
    Leave();
    if (g_Session == this) {
        g_Session = nullptr;
    }
}

const qzSharedString* qzRacingTVL::GetTypeName() const {
    return &kClassName.String();
}

bool qzRacingTVL::HandlesMessage(int32_t messageId) const {
    return std::find(kTable.begin(), kTable.end(), messageId) != kTable.end();
}

// Returns 1 for a message in the table, even if its handler ignored it, and 0 for a foreign one.
// The case numbers are positions in `kTable`: the server message fills rows 0 and 1, so the filter
// message is case 2. Moving a table row means moving its case.
int32_t qzRacingTVL::Dispatch(int32_t messageId, void* payload, int32_t size, int32_t sender) {
    const auto row = std::find(kTable.begin(), kTable.end(), messageId);
    if (row == kTable.end()) {
        return 0;
    }
    // A null payload gets size 0, so the handlers' size checks also keep them from reading through
    // null.
    size = payload == nullptr ? 0 : std::max(size, 0);
    switch (row - kTable.begin()) {
        case 0:
        case 1:
            OnServerInfo(payload, size);
            break;
        case 2:
            OnFilterConnection(payload, size);
            break;
        case 3:
            OnConnect(sender);
            break;
        case 4:
            OnDisconnect(sender);
            break;
        case 5:
            OnLogin(payload, size, sender);
            break;
        case 6:
            OnLogout(sender);
            break;
        case 7:
            OnPing(sender);
            break;
        case 8:
            OnPlayerRecord(payload, size, sender);
            break;
        case 9:
            OnGameRecord(payload, size, sender);
            break;
        case 10:
            OnChat(payload, size, sender);
            break;
        case 11:
            OnRaceStart(payload, size, sender);
            break;
        case 12:
            OnPushLink(payload, size, sender);
            break;
        case 13:
            OnPopLink(sender);
            break;
        case 14:
            OnClearStack(sender);
            break;
        default:
            OnReady(payload, size, sender);
            break;
    }
    return 1;
}

// --- Transport events -------------------------------------------------------------------------

void qzRacingTVL::OnServerInfo(void* payload, int32_t size) {
    if (size < static_cast<int32_t>(sizeof(qzServerInfo))) {
        return;
    }
    qzServerInfo& info = *static_cast<qzServerInfo*>(payload);
    if (socketServer) {
        // The content of the next LAN announcement: the game record's head.
        info.gameId = SessionVariableInt(u"MPGameID", 0);
        // `WriteTo` needs room for a whole record, but the announcement carries just its head,
        // hence the scratch buffer and the shorter copy.
        uint8_t bytes[qzMPGameRecord::kSize];
        gameRecord.WriteTo(bytes);
        std::memcpy(info.info, bytes, qzMPGameRecord::kHeadSize);
        return;
    }
    // Announcements of a different game id are not listed.
    if (info.gameId != SessionVariableInt(u"MPGameID", 0)) {
        return;
    }
    // A server repeats its announcement, so an entry with the same id is refreshed in place
    // instead of being added again.
    auto entry = std::find_if(serverList.begin(), serverList.end(),
                              [&](const qzServerEntry& e) { return e.serverId == info.serverId; });
    if (entry == serverList.end()) {
        serverList.emplace_back();
        // `emplace_back` may move the vector's storage, which invalidates the old iterator; a new
        // one is taken from the end.
        entry = serverList.end() - 1;
    }
    entry->serverId = info.serverId;
    // The offsets must match the head that the host copies from `qzMPGameRecord::WriteTo`. The
    // name starts at 136 and takes 128 bytes, so it ends at 264, where the three player counts
    // follow, 4 bytes each.
    entry->name = ReadNameField(info.info + 136, kTextField);
    // The host sends the race name, at offset 0; each client turns it into a track name with its
    // own career data.
    entry->track = TrackName(ReadNameField(info.info, kTextField));
    entry->minPlayers = ReadWireInt(info.info + 264);
    entry->maxPlayers = ReadWireInt(info.info + 268);
    entry->curPlayers = ReadWireInt(info.info + 272);
    entry->address = info.address;
    entry->port = info.port;
    entry->allowUdp = true;
    entry->foundOnLan = true;
}

void qzRacingTVL::OnFilterConnection(void* payload, int32_t size) {
    if (size < static_cast<int32_t>(sizeof(qzFilterConnectionRecord))) {
        return;
    }
    qzFilterConnectionRecord& record = *static_cast<qzFilterConnectionRecord*>(payload);
    // A host that has stopped broadcasting admits no one.
    const bool announcing = socketServer == nullptr || socketServer->IsBroadcasting();
    // With `maxPlayers` 4, a third player in the game still leaves room (3 != 4), while a fourth
    // closes it (4 != 4 is false). `kMaxPlayers` is the size limit of the record array whatever
    // `maxPlayers` says.
    const bool room = gameRecord.playerCount != gameRecord.maxPlayers &&
                      gameRecord.playerCount < qzMPGameRecord::kMaxPlayers;
    record.admit = announcing && room ? 1 : 0;
}

void qzRacingTVL::ListPlayers() {
    for (int32_t i = 0; i < gameRecord.playerCount; ++i) {
        ConsolePrintf(&g_Console, "Player %d, %ls, %d", static_cast<int>(i),
                      gameRecord.players[i].playerName.CStr(),
                      static_cast<int>(gameRecord.players[i].playerId));
    }
}

// Host side of a new connection: appends a blank record under the connection's id, then tells that
// one client its id. The client answers with a player record, which `OnPlayerRecord` can match
// because the entry already exists.
void qzRacingTVL::OnConnect(int32_t sender) {
    if (!socketServer || !netHost) {
        return;
    }
    ConsolePrintf(&g_Console, "Adding player %d", static_cast<int>(sender));
    if (gameRecord.playerCount >= qzMPGameRecord::kMaxPlayers) {
        // The admit rule keeps a ninth player out; one that got in regardless is let go.
        socketServer->Kick(sender);
        return;
    }
    qzMPPlayerRecord& record = gameRecord.players[gameRecord.playerCount];
    // Starts from a blank record, so nothing of an earlier user of the slot shows until the
    // player's own data arrives.
    record = qzMPPlayerRecord();
    record.playerId = sender;
    gameRecord.playerCount += 1;
    int32_t id = sender;
    // The last argument names the receiving connection; 0 there, as in `SendToAll`, addresses all
    // players.
    netHost->Send(1, qzMessages::qzMPLogin.Id(), &id, sizeof(id), sender);
    ListPlayers();
}

// Removes the player and closes the gap. Sender 0 is the host as seen by a client and has no entry
// to remove, so it ends in the "Failed deleting" line.
void qzRacingTVL::OnDisconnect(int32_t sender) {
    ConsolePrintf(&g_Console, "Trying to delete player %d", static_cast<int>(sender));
    bool removed = false;
    if (sender != 0) {
        for (int32_t i = 0; i < gameRecord.playerCount; ++i) {
            if (gameRecord.players[i].playerId == sender) {
                // Shifting keeps the join order, which matters because `players[0]` sets the car
                // and tuning in a fixed race. Removing index 0 of three moves 1 to 0 and 2 to 1,
                // leaves a count of 2 and blanks slot 2.
                for (int32_t j = i; j + 1 < gameRecord.playerCount; ++j) {
                    gameRecord.players[j] = gameRecord.players[j + 1];
                }
                gameRecord.playerCount -= 1;
                gameRecord.players[gameRecord.playerCount] = qzMPPlayerRecord();
                removed = true;
                break;
            }
        }
    }
    if (!removed) {
        ConsolePrintf(&g_Console, "Failed deleting player %d", static_cast<int>(sender));
    }
    ListPlayers();
    // Brings the next game record forward so that the players soon see the shorter list. Without a
    // server `SendGameSettings` lets the timer run out and sends nothing.
    gameTimer = 0.1f;
}

// --- Player records ---------------------------------------------------------------------------

void qzRacingTVL::OnLogin(const void* payload, int32_t size, int32_t sender) {
    // Taken from the host alone, and just while a client socket exists to receive the id.
    if (sender != 0 || size < 4 || !socketClient) {
        return;
    }
    int32_t id = 0;
    // Copied bytewise because the payload need not be aligned for an int.
    std::memcpy(&id, payload, sizeof(id));
    connectionId = id;
    socketClient->SetConnectionId(id);
    localPlayer.playerId = id;
    // Schedules a player record soon after login, now built with the assigned id.
    playerTimer = 0.1f;
}

// A client shows the kicked menu when the host logs it out; the same message from a client is
// ignored.
void qzRacingTVL::OnLogout(int32_t sender) {
    if (sender != 0) {
        return;
    }
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console, "Kicked.qzMenu cannot be shown: there is no main menu");
        return;
    }
    PushMenuByName(u"Kicked.qzMenu", &g_RootMenu->dialogStack);
}

// A client answers the host's ping with one of its own. The host sends no answer back, so a ping
// makes one round trip and stops.
void qzRacingTVL::OnPing(int32_t sender) {
    if (sender != 0 || !netClient) {
        return;  // on the host, a peer's ping has reset its idle time on arrival
    }
    uint8_t byte = 0;
    netClient->Send(0, qzMessages::qzPingMessage.Id(), &byte, 1);
}

// A timer at or below zero is stopped, not due; the record goes out in the frame where it crosses
// zero. From 0.1 with frames of 0.04 it reads 0.06, 0.02, then -0.02, and the third frame sends.
void qzRacingTVL::SendPlayerRecord(float frameTime) {
    if (playerTimer > 0.0f) {
        playerTimer -= frameTime;
        if (playerTimer > 0.0f) {
            return;
        }
    } else {
        return;
    }
    SendPlayerRecordNow();
}

// Also called straight from `ConnectClient`, before the login has come. The id in the record may
// then be stale, which does no harm as the host puts in the connection's id itself.
void qzRacingTVL::SendPlayerRecordNow() {
    if (!socketClient || !netClient) {
        return;
    }
    // Without a career the last known name, car and setup are sent again.
    if (qzSessionCareer* career = Career()) {
        localPlayer.playerName = career->PlayerName();
        localPlayer.carName = career->SelectedCarName();
        localPlayer.carSetup = career->CurrentCarSetup();
    }
    qzMPPlayerBytes bytes;
    localPlayer.WriteTo(bytes.bytes);
    SendToHost(qzMessages::qzMPPlayerMessage.Id(), bytes.bytes, qzMPPlayerRecord::kSize);
    // Rearming here makes the sending repeat. The early return above skips it, so the repetition
    // ends once the client is gone.
    playerTimer = 1.0f;
}

// Host side: replaces the sender's entry with what it sent. A sender without an entry changes
// nothing.
void qzRacingTVL::OnPlayerRecord(const void* payload, int32_t size, int32_t sender) {
    if (!socketServer || sender == 0) {
        return;
    }
    if (size >= qzMPPlayerRecord::kSize) {
        for (int32_t i = 0; i < gameRecord.playerCount; ++i) {
            qzMPPlayerRecord& record = gameRecord.players[i];
            if (record.playerId == sender) {
                record.ReadFrom(static_cast<const uint8_t*>(payload));
                // `ReadFrom` filled the record from the payload, so the id is put back to that of
                // the connection; the lookups by sender in the other handlers depend on it.
                record.playerId = sender;
                break;
            }
        }
    }
    // Passes the news on shortly instead of waiting out the rest of the 0.5 interval.
    gameTimer = 0.1f;
}

// Changes just the flag and leaves `gameTimer` alone; the players learn of it with the next game
// record.
void qzRacingTVL::OnReady(const void* payload, int32_t size, int32_t sender) {
    if (!socketServer || sender == 0 || size < 1) {
        return;
    }
    for (int32_t i = 0; i < gameRecord.playerCount; ++i) {
        if (gameRecord.players[i].playerId == sender) {
            gameRecord.players[i].ready = *static_cast<const uint8_t*>(payload);
        }
    }
}

// --- Game record ------------------------------------------------------------------------------

void qzRacingTVL::SendGameSettings(float frameTime) {
    // Works like the timer in `SendPlayerRecord`: zero or less means stopped. On a host it is
    // started by a player record or a disconnect and from then on rearms itself below.
    if (gameTimer > 0.0f) {
        gameTimer -= frameTime;
        if (gameTimer > 0.0f) {
            return;
        }
    } else {
        return;
    }
    if (!socketServer || !netHost) {
        return;
    }
    // The host's career is the source of the race settings; without one the record keeps its
    // previous values.
    qzSessionCareer* career = Career();
    if (career != nullptr) {
        gameRecord.raceOption = career->RaceOption();
        gameRecord.raceName = career->CurrentRaceName();
        gameRecord.carValue = career->MultiplayerCarValue();
    }
    gameRecord.fixedCar = SessionVariableInt(u"FixedCar", 0) != 0 ? 1 : 0;
    gameRecord.fixedTuning = SessionVariableInt(u"FixedTuning", 0) != 0 ? 1 : 0;
    // `ownEntry` is what the lobby gets, so it is brought level with the game record before
    // `SendLobbyUpdate` reads it.
    ownEntry.name = gameRecord.hostName;
    ownEntry.track = TrackName(gameRecord.raceName);
    ownEntry.minPlayers = gameRecord.minPlayers;
    ownEntry.maxPlayers = gameRecord.maxPlayers;
    ownEntry.curPlayers = gameRecord.playerCount;
    qzMPGameBytes bytes;
    gameRecord.WriteTo(bytes.bytes);
    // The host's own client receives this too, and so runs `OnGameRecord` like the other players.
    netHost->Send(1, qzMessages::qzMPGameMessage.Id(), bytes.bytes, qzMPGameRecord::kSize, 0);
    if (registered) {
        SendLobbyUpdate();
    }
    gameTimer = 0.5f;
}

void qzRacingTVL::OnGameRecord(const void* payload, int32_t size, int32_t sender) {
    if (sender != 0 || size < qzMPGameRecord::kSize) {
        return;
    }
    // On the host `gameRecord` is the original. Reading back its own copy could undo changes made
    // since it was sent, so the host skips this and still applies the settings below.
    if (!socketServer) {
        gameRecord.ReadFrom(static_cast<const uint8_t*>(payload), size);
    }
    qzSessionCareer* career = Career();
    if (career != nullptr) {
        career->SetRaceOption(gameRecord.raceOption);
        career->SetCurrentRaceName(gameRecord.raceName);
    }
    const int32_t count = gameRecord.playerCount;
    // In a fixed-car race the first player's car counts for all. With one player there is no one
    // to copy it to.
    if (gameRecord.fixedCar != 0 && count > 1) {
        const qzMPPlayerRecord& first = gameRecord.players[0];
        if (career != nullptr) {
            career->SelectCarByName(first.carName);
            career->SetMultiplayerCarValue(gameRecord.carValue);
        }
        // Updates the listed names at once, without waiting for each player's next record to show
        // the new car.
        for (int32_t i = 1; i < count; ++i) {
            gameRecord.players[i].carName = first.carName;
        }
    }
    if (gameRecord.fixedTuning != 0 && count > 1) {
        const qzCarSetup& tuning = gameRecord.players[0].carSetup;
        // Copies the first player's setup but keeps the receiver's own `skinIndex`: if the tuning
        // has skin 2 and the receiver skin 5, the result is the tuning with skin 5.
        auto take = [&](qzCarSetup& setup) {
            const int32_t ownWord = setup.skinIndex;
            setup = tuning;
            setup.skinIndex = ownWord;
        };
        if (career != nullptr) {
            take(career->CurrentCarSetup());
        }
        // Starts at 1 because `tuning` refers to entry 0, the source of the copies.
        for (int32_t i = 1; i < count; ++i) {
            take(gameRecord.players[i].carSetup);
        }
    }
    // Comes after both the car and the tuning have been applied, so the car shown has both.
    if (career != nullptr) {
        career->ShowSelectedCar();
    }
    // Keeps a client's variables equal to the host's settings; these are the two that
    // `SendGameSettings` reads when hosting.
    g_Variables.Set(u"FixedCar", FormatString(u"%d", static_cast<int>(gameRecord.fixedCar)));
    g_Variables.Set(u"FixedTuning", FormatString(u"%d", static_cast<int>(gameRecord.fixedTuning)));
}

// --- Chat -------------------------------------------------------------------------------------

void qzRacingTVL::OnChat(const void* payload, int32_t size, int32_t sender) {
    // The payload is UTF-16 without a terminator, so the length comes from the size. An odd last
    // byte is dropped: 7 bytes give 3 characters.
    const int32_t count = size / 2;
    std::u16string text(static_cast<size_t>(count), u'\0');
    if (count > 0) {
        std::memcpy(text.data(), payload, static_cast<size_t>(count) * 2);
    }
    // A chat line passes through here twice. From a client it reaches the host, which puts the
    // player's name in front and sends it to all; that copy arrives with sender 0 and is stored
    // for display.
    if (sender != 0) {
        if (!socketServer || !netHost) {
            return;
        }
        ConsolePrintf(&g_Console, "Receiving chat");
        std::u16string line;
        // The name comes from the host's own record of the sender, not from the message. With no
        // matching record the line starts with ": ".
        for (int32_t i = 0; i < gameRecord.playerCount; ++i) {
            if (gameRecord.players[i].playerId == sender) {
                line = std::u16string(gameRecord.players[i].playerName.View());
                break;
            }
        }
        line += u": ";
        line += text;
        netHost->Send(1, qzMessages::qzChatMessage.Id(), line.data(),
                      static_cast<int32_t>(line.size() * 2), 0);
        return;
    }
    chatLines.push_back(qzSharedString::FromWide(text.data(), count));
}

// Longer text is cut to the packet limit. The line is not added to `chatLines` here; the player
// sees it when the host's copy comes back.
void qzRacingTVL::SendChat(const qzSharedString& text) {
    const int32_t count = std::min(text.Length(), kMaxChatChars);
    SendToHost(qzMessages::qzChatMessage.Id(), text.CStr(), count * 2);
}

// The flag is also kept in `localPlayer`, since later player records are built from that and
// replace the host's entry.
void qzRacingTVL::SendReady(uint8_t ready) {
    localPlayer.ready = ready;
    SendToHost(qzMessages::qzMPReady.Id(), &ready, 1);
}

// --- Menu mirroring ---------------------------------------------------------------------------

void qzRacingTVL::OnRaceStart(const void* payload, int32_t size, int32_t sender) {
    if (sender != 0 || socketServer || size < 4) {
        return;  // the host starts its own race through its race-start button
    }
    int32_t mode = 0;
    std::memcpy(&mode, payload, sizeof(mode));
    // The mode comes off the wire, so its range is checked before it reaches the career.
    if (mode < 0 || mode > kLastRaceMode) {
        ConsolePrintf(&g_Console, "The host asked for race mode %d, which is no race mode: ignored",
                      static_cast<int>(mode));
        return;
    }
    if (qzSessionCareer* career = Career()) {
        career->StartRace(mode);
    }
}

// Opens on each player's screen the menu the host chose. There is no check for `socketServer`, so
// a host follows its own message through its client, unlike in `OnRaceStart`.
void qzRacingTVL::OnPushLink(const void* payload, int32_t size, int32_t sender) {
    if (sender != 0 || size < 128) {
        return;
    }
    const qzSharedString name = ReadNameField(static_cast<const uint8_t*>(payload), 128);
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console, "%ls cannot be shown: there is no main menu", name.CStr());
        return;
    }
    // Loops over a copy, because a dialog that handles the deactivate message may change the real
    // stack, which the message points to.
    qzDialogStack open = g_RootMenu->dialogStack;
    for (qzEntity* element : open) {
        if (element != nullptr && element->IsKindOf(qzDialog::kTypeId)) {
            qzMenuMessage message(&g_RootMenu->dialogStack);
            message.item = static_cast<qzGameMenuItem*>(element);
            SendMessageTo(element, qzMessages::qzMenuDeactivate, &message);
        }
    }
    // Pushed after the loop, so the new menu does not get the deactivate message itself.
    PushMenuByName(name, &g_RootMenu->dialogStack);
}

void qzRacingTVL::OnPopLink(int32_t sender) {
    if (sender != 0 || g_RootMenu == nullptr) {
        return;
    }
    PopMenuLink(&g_RootMenu->dialogStack);
}

void qzRacingTVL::OnClearStack(int32_t sender) {
    if (sender != 0 || g_RootMenu == nullptr) {
        return;
    }
    g_RootMenu->dialogStack.clear();
}

// Returns false, with a console line, when this session hosts no game. True means the message was
// handed to the network host, not that the players have it.
bool qzRacingTVL::SendToAll(int32_t messageId, const void* payload, int32_t size) {
    if (!socketServer || !netHost) {
        ConsolePrintf(&g_Console,
                      "The multiplayer race session does not host a game: nothing "
                      "is sent to the players");
        return false;
    }
    netHost->Send(1, messageId, payload, size, 0);
    return true;
}

bool qzRacingTVL::SendRaceStart(int32_t raceMode) {
    return SendToAll(qzMessages::qzMPStart.Id(), &raceMode, sizeof(raceMode));
}

// The menu name travels in a fixed field of 128 bytes, the least size `OnPushLink` accepts.
bool qzRacingTVL::SendPushLink(const qzSharedString& menuName) {
    qzMPMenuName name;
    CopyNameField128(name.bytes, menuName);
    return SendToAll(qzMessages::qzMPPushLink.Id(), name.bytes, sizeof(name.bytes));
}

bool qzRacingTVL::SendPopLink() {
    // The message has no content; the receiving handler does not look at this byte.
    uint8_t byte = 0;
    return SendToAll(qzMessages::qzMPPopLink.Id(), &byte, 1);
}

bool qzRacingTVL::SendClearStack() {
    uint8_t byte = 0;
    return SendToAll(qzMessages::qzMPClearStack.Id(), &byte, 1);
}

// Without a client the message is dropped and the console says so; the caller gets no result.
void qzRacingTVL::SendToHost(int32_t messageId, const void* payload, int32_t size) {
    if (!netClient) {
        ConsolePrintf(&g_Console,
                      "The multiplayer race session is in no game: nothing is sent "
                      "to a host");
        return;
    }
    netClient->Send(0, messageId, payload, size);
}

// --- Hosting, joining, finding ----------------------------------------------------------------

bool qzRacingTVL::Host(bool registerWithLobby) {
    // Must come before `registered` is overwritten: `Leave` uses the old value to decide whether
    // the previous game has to be taken off the lobby.
    Leave();
    registered = registerWithLobby;
    // A provisional id below 32768, by which LAN clients tell servers apart. If the lobby accepts
    // the registration, its `ServerID` replaces it.
    ownEntry.serverId = qz::platform::Rand() % 32768;
    socketServer = std::make_unique<qzSocketServer>();
    netHost = std::make_unique<qzNetHost>();
    netHost->AttachServer(socketServer.get());
    // The listener is set before listening starts, so it is in place for the first connection.
    netHost->SetListener(this);
    if (!socketServer->Listen(u" ", ownEntry.port, ownEntry.allowUdp)) {
        netHost.reset();
        socketServer.reset();
        return false;
    }
    // Port 0 lets the system choose; the game is then announced on the port it chose.
    ownEntry.port = socketServer->ListenPort();
    // The host joins its own server like any player; this gives it a player record and lets it
    // receive what it sends to all. If that fails, the server is taken down again.
    if (!ConnectClient(ownEntry.address, ownEntry.port, ownEntry.allowUdp)) {
        netHost.reset();
        socketServer.reset();
        return false;
    }
    // Comes last, so the game is announced once it accepts players and its real port is known.
    RegisterServer();
    return true;
}

// Replaces any earlier client connection. The message layer is made after the socket has
// connected, so a failure leaves neither behind; on success the first player record goes out at
// once and starts its timer.
bool qzRacingTVL::ConnectClient(const qzSharedString& address, int32_t port, bool allowUdp) {
    DropClient();
    socketClient = std::make_unique<qzSocketClient>();
    if (!socketClient->Connect(address, port, allowUdp)) {
        socketClient.reset();
        return false;
    }
    netClient = std::make_unique<qzNetClient>();
    netClient->AttachConnection(socketClient.get());
    netClient->SetListener(this);
    SendPlayerRecordNow();
    return true;
}

// `netClient` was given the plain pointer to `socketClient`, so it is destroyed first.
void qzRacingTVL::DropClient() {
    if (socketClient) {
        socketClient->Close();
    }
    netClient.reset();
    socketClient.reset();
    connectionId = 0;
}

bool qzRacingTVL::JoinListedServer(int32_t serverId) {
    // Works on a copy, so the loop does not depend on `serverList` staying unchanged during a
    // connection attempt. Lobby replies are appended without a check for duplicates, so several
    // entries may share an id; they are tried in order until one connects.
    const std::vector<qzServerEntry> entries = serverList;
    for (const qzServerEntry& entry : entries) {
        if (entry.serverId == serverId &&
            ConnectClient(entry.address, entry.port, entry.allowUdp)) {
            return true;
        }
    }
    DropClient();
    return false;
}

bool qzRacingTVL::IsListedServer(int32_t serverId) const {
    return std::any_of(serverList.begin(), serverList.end(),
                       [&](const qzServerEntry& e) { return e.serverId == serverId; });
}

bool qzRacingTVL::Connect(const qzSharedString& address, int32_t port) {
    if (ConnectClient(address, port, true)) {
        return true;
    }
    DropClient();
    return false;
}

// Leaves any joined game, since the client is reused just to listen for LAN announcements. The
// list starts empty and fills through `OnServerInfo` as `Update` runs the socket.
void qzRacingTVL::FindLocalServers() {
    serverList.clear();
    DropClient();
    socketClient = std::make_unique<qzSocketClient>();
    netClient = std::make_unique<qzNetClient>();
    netClient->AttachConnection(socketClient.get());
    netClient->SetListener(this);
    socketClient->OpenUdp(lanPort);
}

// Returns before there is a result; the servers are added when the `OnListServers` reply arrives.
void qzRacingTVL::FindLobbyServers() {
    serverList.clear();
    RequestF(u"/VLD_ListServers.php", "?GameID=%d", static_cast<int>(ownEntry.gameId));
}

void qzRacingTVL::Leave() {
    // Has to precede the reset below, because `UnregisterServer` does nothing without a server.
    // `registered` stays set, so a second `Leave` gets here again and returns from there at once.
    if (registered) {
        UnregisterServer();
    }
    socketServer.reset();
    netHost.reset();
    DropClient();
    gameRecord = qzMPGameRecord();
}

// --- Lobby ------------------------------------------------------------------------------------

void qzRacingTVL::RegisterServer() {
    if (!socketServer) {
        return;
    }
    // Every hosted game is announced on the LAN; the lobby is told just when `registered` is set.
    socketServer->OpenBroadcastSocket(lanPort);
    if (registered) {
        RequestF(u"/VLD_CreateServer.php",
                 "?GameID=%d&Name=%ls&Track=%ls&MinPlayers=%d&MaxPlayers=%d&Port=%d&AllowUDP=%d",
                 static_cast<int>(ownEntry.gameId), EncodeQueryValue(ownEntry.name).CStr(),
                 EncodeQueryValue(ownEntry.track).CStr(), static_cast<int>(ownEntry.minPlayers),
                 static_cast<int>(ownEntry.maxPlayers), static_cast<int>(ownEntry.port),
                 ownEntry.allowUdp ? 1 : 0);
    }
}

void qzRacingTVL::UnregisterServer() {
    if (!socketServer) {
        return;
    }
    socketServer->CloseBroadcastSocket();
    if (registered) {
        RequestF(u"/VLD_DestroyServer.php", "?ServerID=%d", static_cast<int>(ownEntry.serverId));
    }
}

// Names are encoded because a character such as & would otherwise start a new query parameter. The
// encoded temporaries last until the call ends, so their `CStr` pointers hold while the request is
// formatted.
void qzRacingTVL::SendLobbyUpdate() {
    RequestF(u"/VLD_UpdateServer.php",
             "?ServerID=%d&Name=%ls&Track=%ls&MinPlayers=%d&MaxPlayers=%d&CurPlayers=%d",
             static_cast<int>(ownEntry.serverId), EncodeQueryValue(ownEntry.name).CStr(),
             EncodeQueryValue(ownEntry.track).CStr(), static_cast<int>(ownEntry.minPlayers),
             static_cast<int>(ownEntry.maxPlayers), static_cast<int>(ownEntry.curPlayers));
}

void qzRacingTVL::OnElementStart(const qzSharedString& name, const char** attributes) {
    // The outermost stacked element names the reply, and its children are handled under that name.
    // For an `OnListServers` element holding a `Server`, the outer one sets the reply and the
    // inner one adds a list entry.
    const qzSharedString reply = elementStack.empty() ? name : elementStack.front().handlerName;
    // These are not put on the stack, so an element inside `Root` counts as outermost and names
    // its own reply.
    if (WideEqualsAsciiNoCase(reply, "OnPing") || WideEqualsAsciiNoCase(reply, "Root")) {
        return;
    }
    elementStack.push_back(qzXmlElementEntry{attributes, reply, name});
    if (WideEqualsAsciiNoCase(reply, "OnListServers")) {
        if (!WideEqualsAsciiNoCase(name, "Server")) {
            return;
        }
        qzServerEntry entry;
        entry.serverId = IntAttribute(attributes, "ID");
        entry.name = Attribute(attributes, "Name");
        entry.track = Attribute(attributes, "Track");
        entry.minPlayers = IntAttribute(attributes, "MinPlayers");
        entry.maxPlayers = IntAttribute(attributes, "MaxPlayers");
        entry.curPlayers = IntAttribute(attributes, "CurPlayers");
        entry.address = Attribute(attributes, "IP");
        entry.port = IntAttribute(attributes, "Port");
        entry.allowUdp = IntAttribute(attributes, "AllowUDP") != 0;
        entry.foundOnLan = false;
        serverList.push_back(entry);
    } else if (WideEqualsAsciiNoCase(reply, "OnCreateServer")) {
        // Without success the provisional id from `Host` stays.
        if (IntAttribute(attributes, "Success") == 1) {
            ownEntry.serverId = IntAttribute(attributes, "ServerID");
        }
    } else if (WideEqualsAsciiNoCase(reply, "OnAutoUpdate")) {
        updateRequired = IntAttribute(attributes, "RequireUpdate") != 0;
        if (updateRequired) {
            updateUrl = Attribute(attributes, "UpdateURL");
        }
    } else if (!WideEqualsAsciiNoCase(reply, "OnDestroyServer") &&
               !WideEqualsAsciiNoCase(reply, "OnUpdateServer")) {
        ConsolePrintf(&g_Console, "Received unknown TVL message: %ls", name.CStr());
    }
}

// The stack may be empty here, because the end of a `Root` or `OnPing` element has no entry to
// remove.
void qzRacingTVL::OnElementEnd(const qzSharedString&) {
    if (!elementStack.empty()) {
        elementStack.pop_back();
    }
}

// --- Per frame --------------------------------------------------------------------------------

void qzRacingTVL::BindNodes() {
    // A race's game took the transports over with nodes of its own; between games they deliver
    // to the session's nodes again.
    if (netHost) {
        netHost->AttachServer(socketServer.get());
        netHost->SetListener(this);
    }
    if (netClient) {
        netClient->AttachConnection(socketClient.get());
        netClient->SetListener(this);
    }
}

// Needs both `socketServer` and `netHost`; `Update` checks the first, and `Host` makes the two
// together.
void qzRacingTVL::SendPings() {
    uint8_t byte = 0;
    for (const auto& connection : socketServer->Connections()) {
        if (connection->idleTime > kIdlePing) {
            netHost->Send(1, qzMessages::qzPingMessage.Id(), &byte, 1, connection->connectionId);
        }
    }
}

void qzRacingTVL::Update(float frameTime) {
    SendGameSettings(frameTime);
    SendPlayerRecord(frameTime);
    qzGameRoot* game = CurrentGameRoot();
    // While a race's game has a server manager it runs the server transport, so the session keeps
    // its hands off; the client below follows the same rule.
    if (socketServer && (game == nullptr || game->GetServerManager() == nullptr)) {
        BindNodes();
        socketServer->Update(frameTime, 1);
        // Checked again because a message handled during the update may have ended the hosting.
        if (socketServer) {
            SendPings();
        }
    }
    // Fetched again, as the server update may have started or ended a game.
    game = CurrentGameRoot();
    if (socketClient && (game == nullptr || !game->HasNetworkClient())) {
        BindNodes();
        socketClient->Update(frameTime, 1);
    }
    // Outside both conditions, so lobby replies are taken during a race as well.
    TakeResponses(frameTime);
}

// Asks for the career directly instead of through `Career`, so a missing one is not reported here;
// the race name then stands in for the track name.
qzSharedString qzRacingTVL::TrackName(const qzSharedString& raceName) {
    qzSessionCareer* career = GetSessionCareer();
    return career != nullptr ? career->TrackName(raceName) : raceName;
}

// Null when no session has been created.
qzRacingTVL* RacingSession() {
    return g_Session;
}

// Returns the existing session if there is one, so repeated calls do not start a second.
qzRacingTVL* CreateRacingSession() {
    if (g_Session == nullptr) {
        g_Session = new qzRacingTVL;
    }
    return g_Session;
}

void DestroyRacingSession() {
    delete g_Session;
    g_Session = nullptr;
}
