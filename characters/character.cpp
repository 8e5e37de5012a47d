/*
 * Runs a character's body as one upright box while it is animated and as a ragdoll of hinged bone
 * bodies while it is limp. `SetupModel` builds it in a fixed order, each step using the ones
 * before: skeleton, action states, box, bone records, hinges, animation lists. Each update
 * advances the skeleton and then `SyncBones` carries the pose one way: the animation places the
 * bodies, or, when limp, the bodies write the bone matrices. `OnSceneAdd` and `OnSceneDel` put
 * geometry, run sound and events into the level and take them out.
 */
#include "characters/character.h"

#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/time_scale.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/mesh/mesh_services.h"
#include "model/mesh/soft_mesh.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kBoxMass = 100.0f;
constexpr float kBoxInertiaRadius = 20.0f;

qzVector3 Rotate(const qzQuaternion& q, const qzVector3& v) {
    return Vector3Rotate(v, QuaternionToMatrix(q));
}

qzVector3 Direction(const qzVector3& from, const qzVector3& to) {
    // Two equal points give the zero vector, which `RestFrame` tests for and which also gives
    // `BuildHinges` a zero axis.
    qzVector3 d = to - from;
    if (Vector3Length(d) > 0.0f) {
        Vector3Normalize(d);
    }
    return d;
}

qzVector3 BoneDirection(const qzBone& bone) {
    return Direction(bone.head, bone.tail);
}

// The bone's rest frame: forward along the bone, up from the world's. A bone along the world's
// up takes (0, 0, 1) as its up hint, and a bone of no length the identity, so that no frame is
// built from a zero cross product.
qzQuaternion RestFrame(const qzVector3& direction) {
    if (Vector3Length(direction) == 0.0f) {
        return qzQuaternion();
    }
    // The cross product vanishes for a bone pointing straight up and for one pointing straight
    // down, so both take the other hint.
    const bool upright = Vector3Length(Vector3Cross(kWorldUp, direction)) < 1e-6f;
    return QuaternionFromMatrix3(
        upright ? Matrix3FromForwardUpKeepForward(direction, {0.0f, 0.0f, 1.0f})
                : Matrix3FromForward(direction));
}

bool Finite(const qzVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float Fraction(float value) {
    return std::clamp(value, 0.0f, 1.0f);
}

bool Exists(const qzSharedString& path) {
    return OpenFile(path)->Size() >= 0;
}

// The bind-pose bounds of the bones below `bone` (heads and tails), grown into `box`.
void GrowByBones(const qzBone& bone, qzVector3& low, qzVector3& high, bool& any) {
    // The first point sets both corners, so the box does not have to include the origin. The
    // caller passes the same three variables for each top-level bone and so grows one box over all
    // of them.
    for (const qzVector3& point : {bone.head, bone.tail}) {
        if (!any) {
            low = high = point;
            any = true;
        }
        low = {std::min(low.x, point.x), std::min(low.y, point.y), std::min(low.z, point.z)};
        high = {std::max(high.x, point.x), std::max(high.y, point.y), std::max(high.z, point.z)};
    }
    for (const qzBone& child : bone.children) {
        GrowByBones(child, low, high, any);
    }
}

}  // namespace

// One value for all characters, returned by reference so that a caller can change it. Box sizes,
// the box offset and hinge anchors take it once at set-up while the pose reads it each frame, so
// it must be set before `SetupModel`.
float& qzCharacter::Scale() {
    static float scale = 1.0f;
    return scale;
}

qzCharacter::qzCharacter(qzLevelMLP* owningLevel) : level(owningLevel) {
    // Points into this object, as `collisionBox.owner` points to it, so a character must stay at
    // its address.
    moveDirection = &defaultDirection_;
    collisionBox.owner = this;
    collisionBox.flags |= qzGeometry::Active;
    collisionBox.SetCategoryBits(kBoxCategory);
    collisionBox.SetCollideBits(kBoxCollide);
}

