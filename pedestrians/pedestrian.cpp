/*
 * Runs the pedestrians: a collision box with an animated skeleton that can stand, turn towards a
 * target, fall, take damage and die. qzSmartPed holds the common behaviour; qzScriptPed adds the
 * script's orders and the sight test. The box holds the real position, which GetPosition and
 * SetPosition shift by Lift. In a frame the scripted class first settles `seesTarget`, then the
 * base update advances the skeleton, resolves a fall with the planes OnContact collects, and turns
 * the figure. Health of exactly 0 marks the dead, and all pedestrians share one death-sound timer.
 */
#include "pedestrians/pedestrian.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "effects/world/view_ray.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/time_scale.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/mesh/soft_mesh.h"
#include "model/physics/physics_world.h"
#include "pedestrians/ped_type.h"
#include "platform/text/random.h"
#include "race/camera/entity_camera.h"
#include "scene/level.h"
#include "video/camera.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kGravity = 275.0f;
constexpr float kLandingSpeed = 10.0f;
// About the cosine of 45 degrees: a surface counts as floor when it slopes less than that.
constexpr float kFloorNormal = 0.707f;
constexpr uint32_t kSensorCategory = 0x10;
constexpr uint32_t kPushingCategories = 0x1 | 0x2 | 0x200;

float RandomBetween(float low, float high) {
    const float unit =
        static_cast<float>(qz::platform::Rand()) / static_cast<float>(qz::platform::kRandMax);
    return low + (high - low) * unit;
}

// The frame whose update counted the shared sound timer down.
int32_t& SoundTimerFrame() {
    static int32_t frame = -1;
    return frame;
}

}  // namespace

void RegisterPedestrianNames() {
    // The static's initialiser runs once, so further calls register nothing again.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzPedScript);
        return true;
    }();
    (void)registered;
}

float& qzSmartPed::SoundTimer() {
    static float timer = 0.0f;
    return timer;
}

// ---- construction

qzSmartPed::qzSmartPed(qzLevelMLP* owningLevel, qzPedType* pedType) : level(owningLevel) {
    Init(pedType);
}

qzSmartPed::~qzSmartPed() {
    // The box is a member, so it has to leave the world before its storage goes.
    if (box.GetWorld() != nullptr) {
        box.RemoveFromWorld(box.GetWorld());
    }
    // The skeleton lets go of the type's animations and body before anything else goes.
    skeleton.reset();
}

void qzSmartPed::Init(qzPedType* pedType) {
    type = pedType;
    box.owner = this;
    maxHealth = 25.0f;
    positionOffset = 0.0f;
    seesTarget = 0;
    falling = 0;
    currentNode = nullptr;
    nextNode = nullptr;
    // This resets the timer of all pedestrians, not one of its own. At 0 a death is still silent,
    // until an update has taken the timer below zero.
    SoundTimer() = 0.0f;

    qzSoftMesh* body = type != nullptr ? type->body.get() : nullptr;
    if (body != nullptr && level != nullptr && level->sceneVariables != nullptr) {
        body->SetParent(level->sceneVariables);
    }
    skeleton = std::make_unique<qzSkeleton>(
        type != nullptr ? type->skeletonPath : qzSharedString(u""), body);
    if (type != nullptr) {
        for (int32_t index : {qzPedType::Walk, qzPedType::Jump, qzPedType::Run, qzPedType::Idle,
                              qzPedType::Hit, qzPedType::DieFront, qzPedType::DieBack}) {
            if (qzAnimation* animation = type->Animation(index)) {
                skeleton->BindAnimation(animation);
            }
        }
        for (qzAnimation* attack : type->attackAnimations) {
            skeleton->BindAnimation(attack);
        }
    }

    const qzVector3 size = type != nullptr ? type->boundsSize : kZeroVector3;
    // `boundsSize` is a full size in model units and the box wants half: a width of 20 gives 10 *
    // kScale.
    box.SetHalfExtents(size * (kScale * 0.5f));
    box.flags |= qzGeometry::Active;
    box.SetCategoryBits(kCategory);
    box.SetCollideBits(kCollide);
    // Keeps the first SetMode from being dropped as a state already set.
    animationState = kUnset;
}

