/*
 * Places a camera by asking the entity it follows, through messages, where to look from and with
 * which settings. Each final update sends the orientation request and then the mode override; the
 * mode that comes back decides between leaving the camera alone, a standing view that turns after
 * the entity, and Follow, which smooths position, offsets and shake. A ray from the entity then
 * pulls the camera in front of walls through OnContact. The finished pose is copied into the held
 * pose, which hold mode restores and the audio listener reads.
 */
#include "race/camera/entity_camera.h"

#include "app/engine.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "foundation/math/random.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "vehicles/types/camera_messages.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int32_t kKeyX = 0x2D;
constexpr int32_t kKeyO = 0x18;
constexpr int32_t kKeyR = 0x13;
constexpr int32_t kKeyB = 0x30;
// The ray starts this far from the entity toward the camera and reaches this far past it; a hit
// puts the camera this far in front of the obstacle.
constexpr float kRayStart = 20.0f;
constexpr float kRayOvershoot = 5.0f;
constexpr float kWallMargin = 25.0f;

float Clamp01(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

float Blend(const qzCamMode& record, float qzCamData::*field) {
    return BlendedCameraValue(record, field);
}

qzVector3 Rotate(const qzQuaternion& q, const qzVector3& v) {
    return MatrixFromQuaternionPosition(q, kZeroVector3).TransformVector(v);
}

// Turns about the world X, Y and Z axes one after the other, each by its own random angle in
// radians between -amplitude and amplitude. A zero or negative amplitude gives the identity.
qzQuaternion RandomRotation(float amplitude) {
    qzQuaternion q;
    QuaternionIdentity(q);
    if (amplitude <= 0.0f) {
        return q;
    }
    QuaternionRotateWorldAxis(q, {1.0f, 0.0f, 0.0f}, RandomFloat(-amplitude, amplitude));
    QuaternionRotateWorldAxis(q, {0.0f, 1.0f, 0.0f}, RandomFloat(-amplitude, amplitude));
    QuaternionRotateWorldAxis(q, {0.0f, 0.0f, 1.0f}, RandomFloat(-amplitude, amplitude));
    return q;
}

}  // namespace

// Yaw and pitch are measured from -Z, so {0, 0, -1} gives zero for both and {1, 0, 0} gives a yaw
// of -pi/2. The result is the conjugate of the camera's rotation in the world, the form in which
// orientation is kept. A zero direction is replaced by -Z, as it cannot be normalized.
qzQuaternion LookOrientation(const qzVector3& direction) {
    qzVector3 d = direction;
    if (Vector3LengthSquared(d) <= 0.0f) {
        d = {0.0f, 0.0f, -1.0f};
    }
    Vector3Normalize(d);
    const float yaw = std::atan2(-d.x, -d.z);
    // Rounding can leave d.y just outside -1 to 1, where asin returns NaN.
    const float pitch = std::asin(std::clamp(d.y, -1.0f, 1.0f));
    const qzQuaternion world =
        QuaternionMultiply(QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, pitch),
                           QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, yaw));
    return QuaternionConjugate(world);
}

qzEntityCamera::qzEntityCamera(qzCameraOwner* owner) : level(owner) {
    SetNearPlane(1.0f);
    SetFarPlane(300000.0f);
    ownSettings.EntityVisible = true;
    ownSettings.Attached = true;
    QuaternionIdentity(heldOrientation);
    QuaternionIdentity(smoothedOrientation_);
    QuaternionIdentity(rotationJitter_);
    QuaternionIdentity(smoothedTurn_);
    QuaternionIdentity(listenerOrientation_);
    SetViewportForPlayers();
    // The device is remembered so that the destructor can tell whether the engine still uses the
    // same one.
    if ((listenerDevice_ = EngineAudio()) != nullptr) {
        listenerDevice_->AddListener(this);
    }
}

qzEntityCamera::~qzEntityCamera() {
    // If the engine's audio device has changed or gone, the remembered pointer may be stale and
    // must not be called.
    if (listenerDevice_ != nullptr && listenerDevice_ == EngineAudio()) {
        listenerDevice_->RemoveListener(this);
    }
    delete collisionRay_;
}