qzCharacter::~qzCharacter() {
    if (runSound != nullptr) {
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(runSound);
        }
        runSound = nullptr;
    }
    DeleteEvent(beginEvent);
    beginEvent = nullptr;
    // Swapped out first, so that `events` is already empty while its entries are being deleted.
    std::vector<qzAnimationEvent*> owned;
    owned.swap(events);
    for (qzAnimationEvent* event : owned) {
        DeleteEvent(event);
    }
    // The states unbind their animations from the skeleton before it goes.
    states.clear();
    // A hinge ties the bodies of two records together, so all hinges go before the first body
    // does.
    for (BoneRecord& record : bones) {
        record.hinge.reset();
    }
    for (BoneRecord& record : bones) {
        // The body lets go of its box and the box leaves the world before either is freed.
        if (record.body != nullptr) {
            record.body->SetGeometry(nullptr);
        }
        if (record.box != nullptr && record.box->GetWorld() != nullptr) {
            record.box->RemoveFromWorld(record.box->GetWorld());
        }
        record.body.reset();
        record.box.reset();
    }
    if (collisionBox.GetWorld() != nullptr) {
        collisionBox.RemoveFromWorld(collisionBox.GetWorld());
    }
    boxBody.SetGeometry(nullptr);
    // The skeleton lets go of the play lists' animations and the mesh before they go.
    skeleton.reset();
    for (PreparedList& list : lists) {
        list.records.clear();
        list.animations.clear();
    }
    mesh.reset();
}

void qzCharacter::DeleteEvent(qzAnimationEvent* event) {
    if (event == nullptr) {
        return;
    }
    // Cleared first, or the event's destructor would call `ForgetEvent`. The manager then gives
    // the event up before it is deleted; the caller resets its own pointer.
    event->character = nullptr;
    if (qzEntityManager* manager = event->GetManager()) {
        manager->RemoveEntity(event, 1);
    }
    delete event;
}

// Serves events deleted by someone other than the character. `std::erase` takes out each entry
// equal to the pointer, so no list here keeps a dead event.
void qzCharacter::ForgetEvent(qzAnimationEvent* event) {
    std::erase(events, event);
    if (beginEvent == event) {
        beginEvent = nullptr;
    }
    for (auto& state : states) {
        std::erase(state->events, event);
        std::erase(state->incomingEvents, event);
        if (state->finishEvent == event) {
            state->finishEvent = nullptr;
        }
        for (qzActionFrameWindow& window : state->frameWindows) {
            std::erase(window.events, event);
        }
    }
}

qzPhysicsWorld* qzCharacter::World() const {
    // Null is a normal answer: no bodies or hinges are made then, and `SyncBones` passes over the
    // bones.
    return level != nullptr ? level->physicsWorld : nullptr;
}

// ---- set-up

