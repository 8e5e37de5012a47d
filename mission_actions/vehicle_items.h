// Two actions that reach into the cars other mission objects stand for: `qzControlItem` presses
// or releases one of a car's controls, `qzGiveItem` changes what a car carries.
//
//     auto* hold = new qzControlItem;
//     hold->control = qzControlItem::kBoost; hold->state = qzControlItem::kStart;
//     hold->targetList = {spawnerId};       // empty: the cars of whoever triggered it
//     auto* fuel = new qzGiveItem;
//     fuel->item = qzGiveItem::kBoost;      // +0.05 boost fuel, no upper limit
//
// Each object of the target list (the sender alone when the list is empty) is asked for its
// entities (`qzGetTriggerTarget`, a fresh record each); the action applies to every car of the
// answer, or to its last id only when `lastOnly` is set. Ids whose entity is gone, and entities
// that are not cars, are passed over. Neither mirrors its pulse to clients.
//
// Controls: "Boost" presses (Start) or releases (Stop) the car's boost key; "Horn" gives the
// car's own special (horn or police lights) its action key with both flags = Start; "Special"
// and "Weapon" do nothing. Items: "Boost" adds 0.05 to the boost fuel; "Nothing" and "No
// special" take the car's attached special away; the weapon items do nothing.
//
// Firing: the control action always fires its targets on behalf of the object that triggered
// it; the item action does so when its target list is empty, and on its own behalf otherwise.
// The item action stands for what the objects of its target list stand for: it passes the
// asker's record on to each of them.
//
// Records (own fields first, then the base's): the control action writes its target list,
// control (int32), state (int32), subject (a reference, kept but not used) and, read from data
// version 17, last only (byte); the item action its target list, item (int32) and last only
// (from 17).
//
// Decisions:
// - The car here carries a single special, its own horn or police lights, and no attached
//   special beside it: "No special" has nothing to take, leaves the horn alone and says once on
//   the console that attached specials are not available.
// - Boost fuel is raised without the cap the world's pickups respect: each gift adds 0.05,
//   whatever the tank holds.
// - A target list that leads back to the item action (itself, or another item action that
//   lists it) would ask round the loop for ever: a query that reaches the action while it is
//   already answering adds nothing.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

class qzCar;

class qzControlItem : public qzTrigger {
    QZ_CLASS(qzControlItem, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    enum Control : int32_t { kBoost = 0, kSpecial = 1, kWeapon = 2, kHorn = 3 };
    enum State : int32_t { kStop = 0, kStart = 1 };

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void Apply(qzCar& car) const;

    std::vector<int32_t> targetList;
    int32_t control = kWeapon;
    int32_t state = kStart;
    int32_t subject = 0;
    uint8_t lastOnly = 0;
};

class qzGiveItem : public qzTrigger {
    QZ_CLASS(qzGiveItem, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    enum Item : int32_t {
        kNothing = 0,
        kNoSpecial = 1,
        kNoWeapon = 2,
        kBoost = 3,
        kRock = 4,
        kAirstrike = 5,
        kFlamer = 6,
        kMines = 7,
        kMinigun = 8,
        kMissile = 9,
        kRocket = 10
    };
    static constexpr float kBoostGift = 0.05f;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget* record);
    void Apply(qzCar& car) const;

    std::vector<int32_t> targetList;
    int32_t item = kNothing;
    uint8_t lastOnly = 0;

private:
    bool answering_ = false;
};
