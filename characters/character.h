// The body of a character on foot: the base class `qzCharacter` that the character entity
// derives from. It holds the skinned mesh and its skeleton, one rigid body per bone joined to
// its parent's by a hinge (the ragdoll), one collision box that carries the character while it
// is animated, the prepared play lists of the digit keys, the action set of the character's
// type (characters/action_set.h), and the world matrix it draws with.
//
// The entity builds the body once, in its constructor, then adds itself to the level:
//
//     qzCharacter::Scale() = spawn.Scale;          // before the model is built
//     SetupModel(type);                            // false: said why, once
//     level->entityManager->AddEntity(this);       // bodies, boxes, run sound, action events
//     limp = true;                                 // the ragdoll takes over...
//     limp = false;                                // ...and the animation takes back
//
// While not limp, every bone's body follows the animation (carried, disabled) and the
// collision box touches the world; while limp, the bodies are simulated, the collision box is
// off, and the bones follow the bodies, blended with the animation by the ragdoll weight (1
// while limp, losing 2 dt of its value each frame after). The character's position and
// orientation follow the first bone's body while limp.
//
// Collision categories: the collision box 0x404 colliding with 0xA1 (nothing while limp);
// bone boxes 0x20000, colliding with 0x20001 while limp (or while animated for a damage bone).
// Both kinds of box carry the geometry flag 0x20 and the character as their owner.
//
// Decisions taken here:
//   - Skeleton files hold no bone boxes, so a bone's box is derived from its bind pose as the
//     car driver's ragdoll does: a bone of length L has half extents (0.2 L, 0.2 L, 0.5 L)
//     along the bone, centred on its middle; a bone of no length has a body but no box (it
//     joins the hinges and never collides).
//   - The body mesh is always a skinned mesh (the skeleton draws only skinned bodies); without
//     a video device there is no mesh, and the collision box is sized from the bind pose of
//     the bones in place of the mesh bounds, so a headless character still stands on a box.
//   - A body that cannot be set up says so once, when it is built ("Character <name> has no
//     skeleton: <path>"; a missing body mesh is said by the mesh reader); it then has no bones,
//     draws nothing and still carries its collision box.
//   - A bone's rest frame looks along the bone with the world's up as its up; a bone along the
//     world's up takes (0, 0, 1) instead and a bone of no length the identity, so no frame is
//     built from a zero cross product.
//   - A hinge whose two bones are parallel turns about (0, 0, -1).
//   - The hinge stops are the joint's first limit, converted from degrees to radians.
//   - The body is drawn at the character's placement and scale without mirroring it: the bone
//     bodies are placed from the same unmirrored bone transforms, and a mirrored drawing would
//     show every limb of a ragdoll on the other side from its body.
//   - The run sound is released when the character leaves the level.
//   - The base answers what every character is asked, whoever drives it: visibility (always
//     visible), placement (`qzOrientation`), its collision box (`qzGetGeometry`), a target query
//     (at a fixed health 100 of 100, size 10 and priority 0.5, whatever its own health), its kill
//     listeners (an id at most once) and `qzGameReset` (it deletes itself). `qzTurretOrientation`
//     is taken and does nothing. The health fields live here (150 of 150 once the model is set
//     up); the entity that derives from this class takes the damage.
//   - The weapons are held by entity id and looked up at each use, so a weapon that is gone is
//     skipped; nothing in the system adds to the list yet.
//
// Main thread only; the character belongs to its entity manager.
#pragma once

#include "characters/action_set.h"
#include "characters/character_type.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/animation/skeleton.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/joint.h"
#include "model/physics/physics_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "world/objects/damage_messages.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qzLevelMLP;
class qzMesh;
class qzSound;

namespace qzMessages {
// A carrier's question to a character about the turret orientation; a character takes it and
// does nothing. No payload is read.
inline constexpr qzMessageKind<void> qzTurretOrientation{"qzTurretOrientation"};
}  // namespace qzMessages

class qzCharacter : public qzEntity {
    QZ_CLASS(qzCharacter, qzEntity, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzGameReset, DestroyViaEntity),
             QZ_ON(qzMessages::qzTurretOrientation, OnTurretOrientation),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener))