bool qzCharacter::SetupModel(qzCharacterType* characterType) {
    // The result says whether the skeleton has bones; a missing mesh is only reported on the
    // console.
    type = characterType;
    health = kStartHealth;
    maxHealth = kStartHealth;
    moveDirection = &defaultDirection_;
    if (type == nullptr) {
        ConsolePrintf(&g_Console, "A character has no type: it has no body");
        skeleton = std::make_unique<qzSkeleton>(u"", nullptr);
        return false;
    }

    const qzSharedString meshPath = FormatString(u"%ls\\Body.QZM", type->folder.CStr());
    const qzSharedString skeletonPath = FormatString(u"%ls\\Body.QZSK", type->folder.CStr());
    const bool meshFound = Exists(meshPath);
    if (!meshFound) {
        ConsolePrintf(&g_Console, "Character %ls has no body mesh: %ls", type->name.CStr(),
                      meshPath.CStr());
    }
    qzSoftMesh* soft = nullptr;
    // Without a video device there is no mesh, and the collision box is measured from the bones
    // instead.
    if (meshFound && CurrentVideoDevice() != nullptr) {
        auto made = std::make_unique<qzSoftMesh>(meshPath);
        soft = made.get();
        mesh = std::move(made);
    }
    skeleton = std::make_unique<qzSkeleton>(skeletonPath, soft);
    const bool skeletonFound = skeleton->BoneCount() > 0;
    if (!skeletonFound) {
        ConsolePrintf(&g_Console, "Character %ls has no skeleton: %ls", type->name.CStr(),
                      skeletonPath.CStr());
    }

    DeleteEvent(beginEvent);
    beginEvent = nullptr;
    // Comes after the skeleton is made, because `AddState` binds each state's animation to it.
    LoadActionFile(this, level != nullptr ? level->entityManager : nullptr);

    if (mesh != nullptr && level != nullptr && level->sceneVariables != nullptr) {
        mesh->SetParent(level->sceneVariables);
    }

    // The collision box: as wide as a third of the body's larger half width, as high as it.
    qzVector3 centre;
    qzVector3 half;
    if (mesh != nullptr) {
        centre = mesh->bounds.centre;
        half = mesh->bounds.halfExtents;
    } else {
        qzVector3 low;
        qzVector3 high;
        bool any = false;
        for (const qzBone& top : skeleton->TopLevelBones()) {
            GrowByBones(top, low, high, any);
        }
        centre = (low + high) * 0.5f;
        half = (high - low) * 0.5f;
    }
    const float scale = Scale();
    // Half extents of (30, 90, 15) at scale 1 give a width of 30 and a box of (10, 90, 10), square
    // in plan so that turning the character does not change its reach.
    const float width = std::max(half.x, half.z);
    qzVector3 extents{width / 3.0f, half.y, width / 3.0f};
    extents = extents * scale;
    // The physics library takes no box without size.
    extents = {std::max(extents.x, 0.01f), std::max(extents.y, 0.01f), std::max(extents.z, 0.01f)};
    collisionBox.SetHalfExtents(extents);
    if (qzPhysicsWorld* world = World()) {
        boxBody.Create(world);
        boxBody.owner = this;
        boxBody.Enable();
        boxBody.SetMass(kBoxMass);
        boxBody.SetSphereInertia(kBoxInertiaRadius);
        boxBody.SetGeometry(&collisionBox);
        // The offset is relative to the body and so follows `SetGeometry`: the body stands at the
        // character's position, the box around the middle of the mesh.
        collisionBox.SetOffset(centre * scale);
    }

    bones.clear();
    qzBone* root = skeleton->RootBone();
    if (root == nullptr && !skeleton->TopLevelBones().empty()) {
        // When the skeleton names no root, the first top-level bone stands in for it, and only
        // that bone and those below it get records.
        root = const_cast<qzBone*>(&skeleton->TopLevelBones().front());
    }
    if (root != nullptr) {
        bones.reserve(static_cast<size_t>(skeleton->BoneCount()));
        BuildBoneRecords(root);
    }
    // Hinges join the bodies where they stand, so the bodies are posed first; a dt of 0 leaves
    // them without velocity.
    SyncBones(0.0f);
    BuildHinges();

    const char16_t* const files[ListCount] = {u"5.QZA", u"6.QZA", u"7.QZA",
                                              u"8.QZA", u"9.QZA", u"0.QZA"};
    for (int32_t i = 0; i < ListCount; ++i) {
        PreparedList& list = lists[static_cast<size_t>(i)];
        list.animations.push_back(std::make_unique<qzAnimation>(
            FormatString(u"%ls\\%ls", type->folder.CStr(), files[i]), false));
        // The stand list plays its single animation through two records; the other lists have one.
        const int32_t count = i == StandList ? 2 : 1;
        for (int32_t n = 0; n < count; ++n) {
            qzAnimationPlay record;
            record.animation = list.animations.back().get();
            record.weight = 1.0f;
            list.records.push_back(record);
        }
        // Pointers are taken only once `records` is complete, since a growing vector may move its
        // entries. `PlayList` hands out pointers to the same records, so the vector must not grow
        // later.
        std::vector<qzAnimationPlay*> pointers;
        for (qzAnimationPlay& record : list.records) {
            pointers.push_back(&record);
        }
        skeleton->BindAnimations(pointers);
    }

    limp = false;
    ragdollWeight = 0.0f;
    return skeletonFound;
}

