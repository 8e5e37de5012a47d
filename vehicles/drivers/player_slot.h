// One player of a game: a local human, a computer driver, a ghost or a remote player of a network
// game. The game root keeps them in slot order (race/session/game_root.h); level start gives every
// local human slot a camera, the race player creation reads a slot to build and bind the player's
// car (which is why the slot lives here, below the mission objects; the session hands them its
// slots through `qzGameContext::PlayerSlots`), the network code adds and updates slots, and
// replays store them in their header.
//
//     qzPlayerSlot& human = AddPlayerSlot(root->players, qzPlayerSlot());
//     human.name = u"Tavi";
//     qzPlayerSlot& found = FindPlayerSlotByName(root->players, u"tavi");
//
// The set-up block is 512 bytes: the 444-byte car set-up record (vehicles/types/car_setup.h)
// followed by bytes that are carried along unchanged. The copy constructor gives the copy its own
// string records; assignment shares them (the shared strings copy themselves before a change), so
// either way a change to a copy never reaches the source.
#pragma once

#include "foundation/shared_string.h"
#include "vehicles/types/car_setup.h"

#include <array>
#include <cstdint>
#include <vector>

// The ghost lap that drives a slot in a ghost race (vehicles/drivers/ghost.h).
class qzGhost;

struct qzPlayerSlot {
    static constexpr int kSetupBytes = 512;

    qzPlayerSlot() = default;
    qzPlayerSlot(const qzPlayerSlot& other);
    qzPlayerSlot& operator=(const qzPlayerSlot& other) = default;

    // The set-up block's car set-up record, and back.
    qzCarSetup CarSetup() const;
    void SetCarSetup(const qzCarSetup& setup);

    float loadProgress = 0.0f;
    int32_t remoteId = 0;  // connection of the machine that owns the player; 0 = this one
    qzSharedString name{u"Player"};
    qzSharedString carName{u"Random"};
    std::array<uint8_t, kSetupBytes> setup{};
    int32_t slotNumber = 0;
    uint8_t aiFlag = 0;
    qzGhost* ghost = nullptr;  // not owned
    int32_t carId = 0;
    uint8_t connected = 1;
    int32_t playerListIndex = -1;
    float factors[7] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 5.0f, 1.0f};
};

// Appends a copy of the slot and returns the new last element.
qzPlayerSlot& AddPlayerSlot(std::vector<qzPlayerSlot>& slots, const qzPlayerSlot& slot);
// The first slot of that name (any case), else the first slot; the list must not be empty.
qzPlayerSlot& FindPlayerSlotByName(std::vector<qzPlayerSlot>& slots, const qzSharedString& name);
