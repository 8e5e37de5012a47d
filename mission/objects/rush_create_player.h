// The race player creation: `qzRushCreatePlayer` makes the car of one player of a race and binds
// it to that player. It stands for one of the session's player slots (vehicles/drivers/
// player_slot.h), chosen by its name: "Player " and the slot number counted from 1 ("Player 3"
// is slot 2). Fired on the server or in a local game, it sends two records to itself and to
// every client, so every machine prepares the car alike:
//
//     qzRushCreatePlayer1  the slot's vehicle type (by name id) and dressing, to the car spawners
//                          it targets (mission/actions/car_spawner.h); then it fires them
//     qzRushCreatePlayer2  the player's name, connection, slot number, AI flag, whole set-up,
//                          ghost and seven race factors, given to the car the spawners made;
//                          the car's id goes into the slot and the level's player list
//
// The race start (mission/objects/rush_start.h) later gives each such car its driver.
//
// Record (own fields first, then the base's): name (string), allow AI (byte), allow car select
// (byte, from data version 24; older: 1), AI name (int32, from 32; older: 0). Allow AI and the
// AI name are kept for the mission editor only.
//
// Decisions:
// - A name of 7 characters or fewer, or a slot number outside the session's slots, makes every
//   handler do nothing, silently.
// - The player name is cut to 63 characters to fit its field (the terminator always stays).
// - The ghost travels as a handle: the slot index + 1 (0 for none). Only the machine that built
//   the record resolves it, through its own slots; a network client, whose slots are not the
//   sender's, takes it as none.
// - The game log line "Script started" waits for the games that have a log (the dedicated
//   server's), as the start trigger's does.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "vehicles/types/car_setup.h"

#include <cstdint>

struct qzPlayerSlot;

// The slot's vehicle type and dressing, for the spawners (324 bytes, also on the wire).
struct qzRushCreatePlayer1Record {
    qzRushCreatePlayer1Record();
    int32_t carNameId = 0;  // HashString of the slot's car name; 0 for an empty name
    uint8_t dressing[qzCarSetup::kDressingSize] = {};
    uint8_t one = 1;
    uint8_t aiFlag = 0;
    uint8_t padding[2] = {};
};
static_assert(sizeof(qzRushCreatePlayer1Record) == 324);

// The player's data for the car the spawners made (616 bytes, also on the wire).
struct qzRushCreatePlayer2Record {
    static constexpr int kNameUnits = 64;
    qzRushCreatePlayer2Record();
    char16_t name[kNameUnits] = {};
    int32_t connectionId = 0;
    int32_t slotNumber = 0;
    uint8_t aiFlag = 0;
    uint8_t padding[3] = {};
    uint8_t setup[qzCarSetup::kSize] = {};
    int32_t ghost = 0;  // the slot index + 1 on the machine that built the record; 0 = none
    float factors[7] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 5.0f, 1.0f};
};
static_assert(sizeof(qzRushCreatePlayer2Record) == 616);

namespace qzMessages {
inline constexpr qzMessageKind<qzRushCreatePlayer1Record> qzRushCreatePlayer1{
    "qzRushCreatePlayer1"};
inline constexpr qzMessageKind<qzRushCreatePlayer2Record> qzRushCreatePlayer2{
    "qzRushCreatePlayer2"};
}  // namespace qzMessages

class qzRushCreatePlayer : public qzTrigger {
    QZ_CLASS(qzRushCreatePlayer, qzTrigger,
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save),
             QZ_ON(qzMessages::qzRushCreatePlayer1, OnRushCreatePlayer1),
             QZ_ON(qzMessages::qzRushCreatePlayer2, OnRushCreatePlayer2))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void OnReset(uint8_t*) {}
    void OnTriggerMessage(int32_t* sender);
    void OnRushCreatePlayer1(qzRushCreatePlayer1Record* record);
    void OnRushCreatePlayer2(qzRushCreatePlayer2Record* record);

    // The slot index the name stands for ("Player 3": 2); -1 when the name is too short.
    int32_t SlotIndex() const;

    int32_t carId = 0;
    qzSharedString name{u"Player 1"};
    uint8_t allowAI = 1;
    uint8_t allowCarSelect = 1;
    int32_t aiName = 0;

private:
    // The session's slot of the name; null when there is none.
    qzPlayerSlot* Slot();
};

// Enters the record names in the message-name map, once.
void RegisterRushCreatePlayerNames();
