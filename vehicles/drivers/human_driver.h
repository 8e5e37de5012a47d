// The human driver: one local player at the wheel of one car.
//
// The driver does not turn keys into driving input itself: every frame (`qzUserInput`) it sends
// its car `qzHumanInput` with its enabled flag, and the car reads its player's key controls
// (menu/player_controls.h) into its input record (vehicles/car/car_input.cpp). The driver owns
// what belongs to the player: the player's camera (the camera keys F1 .. F10, "ChangeCameraKey"
// and "LookBackKey"), the pad's force-feedback effects, the ghost lap being recorded, a debug
// trail of the car's path ("CarPath") and the score that network actions send the player.
//
//     auto* driver = new qzHumanDriver(level, 0);     // player 0
//     driver->carId = car->GetEntityId();
//     level->entityManager->AddEntity(driver);
//     driver->BindPlayer();                           // camera follows the car, car -> driver
//     driver->Disable();                              // the countdown enables it again
//
// While disabled the driver still runs; only the enabled byte in `qzHumanInput` changes, so the
// car reads no keys, and the car holds its body still while its driver is disabled.
//
// Force feedback: with an input system that reports a pad, the construction copies the effect
// files "Misc\*.FFE" from the data tree into the write folder and makes six effects of pad 0
// from them (the spring that centres the wheel, the boost, and a knock from the left, the
// right, the front and the back). The spring follows the car's impact and speed every 0.1 s.
// The demo's effect files (data/Misc, input/joystick_effect_file.h) give each named effect the
// pad effect of the same kind:
//
//     SteerSpring.FFE  Spring    the wheel's centring, its strength the gain
//     Boost.FFE        Sine      a rumble while boosting
//     CollisionL.FFE   Constant  a push from the left  (direction 27000)
//     CollisionR.FFE   Constant  a push from the right (direction 9000)
//     CollisionF.FFE   Constant  a push from the front (direction 0)
//     CollisionB.FFE   Constant  a push from the back  (direction 18000)
//
// A pad that supports none of them plays nothing (the input system says so once); without an
// input system or a pad no file is copied and no effect is made.
//
// Stand-ins: the race finish object and the HUD are not built, so "ForceHUD" says once that it
// is not available; helicopters are not built, so a driven entity is always a car or nothing.
// Main thread only.
#pragma once

#include "foundation/entity_manager.h"
#include "foundation/message_table.h"
#include "input/input.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/drivers/driver.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qzGhost;

// The game's score counter, which network actions change (the score-entry screen resets it).
int32_t& GameScore();

class qzHumanDriver : public qzDriver {
    QZ_CLASS(qzHumanDriver, qzDriver, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzAddTarget, OnAddTarget),
             QZ_ON(qzMessages::qzDelTarget, OnDelTarget),
             QZ_ON(qzMessages::qzCarInputMessage, OnCarInput),
             QZ_ON(qzMessages::qzMPActionMessage, OnMPActionMessage))
public:
    // The pad effects, in the order they are made.
    enum Effect {
        kSteerSpring,
        kBoost,
        kCollisionLeft,
        kCollisionRight,
        kCollisionFront,
        kCollisionBack,
        kEffectCount
    };
    static const char16_t* const kEffectFiles[kEffectCount];

    qzHumanDriver(qzLevelMLP* level, int32_t playerIndex);
    ~qzHumanDriver() override;

    // The player's camera follows the car, the player's entry holds the car, the car knows its
    // driver and player; starts a ghost recording when the game races against a ghost file.
    void BindPlayer();

    void OnSceneAdd(uint8_t* flag);
    void OnSceneDel(uint8_t* flag);
    void OnUserInput(float* dt);
    void OnUpdate(float* dt);
    void OnRender(qzRender* pass);
    void OnAddTarget(int32_t*) {}
    void OnDelTarget(int32_t*) {}
    void OnCarInput(qzCarInput* record);
    // Kind 0 adds the amount to the game's score, kind 1 takes it away.
    void OnMPActionMessage(qzMPActionRecord* action);

    // The ghost being recorded, handed over (the race rules save it at the finish); null when
    // none is recorded.
    std::unique_ptr<qzGhost> TakeGhost();
    const qzGhost* Ghost() const { return ghost_.get(); }
    qzJoystickEffect* EffectAt(int32_t effect) const { return effects_[effect].get(); }

    int32_t playerIndex = 0;
    // False while another driver steers the car (a test's autopilot): the car is not asked to
    // read the player's keys, the camera keys still work.
    bool readsKeys = true;
    float forceFeedbackTimer = 0.0f;
    float idleTime = 0.0f;

private:
    void CreateEffects();
    void UpdateSteeringSpring();

    std::array<std::unique_ptr<qzJoystickEffect>, kEffectCount> effects_;
    std::unique_ptr<qzGhost> ghost_;
};

// The car-path trail every human driver adds to while "CarPath" is on; never cleared.
const std::vector<qzVector3>& CarPathTrail();
