// The animated driver figure: the skinned body that sits in (or on) a car, steers with its front
// wheels, plays one-shot animations when the car fires, uses its special, picks something up or
// is hit, looks left or right at other cars, and falls off as a ragdoll of physics bodies when
// the car loses its rider (`qzCar::riderOn` cleared), to be put back three seconds later by
// respawning the car.
//
// A spawner names a character for a car and the figure is made with the car (the character's
// folder must hold "Body.QZM" and "Body.QZSK"):
//
//     qzAnimatedDriver* figure = CreateDriverFigure(car, u"Driver");   // null: said why
//     ...                      // the figure updates and draws through its entity manager
//
// The figure plays from the character's folder "SlowSteer.QZA", "Steer.QZA", "JumpSteer.QZA",
// "SpecialAction.QZA", "ActionSpin.QZA", "ActionDelay.QZA", "ActionForceSteer.QZA", "Hit.QZA",
// "Pickup0.QZA".."Pickup6.QZA", "LookLeft.QZA" and "LookRight.QZA"; a missing one is an empty
// animation that poses nothing. Its scale is the variable `CharacterScale` (1.3091233 unset).
//
// Decisions taken here:
//   - The figure owns its copy of the character type (vehicles/types/driver_character.h), made
//     by the character types when they are registered: the default joints it adds for bone
//     pairs the type does not list stay with the figure.
//   - The figure drives and reads the car, so it lives with the car in vehicles/car/; what it
//     needs of a character type sits with the vehicle types.
//   - Skeleton files hold no bone boxes, so the ragdoll derives them from the bind pose: a bone
//     of length L gets a box of half extents (0.2 L, 0.2 L, 0.5 L) along the bone, centred on
//     the bone's middle (the box centre offset is that middle in the bone's own frame); a bone
//     of no length gets no box. A box's sphere inertia uses that size vector's length.
//   - The seat is the type's driver seat point in the car's frame, the same point for the
//     bodies, the drawn figure and the cameras: the drawn figure is the model scaled about its
//     origin and put at the seat. (Placing the bodies at the seat divided by the scale would
//     leave the ragdoll away from the drawn body.)
//   - The seated figure refuses contacts with car bodies (category bit 0x200 of the other
//     geometry); the ragdoll takes the world as immovable and has friction 10.
//   - The look cooldown runs down while the race finish object offers standings and says its
//     race runs (vehicles/car/race_standings.h); without one the figure never looks aside.
//   - Without an audio device the fall is silent; without a video device the body is not drawn
//     but the skeleton and the ragdoll still run (the headless server and the tests).
//
// Main thread only; the figure is owned by its entity manager and goes with a game reset.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/animation/skeleton.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/joint.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/camera_messages.h"
#include "vehicles/types/driver_character.h"
#include "world/objects/world_messages.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qzCar;
class qzMesh;
class qzSoftMesh;
class qzPhysicsWorld;

class qzAnimatedDriver : public qzEntity {
    QZ_CLASS(qzAnimatedDriver, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzGameReset, OnGameReset), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzPreRender, OnPreRender),
             QZ_ON(qzMessages::qzRender, OnRender), QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzCamOrientation, OnCamOrientation),
             QZ_ON(qzMessages::qzCamModeOverride, OnCamModeOverride),
             QZ_ON(qzMessages::qzCamMode, OnCamMode),
             QZ_ON(qzMessages::qzRespawnMessage, OnRespawnMessage),
             QZ_ON(qzMessages::qzDamageMessage, OnDamageMessage),
             QZ_ON(qzMessages::qzExtDamageMessage, OnExtDamageMessage),
             QZ_ON(qzMessages::qzComputeShadow, OnComputeShadow))
