// Flash poles: speed cameras on breakable poles ("ENTITY qzFlitsPaal").
//
// A pole photographs a player's car that passes in front of it (within 45 degrees of its
// facing, the negated third axis of its orientation) nearer than 100 units and faster than 250
// units a second: the car gets a penalty record and its flash count goes up (`qzSpeedCameraCar`,
// car_services.h), "Flash.WAV" plays at the pole and the screen lights white, fading over four
// seconds, during which the pole cannot fire again. After a game reset it stays unarmed for five
// seconds. It is a damage object (damage_object.h): knocked down it never fires, and in a ghost
// race the car that knocks it down counts a knocked pole.
//
//     qzFlitsPaal* pole = new qzFlitsPaal(level, u"Sounds\\Pole*.wav");
//     pole->LoadProperties(list);   // "HP" and the other damage properties
//
// The players are the level's player entries (their car ids) in order. The pole's own camera,
// which would take the picture, draws nothing in this version; views through it are told apart
// so that the pole never lights its own picture.
//
// Main thread only; the entity manager owns the pole.
#pragma once

#include "video/camera.h"
#include "world/objects/damage_object.h"

class qzFlitsPaal : public qzDamageObject {
    QZ_CLASS(qzFlitsPaal, qzDamageObject, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr float kArmingTime = -5.0f;
    static constexpr float kRangeSquared = 10000.0f;
    static constexpr float kSpeedLimit = 249.99998f;
    static constexpr float kFacingCosine = 0.707f;
    static constexpr int32_t kFlashPass = 30;

    qzFlitsPaal(qzLevelMLP* level, const qzSharedString& soundPattern);

    void OnGameReset(int32_t* unused) override;
    virtual void OnUpdate(float* elapsed);
    void OnVisTest(qzVisTest* test) override;
    virtual void OnRender(qzRender* render);
    void Break(int32_t attacker) override;

    float flash = 0.0f;
    float armingTimer = kArmingTime;
    qzCamera camera;
};