// Sets the held and smoothed positions as well, so hold mode keeps this pose and Follow eases on
// from here instead of from an earlier place.
void qzEntityCamera::LookAt(const qzVector3& position, const qzVector3& target) {
    SetPosition(position);
    orientation = LookOrientation(target - position);
    heldPosition = position;
    heldOrientation = orientation;
    unobstructedPosition = position;
    smoothedPosition_ = position;
}

// The half turn for the B key lasts only for the base class's update. The saved orientation is put
// back afterwards, so the turn neither adds up from frame to frame nor reaches the held pose.
void qzEntityCamera::Update() {
    if (mode_ == kHoldMode) {
        SetPosition(heldPosition);
        orientation = heldOrientation;
    }
    const qzQuaternion saved = orientation;
    if (playerView != 0 && EngineInput() != nullptr && EngineInput()->IsDown(kKeyB)) {
        QuaternionRotateWorldAxis(orientation, {0.0f, 1.0f, 0.0f}, kPi);
    }
    qzCamera::Update();
    orientation = saved;
}

// Does nothing once the camera is in hold mode. The new mode is stored even when no followed
// entity is found. The entity's replies are not read here, since the next final update asks again,
// and the override is sent only if the orientation request was answered.
void qzEntityCamera::SetMode(int32_t mode) {
    if (mode_ == kHoldMode || mode == mode_) {
        return;
    }
    mode_ = mode;
    qzEntityManager* manager = GetManager();
    qzEntity* entity = manager != nullptr ? manager->GetEntity(followedId) : nullptr;
    if (entity == nullptr) {
        return;
    }
    qzCamOrientationRequest ask;
    ask.mode = mode;
    if (entity->Dispatch(qzMessages::qzCamOrientation.Id(), &ask, sizeof(ask), GetEntityId())) {
        qzCamModeOverrideRequest override;
        override.mode = mode;
        override.fov = fov;
        entity->Dispatch(qzMessages::qzCamModeOverride.Id(), &override, sizeof(override),
                         GetEntityId());
    }
    if (mode_ == 13 || mode_ == kHoldMode) {
        entityVisible = 1;
    }
}

// Runs 100 final updates with a step of 1 so that the smoothing comes to rest. With a fraction of
// 0.1 per update, for example, about 0.00003 of the starting gap remains.
void qzEntityCamera::Settle() {
    for (int i = 0; i < 100; ++i) {
        float step = 1.0f;
        Dispatch(qzMessages::qzFinalUpdate.Id(), &step, sizeof(step), 0);
    }
}

void qzEntityCamera::OnUserInput(float*) {
    qzInput* input = EngineInput();
    if (!g_Debug || playerView == 0 || input == nullptr) {
        return;
    }
    // These keys write mode_ directly, past SetMode, so the followed entity learns of the change
    // only at the next final update. If all three keys are down, 15 wins.
    if (input->IsDown(kKeyX)) {
        mode_ = kHoldMode;
    }
    if (input->IsDown(kKeyO) && input->IsDown(kKeyR)) {
        mode_ = 15;
    }
}

void qzEntityCamera::SetViewportForPlayers() {
    auto* video = dynamic_cast<qzVideo*>(g_Engine.Video());
    if (video == nullptr || playerView == 0) {
        return;
    }
    const int32_t width = video->screenWidth;
    const int32_t height = video->screenHeight;
    // A size of zero would otherwise be divided by below.
    if (width <= 0 || height <= 0) {
        return;
    }
    const float setting = g_Variables.Get(u"AspectRatio").GetFloat(0.0f);
    const bool split = level != nullptr && level->PlayerCount() > 1;
    if (split) {
        const bool left = level->PlayerIndexOf(this) == 0;
        // The rectangles hold edges, not sizes. At 1280 by 720 the left view spans 0 to 640 and
        // the right one 640 to 1280, each with an aspect of 1280 / 1440, about 0.89. An
        // AspectRatio setting describes the whole screen, so it is halved as well.
        viewport =
            left ? qzIntRect{0, 0, width / 2, height} : qzIntRect{width / 2, 0, width, height};
        aspect = setting != 0.0f ? setting * 0.5f
                                 : static_cast<float>(width) / (2.0f * static_cast<float>(height));
    } else {
        viewport = qzIntRect{0, 0, width, height};
        aspect = setting != 0.0f ? setting : static_cast<float>(width) / static_cast<float>(height);
    }
}