// Appends the node's record and then, depth first, those of its children, so `bones.front()` is
// the root that `OnUpdate` follows when limp. Children are kept as indices, which stay right when
// the vector moves.
int32_t qzCharacter::BuildBoneRecords(qzBone* node) {
    const int32_t index = static_cast<int32_t>(bones.size());
    bones.emplace_back();
    {
        // This reference lives only inside the block: the recursion below grows `bones` and could
        // leave it dangling, so the code there goes through `index`.
        BoneRecord& record = bones.back();
        record.node = node;
        const qzVector3 direction = BoneDirection(*node);
        record.restRotation = RestFrame(direction);
        const float length = Vector3Length(node->tail - node->head);
        record.restPosition = (node->head + node->tail) * 0.5f;
        const float scale = Scale();
        if (length > 0.0f) {
            // A bone 10 long gives (2, 2, 5), kept unscaled, and `restRotation` turns the box
            // along the bone. A bone of no length gets no box but still a body, so the chain of
            // hinges stays whole.
            record.boxSize = {0.2f * length, 0.2f * length, 0.5f * length};
            record.box = std::make_unique<qzBoxGeometry>(record.boxSize * scale);
            record.box->flags |= qzGeometry::Active;
            record.box->owner = this;
            record.box->SetCategoryBits(kBoxCategory);
            record.box->SetCollideBits(kBoxCollide);
        }
        if (qzPhysicsWorld* world = World()) {
            record.body = std::make_unique<qzBody>(world);
            record.body->owner = this;
            if (record.box != nullptr) {
                record.body->SetGeometry(record.box.get());
            }
            record.body->SetPosition(record.restPosition * scale);
            record.body->SetQuaternion(record.restRotation);
        }
    }
    for (qzBone& child : node->children) {
        const int32_t childIndex = BuildBoneRecords(&child);
        bones[static_cast<size_t>(index)].children.push_back(childIndex);
    }
    return index;
}

// Makes one hinge for each child bone, held by the child's record. The root has none, so its
// body's mass is not set here.
void qzCharacter::BuildHinges() {
    qzPhysicsWorld* world = World();
    if (world == nullptr || type == nullptr) {
        return;
    }
    const float scale = Scale();
    for (BoneRecord& parent : bones) {
        for (int32_t childIndex : parent.children) {
            BoneRecord& child = bones[static_cast<size_t>(childIndex)];
            if (parent.body == nullptr || child.body == nullptr) {
                continue;
            }
            const qzCharacterJoint* joint = nullptr;
            for (const qzCharacterJoint& record : type->joints) {
                if (record.parent.EqualsNoCase(parent.node->name) &&
                    record.child.EqualsNoCase(child.node->name)) {
                    joint = &record;
                    break;
                }
            }
            if (joint == nullptr) {
                // Added to the type itself, so later characters of the type find it. `joint`
                // points into that vector and holds only until the next record is added, which is
                // not before the next child.
                qzCharacterJoint& added = type->joints.emplace_back();
                added.parent = parent.node->name;
                added.child = child.node->name;
                added.depth = 0;
                added.mass = 10.0f;
                added.kind = 2;
                joint = &added;
            }
            auto hinge = std::make_unique<qzHingeJoint>(world);
            hinge->Attach(parent.body.get(), child.body.get());
            hinge->AttachBodies();
            // The child's head is where the two bones meet. It is scaled, turned and moved into
            // the world as the bodies are, after both are attached.
            hinge->SetAnchor(position + Rotate(orientation, child.node->head * scale));
            // The axis is the normal of the plane the two bones lie in: parent (0, 1, 0) and child
            // (1, 0, 0) give (0, 0, -1). Bones in one line span no plane and take a fixed axis, as
            // a hinge cannot turn about a zero vector.
            qzVector3 axis = Vector3Cross(BoneDirection(*parent.node), BoneDirection(*child.node));
            if (Vector3Length(axis) > 0.0f) {
                Vector3Normalize(axis);
            } else {
                axis = {0.0f, 0.0f, -1.0f};
            }
            axis = Rotate(orientation, axis);
            hinge->SetAxis(axis.x, axis.y, axis.z);
            child.body->SetMass(joint->mass);
            // The floor of 1 keeps a tiny bone from getting almost no inertia; a box of (2, 2, 5)
            // gives about 5.7.
            child.body->SetSphereInertia(std::max(1.0f, Vector3Length(child.boxSize)));
            qzHingeLimits limits;
            limits.enabled = joint->limit1Enabled != 0;
            // The type holds degrees and the hinge takes radians: 90 becomes about 1.57.
            limits.low = joint->minAngle1 * kPi / 180.0f;
            limits.high = joint->maxAngle1 * kPi / 180.0f;
            hinge->SetLimits(limits);
            child.hinge = std::move(hinge);
        }
    }
}

