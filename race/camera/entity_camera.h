// The camera of one local player: `qzEntityCamera` follows an entity (the player's car, or a
// character, aircraft or ship), asks it every frame where the camera should be
// (vehicles/types/camera_messages.h), and smooths position and orientation with the rates of the
// entity's camera settings (`qzCamMode`, vehicles/types/cam_mode.h). The level runtime makes one
// per local player at level start and keeps it in its player list:
//
//     auto* camera = new qzEntityCamera(level);
//     camera->playerView = 1;
//     manager->AddEntity(camera);          // joins the input and final-update groups
//     camera->followedId = carId;          // set when a car binds to the player
//     camera->SetMode(0);
//
// Modes: 0..8 follow the entity with the settings of that mode, 9 is a trackside camera that
// turns toward the entity and jumps ahead when left behind, 10 and 11 follow with the camera's
// own settings record, 13 shows the entity from outside, 16 holds the camera where it is (the
// debug free camera; `SetMode` is ignored until the debug key logic leaves it).
//
// With more than one player the screen is split into halves side by side: player 0 on the left.
// The aspect ratio is `AspectRatio` (x 0.5 when split), or the viewport's own when it is 0.
//
// Decisions:
// - A followed entity that is missing or gives no placement leaves the camera where it is.
// - A following camera (and the trackside one) casts a ray from just in front of the entity toward
//   itself against the level's static world (`qzCameraOwner::StaticWorld`); a hit nearer than the
//   camera moves the camera to 25 units in front of the obstacle, on the entity's side. The ray is
//   made on first use, so a camera in a level without collision geometry needs no physics.
// - A mode whose settings do not show the followed entity (a view from inside the car, the
//   replay's random modes among them) hides that entity from this camera (scene/entity_view.h):
//   the car is not drawn around the eye.
// - A player's camera is the audio listener: registered with the engine's audio device when it
//   is made, unregistered when it goes; it hears from the held placement, facing the way the
//   camera looks.
// Main thread only.
#pragma once

#include "audio/audio.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/physics/physics_messages.h"
#include "scene/entity_view.h"
#include "scene/frame_messages.h"
#include "scene/player_camera.h"
#include "vehicles/types/cam_mode.h"
#include "video/camera.h"

#include <cstdint>

class qzEntityCamera;
class qzGeometry;
class qzRayGeometry;

// What a camera asks of the level it belongs to (the level runtime implements it).
class qzCameraOwner {
public:
    virtual ~qzCameraOwner() = default;
    virtual int32_t PlayerCount() const = 0;
    // The camera's index in the player list, -1 when it is not a player's.
    virtual int32_t PlayerIndexOf(const qzEntityCamera* camera) const = 0;
    // The level's camera edit switch (CAMEDIT): the field of view stays as edited.
    virtual bool CameraEditOn() const = 0;
    // The level's static collision geometry the camera keeps out of; null when there is none.
    virtual qzGeometry* StaticWorld() const { return nullptr; }
};

class qzEntityCamera : public qzCamera,
                       public qzAudioListenerSource,
                       public qzPlayerCamera,
                       public qzEntityView {
    QZ_CLASS(qzEntityCamera, qzCamera, QZ_ON(qzMessages::qzUserInput, OnUserInput),
             QZ_ON(qzMessages::qzFinalUpdate, OnFinalUpdate),
             QZ_ON(qzMessages::qzContact, OnContact))
public:
    static constexpr int32_t kHoldMode = 16;
    // The collision ray's category bits.
    static constexpr uint32_t kRayCategory = 16;

    explicit qzEntityCamera(qzCameraOwner* level);
    ~qzEntityCamera() override;

    // The view from the held placement in mode 16, else the current one.
    void Update() override;
    void SetMode(int32_t mode) override;
    int32_t SelectedMode() const override { return mode_; }
    void SelectMode(int32_t mode) override { mode_ = mode; }
    // One hundred final updates of 1 s: every smoothing reaches its target.
    void Settle() override;
    void OnUserInput(float* frameTime);
    void OnFinalUpdate(float* frameTime);
    // A hit of the collision ray: the camera comes in front of the obstacle.
    void OnContact(qzContactInfo* contact);

    // The audio listener: the held placement, turned to face the way the camera looks.
    qzVector3 GetListenerPosition() override { return listenerPosition_; }
    qzVector3 GetListenerVelocity() override { return listenerVelocity_; }
    qzQuaternion GetListenerOrientation() override { return listenerOrientation_; }
    // The collision ray, null until a camera first collides.
    qzRayGeometry* CollisionRay() const { return collisionRay_; }

    // Looks from `position` toward `target`.
    void LookAt(const qzVector3& position, const qzVector3& target);

    // qzEntityView: the followed entity in a mode whose settings do not show it.
    bool HidesEntity(int32_t entityId) const override {
        return entityVisible == 0 && entityId == followedId;
    }

    int32_t Mode() const { return mode_; }
    void SetModeDirect(int32_t mode) { mode_ = mode; }

    qzCameraOwner* level;
    // followedId, lookBack, repositionAllowed and collisionAllowed: qzPlayerCamera's.
    uint8_t playerView = 0;
    uint8_t entityVisible = 1;
    qzCamMode ownSettings;
    float positionShock = 0.0f;
    float rotationShock = 0.0f;
    float extraA = 0.0f;
    float extraB = 0.0f;
    qzVector3 heldPosition;
    qzQuaternion heldOrientation;
    qzVector3 unobstructedPosition;

private:
    void SetViewportForPlayers();
    void Follow(int32_t mode, const struct qzCamOrientationRequest& answer, float frameTime);
    // Casts the collision ray from `from` (the entity) toward the camera.
    void KeepOutOfWalls(const qzVector3& from);
    void MoveListener(float frameTime);

    int32_t mode_ = 0;
    qzVector3 smoothedPosition_;
    qzVector3 smoothedEye_;
    qzVector3 smoothedTarget_;
    qzQuaternion smoothedOrientation_;
    qzVector3 positionJitter_;
    qzQuaternion rotationJitter_;
    qzQuaternion smoothedTurn_;
    bool lastFollowAttached_ = false;  // the last following step's settings were attached
    qzRayGeometry* collisionRay_ = nullptr;
    qzAudio* listenerDevice_ = nullptr;  // the device the listener is registered with
    qzVector3 listenerPosition_;
    qzVector3 listenerVelocity_;
    qzQuaternion listenerOrientation_;
};

// The camera orientation that looks along `direction` (no roll); identity looks along -Z.
qzQuaternion LookOrientation(const qzVector3& direction);