public:
    static constexpr uint32_t kBoxCategory = 0x404;
    static constexpr uint32_t kBoxCollide = 0xA1;
    static constexpr uint32_t kBoneCategory = 0x20000;
    static constexpr uint32_t kBoneCollide = 0x20001;
    static constexpr float kStartHealth = 150.0f;

    // The prepared lists of the digit keys: "5.QZA" twice, then "6.QZA" ... "9.QZA", "0.QZA".
    enum List : int32_t { StandList, List6, List7, List8, List9, List0, ListCount };

    struct BoneRecord {
        qzBone* node = nullptr;
        std::unique_ptr<qzBoxGeometry> box;  // none for a bone of no length
        std::unique_ptr<qzBody> body;
        std::unique_ptr<qzHingeJoint> hinge;  // to the parent bone's body
        std::vector<int32_t> children;
        bool damageBone = false;
        // The rest placement in the model's frame (unscaled): oriented along the bone, at the
        // box centre (or the bone's middle).
        qzQuaternion restRotation;
        qzVector3 restPosition;
        qzVector3 boxSize;  // half extents, unscaled; zero without a box
    };

    struct PreparedList {
        std::vector<std::unique_ptr<qzAnimation>> animations;
        std::vector<qzAnimationPlay> records;
    };

    // The one scale of every character's boxes, root motion and drawing.
    static float& Scale();

    explicit qzCharacter(qzLevelMLP* level);
    ~qzCharacter() override;

    // Builds the body of the type (once, from the entity's constructor). False when the type
    // is missing or its skeleton has no bones; said once.
    bool SetupModel(qzCharacterType* type);

    // The action set's hand-over: a state (its animation bound to the skeleton; the begin state
    // made active with a fresh begin event) and an event (owned from now on).
    void AddState(std::unique_ptr<qzActionState> state, bool isBegin);
    void AddEvent(qzAnimationEvent* event);
    // What a fired event reaches: nothing happens to the character yet.
    virtual void OnActionEvent(qzAnimationEvent* event);
    // An event deleted by its manager leaves the character's lists.
    void ForgetEvent(qzAnimationEvent* event);

    // Bodies follow the animation (not limp) or the animation follows the bodies (limp).
    void SyncBones(float dt);
    // Plays a prepared list unless its last record's animation is already on top.
    bool PlayList(List list, float startTime, int32_t loopCount, float speed);
    int32_t BuildBoneRecords(qzBone* node);

    void OnSceneAdd(uint8_t*);
    void OnSceneDel(uint8_t*);
    void OnUpdate(float* dt);
    void OnRender(qzRender* request);
    void OnContact(qzContactInfo* contact);
    void OnVisTest(::qzVisTest* test);
    void OnTurretOrientation() {}
    void OnOrientation(qzCarPlacement* answer);
    void OnGetGeometry(qzGeometry** answer);
    void OnTargetMessage(qzTargetMessageInfo* record);
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);

    // Stores the placement and moves the box body to the position.
    void SetPlacement(const qzVector3& where, const qzQuaternion& rotation);

    // A bone's body placement in the character's frame from the current animation.
    void AnimatedPlacement(const BoneRecord& record, qzVector3& position, qzQuaternion& rotation);
    qzPhysicsWorld* World() const;
    qzMatrix WorldMatrix() const;

    qzLevelMLP* level = nullptr;
    qzCharacterType* type = nullptr;
    qzVector3 position;
    qzQuaternion orientation;
    // Root motion runs along this; the entity points it at its own input direction.
    const qzVector3* moveDirection = nullptr;
    std::unique_ptr<qzMesh> mesh;  // a skinned mesh; none without a video device
    std::unique_ptr<qzSkeleton> skeleton;
    qzAnimationEvent* beginEvent = nullptr;  // owned
    std::vector<BoneRecord> bones;
    qzBoxGeometry collisionBox{{1.0f, 1.0f, 1.0f}};
    qzBody boxBody;
    std::array<PreparedList, ListCount> lists;
    std::vector<std::unique_ptr<qzActionState>> states;
    std::vector<qzAnimationEvent*> events;  // owned
    qzSound* runSound = nullptr;
    bool limp = false;
    float ragdollWeight = 0.0f;

    std::vector<int32_t> listeners;  // told of the death; no id twice
    std::vector<int32_t> weapons;    // entity ids, addressed by the fire keys
    float health = 0.0f;             // kStartHealth once the model is set up
    float maxHealth = kStartHealth;
    qzVector3 aimForward;  // the aim's forward axis, kept by the input step

private:
    void BuildHinges();
    void DeleteEvent(qzAnimationEvent* event);

    qzVector3 defaultDirection_{0.0f, 0.0f, 1.0f};
    bool inWorld_ = false;
};