// ---- the action set

void qzCharacter::AddState(std::unique_ptr<qzActionState> state, bool isBegin) {
    if (state == nullptr) {
        return;
    }
    state->owner = this;
    if (state->animation != nullptr && skeleton != nullptr) {
        skeleton->BindAnimation(state->animation.get());
        // The state's destructor unbinds the animation through this pointer, so it is set only
        // when a binding was made.
        state->boundSkeleton = skeleton.get();
    }
    if (isBegin) {
        state->active = true;
        // The begin event stays out of `events`: it has its own pointer, is not entered in the
        // entity manager and gets no key time. Blend time 0 and start blend 1 show the state in
        // full at once.
        DeleteEvent(beginEvent);
        beginEvent = new qzAnimationEvent();
        beginEvent->character = this;
        beginEvent->name = u"Begin State";
        // Stays valid after the move below, which changes the owner and not the state's address.
        beginEvent->targetState = state.get();
        beginEvent->blendTimeIn = 0.0f;
        beginEvent->startBlend = 1.0f;
    }
    states.push_back(std::move(state));
}

void qzCharacter::AddEvent(qzAnimationEvent* event) {
    if (event == nullptr) {
        return;
    }
    // The character owns the event from here on. It enters the entity manager only in
    // `OnSceneAdd`, so one added while the character is in a level waits for the next call.
    event->character = this;
    events.push_back(event);
}

void qzCharacter::OnActionEvent(qzAnimationEvent*) {}

// ---- the pose

void qzCharacter::AnimatedPlacement(const BoneRecord& record, qzVector3& relative,
                                    qzQuaternion& rotation) {
    const std::vector<qzMatrix>& matrices = skeleton->BoneMatrices();
    const size_t slot = static_cast<size_t>(record.node->index);
    // An index outside the list takes the rest pose; the cast turns a negative index into a huge
    // one, so that is covered too.
    const qzMatrix bone = slot < matrices.size() ? matrices[slot] : kIdentityMatrix;
    relative = bone.TransformPoint(record.restPosition) * Scale();
    // The product reads left to right: the rest frame first, then the bone's pose. `SyncBones`
    // adds the character's orientation at the right end.
    rotation = QuaternionMultiply(record.restRotation, QuaternionFromMatrix3(bone));
}