// Height of the box centre above the position callers use. That position lies 10 model units below
// the model's origin: with a centre at 30 the lift is 40 * kScale.
float qzSmartPed::Lift() const {
    const float centreY = type != nullptr ? type->boundsCentre.y : 0.0f;
    return (centreY + 10.0f) * kScale;
}

// Where the mesh is drawn, 10 * kScale above GetPosition; the two are not interchangeable.
qzVector3 qzSmartPed::ModelOrigin() {
    const float centreY = type != nullptr ? type->boundsCentre.y : 0.0f;
    qzVector3 origin = box.GetPosition();
    origin.y -= centreY * kScale;
    return origin;
}

void qzSmartPed::SetPosition(const qzVector3& position) {
    box.SetPosition({position.x, position.y + Lift(), position.z});
}

qzVector3 qzSmartPed::GetPosition() {
    qzVector3 position = box.GetPosition();
    position.y -= Lift();
    return position;
}

void qzSmartPed::SetRotation(const qzQuaternion& rotation) {
    box.SetQuaternion(rotation);
}

qzQuaternion qzSmartPed::GetRotation() {
    qzQuaternion rotation;
    box.GetQuaternion(rotation);
    return rotation;
}

// The placement is set before AddEntity, so that it already holds when the manager takes the
// entity in. On 0 no manager has it and the caller must still delete it.
int32_t qzSmartPed::Place(const qzVector3& position, const qzQuaternion& rotation) {
    SetPosition(position);
    SetRotation(rotation);
    qzEntityManager* manager = level != nullptr ? level->entityManager : nullptr;
    return manager != nullptr ? manager->AddEntity(this) : 0;
}

// ---- states

void qzSmartPed::StopFalling() {
    contactPlanes.clear();
    falling = 0;
}

void qzSmartPed::StartFalling() {
    fallSpeed = 0.0f;
    contactPlanes.clear();
    falling = 1;
}

// An unchanged state returns early, so repeated calls do not restart the idle animation. Only
// kIdle has an action on entry; other states are just recorded.
void qzSmartPed::SetMode(int32_t state) {
    if (state == animationState) {
        return;
    }
    if (state == kIdle) {
        StopFalling();
        skeleton->PlayAnimation(type != nullptr ? type->Animation(qzPedType::Idle) : nullptr, 0.0f,
                                -1, 0.25f, 1.0f);
    }
    animationState = state;
}

// With `alreadyDead` set the death animation starts 0.1 before its end and no sound is played: a
// duration of 2.0 starts at 1.9, one of 0.05 at 0.
void qzSmartPed::Kill(uint8_t alreadyDead) {
    // Exactly 0, because the tests for death compare with 0; a rest of -15 after a heavy hit would
    // pass as alive.
    health = 0.0f;
    StartFalling();
    box.Disable();
    qzAnimation* dieBack = type != nullptr ? type->Animation(qzPedType::DieBack) : nullptr;
    const float start = alreadyDead != 0 && dieBack != nullptr
                            ? std::max(0.0f, dieBack->GetDuration(false) - 0.1f)
                            : 0.0f;
    skeleton->PlayAnimation(dieBack, start, 1, 0.25f, 1.0f);
    animationState = kDead;
    if (alreadyDead != 0 || type == nullptr) {
        return;
    }
    const std::vector<qzSharedString>& sounds = type->soundSets[qzPedType::DieSounds];
    // A cry sets the shared timer to between 0.1 and 0.5, so of a crowd dying together one is
    // heard, and the next only after the timer has run below zero.
    if (SoundTimer() < 0.0f && !sounds.empty()) {
        SoundTimer() = RandomBetween(0.1f, 0.5f);
        const qzSharedString& sound =
            sounds[static_cast<size_t>(qz::platform::Rand()) % sounds.size()];
        if (auto* audio = dynamic_cast<qzAudio*>(g_Engine.Audio())) {
            audio->PlaySoundEx(sound, GetPosition(), 100.0f, 500.0f, g_GameTimeScale.GetScale(),
                               nullptr);
        }
    }
}

