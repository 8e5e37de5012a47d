// The records a multiplayer race session keeps in step between its players: the player record
// each machine sends to the host, the game record the host sends to every player, and the
// server-list entry that describes a game found on the LAN or through the lobby.
//
//     qzMPPlayerRecord me;                       // id 0, empty names, default set-up, not ready
//     me.playerName = u"Alex";
//     uint8_t bytes[qzMPPlayerRecord::kSize];
//     me.WriteTo(bytes);                         // the 708 bytes of qzMPPlayerMessage
//     qzMPGameRecord game;                       // MPLapCount, MPMaxPlayers, the host name
//     game.ReadFrom(packet, size);               // false: too short, nothing changed
//
// Wire layouts (little-endian; texts are UTF-16LE in zero-filled 128-byte fields, at most 63
// characters, so a zero always follows: net/transport/wire_fields.h):
//
//     player record, 708 bytes:  0 player id   4 player name   132 car name
//                                260 car set-up (444 bytes)    704 ready   705..707 unused
//     game record, 5,948 bytes:  0 race name   128 lap count   132 race option   136 host name
//                                264 minimum   268 maximum   272 player count
//                                276 eight player records      5940 fixed car   5941 fixed tuning
//                                5942..5943 unused             5944 car display value (float)
//
// The first 276 bytes of the game record (everything before the players) are its head: the
// block a host puts into its LAN announcements.
//
// Decisions:
// - The records are structured in memory and written field by field, never cast: what comes
//   from a peer is read within the record's size, a text only up to its field's end (the first
//   zero, or the field's 64 characters when a damaged field has none), and a player count
//   outside 0..8 is clamped into it, so a record cannot make the session read past its table.
// - The host name is one program-wide text: the machine's name the first time a record needs
//   it, or the language text 1100015 when the machine has none.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "vehicles/types/car_setup.h"

#include <cstdint>

// The integer of a game variable ("MPGameID", "MPMaxPlayers"...); the fallback when it is
// undefined or empty.
int32_t SessionVariableInt(const char16_t* name, int32_t fallback);

// The name other players see for a game this machine hosts (see the header).
const qzSharedString& SessionHostName();
void SetSessionHostName(const qzSharedString& name);

struct qzMPPlayerRecord {
    static constexpr int32_t kSize = 708;

    void WriteTo(uint8_t* bytes) const;
    void ReadFrom(const uint8_t* bytes);

    int32_t playerId = 0;
    qzSharedString playerName;
    qzSharedString carName;
    qzCarSetup carSetup{0};
    uint8_t ready = 0;
};

struct qzMPGameRecord {
    static constexpr int32_t kSize = 5948;
    static constexpr int32_t kHeadSize = 276;
    static constexpr int32_t kMaxPlayers = 8;

    // A fresh record: lap count "MPLapCount" (-1), maximum "MPMaxPlayers" (4), the host name.
    qzMPGameRecord();

    void WriteTo(uint8_t* bytes) const;
    // False (and nothing changed) when fewer than kSize bytes are given.
    bool ReadFrom(const uint8_t* bytes, int32_t size);

    qzSharedString raceName;
    int32_t lapCount = -1;
    int32_t raceOption = 0;
    qzSharedString hostName;
    int32_t minPlayers = 0;
    int32_t maxPlayers = 4;
    int32_t playerCount = 0;
    qzMPPlayerRecord players[kMaxPlayers];
    uint8_t fixedCar = 0;
    uint8_t fixedTuning = 0;
    float carValue = 0.0f;
};

// One game of the server list, or the game this machine hosts.
struct qzServerEntry {
    // The defaults: game id "MPGameID" (0), maximum players "MPMaxPlayers" (4), the host name,
    // track "----", address "localhost", port 5600, UDP allowed.
    qzServerEntry();

    int32_t gameId = 0;
    int32_t serverId = -1;
    qzSharedString name;
    qzSharedString track = u"----";
    int32_t minPlayers = 0;
    int32_t maxPlayers = 4;
    int32_t curPlayers = 0;
    qzSharedString address = u"localhost";
    int32_t port = 5600;
    bool allowUdp = true;
    bool foundOnLan = false;
};
