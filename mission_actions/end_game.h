// `qzEndGame`: the mission action that ends a mission. It shows the end-game menu named by its
// record over the game, holds a local game still under it (when it ends in success and not
// silently), and opens the menus to the player (`MenuAccess` 1). It acts even when disabled.
//
//     auto* end = new qzEndGame;
//     end->menu = u"Menu\\Mission_End.qzMenu";
//     end->success = 1;                 // the game stands still under the menu
//     killedEvent->Targets() = {end->GetEntityId()};
//
// While a level runs, the menus over it are the HUD's (menu/hud_display.h): the action builds the
// menu, lists it on the HUD and sets the HUD's pause-request flag to success and the game
// context's no-pause flag to silent; the level runtime reads both. Without a running level it
// pushes the menu onto the main menu's dialog stack, or, when there is no main menu, makes the
// menu the main menu. The end-game menu it builds is kept process-wide until the next one
// replaces it or `ReleaseEndGameMenu` runs at shut-down; Escape leaves the level as ever.
//
// Record: success (byte), silent (byte), then the menu's name (string) only from data version
// 49 on, then the trigger's part.
//
// Decisions:
// - Ending a hosted network game drops the clients' connections; this version has no network
//   game server, so a host's end says so once and goes on.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

class qzMenu;

class qzEndGame : public qzTrigger {
    QZ_CLASS(qzEndGame, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // The first data version whose records hold the menu's name.
    static constexpr int32_t kMenuVersion = 49;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnTrigger(int32_t* sender);

    uint8_t success = 0;
    uint8_t silent = 0;
    qzSharedString menu;
};

// The end-game menu shown over the level last, or null.
qzMenu* EndGameMenu();
// Takes the end-game menu off the HUD and deletes it (at shut-down, before the video device).
void ReleaseEndGameMenu();