float qzSmartPed::GetSpeed() const {
    if (type == nullptr) {
        return 0.0f;
    }
    if (animationState == 2 || animationState == 5) {
        return type->runSpeed;
    }
    return animationState == 6 ? type->sideSpeed : type->walkSpeed;
}

// Tries in turn a target that answers, the next node, and a point one unit straight ahead, so
// there is a result in each case. Both outputs are the same point.
void qzSmartPed::GetAim(qzVector3& movePoint, qzVector3& lookPoint) {
    const qzVector3 position = GetPosition();
    qzEntityManager* manager = GetManager();
    qzEntity* target = manager != nullptr && targetId != 0 ? manager->GetEntity(targetId) : nullptr;
    qzCarPlacement placement;
    // Leaving out itself as the target keeps the pedestrian from aiming at its own position, which
    // has no direction.
    if (target != nullptr && target != this &&
        SendMessageTo(target, qzMessages::qzOrientationQuery, &placement) != 0) {
        lookPoint = placement.position;
    } else if (nextNode != nullptr) {
        lookPoint = nextNode->position;
    } else {
        lookPoint = position + MatrixAxisZ(QuaternionToMatrix(GetRotation()));
    }
    // Brought to the pedestrian's own height, so that facing the point does not tilt the figure.
    lookPoint.y = position.y;
    if (animationState == kIdle) {
        const qzVector3 offset =
            Vector3Rotate({positionOffset, 0.0f, 0.0f}, QuaternionToMatrix(GetRotation()));
        lookPoint = lookPoint + offset;
    }
    movePoint = lookPoint;
}

// ---- the scene

void qzSmartPed::EnterWorld() {
    qzPhysicsWorld* world = level != nullptr ? level->physicsWorld : nullptr;
    // `inWorld_` keeps a repeated scene entry from adding the box twice. Enable runs in any case
    // and undoes the Disable of Kill.
    if (world != nullptr && !inWorld_) {
        box.AddToWorld(world);
        inWorld_ = true;
    }
    box.Enable();
}

void qzSmartPed::OnSceneAdd(uint8_t*) {
    EnterWorld();
    health = maxHealth;
    falling = 0;
    if (currentNode != nullptr) {
        SetPosition(currentNode->position);
        if (nextNode != nullptr) {
            qzVector3 ahead = nextNode->position - currentNode->position;
            ahead.y = 0.0f;
            // Nodes straight above each other leave no horizontal direction to normalise, so the
            // rotation stays.
            if (Vector3Length(ahead) > 0.0f) {
                Vector3Normalize(ahead);
                SetRotation(QuaternionFromMatrix3(Matrix3FromForward(ahead)));
            }
        }
    }
    SetMode(kIdle);
}

void qzSmartPed::OnSceneDel(uint8_t*) {
    if (inWorld_ && box.GetWorld() != nullptr) {
        box.RemoveFromWorld(box.GetWorld());
    }
    inWorld_ = false;
}

