// The car's answers to the entity camera that follows it: where it is and how it is turned,
// the mode it forces while crashing or dead, and its camera settings for a mode adjusted to its
// speed, steering, air time and shaking; editing and saving the type's camera settings.
//
// The payloads are the camera unit's records (vehicles/types/camera_messages.h); the car fills
// them by place: in the orientation request `attached` is the body rotation, `detached` the
// heading rotation, `unused` the motion offset, `aim` the orientation error and `direction` the
// velocity; in the override request `jumpNow`, `jumpAllowed` and `collide` are the far, lock-
// position and lock-rotation bytes; in the settings record `Blend`, `Turn`, `Shock` and
// `RumbleScale` are the speed blend, the steering roll, the shake and its valid flag, and
// `Data[i].Height` is the eighteenth value of each block.
#include "foundation/math/matrix3.h"
#include "foundation/math/scalar.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_side_ram.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

namespace {

// The rotation whose z axis is `axis` (normalised) with its up from the world's.
qzQuaternion HeadingFrom(qzVector3 axis) {
    Vector3Normalize(axis);
    return QuaternionFromMatrix3(Matrix3FromForward(axis));
}

}  // namespace

qzEntity* qzCar::GetRiderFigure() const {
    qzEntityManager* manager = Manager();
    return manager != nullptr && riderFigureId != 0 ? manager->GetEntity(riderFigureId) : nullptr;
}

void qzCar::OnCamOrientation(qzCamOrientationRequest* request) {
    if (!riderOn) {
        // A two-wheeler without its rider: the camera follows the figure.
        if (qzEntity* figure = GetRiderFigure()) {
            figure->Dispatch(qzMessages::qzCamOrientation.Id(), request, sizeof(*request),
                             GetEntityId());
        }
        return;
    }
    request->position = GetPosition();
    request->direction = GetLinearVel();
    const qzQuaternion body = GetQuaternion();
    request->attached = body;

    qzVector3 axis = MatrixAxisZ(QuaternionToMatrix(body));
    if (VariableInt(qzCarVar::ForceFlatCamera, 0) != 0) {
        axis.y = 0.0f;
    }
    request->detached = HeadingFrom(axis);
    request->aim = orientationError;
    const qzVector3 motion = Vector3Rotate(smoothedLocalVelocity, QuaternionToMatrix(body));
    request->unused[0] = motion.x;
    request->unused[1] = motion.y;
    request->unused[2] = motion.z;

    if (VariableInt(qzCarVar::RotateCam, 0) != 0) {
        qzVector3 aimAxis = MatrixAxisZ(QuaternionToMatrix(aimRotation));
        if (VariableInt(qzCarVar::NoVerticalAim, 0) == 0) {
            aimAxis.y = 0.0f;
        }
        const qzMatrix heading = QuaternionToMatrix(request->detached);
        const qzMatrix aim = QuaternionToMatrix(HeadingFrom(aimAxis));
        request->detached = QuaternionFromMatrix3(MatrixMultiply(heading, aim));
    }
    // The side-ram move keeps the camera from following the sideways lunge.
    if (sideRam != nullptr) {
        sideRam->AdjustCamera(request->position, request->attached, request->detached);
    }
}

void qzCar::OnCamModeOverride(qzCamModeOverrideRequest* request) {
    if (crashTimer > 0.0f) {
        if (request->mode != 13) {
            request->mode = 9;
        }
        request->jumpNow = crashTimer > 9.8f ? 1 : 0;  // the far byte
        request->jumpAllowed = 1;                      // lock position
        request->collide = 1;                          // lock rotation
        request->fov = VariableFloat(qzCarVar::CrashCamFOV, 15.0f) * 3.1415927f / 180.0f;
    } else if (health == 0.0f || respawnPending) {
        if (request->mode != 13) {
            request->mode = 9;
        }
        request->jumpAllowed = 0;
        request->collide = 0;
    }
    if (!riderOn) {
        if (qzEntity* figure = GetRiderFigure()) {
            figure->Dispatch(qzMessages::qzCamModeOverride.Id(), request, sizeof(*request),
                             GetEntityId());
        }
    }
}

void qzCar::OnCamMode(qzCamMode* record) {
    if (type_ == nullptr || type_->cameras.empty()) {
        return;
    }
    const int32_t count = static_cast<int32_t>(type_->cameras.size());
    int32_t index = record->Mode % count;
    if (index < 0) {
        index += count;  // a negative mode still names a record
    }
    *record = type_->cameras[static_cast<size_t>(index)];

    // Airborne: the height values take effect once every wheel has been off the ground for
    // 0.05 s, in full after 1.05 s.
    float airborne = 1e11f;
    for (int32_t i = 0; i < kWheels; ++i) {
        airborne = std::min(airborne, std::min(WheelAt(i).contactValue, 1e11f));
    }
    const float air = std::clamp(airborne - 0.05f, 0.0f, 1.0f);
    record->Data[0].Height *= air;
    record->Data[1].Height *= air;

    const float speed = Vector3Length(GetLinearVel());
    record->Blend = CameraSpeedBlend(*record, speed);
    const float rotate = BlendedCameraValue(*record, &qzCamData::RotateAngle);
    record->Turn = QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, rotate * wheelAngleLeft);
    const float decay = std::clamp(BlendedCameraValue(*record, &qzCamData::ShockLerp), 0.0f, 1.0f);
    collisionShake *= 1.0f - decay;
    record->Shock = collisionShake;
    record->RumbleScale = 1.0f;
}

void qzCar::OnCamEdit(qzCamEditRequest* request) {
    // An index past the type's cameras is the caller's error: it gets no record.
    if (type_ != nullptr && request->mode >= 0 &&
        request->mode < static_cast<int32_t>(type_->cameras.size())) {
        request->record = &type_->cameras[static_cast<size_t>(request->mode)];
    }
}

void qzCar::OnCamSave(uint8_t*) {
    if (type_ != nullptr) {
        type_->SaveCameras();
    }
}
