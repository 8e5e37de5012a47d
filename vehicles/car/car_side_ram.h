// The side-ram move: a driver shoves the car sideways. For the vehicle type's "RamTimer"
// seconds a sideways force pushes the body, the drawn body rolls by up to "RamRot" degrees and
// levels again over the next 0.8 s, and the camera keeps to the line the car was on rather than
// follow the lunge. A new move waits "RamDelay" seconds from the last start and needs the car
// faster than "RamMinSpeed" / 0.27. The car owns one, made at its scene add:
//
//     sideRam->TryStart(rightKey, type->ramForce);   // from an applied input's side-ram bits
//     sideRam->Update(dt);                           // once per car update
//     sideRam->ApplyRoll(bodyMatrix, type->ramRotation);
//     sideRam->AdjustCamera(position, bodyRotation, headingRotation);
//
// Decisions:
// - Until the first move the roll and the camera are left alone: a fresh object has no
//   direction and no starting point, and a type whose "RamDelay" is shorter than its "RamTimer"
//   would otherwise roll the body and pull the camera to the world's origin at spawn.
// - The move starts the effect "FX\UniqueSideRamEffect.xml", attached to the car's model.
// Main thread only.
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

#include <cstdint>

class qzCar;

class qzCarSideRam {
public:
    // Not active, the cooldown already over, no starting point.
    void Bind(qzCar* owner);
    void TryStart(bool rightKey, float force);
    void Update(float dt);
    void ApplyRoll(qzMatrix& matrix, float rollDegrees) const;
    void AdjustCamera(qzVector3& position, qzQuaternion& bodyRotation,
                      qzQuaternion& headingRotation);

    qzCar* car = nullptr;
    uint8_t active = 0;
    float timer = 0.0f;
    float pushRate = 0.0f;
    float direction = 0.0f;  // +1 left, -1 right; 0 before the first move
    qzVector3 startPosition;
};