void qzSmartPed::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    skeleton->Update(dt);

    if (falling != 0) {
        // Speed first, then position: from rest with a step of 0.02 the speed becomes 5.5 and the
        // drop 0.11.
        fallSpeed += kGravity * dt;
        qzVector3 position = GetPosition();
        position.y -= fallSpeed * dt;
        SetPosition(position);
        // The falling mask holds for this one query only. The contacts it finds reach OnContact,
        // which fills `contactPlanes` for the loop below; that is why the list is emptied just
        // before.
        box.SetCollideBits(kCollideFalling);
        contactPlanes.clear();
        if (box.GetWorld() != nullptr) {
            box.CollideWithWorld();
        }
        box.SetCollideBits(kCollide);
        position = GetPosition();
        for (const ContactPlane& plane : contactPlanes) {
            position = position + plane.normal * plane.depth;
        }
        SetPosition(position);
    }

    if (seesTarget != 0 && animationState == kIdle) {
        qzVector3 move;
        qzVector3 look;
        GetAim(move, look);
        qzVector3 towards = look - GetPosition();
        towards.y = 0.0f;
        if (Vector3Length(towards) > 0.0f) {
            Vector3Normalize(towards);
            const qzQuaternion facing = QuaternionFromMatrix3(Matrix3FromForward(towards));
            // Each update covers a share of the remaining angle, a tenth at a step of 0.02. The
            // cap at 1 keeps a step longer than 0.2 from turning past the target.
            SetRotation(QuaternionSlerp(GetRotation(), facing, std::min(1.0f, 5.0f * dt)));
        }
    }

    const int32_t frame = g_Engine.FrameCounter();
    // Many pedestrians update in one frame, but only the first counts the timer down: thirty of
    // them at 0.02 take off 0.02, not 0.6.
    if (SoundTimerFrame() != frame) {
        SoundTimerFrame() = frame;
        SoundTimer() -= dt;
    }
}

void qzSmartPed::OnContact(qzContactInfo* contact) {
    // The physics response is turned off for each contact; the figure is moved out of obstacles
    // only by the planes collected here.
    contact->ignoreResponse = 1;
    const uint32_t other =
        contact->otherGeometry != nullptr ? contact->otherGeometry->GetCategoryBits() : 0;
    // Tested first, so a geometry with the sensor bit never pushes, even if it carries a pushing
    // bit too.
    if ((other & kSensorCategory) != 0) {
        contact->keep = 0;
        return;
    }
    if ((other & kPushingCategories) == 0 || contact->depth <= 0.0f) {
        return;
    }
    if (falling == 0) {
        // Clears the plane list, so it must come before this contact is stored. A standing
        // pedestrian that is touched thus begins to fall and is pushed clear from its next update
        // on.
        StartFalling();
    }
    // The plane's distance from the world's origin, equal for all points of one surface: on a
    // level floor at height 12, (3, 12, 5) and (8, 12, 1) both give 12.
    const float distance = Vector3Dot(contact->normal, contact->position);
    for (ContactPlane& plane : contactPlanes) {
        if (std::fabs(plane.normal.x - contact->normal.x) <= 0.0001f &&
            std::fabs(plane.normal.y - contact->normal.y) <= 0.0001f &&
            std::fabs(plane.normal.z - contact->normal.z) <= 0.0001f &&
            std::fabs(plane.distance - distance) <= 1.0f) {
            // Contacts with the same surface share one entry with the greatest depth. Otherwise
            // four floor contacts of depth 0.3 would lift the figure by 1.2 instead of 0.3.
            plane.depth = std::max(plane.depth, contact->depth);
            return;
        }
    }
    contactPlanes.push_back({contact->normal, distance, contact->depth});
    if (contact->normal.y > kFloorNormal) {
        // Landing does not end the fall; it only resets the speed, which therefore cannot build up
        // on the ground. At a step of 0.02 the next drop is (10 + 5.5) * 0.02 = 0.31, and the
        // floor pushes it back.
        fallSpeed = kLandingSpeed;
    }
}

void qzSmartPed::OnDamage(qzDamageMessageInfo* damage) {
    TakeDamage(damage);
}

void qzSmartPed::TakeDamage(qzDamageMessageInfo* damage) {
    // The dead take no further damage, so the death animation and cry are not started again.
    if (health == 0.0f) {
        return;
    }
    health -= ScaleDamage(damage->amount, damage->kind, kDamageTargetCharacter);
    if (health <= 0.0f) {
        Kill(0);
    }
}