// When the followed entity is missing or does not answer, the camera stays where it is; the held
// pose and the listener are still brought up to date.
void qzEntityCamera::OnFinalUpdate(float* frameTime) {
    const float dt = *frameTime;
    SetViewportForPlayers();
    qzEntityManager* manager = GetManager();
    qzEntity* entity =
        manager != nullptr && followedId != 0 ? manager->GetEntity(followedId) : nullptr;
    qzCamOrientationRequest answer;
    answer.mode = mode_;
    const bool placed =
        entity != nullptr && entity->Dispatch(qzMessages::qzCamOrientation.Id(), &answer,
                                              sizeof(answer), GetEntityId()) != 0;
    if (placed) {
        qzCamModeOverrideRequest override;
        override.mode = mode_;
        override.fov = fov;
        entity->Dispatch(qzMessages::qzCamModeOverride.Id(), &override, sizeof(override),
                         GetEntityId());
        // The entity may have changed the mode in its reply. That choice holds for this frame
        // only, as mode_ is not written.
        const int32_t mode = override.mode;
        if (mode == 13 || mode == kHoldMode) {
            entityVisible = 1;
            extraA = 0.0f;
        } else if (mode == 9) {
            extraA = 0.0f;
            // The camera stands still until the entity asks for a jump or is more than 750 away.
            // It then lands 500 along the entity's direction and 75 up, about 506 away, so the
            // distance test does not fire again at once.
            if (repositionAllowed != 0 && override.jumpAllowed != 0 &&
                (override.jumpNow != 0 ||
                 Vector3Length(GetPosition() - answer.position) > 750.0f)) {
                qzVector3 along = answer.direction;
                if (Vector3LengthSquared(along) > 0.0f) {
                    Vector3Normalize(along);
                }
                SetPosition(answer.position + along * 500.0f + qzVector3{0.0f, 75.0f, 0.0f});
            }
            // Worked out after the jump, so that the view aims from the new place.
            orientation = LookOrientation(answer.position - GetPosition());
            entityVisible = 1;
            if (collisionAllowed != 0 && override.collide != 0) {
                KeepOutOfWalls(answer.position);
            }
            fov = override.fov;
        } else {
            Follow(mode, answer, dt);
            // Follow has just set lastFollowAttached_, so this test must come after it. Attached
            // views are not moved by walls.
            if (!lastFollowAttached_ && collisionAllowed != 0 && override.collide != 0) {
                KeepOutOfWalls(smoothedPosition_);
            }
        }
    }
    // Hold mode throws away what was worked out above. Both branches leave the held pose equal to
    // the current one, which MoveListener relies on.
    if (mode_ == kHoldMode) {
        SetPosition(heldPosition);
        orientation = heldOrientation;
    } else {
        heldPosition = GetPosition();
        heldOrientation = orientation;
    }
    MoveListener(dt);
}

// Casts a ray from the given point through the camera against the static world; hits come back
// through OnContact, which moves the camera. With the camera 400 away, the ray starts 20 out and
// is 405 long. Without a world, or with the camera exactly at the point, there is nothing to test.
void qzEntityCamera::KeepOutOfWalls(const qzVector3& from) {
    qzGeometry* walls = level != nullptr ? level->StaticWorld() : nullptr;
    qzVector3 toward = GetPosition() - from;
    const float distance = Vector3Length(toward);
    if (walls == nullptr || !(distance > 0.0f)) {
        return;
    }
    toward = toward * (1.0f / distance);
    // Made on first use, then kept and only re-aimed; the destructor deletes it.
    if (collisionRay_ == nullptr) {
        collisionRay_ = new qzRayGeometry(distance + kRayOvershoot);
        collisionRay_->owner = this;
        collisionRay_->SetCategoryBits(kRayCategory);
        collisionRay_->SetCollideBits(0xFFFFFFFFu);
    }
    collisionRay_->SetLength(distance + kRayOvershoot);
    collisionRay_->Set(from + toward * kRayStart, toward);
    collisionRay_->CollideWith(walls);
}

