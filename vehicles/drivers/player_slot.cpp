/*
 * Copies player slots and keeps them in a caller's list, where a lookup by name falls back on the
 * first slot.
 */
#include "vehicles/drivers/player_slot.h"

// The ghost pointer is copied as it is, so both slots refer to one ghost that neither owns.
qzPlayerSlot::qzPlayerSlot(const qzPlayerSlot& other)
    : loadProgress(other.loadProgress),
      remoteId(other.remoteId),
      name(other.name.Clone()),
      carName(other.carName.Clone()),
      setup(other.setup),
      slotNumber(other.slotNumber),
      aiFlag(other.aiFlag),
      ghost(other.ghost),
      carId(other.carId),
      connected(other.connected),
      playerListIndex(other.playerListIndex) {
    for (int i = 0; i < 7; ++i) {
        factors[i] = other.factors[i];
    }
}

qzCarSetup qzPlayerSlot::CarSetup() const {
    qzCarSetup record;
    record.ReadFrom(setup.data());
    return record;
}

void qzPlayerSlot::SetCarSetup(const qzCarSetup& record) {
    record.WriteTo(setup.data());
}

qzPlayerSlot& AddPlayerSlot(std::vector<qzPlayerSlot>& slots, const qzPlayerSlot& slot) {
    // Growing the vector can move its storage, which invalidates references returned by earlier
    // calls.
    slots.push_back(slot);
    return slots.back();
}

qzPlayerSlot& FindPlayerSlotByName(std::vector<qzPlayerSlot>& slots, const qzSharedString& name) {
    for (qzPlayerSlot& slot : slots) {
        if (slot.name.EqualsNoCase(name)) {
            return slot;
        }
    }
    return slots.front();
}