void qzCharacter::SyncBones(float dt) {
    if (skeleton == nullptr) {
        return;
    }
    const float scale = Scale();
    for (BoneRecord& record : bones) {
        if (record.body == nullptr) {
            continue;
        }
        qzVector3 relative;
        qzQuaternion relativeRotation;
        AnimatedPlacement(record, relative, relativeRotation);
        if (!limp) {
            // Read before the body is moved, because the velocity is the step divided by dt: 5
            // units in 0.02 s give 250. A dt of 0 gives no velocity, so a jump to a new place
            // leaves none behind.
            const qzVector3 old = record.body->GetPosition();
            const qzVector3 placed = position + Rotate(orientation, relative);
            const qzQuaternion rotation = QuaternionMultiply(relativeRotation, orientation);
            const qzVector3 velocity =
                dt != 0.0f ? (placed - old) * (1.0f / dt) : qzVector3{0.0f, 0.0f, 0.0f};
            record.body->SetPosition(placed);
            record.body->SetQuaternion(rotation);
            record.body->SetLinearVel(Finite(velocity) ? velocity : qzVector3{});
            record.body->SetAngularVel(qzVector3{});
            // Disabled so that the simulation leaves the body where the animation put it.
            record.body->Disable();
            if (record.box != nullptr) {
                record.box->SetCategoryBits(kBoneCategory);
                // While animated only damage bones collide; once limp all bones do.
                record.box->SetCollideBits(record.damageBone ? kBoneCollide : 0);
            }
        } else {
            const qzQuaternion inverse = QuaternionConjugate(orientation);
            qzQuaternion bodyRotation;
            record.body->GetQuaternion(bodyRotation);
            // Takes the body back into the character's own frame, the space `AnimatedPlacement`
            // answers in, so that the two poses can be blended.
            const qzVector3 bodyRelative = Rotate(inverse, record.body->GetPosition() - position);
            const qzQuaternion bodyRelativeRotation = QuaternionMultiply(bodyRotation, inverse);
            const qzVector3 blended =
                Vector3LerpClamped(relative, bodyRelative, Fraction(ragdollWeight));
            const qzQuaternion blendedRotation =
                QuaternionSlerp(relativeRotation, bodyRelativeRotation, Fraction(ragdollWeight));
            // A blended rotation is the rest frame times the bone's pose, so the rest frame's
            // conjugate on the left leaves the pose alone.
            const qzQuaternion q =
                QuaternionMultiply(QuaternionConjugate(record.restRotation), blendedRotation);
            // Solves blended = (turned rest position + translation) * scale. With scale 2, no
            // turn, rest height 10 and blended height 26 it gives (26 - 20) / 2 = 3, and (10 + 3)
            // * 2 is 26 again.
            const qzVector3 translation =
                scale != 0.0f ? (blended - Rotate(q, record.restPosition * scale)) * (1.0f / scale)
                              : qzVector3{};
            skeleton->SetBoneMatrix(record.node->index,
                                    MatrixFromQuaternionPosition(q, translation));
            record.body->Enable();
            if (record.box != nullptr) {
                record.box->SetCategoryBits(kBoneCategory);
                record.box->SetCollideBits(kBoneCollide);
            }
        }
    }
    // Box and ragdoll take turns: when limp the box is stopped and collides with nothing, so it
    // cannot prop up the falling bones.
    if (!limp) {
        if (boxBody.GetBodyId() != nullptr) {
            boxBody.Enable();
        }
        collisionBox.SetCategoryBits(kBoxCategory);
        collisionBox.SetCollideBits(kBoxCollide);
    } else {
        if (boxBody.GetBodyId() != nullptr) {
            boxBody.Disable();
        }
        collisionBox.SetCategoryBits(0);
        collisionBox.SetCollideBits(0);
    }
}