void qzSmartPed::OnExtDamage(void* payload) {
    auto* damage = static_cast<qzExtDamageMessageInfo*>(payload);
    // Since the dead leave here, zero health after TakeDamage means that this very hit killed.
    if (health == 0.0f) {
        return;
    }
    TakeDamage(&damage->damage);
    if (health == 0.0f && damage->damage.kind == kDamageKindImpact) {
        // The figure falls across the hit.
        qzVector3 across = damage->contactNormal;
        across.y = 0.0f;
        // At right angles to the hit and level: a normal of (1, 0, 0) gives (0, 0, -1), and the
        // random sign picks the side. A vertical normal leaves no length, and the rotation stays.
        across = Vector3Cross(kWorldUp, across);
        if (Vector3Length(across) > 0.0f) {
            Vector3Normalize(across);
            if ((qz::platform::Rand() & 1) != 0) {
                across = across * -1.0f;
            }
            SetRotation(QuaternionFromMatrix3(Matrix3FromForward(across)));
        }
    }
}

void qzSmartPed::VisTest(qzVisTest* test, float farLimit) {
    test->word = 0;
    qzBox bounds;
    if (health == 0.0f) {
        // A dead pedestrian is tested with a fixed cube, 100 wide around the model's origin,
        // instead of its upright collision box.
        bounds = {ModelOrigin(), {50.0f, 50.0f, 50.0f}};
    } else {
        box.GetBoundingBox(bounds);
    }
    if (test->camera == nullptr) {
        test->visible = 1;
        return;
    }
    const float distance = Vector3Length(bounds.centre - test->camera->GetPosition());
    // The limit is measured to the surface of a sphere around the box: half extents of 50 each add
    // 86.6, so a limit of 1000 reaches to 1086.6.
    const bool near = distance <= Vector3Length(bounds.halfExtents) + farLimit;
    test->visible = near && test->camera->frustum.IntersectsBox(bounds) ? 1 : 0;
}

void qzSmartPed::OnRender(qzRender* request) {
    qzMatrix local = kIdentityMatrix;
    local.PreScale({kScale, kScale, kScale});
    const qzMatrix placement = MatrixFromQuaternionPosition(GetRotation(), ModelOrigin());
    // The scale comes before the placement, so it shrinks or grows the model and not its position
    // in the world.
    skeleton->Render(MatrixMultiply(local, placement), request->pass, request->techniqueOverride);
}

// ---- the scripted pedestrian

qzScriptPed::qzScriptPed(qzLevelMLP* owningLevel, qzPedType* pedType)
    : qzSmartPed(owningLevel, pedType) {
    if (type != nullptr) {
        for (int32_t index :
             {qzPedType::StandShoot, qzPedType::WalkFShoot, qzPedType::RunFShoot,
              qzPedType::WalkLShoot, qzPedType::WalkRShoot, qzPedType::Launch, qzPedType::Pray}) {
            if (qzAnimation* animation = type->Animation(index)) {
                skeleton->BindAnimation(animation);
            }
        }
    }
    maxHealth = 50.0f;
    priority = 0.1f;
    // The idle animation starts here because this class's OnSceneAdd chooses no state.
    SetMode(kIdle);
}

qzScriptPed::~qzScriptPed() {
    // The skeleton lets go of the held animations before they may go.
    skeleton.reset();
}

void qzScriptPed::HoldAnimation(const std::shared_ptr<qzAnimation>& animation) {
    if (animation == nullptr || std::find(heldAnimations.begin(), heldAnimations.end(),
                                          animation) != heldAnimations.end()) {
        return;
    }
    // The skeleton gets a bare pointer, so the share is kept here for as long as the pedestrian
    // exists.
    heldAnimations.push_back(animation);
    skeleton->BindAnimation(animation.get());
}

// Unlike the base, it neither moves to a node nor sets a state, so the position given to Place
// stands.
void qzScriptPed::OnSceneAdd(uint8_t*) {
    EnterWorld();
    health = maxHealth;
    falling = 0;
}

