// The HUD display: `qzCreateHUD` shows a menu on the head-up display (menu/hud_display.h) for a
// while. It builds its menu from the menu file when the level's objects are precached (with the
// menu parameters "TextKey" and "ImageKey"), adds it to the HUD when pulsed, hides it after the
// active time, takes it off after the remove time (or as soon as the menu has closed itself) and
// then fires its targets:
//
//     auto* hud = new qzCreateHUD;
//     hud->menuFile = u"Menu\\Countdown.qzMenu";
//     hud->activeTime = 4.0f;                 // shown 4 s, hidden, gone 1 s later; targets fire
//
// A pulse is mirrored to the clients and needs no enabled state; a pulse while shown restarts
// the time (the menu is shown once). A reset goes straight to the removal phase.
//
// Record (own fields first, then the base's): menu file (string), text key and image key
// (int32), active time and remove time (floats), cache (byte, from data version 67; older: 0).
//
// Decisions:
// - Without a video device the menu has no elements and no dialog: the first update after a
//   pulse counts as a closed menu, so the targets still fire and the mission goes on.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

#include <memory>

class qzMenu;

class qzCreateHUD : public qzTrigger {
    QZ_CLASS(qzCreateHUD, qzTrigger, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzTriggerPreCache, OnTriggerPreCache),
             QZ_ON(qzMessages::qzTriggerReset, OnReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzSerializeLoad, Load),
             QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    qzCreateHUD();
    ~qzCreateHUD() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnGameReset(int32_t* unused);
    void OnTriggerPreCache(uint8_t* unused);
    void OnReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);
    void OnUpdate(float* dt);

    qzMenu* Menu() const { return menu_.get(); }

    qzSharedString menuFile{u"HUD.qzMenu"};
    int32_t textKey = 0;
    int32_t imageKey = 0;
    float activeTime = 10.0f;
    float removeTime = 1.0f;
    float remaining = 0.0f;
    uint8_t cache = 0;

private:
    void DropMenu();

    std::unique_ptr<qzMenu> menu_;
};