bool qzCharacter::PlayList(List which, float startTime, int32_t loopCount, float speed) {
    if (skeleton == nullptr || which < 0 || which >= ListCount) {
        return false;
    }
    PreparedList& list = lists[static_cast<size_t>(which)];
    if (list.records.empty()) {
        return false;
    }
    const std::vector<qzAnimationPlay*>& stack = skeleton->PlayList();
    // Asking for the list already on top changes nothing, not even speed or loops, so a caller may
    // ask each frame without restarting it.
    if (!stack.empty() && stack.back()->animation == list.records.back().animation) {
        return false;
    }
    std::vector<qzAnimationPlay*> pointers;
    for (qzAnimationPlay& record : list.records) {
        record.startTime = startTime;
        record.loops = loopCount;
        record.speed = speed;
        pointers.push_back(&record);
    }
    skeleton->PlayAnimations(pointers);
    return true;
}

// ---- the frame

void qzCharacter::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    if (skeleton != nullptr) {
        // Runs before `SyncBones`, so that the bodies follow this frame's matrices.
        skeleton->Update(dt);
    }
    if (boxBody.GetBodyId() != nullptr) {
        qzVector3 velocity = boxBody.GetLinearVel();
        // A dt of 0.02 keeps 0.7 of the sideways speed, and 1/15 s or more stops it. The y part is
        // left alone so that falling is not slowed.
        const float keep = 1.0f - Fraction(15.0f * dt);
        velocity.x *= keep;
        velocity.z *= keep;
        boxBody.SetLinearVel(velocity);
    }
    if (limp) {
        ragdollWeight = 1.0f;
        if (!bones.empty() && bones.front().body != nullptr) {
            qzBody& first = *bones.front().body;
            // Must precede `SyncBones`, which measures each limp body against this position and
            // orientation.
            position = first.GetPosition();
            first.GetQuaternion(orientation);
            if (boxBody.GetBodyId() != nullptr) {
                boxBody.SetPosition(position);
            }
        }
    } else {
        // With a dt of 0.1 the weight goes from 1 to 0.8 and then 0.64. The clamp keeps a long
        // frame from taking it below 0.
        ragdollWeight -= ragdollWeight * Fraction(2.0f * dt);
    }
    SyncBones(dt);
    for (qzAnimationEvent* event : events) {
        // Counts for events of inactive states too; `TestKeySequence` sets the timer back to 0 at
        // a first key.
        event->keyTimer += dt;
    }
}

void qzCharacter::OnContact(qzContactInfo* contact) {
    const bool otherIsMe = contact->otherHandler == this || (contact->otherGeometry != nullptr &&
                                                             contact->otherGeometry->owner == this);
    // Without ragdoll weight a contact on a bone or the box acts on the box's body, which carries
    // the whole character. Friction is 0, so the sideways slowing is left to `OnUpdate`.
    if (ragdollWeight == 0.0f) {
        if (otherIsMe) {
            contact->keep = 0;
        }
        contact->mu = 0.0f;
        contact->softErp = 0.6f;
        contact->softCfm = 0.0001f;
        if (boxBody.GetBodyId() != nullptr) {
            contact->body = &boxBody;
        }
        return;
    }
    // Every pair of bodies counts as joined: bones never push one another, and the ragdoll
    // meets moving bodies only through the world's static geometry.
    if (contact->otherBody != nullptr) {
        contact->keep = 0;
    }
    if (!otherIsMe) {
        contact->soleResponse = 1;
    }
    contact->mu = 10.0f;
}

qzMatrix qzCharacter::WorldMatrix() const {
    const float scale = Scale();
    qzMatrix local = kIdentityMatrix;
    local.PreScale({scale, scale, scale});
    // The scale comes first, so that it applies to the model and not to the position.
    return MatrixMultiply(local, MatrixFromQuaternionPosition(orientation, position));
}

void qzCharacter::OnRender(qzRender* request) {
    if (skeleton != nullptr && mesh != nullptr) {
        skeleton->Render(WorldMatrix(), request->pass, request->techniqueOverride);
    }
}

// ---- the scene