void qzScriptPed::OnPedScript(qzPedScriptInfo* script) {
    if (script->setMode != 0) {
        scriptMode = script->mode;
        if (scriptMode == 3) {
            Kill(0);
            // Kill starts a fall; stopping it at once leaves the body lying where it was placed.
            StopFalling();
        } else {
            SetMode(kIdle);
        }
    }
    // Flag and animation are overwritten by every script, while mode, health and target change
    // only when the script sets them.
    scriptAnimationFlag = script->animationFlag;
    scriptAnimation = script->animation;
    if (scriptMode == 0 && scriptAnimationFlag != 0 && scriptAnimation != nullptr) {
        // Played after SetMode, so that it replaces the idle animation just started.
        skeleton->PlayAnimation(scriptAnimation, 0.0f, -1, 0.0f, 1.0f);
    }
    if (script->setHealth != 0) {
        health = script->health;
    }
    if (script->setMaxHealth != 0) {
        maxHealth = script->maxHealth;
    }
    if (script->targetId != 0) {
        targetId = script->targetId;
    }
    spareA.position = GetPosition();
    currentNode = &spareA;
    if (targetId != 0) {
        // The link is added once, however many scripts arrive.
        if (std::find(spareA.links.begin(), spareA.links.end(), &spareB) == spareA.links.end()) {
            spareA.links.push_back(&spareB);
        }
        nextNode = &spareB;
    }
}

void qzScriptPed::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    qzEntityManager* manager = GetManager();
    if (animationState != kDead && manager != nullptr) {
        qzEntity* target = targetId != 0 ? manager->GetEntity(targetId) : nullptr;
        qzTargetMessageInfo record;
        // A target that is gone or does not answer leaves `seesTarget` as it was.
        if (target != nullptr && target != this &&
            SendMessageTo(target, qzMessages::qzTargetMessage, &record) != 0) {
            if (record.maxHealth == 0.0f || record.geometry == nullptr) {
                // A target without health or geometry cannot be tested by a ray or die, so it
                // counts as seen.
                seesTarget = 1;
            } else if (record.health == 0.0f) {
                seesTarget = 0;
            } else {
                // The ray is cast only when the timer has run out; until then the last answer
                // holds.
                sightTimer -= dt;
                if (sightTimer < 0.0f) {
                    const qzVector3 eye = GetPosition() + qzVector3{0.0f, 10.0f, 0.0f};
                    qzVector3 direction = record.position - eye;
                    Vector3Normalize(direction);
                    auto* owner = dynamic_cast<qzCameraOwner*>(level);
                    qzViewRay* ray = qzViewRay::ForLevel(owner);
                    ray->Set(eye, direction);
                    ray->target = record.geometry;
                    seesTarget = ray->Cast(10000.0f) ? 1 : 0;
                    sightTimer = kSightInterval;
                }
            }
        }
    }
    // Runs last, so the turn uses this frame's sight result, and runs for the dead too, whose
    // bodies still fall and animate.
    qzSmartPed::OnUpdate(elapsed);
}

void qzScriptPed::OnOrientation(qzCarPlacement* placement) {
    placement->position = GetPosition();
    placement->rotation = GetRotation();
}

void qzScriptPed::OnTargetMessage(qzTargetMessageInfo* target) {
    target->geometry = &box;
    // The same 10 above the position as the eye in OnUpdate, so pedestrians on level ground look
    // at each other along a level line.
    target->position = GetPosition() + qzVector3{0.0f, 10.0f, 0.0f};
    target->rotation = GetRotation();
    target->health = health;
    target->maxHealth = maxHealth;
    target->radius = 0.5f;
    target->priority = priority;
}

void qzScriptPed::OnAddEntityListener(int32_t* id) {
    // Each id is stored once, so a listener that was added twice gets one entry and one removal
    // ends it.
    if (std::find(listeners.begin(), listeners.end(), *id) == listeners.end()) {
        listeners.push_back(*id);
    }
}

void qzScriptPed::OnDelEntityListener(int32_t* id) {
    std::erase(listeners, *id);
}
