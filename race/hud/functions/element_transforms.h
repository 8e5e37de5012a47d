// HUD functions that place and turn elements: a rotation while an element is drawn
// (`qzMenuRotator`), a choice among keyed positions (`qzMenuPosition`), the crosshair where the
// player's car aims (`qzPlayerCrosshair`), the lock-on marker (`qzTargetData`) and a bar driven
// by a bonus level (`qzRaceBonus`).
//
//     <qzImageButton><RenderSetup Func="qzMenuRotator" RotateOffset="90" PosX="400" PosY="300"/>
//     <qzTextButton><Pos Func="qzMenuPosition" PosFunc="qzPlayerGear" x1="10" y1="20" .../>
//
// The rotator sets the sprite renderer's transform at the element's begin of drawing and the
// identity at its end: an angle of "RotateScale" x v + "RotateOffset" degrees, where v is the
// value of the function named by "RotateFunc" (else "Rotate"), about the screen axis, moved to
// ("PosX", "PosY"). A keyed position takes "x%d" and "y%d" of the whole part of "PosFunc"'s value
// (else of "Pos"). Positions of the crosshair and marker are pixels of the virtual screen
// ("VirtualRTx" by "VirtualRTy", 800 by 600).
//
// Decisions, where the car keeps less than these functions could show:
// - The car aims along its own forward axis (it has no separate aim rotation).
// - The car keeps no race bonus levels: a bonus bar stands at its "Start".
// - A vehicle other than a car (there are no helicopters in this version) answers the marker's
//   value 0.5 and leaves its position and colour alone.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

class qzMenuRotator : public qzEntity {
    QZ_CLASS(qzMenuRotator, qzEntity, QZ_ON(qzMessages::qzMenuBeginRender, OnBeginRender),
             QZ_ON(qzMessages::qzMenuEndRender, OnEndRender))
public:
    void OnBeginRender(qzMenuItemMsg* payload);
    void OnEndRender(qzMenuItemMsg* payload);
};

class qzMenuPosition : public qzEntity {
    QZ_CLASS(qzMenuPosition, qzEntity, QZ_ON(qzMessages::qzMenuPos, OnPosition))
public:
    void OnPosition(qzMenuPosMsg* payload);
};

class qzPlayerCrosshair : public qzEntity {
    QZ_CLASS(qzPlayerCrosshair, qzEntity, QZ_ON(qzMessages::qzMenuPos, OnPosition))
public:
    void OnPosition(qzMenuPosMsg* payload);
};

class qzTargetData : public qzEntity {
    QZ_CLASS(qzTargetData, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue), QZ_ON(qzMessages::qzMenuPos, OnPosition),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
    void OnPosition(qzMenuPosMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzRaceBonus : public qzEntity {
    QZ_CLASS(qzRaceBonus, qzEntity, QZ_ON(qzMessages::qzMenuPos, OnPosition))
public:
    void OnPosition(qzMenuPosMsg* payload);
};

// The value of the menu function of that name (asked with an empty list and 0), or `fallback`
// when no function of that name is registered.
float MenuFunctionValue(const qzSharedString& name, float fallback);