void qzCharacter::OnSceneAdd(uint8_t*) {
    qzPhysicsWorld* world = World();
    // The flag keeps a second add from entering the same geometry twice.
    if (world != nullptr && !inWorld_) {
        for (BoneRecord& record : bones) {
            if (record.box != nullptr) {
                world->AddGeometry(record.box.get());
            }
        }
        world->AddGeometry(&collisionBox);
        inWorld_ = true;
    }
    if (boxBody.GetBodyId() != nullptr && !limp) {
        // The position may have changed since set-up, so box and bones are brought to it, the
        // bones with a dt of 0 and so without velocity.
        boxBody.SetPosition(position);
        SyncBones(0.0f);
    }
    if (qzAudio* audio = EngineAudio();
        audio != nullptr && type != nullptr && !type->runSound.IsEmpty() && runSound == nullptr) {
        runSound = audio->PlaySound(type->runSound, true, false, false);
        if (runSound != nullptr) {
            // Hung under the game time scale, the sound stops when the game does.
            g_GameTimeScale.AddChild(runSound);
            runSound->SetScale(0.0f);
            runSound->SetDistances(100.0f, 1000.0f);
            runSound->Play(true);
        }
    }
    if (qzEntityManager* manager = GetManager()) {
        for (qzAnimationEvent* event : events) {
            if (event->GetManager() == nullptr) {
                manager->AddEntity(event);
            }
        }
    }
}

// Undoes `OnSceneAdd` but keeps bodies, hinges and events, so the character can be added again.
void qzCharacter::OnSceneDel(uint8_t*) {
    if (inWorld_) {
        for (BoneRecord& record : bones) {
            if (record.box != nullptr && record.box->GetWorld() != nullptr) {
                record.box->RemoveFromWorld(record.box->GetWorld());
            }
            if (record.body != nullptr) {
                record.body->Disable();
            }
        }
        if (collisionBox.GetWorld() != nullptr) {
            collisionBox.RemoveFromWorld(collisionBox.GetWorld());
        }
        inWorld_ = false;
    }
    if (runSound != nullptr) {
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(runSound);
        }
        runSound = nullptr;
    }
    for (qzAnimationEvent* event : events) {
        if (qzEntityManager* manager = event->GetManager()) {
            manager->RemoveEntity(event, 1);
        }
    }
}

// ---- answers

void qzCharacter::SetPlacement(const qzVector3& where, const qzQuaternion& rotation) {
    // Only the box moves at once; the bone bodies follow at the next `SyncBones`. While limp,
    // `OnUpdate` takes the position back from the first bone's body.
    position = where;
    orientation = rotation;
    if (boxBody.GetBodyId() != nullptr) {
        boxBody.SetPosition(where);
    }
}

void qzCharacter::OnVisTest(::qzVisTest* test) {
    test->visible = 1;
}

void qzCharacter::OnOrientation(qzCarPlacement* answer) {
    answer->position = position;
    answer->rotation = orientation;
}

// Lends out the character's own box, so the pointer is good only as long as the character lives.
void qzCharacter::OnGetGeometry(qzGeometry** answer) {
    *answer = &collisionBox;
}

void qzCharacter::OnTargetMessage(qzTargetMessageInfo* record) {
    record->position = position;
    record->rotation = orientation;
    record->velocity = kZeroVector3;
    record->health = 100.0f;
    record->maxHealth = 100.0f;
    record->radius = 10.0f;
    record->priority = 0.5f;
}

void qzCharacter::OnAddEntityListener(int32_t* id) {
    // An id is kept once however often it is added, so a single removal is enough.
    if (std::find(listeners.begin(), listeners.end(), *id) == listeners.end()) {
        listeners.push_back(*id);
    }
}

void qzCharacter::OnDelEntityListener(int32_t* id) {
    const auto found = std::find(listeners.begin(), listeners.end(), *id);
    // Removing an id that was not added does nothing.
    if (found != listeners.end()) {
        listeners.erase(found);
    }
}