void qzEntityCamera::OnContact(qzContactInfo* contact) {
    if (collisionRay_ == nullptr || contact->geometry != collisionRay_) {
        return;
    }
    qzVector3 origin;
    qzVector3 direction;
    collisionRay_->Get(origin, direction);
    const qzVector3 toHit = contact->position - origin;
    const float hitDistance = Vector3Length(toHit);
    // A hit counts only if it lies nearer to the ray's origin than the camera does. With the
    // camera 380 out and a hit at 200, the camera moves to 175; a later contact at 300 then
    // changes nothing. The test for zero protects the division.
    if (Vector3Length(GetPosition() - origin) > hitDistance && hitDistance > 0.0f) {
        SetPosition(contact->position - toHit * (kWallMargin / hitDistance));
    }
}

void qzEntityCamera::MoveListener(float frameTime) {
    if (playerView == 0 || listenerDevice_ == nullptr) {
        return;
    }
    // Must be worked out before listenerPosition_ is overwritten, as it is the distance moved
    // since the last call over the frame time: 3 units in 0.02 give 150. A frame time of zero
    // gives no velocity.
    listenerVelocity_ =
        frameTime > 0.0f ? (heldPosition - listenerPosition_) * (1.0f / frameTime) : kZeroVector3;
    listenerPosition_ = heldPosition;
    listenerOrientation_ = heldOrientation;
    QuaternionRotateWorldAxis(listenerOrientation_, {0.0f, 1.0f, 0.0f}, kPi);
}

