// The HUD's player status functions: what one player's car shows on the HUD.
//
// Speed ("%.0f" of the velocity's length x 0.27), engine revolutions (at most 8000), gear (the
// language text 80011 + gear, red while the automatic gearbox would pick another gear), boost
// fill and colours, special-action points against the car type's requirement, health (0.5
// without a car), steering, ammunition and the selected weapon, combo, bonus and damage
// flashes, who hit the player and whom the player hit, the connection warning, the crosshair's
// fade while paused and a message element that keeps its own text. Each is a menu function
// (race/hud/functions/hud_function.h) bound by class name:
//
//     <Text Key="" Func="qzPlayerSpeed"/>                      <!-- "27" at 100 units/s -->
//     <Text Key="" Func="qzPlayerGear"/><Color Func="qzPlayerGear"/>
//
// Decisions, where the car keeps less than these functions could show:
// - The boost has no flash level and no separate maximum: its fuel runs from 0 to 1.
// - The car keeps no per-slot ammunition or weapon flash, no pending weapon, no combo text,
//   bonus or damage flash levels, no record of the cars it hit and no age of its network state:
//   those levels count as 0, so the flashes, the combo and bonus texts and the connection
//   warning stay hidden and `qzEnemyHit` keeps its element's colour and text.
// - The hit image is the attacker's car type's hit texture, else the player's own car type's.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

class qzPlayerSpeed : public qzEntity {
    QZ_CLASS(qzPlayerSpeed, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzPlayerRPM : public qzEntity {
    QZ_CLASS(qzPlayerRPM, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    static constexpr float kLimit = 8000.0f;
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzPlayerGear : public qzEntity {
    QZ_CLASS(qzPlayerGear, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuText, OnText), QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    // The language text of gear g is number kFirstGearText + g (reverse is -1, neutral 0).
    static constexpr int32_t kFirstGearText = 80011;
    void OnColor(qzMenuColorMsg* payload);
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzPlayerBoost : public qzEntity {
    QZ_CLASS(qzPlayerBoost, qzEntity, QZ_ON(qzMessages::qzMenuValue, OnValue),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnValue(qzMenuValueMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzPlayerCoins : public qzEntity {
    QZ_CLASS(qzPlayerCoins, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnColor), QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzPlayerHealth : public qzEntity {
    QZ_CLASS(qzPlayerHealth, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzRaceConnectionInterrupted : public qzEntity {
    QZ_CLASS(qzRaceConnectionInterrupted, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnColor(qzMenuColorMsg* payload);
};

class qzPlayerAmmo : public qzEntity {
    QZ_CLASS(qzPlayerAmmo, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzPlayerWeapon : public qzEntity {
    QZ_CLASS(qzPlayerWeapon, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnText(qzMenuTextMsg*) {}  // the element keeps its own text
    void OnColor(qzMenuColorMsg* payload);
};

class qzPlayerSteer : public qzEntity {
    QZ_CLASS(qzPlayerSteer, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
};

class qzPlayerCombo : public qzEntity {
    QZ_CLASS(qzPlayerCombo, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzPlayerBonus : public qzEntity {
    QZ_CLASS(qzPlayerBonus, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnColor(qzMenuColorMsg* payload);
};

class qzPlayerDamage : public qzEntity {
    QZ_CLASS(qzPlayerDamage, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnColor(qzMenuColorMsg* payload);
};

// Who hit the player: the car's three hit-by slots ("Index" 0 to 2).
class qzPlayerHit : public qzEntity {
    QZ_CLASS(qzPlayerHit, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuText, OnText), QZ_ON(qzMessages::qzMenuImage, OnImage))
public:
    void OnColor(qzMenuColorMsg* payload);
    void OnText(qzMenuTextMsg* payload);
    void OnImage(qzMenuImageMsg* payload);
};

// Whom the player hit: the car keeps no such slots, so the element keeps what it has.
class qzEnemyHit : public qzEntity {
    QZ_CLASS(qzEnemyHit, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuText, OnText), QZ_ON(qzMessages::qzMenuImage, OnImage))
public:
    void OnColor(qzMenuColorMsg*) {}
    void OnText(qzMenuTextMsg*) {}
    void OnImage(qzMenuImageMsg*) {}
};

class qzCrosshairColorFunc : public qzEntity {
    QZ_CLASS(qzCrosshairColorFunc, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnColor(qzMenuColorMsg* payload);
};

class qzHUDMessage : public qzEntity {
    QZ_CLASS(qzHUDMessage, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg*) {}  // the element keeps its own text
};