public:
    enum Animation : int32_t {
        SlowSteer,
        Steer,
        JumpSteer,
        SpecialAction,
        ActionSpin,
        ActionDelay,
        ActionForceSteer,
        Pickup0,
        Hit = Pickup0 + 7,
        LookLeftAnimation,
        LookRightAnimation,
        AnimationCount
    };

    struct RagdollPart {
        qzBone* bone = nullptr;
        std::unique_ptr<qzBoxGeometry> geometry;
        std::unique_ptr<qzBody> body;
        std::unique_ptr<qzHingeJoint> joint;
        std::vector<int32_t> children;
        qzVector3 position;
        qzQuaternion rotation;
        qzQuaternion restRotation;  // the bone's bind frame
        qzVector3 size;             // the box's half extents, unscaled; zero without a box
        qzVector3 boxCentre;        // in the bone's frame
        bool hasBox = false;
    };

    qzAnimatedDriver(qzEntityManager* manager, std::unique_ptr<qzDriverCharacterType> type,
                     qzCar* car);
    ~qzAnimatedDriver() override;

    // Calls from the car.
    void PlaySpecialAction();
    void PlayAction(int32_t index);  // 0 spin, 1 delay, 2 forced steering
    void PlayHit();
    void PlayPickup(int32_t index);  // the weapon slot fired, 0..6
    void LookLeft();
    void LookRight();

    void OnSceneAdd(uint8_t* flag);
    void OnGameReset() { Destroy(1); }
    void OnUpdate(float* dt);
    void OnVisTest(qzVisTest* test) { test->visible = 1; }
    void OnPreRender() {}
    void OnRender(qzRender* request);
    void OnContact(qzContactInfo* contact);
    void OnCamOrientation(qzCamOrientationRequest* request);
    void OnCamModeOverride(qzCamModeOverrideRequest* request);
    void OnCamMode(qzCamMode* mode);
    void OnRespawnMessage(qzRespawnRequest* request);
    void OnDamageMessage(qzDamageMessageInfo*) {}
    void OnExtDamageMessage(void*) {}
    void OnComputeShadow(qzComputeShadow* pass);

    // Animation drives the bodies (ragdoll off), or the bodies drive the bones (on).
    void SyncRagdoll(float dt);

    // The car, looked up by its id; null once it is gone.
    qzCar* Car() const;
    qzSkeleton& Skeleton() { return *skeleton_; }
    const std::vector<RagdollPart>& Parts() const { return parts_; }
    qzAnimation* AnimationAt(int32_t index) const { return animations_[index].get(); }
    const std::vector<qzAnimationPlay>& PlayRecords() const { return playRecords_; }
    // The seat's world placement of the last update (or scene add).
    qzMatrix SeatMatrix() const { return MatrixFromQuaternionPosition(seatRotation, seatPosition); }

    float steerBlend = 0.0f;
    float jumpWeight = 0.0f;
    std::vector<qzSharedString> fallSounds;
    float fallTimer = 0.0f;
    float graceTimer = 0.0f;
    qzVector3 seatPosition;
    qzQuaternion seatRotation;
    qzVector3 figurePosition;
    qzQuaternion figureRotation;
    bool ragdollActive = false;
    qzMatrix carTransform = kIdentityMatrix;
    float scale = 1.3091233f;
    float actionTimeLeft = 0.0f;
    int32_t actionAnimation = -1;
    float lookTimeLeft = 0.0f;
    float lookCooldown = 5.0f;
    int32_t lookAnimation = -1;

private:
    int32_t BuildRagdollPart(qzBone* bone);
    void BuildJoints();
    void StartAction(int32_t animation);
    void StartLook(int32_t animation);
    void AddPlay(int32_t animation, float weight, float time);
    float Duration(int32_t animation) const;
    qzMatrix CarMatrix() const;
    void PlaceSeat(const qzMatrix& carMatrix);
    void UpdateRagdollState(float dt);
    qzPhysicsWorld* World() const;
    bool RaceIsRunning() const;

    std::unique_ptr<qzDriverCharacterType> type_;
    qzCar* car_ = nullptr;  // until the figure has a manager to look it up in
    int32_t carId_ = 0;
    qzEntityManager* manager_ = nullptr;
    std::unique_ptr<qzMesh> body_;  // a qzSoftMesh; none without a video device
    std::unique_ptr<qzSkeleton> skeleton_;
    std::array<std::unique_ptr<qzAnimation>, AnimationCount> animations_;
    std::vector<RagdollPart> parts_;
    std::vector<qzAnimationPlay> playRecords_;
    std::vector<qzAnimationPlay*> playList_;
    bool inWorld_ = false;
    bool constructing_ = false;
};

// The spawners' step: the figure of the named character for the car, when the car's type has
// a driver seat. The variable "<type>_ForcedDriver" names the character in place of the given
// one when it exists. The figure enters the car's entity manager and the car keeps its id.
// Null when there is no character, no seat or no manager.
qzAnimatedDriver* CreateDriverFigure(qzCar* car, const qzSharedString& characterName);