// Smooths the entity's answer into a camera pose. The caller must have found the followed entity
// first, because the manager is used here without a null check. Modes 10 and 11 use the camera's
// own settings; in other modes the entity fills the record.
void qzEntityCamera::Follow(int32_t mode, const qzCamOrientationRequest& answer, float dt) {
    qzCamMode record;
    if (mode == 10 || mode == 11) {
        record = ownSettings;
    } else {
        record.Requester = this;
        record.Mode = mode;
        if (qzEntity* entity = GetManager()->GetEntity(followedId)) {
            entity->Dispatch(qzMessages::qzCamMode.Id(), &record, sizeof(record), GetEntityId());
        }
    }
    entityVisible = record.EntityVisible ? 1 : 0;
    // The fractions for rotation, world position, rumble and turn apply per call and are not
    // scaled by dt: at 0.25, a gap of 100 shrinks to 75 and then to 56.25. The decay, ease and
    // height rates further down are multiplied by dt.
    smoothedOrientation_ =
        QuaternionSlerp(smoothedOrientation_, record.Attached ? answer.attached : answer.detached,
                        Clamp01(Blend(record, &qzCamData::RotLerp)));
    qzVector3 eye = record.Position;
    qzVector3 target = record.Target;
    // Mirroring both offsets puts the eye on the opposite side of the entity, looking the other
    // way.
    if (lookBack != 0 && EngineInput() != nullptr) {
        eye.z = -eye.z;
        target.z = -target.z;
    }
    smoothedEye_ = Vector3LerpClamped(smoothedEye_, Rotate(smoothedOrientation_, eye),
                                      Blend(record, &qzCamData::LocalLerp));
    const float worldLerp = Clamp01(Blend(record, &qzCamData::WorldLerp));
    const float worldYLerp = Clamp01(Blend(record, &qzCamData::WorldYLerp));
    smoothedPosition_.x += (answer.position.x - smoothedPosition_.x) * worldLerp;
    smoothedPosition_.z += (answer.position.z - smoothedPosition_.z) * worldLerp;
    // Height has its own fraction, so the camera can take up vertical movement faster or slower
    // than horizontal.
    smoothedPosition_.y += (answer.position.y - smoothedPosition_.y) * worldYLerp;

    const float rumble = record.RumbleScale;
    const float shock = record.Shock;
    const float positionAmplitude = Blend(record, &qzCamData::PosRumbleMult) * rumble +
                                    Blend(record, &qzCamData::PosShock) * shock + positionShock;
    const float rotationAmplitude = Blend(record, &qzCamData::RotRumbleMult) * rumble +
                                    Blend(record, &qzCamData::RotShock) * shock + rotationShock;
    // The shock states raised from outside (effects' rumbles) die away at the settings' effect
    // rumble decay; ShockLerp is the followed car's own collision shake, which the car decays.
    const float decay = Clamp01(Blend(record, &qzCamData::RumbleDecay) * dt);
    positionShock -= positionShock * decay;
    rotationShock -= rotationShock * decay;
    const float rumbleLerp = Clamp01(Blend(record, &qzCamData::RumbleLerp));
    const qzVector3 shake = positionAmplitude > 0.0f
                                ? RandomPointInShell(-positionAmplitude, positionAmplitude)
                                : kZeroVector3;
    // The jitter eases toward a new random point each frame, and back toward zero once the
    // amplitude is gone, instead of snapping.
    positionJitter_ = Vector3LerpClamped(positionJitter_, shake, rumbleLerp);
    rotationJitter_ =
        QuaternionSlerp(rotationJitter_, RandomRotation(rotationAmplitude), rumbleLerp);
    smoothedTurn_ =
        QuaternionSlerp(smoothedTurn_, record.Turn, Clamp01(Blend(record, &qzCamData::RotateLerp)));

    extraA += (Blend(record, &qzCamData::EaseValue) - extraA) *
              Clamp01(Blend(record, &qzCamData::EaseRate) * dt);
    extraB += (Blend(record, &qzCamData::Height) - extraB) *
              Clamp01(Blend(record, &qzCamData::HeightLerp) * dt);
    const float split = Blend(record, &qzCamData::HeightSplit);
    // HeightSplit divides the extra height between t, which also enters the aim below, and u,
    // which does not. With extraB at 100 and a split of 0.25, 25 units tilt a detached view toward
    // its target and 75 lift the camera without tilting it.
    const qzVector3 t = smoothedEye_ + qzVector3{0.0f, split * extraB, 0.0f};
    const qzVector3 u{0.0f, (1.0f - split) * extraB, 0.0f};
    const qzVector3 position = smoothedPosition_ + t + positionJitter_ + u;
    SetPosition(position);
    // Keeps the place from before KeepOutOfWalls may pull the camera in.
    unobstructedPosition = position;
    lastFollowAttached_ = record.Attached;
    if (record.Attached) {
        qzQuaternion aim = QuaternionMultiply(answer.aim, smoothedTurn_);
        if (lookBack != 0) {
            QuaternionRotateLocalAxis(aim, {0.0f, 1.0f, 0.0f}, kPi);
        }
        // The aim is a rotation in the world, so it is conjugated into the form LookOrientation
        // returns.
        orientation = QuaternionMultiply(QuaternionConjugate(aim), rotationJitter_);
    } else {
        smoothedTarget_ = Vector3LerpClamped(smoothedTarget_, Rotate(smoothedOrientation_, target),
                                             Blend(record, &qzCamData::TargetLerp));
        // Both vectors are relative to smoothedPosition_, so the world position cancels out. The
        // position jitter is left out, so it shifts the camera without swinging the aim.
        const qzVector3 direction = smoothedTarget_ - t;
        const qzQuaternion look = LookOrientation(direction);
        orientation = QuaternionMultiply(
            QuaternionMultiply(look, QuaternionConjugate(smoothedTurn_)), rotationJitter_);
    }
    // While the level's camera editing is on, fov keeps its present value.
    if (mode != kHoldMode && !(level != nullptr && level->CameraEditOn())) {
        fov = Blend(record, &qzCamData::FOV);
    }
}
