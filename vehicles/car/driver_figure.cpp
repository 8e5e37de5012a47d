/*
 * Builds and runs a car's driver figure: a skeleton posed by animation while seated, and a set of
 * jointed bodies once the rider is off. The constructor loads the assets and makes one part for
 * each bone below the chosen root, then the joints; OnSceneAdd puts the boxes into the physics
 * world. After that OnUpdate picks the frame's poses, lets UpdateRagdollState choose between
 * seated and fallen, places the seat from the car and ends in SyncRagdoll. That last step copies
 * bones to bodies or bodies to bones, depending on ragdollActive. The drawing, camera and shadow
 * handlers read the results left by the last update.
 */
#include "vehicles/car/driver_figure.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix3.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "model/animation/quaternion_interpolation.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/soft_mesh.h"
#include "model/physics/physics_world.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "vehicles/car/race_standings.h"
#include "vehicles/types/car_type.h"
#include "world/load/world.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint32_t kFigureCategory = 0x400;
constexpr uint32_t kFigureCollide = 1;
constexpr uint32_t kCarBodyCategory = 0x200;

// Indexed by the Animation enum, so both must keep the same order. Pickup0 is 7 and the seven
// pickups fill 7 to 13, which puts "Hit" at 14 and the looks at 15 and 16.
const char16_t* const kAnimationFiles[qzAnimatedDriver::AnimationCount] = {
    u"SlowSteer",        u"Steer",   u"JumpSteer", u"SpecialAction", u"ActionSpin", u"ActionDelay",
    u"ActionForceSteer", u"Pickup0", u"Pickup1",   u"Pickup2",       u"Pickup3",    u"Pickup4",
    u"Pickup5",          u"Pickup6", u"Hit",       u"LookLeft",      u"LookRight"};

qzVector3 Rotate(const qzQuaternion& q, const qzVector3& v) {
    return Vector3Rotate(v, QuaternionToMatrix(q));
}

qzVector3 BoneDirection(const qzBone& bone) {
    qzVector3 d = bone.tail - bone.head;
    Vector3Normalize(d);
    return d;
}

// The bone's rest frame: its forward axis along the bone, its up from the world's.
qzQuaternion RestRotation(const qzBone& bone) {
    return QuaternionFromMatrix3(Matrix3FromForward(BoneDirection(bone)));
}

bool Finite(const qzVector3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

// ---- construction

qzAnimatedDriver::qzAnimatedDriver(qzEntityManager* manager,
                                   std::unique_ptr<qzDriverCharacterType> type, qzCar* car)
    : type_(std::move(type)), car_(car), carId_(car != nullptr ? car->GetEntityId() : 0) {
    // Car() falls back on this pointer while GetManager() still gives null, which covers the time
    // before the figure is added to a manager.
    manager_ = manager;
    constructing_ = true;
    // Read before the ragdoll is built, because box sizes, body positions and joint anchors are
    // all multiplied by it there. A later change of the variable does not reach them.
    scale = VariableFloat(u"CharacterScale", 1.3091233f);
    const qzSharedString folder = type_ != nullptr ? type_->folder : qzSharedString(u".");

    qzSoftMesh* soft = nullptr;
    if (VehicleVideoDevice() != nullptr) {
        auto mesh = std::make_unique<qzSoftMesh>(CharacterPath(folder, u"Body.QZM"));
        soft = mesh.get();
        if (car_ != nullptr && car_->Level() != nullptr &&
            car_->Level()->sceneVariables != nullptr) {
            mesh->SetParent(car_->Level()->sceneVariables);
        }
        body_ = std::move(mesh);
    }
    // Without a video device `soft` is null, and the skeleton is made with no mesh so that the
    // poses and the ragdoll still run.
    skeleton_ = std::make_unique<qzSkeleton>(CharacterPath(folder, u"Body.QZSK"), soft);
    for (int32_t i = 0; i < AnimationCount; ++i) {
        std::u16string file(kAnimationFiles[i]);
        file += u".QZA";
        animations_[i] = std::make_unique<qzAnimation>(CharacterPath(folder, file.c_str()), false);
        skeleton_->BindAnimation(animations_[i].get());
    }

    // When no bone is marked as root, the first top-level bone stands in. Parts are built only
    // downwards from this one bone, so other top-level bones get no body.
    qzBone* root = skeleton_->RootBone();
    if (root == nullptr && !skeleton_->TopLevelBones().empty()) {
        root = const_cast<qzBone*>(&skeleton_->TopLevelBones().front());
    }
    if (root != nullptr) {
        parts_.reserve(static_cast<size_t>(skeleton_->BoneCount()));
        BuildRagdollPart(root);
    }
    // Bodies take the pose first and the joints join them after. The joint anchors come from the
    // bind pose and hold no seat placement, so both steps belong before PlaceSeat first runs.
    SyncRagdoll(0.0f);
    BuildJoints();

    std::vector<qzSharedString> names;
    FindFiles(names, CharacterPath(folder, u"Fall*.WAV"), true, true);
    fallSounds = names;
    // With no match for the pattern the plain name is listed, so the random pick in
    // UpdateRagdollState has at least one entry to choose from.
    if (fallSounds.empty()) {
        fallSounds.push_back(CharacterPath(folder, u"Fall.WAV"));
    }
    constructing_ = false;
}

qzAnimatedDriver::~qzAnimatedDriver() {
    // A part's joint also holds the body of its parent, which is another element, so all the
    // joints go before the first body does.
    for (RagdollPart& part : parts_) {
        part.joint.reset();
    }
    for (RagdollPart& part : parts_) {
        // The body lets go of its box and the world drops it before either is freed, so neither is
        // left pointing at a deleted geometry.
        if (part.body != nullptr) {
            part.body->SetGeometry(nullptr);
        }
        if (part.geometry != nullptr && part.geometry->GetWorld() != nullptr) {
            part.geometry->RemoveFromWorld(part.geometry->GetWorld());
        }
        part.body.reset();
        part.geometry.reset();
    }
    // The skeleton lets go of the animations and the mesh before they go.
    skeleton_.reset();
    for (auto& animation : animations_) {
        animation.reset();
    }
    body_.reset();
}

qzPhysicsWorld* qzAnimatedDriver::World() const {
    // While the figure is built its car may still wait to enter the manager.
    qzCar* car = constructing_ ? car_ : Car();
    return car != nullptr ? car->PhysicsWorld() : nullptr;
}

qzCar* qzAnimatedDriver::Car() const {
    // The car goes its own way: look it up by id, so the figure never reaches a deleted car.
    qzEntityManager* manager = GetManager() != nullptr ? GetManager() : manager_;
    // With an id and a manager the stored pointer is not used: an id that no longer resolves to a
    // car gives null, which callers must check.
    if (manager == nullptr || carId_ == 0) {
        return car_;
    }
    return dynamic_cast<qzCar*>(manager->GetEntity(carId_));
}

// Adds the bone's part and then, depth first, those of its children, and returns the part's index.
// A parent thus comes before its children and the root is part 0, which OnUpdate relies on when it
// follows parts_.front(). Children are kept as indices because the vector may move its elements as
// it grows.
int32_t qzAnimatedDriver::BuildRagdollPart(qzBone* bone) {
    const int32_t index = static_cast<int32_t>(parts_.size());
    parts_.emplace_back();
    {
        // This reference lives only inside the block: the recursion below appends to parts_ and
        // could leave it dangling.
        RagdollPart& part = parts_.back();
        part.bone = bone;
        part.restRotation = RestRotation(*bone);
        const float length = Vector3Length(bone->tail - bone->head);
        const qzVector3 middle = (bone->head + bone->tail) * 0.5f;
        // The middle of the bone in the bone's own frame.
        part.boxCentre = Rotate(QuaternionConjugate(part.restRotation), middle);
        part.hasBox = length > 0.0f;
        qzPhysicsWorld* world = World();
        if (part.hasBox) {
            // Half extents, long axis along the bone: a bone of length 10 gets (2, 2, 5). The
            // stored size stays unscaled and only the geometry takes the scale.
            part.size = {0.2f * length, 0.2f * length, 0.5f * length};
            part.geometry = std::make_unique<qzBoxGeometry>(part.size * scale);
            part.geometry->flags |= qzGeometry::Active;
            part.geometry->owner = this;
            part.geometry->SetCategoryBits(kFigureCategory);
            part.geometry->SetCollideBits(kFigureCollide);
        }
        if (world != nullptr) {
            part.body = std::make_unique<qzBody>(world);
            part.body->owner = this;
            if (part.geometry != nullptr) {
                part.body->SetGeometry(part.geometry.get());
            }
            // Both branches give the scaled middle of the bone, since rotating boxCentre by the
            // rest rotation undoes the conjugate used to make it.
            const qzVector3 position =
                part.hasBox ? Rotate(part.restRotation, part.boxCentre) * scale : middle * scale;
            part.body->SetPosition(position);
            part.body->SetQuaternion(part.restRotation);
        }
    }
    for (qzBone& child : bone->children) {
        const int32_t childIndex = BuildRagdollPart(&child);
        parts_[static_cast<size_t>(index)].children.push_back(childIndex);
    }
    return index;
}

// Makes one hinge for each parent and child pair and stores it in the child, so the root part has
// none. Needs the bodies to exist, and does nothing without a physics world.
void qzAnimatedDriver::BuildJoints() {
    qzPhysicsWorld* world = World();
    if (world == nullptr) {
        return;
    }
    for (RagdollPart& parent : parts_) {
        for (int32_t childIndex : parent.children) {
            RagdollPart& child = parts_[static_cast<size_t>(childIndex)];
            if (parent.body == nullptr || child.body == nullptr) {
                ConsolePrintf(&g_Console, "Not making joint for %ls - %ls",
                              parent.bone->name.CStr(), child.bone->name.CStr());
                continue;
            }
            const qzJointSettings* settings = nullptr;
            if (type_ != nullptr) {
                for (const qzJointSettings& record : type_->joints) {
                    if (record.parentBone.EqualsNoCase(parent.bone->name) &&
                        record.childBone.EqualsNoCase(child.bone->name)) {
                        settings = &record;
                        break;
                    }
                }
                if (settings == nullptr) {
                    // An unlisted pair gets a default record in the figure's own type. The pointer
                    // to it is good only until the next emplace_back, which is enough because it
                    // is used up within this pass of the loop.
                    qzJointSettings& added = type_->joints.emplace_back();
                    added.parentBone = parent.bone->name;
                    added.childBone = child.bone->name;
                    settings = &added;
                }
            }
            const qzJointSettings fallback;
            const qzJointSettings& use = settings != nullptr ? *settings : fallback;
            auto joint = std::make_unique<qzHingeJoint>(world);
            joint->Attach(parent.body.get(), child.body.get());
            joint->SetAnchor(child.bone->head * scale);
            // The hinge turns about the normal of the plane the two bones span, so they fold
            // within that plane: a parent along Z and a child along X give an axis along Y.
            qzVector3 axis = Vector3Cross(BoneDirection(*parent.bone), BoneDirection(*child.bone));
            Vector3Normalize(axis);
            joint->SetAxis(axis.x, axis.y, axis.z);
            const qzVector3 second = BoneDirection(*parent.bone);
            joint->SetSecondAxis(second.x, second.y, second.z);
            qzHingeLimits limits;
            limits.enabled = use.limitEnabled != 0;
            // The stops are given in degrees and the joint takes radians: 90 becomes about 1.571.
            limits.low = use.lowStop * kPi / 180.0f;
            limits.high = use.highStop * kPi / 180.0f;
            joint->SetLimits(limits);
            // Mass is set through the joint's child side only, so the root, being nobody's child,
            // keeps the mass its body was made with.
            child.body->SetMass(use.mass);
            // The size vector of a bone of length L is about 0.574 L long, so the floor of 1
            // applies up to a length of roughly 1.74, and to parts without a box.
            child.body->SetSphereInertia(std::max(1.0f, Vector3Length(child.size)));
            child.joint = std::move(joint);
        }
    }
}

// ---- the pose

void qzAnimatedDriver::SyncRagdoll(float dt) {
    // The two branches are inverses of each other. Seated, a body's rotation is rest, then bone,
    // then seat; fallen, the seat and rest rotations are taken off again to leave the bone's own.
    // Change one branch and the other must follow, or the figure jumps when it falls.
    const std::vector<qzMatrix>& matrices = skeleton_->BoneMatrices();
    for (RagdollPart& part : parts_) {
        if (part.body == nullptr) {
            continue;
        }
        const qzBone& bone = *part.bone;
        const qzVector3 restCentre = Rotate(part.restRotation, part.boxCentre);
        if (!ragdollActive) {
            // An index outside the matrices, a negative one included since the cast makes it huge,
            // leaves the bone in its bind pose.
            const qzMatrix boneMatrix = static_cast<size_t>(bone.index) < matrices.size()
                                            ? matrices[static_cast<size_t>(bone.index)]
                                            : kIdentityMatrix;
            const qzVector3 point = part.hasBox ? restCentre : (bone.head + bone.tail) * 0.5f;
            const qzVector3 relative = boneMatrix.TransformPoint(point) * scale;
            const qzQuaternion relativeRotation =
                QuaternionMultiply(part.restRotation, QuaternionFromMatrix3(boneMatrix));
            const qzVector3 position = seatPosition + Rotate(seatRotation, relative);
            const qzQuaternion rotation = QuaternionMultiply(relativeRotation, seatRotation);
            // Must be worked out before SetPosition, while the body still holds last frame's
            // place. It gives the body the speed of the animated pose, so a fall starts with the
            // car's motion: 0.5 units in 0.02 s is 25 units per second. A zero dt or a non-finite
            // result gives zero.
            const qzVector3 velocity =
                dt != 0.0f ? (position - part.body->GetPosition()) * (1.0f / dt) : kZeroVector3;
            part.body->SetPosition(position);
            part.body->SetQuaternion(rotation);
            part.body->SetLinearVel(Finite(velocity) ? velocity : kZeroVector3);
            part.body->SetAngularVel(kZeroVector3);
            part.position = position;
            part.rotation = rotation;
            // While the animation leads, the body is kept out of the simulation; the other branch
            // enables it again.
            part.body->Disable();
        } else {
            qzQuaternion bodyRotation;
            part.body->GetQuaternion(bodyRotation);
            // The drawn pose chases the body instead of copying it, which smooths the change from
            // seated to fallen. At 60 frames per second each step closes a quarter of the gap.
            part.position = Vector3LerpClamped(part.position, part.body->GetPosition(), 15.0f * dt);
            part.rotation = QuaternionSlerp(part.rotation, bodyRotation, 15.0f * dt);
            const qzQuaternion inverseSeat = QuaternionConjugate(seatRotation);
            const qzVector3 relative = Rotate(inverseSeat, part.position - seatPosition);
            const qzQuaternion relativeRotation = QuaternionMultiply(part.rotation, inverseSeat);
            const qzQuaternion q =
                QuaternionMultiply(QuaternionConjugate(part.restRotation), relativeRotation);
            // Solves the seated formula for the bone's translation. With scale 2, no rotation, a
            // rest centre at height 1 and a relative height of 5, it gives (5 - 2) / 2 = 1.5;
            // forwards, (1 + 1.5) * 2 is 5 again.
            const qzVector3 translation =
                (relative - Rotate(q, restCentre * scale)) * (1.0f / scale);
            skeleton_->SetBoneMatrix(bone.index, MatrixFromQuaternionPosition(q, translation));
            part.body->Enable();
        }
        if (part.geometry != nullptr) {
            part.geometry->SetCategoryBits(kFigureCategory);
            part.geometry->SetCollideBits(kFigureCollide);
        }
    }
}

void qzAnimatedDriver::PlaceSeat(const qzMatrix& carMatrix) {
    qzCar* car = Car();
    const qzCarType* type = car != nullptr ? car->Type() : nullptr;
    qzMatrix seat = carMatrix;
    if (type != nullptr) {
        MatrixTranslateLocal(seat, type->driverSeat);
    }
    seatPosition = MatrixTranslation(seat);
    seatRotation = QuaternionFromMatrix3(seat);
    // SyncRagdoll uses the conjugate as the inverse, which holds only for a unit quaternion.
    QuaternionNormalize(seatRotation);
}

qzMatrix qzAnimatedDriver::CarMatrix() const {
    qzCar* car = Car();
    // With the car gone the last known transform stands.
    if (car == nullptr) {
        return carTransform;
    }
    return MatrixFromQuaternionPosition(car->GetQuaternion(), car->GetPosition());
}

void qzAnimatedDriver::OnSceneAdd(uint8_t*) {
    carTransform = CarMatrix();
    PlaceSeat(carTransform);
    figurePosition = seatPosition;
    figureRotation = seatRotation;
    // A dt of zero puts the bodies at the seat without giving them a velocity for the jump there.
    // It comes before the boxes enter the world, so they enter it in place.
    SyncRagdoll(0.0f);
    qzPhysicsWorld* world = World();
    // The flag keeps a repeated scene add from entering the same boxes twice.
    if (world != nullptr && !inWorld_) {
        for (RagdollPart& part : parts_) {
            if (part.geometry != nullptr) {
                world->AddGeometry(part.geometry.get());
            }
        }
        inWorld_ = true;
    }
}

// ---- the frame

void qzAnimatedDriver::AddPlay(int32_t animation, float weight, float time) {
    qzAnimationPlay record;
    record.animation = animations_[animation].get();
    record.weight = weight;
    record.startTime = time;
    record.loops = 1;
    record.fadeTime = 0.0f;
    playRecords_.push_back(record);
}

float qzAnimatedDriver::Duration(int32_t animation) const {
    return animations_[animation] != nullptr ? animations_[animation]->GetDuration(false) : 0.0f;
}

void qzAnimatedDriver::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    qzCar* car = Car();
    if (car == nullptr) {
        return;
    }
    const qzCarType* type = car->Type();

    // 1, 2. Steering: the slow pose below half throttle, the full one above it.
    steerBlend = std::clamp(steerBlend + (car->throttle > 0.5f ? 2.0f : -2.0f) * dt, 0.0f, 1.0f);
    const float steeringAngle = type != nullptr ? type->steeringAngle : 0.0f;
    // Maps the wheel angle to 0..2 with 1 as straight ahead, and half of that is the place in the
    // clip: full lock one way is its start, straight its middle, full lock the other way its end.
    // A type without a steering angle stays at the middle.
    const float s = (steeringAngle != 0.0f ? car->wheelAngleLeft / steeringAngle : 0.0f) + 1.0f;

    // 3. The steering poses, eased. The skeleton lets go of last frame's records first.
    skeleton_->ClearAnimations();
    playRecords_.clear();
    for (int32_t i = SlowSteer; i <= Steer; ++i) {
        const float w = std::clamp(i == SlowSteer ? 1.0f - steerBlend : steerBlend, 0.0f, 1.0f);
        // A sine ease from 0 to 1: 0.25 gives about 0.146, 0.5 gives 0.5 and 0.75 gives about
        // 0.854. The weights of the two poses therefore still add up to 1.
        const float eased = (std::sin(w * kPi + 1.5f * kPi) + 1.0f) * 0.5f;
        if (eased > 0.0f) {
            AddPlay(i, eased, Duration(i) * s * 0.5f);
        }
        if (i == SlowSteer && eased >= 1.0f) {
            break;
        }
    }

    // 4. In the air or boosting: the jump pose.
    const qzCarBoost* boost = car->GetBoost();
    // The weight closes this share of its remaining gap each frame, so it nears 0 or 1 without a
    // jump; a frame of a quarter second or longer goes all the way.
    const float rate = std::clamp(4.0f * dt, 0.0f, 1.0f);
    if (!car->IsOnGround() || (boost != nullptr && boost->IsActive())) {
        jumpWeight += (1.0f - jumpWeight) * rate;
    } else {
        jumpWeight -= jumpWeight * rate;
    }
    if (jumpWeight > 0.001f) {
        // Once the jump pose is practically full, the steering records are dropped and it stands
        // alone.
        if (jumpWeight > 0.999f) {
            playRecords_.clear();
        }
        AddPlay(JumpSteer, jumpWeight, Duration(JumpSteer) * s * 0.5f);
    }

    // 5, 6. One-shots and looks.
    actionTimeLeft -= dt;
    lookTimeLeft -= dt;
    // The cooldown waits for the current look to end and runs only during a race, so its 1.5
    // seconds count from the end of a look, not from its start.
    if (lookTimeLeft <= 0.0f && RaceIsRunning()) {
        lookCooldown -= dt;
    }
    // An action hides a look, but the look's time runs on beneath it. The clip time is the length
    // less what is left: 0.5 s left of a 2 s clip shows it at 1.5 s.
    if (actionTimeLeft > 0.0f && actionAnimation >= 0) {
        AddPlay(actionAnimation, 1.0f, Duration(actionAnimation) - actionTimeLeft);
    } else if (lookTimeLeft > 0.0f && lookAnimation >= 0) {
        AddPlay(lookAnimation, 0.8f, Duration(lookAnimation) - lookTimeLeft);
    }

    // 7. The skeleton.
    playList_.clear();
    // The pointers are taken only after the last AddPlay, because a growing playRecords_ may move
    // its elements.
    for (qzAnimationPlay& record : playRecords_) {
        playList_.push_back(&record);
    }
    skeleton_->PlayAnimations(playList_);
    skeleton_->Update(dt);

    // 8. Seated or fallen.
    UpdateRagdollState(dt);
    car = Car();  // a respawn message may have been handled
    if (car == nullptr) {
        return;
    }

    // 9, 10. The seat and the figure's pose.
    carTransform = car->GetBodyMatrix(true, true, false);
    PlaceSeat(carTransform);
    if (ragdollActive) {
        if (!parts_.empty() && parts_.front().body != nullptr) {
            // Only the position follows the root body, with a lag. figureRotation keeps its last
            // seated value, so the camera heading does not tumble with the ragdoll.
            figurePosition =
                Vector3LerpClamped(figurePosition, parts_.front().body->GetPosition(), 5.0f * dt);
        }
    } else {
        figurePosition = seatPosition;
        figureRotation = seatRotation;
    }

    // 11.
    SyncRagdoll(dt);
}

// Moves between seated and fallen, led by the car's riderOn. Expects Car() to be non-null on
// entry, which OnUpdate has checked.
void qzAnimatedDriver::UpdateRagdollState(float dt) {
    qzCar* car = Car();
    if (!ragdollActive) {
        if (!car->riderOn) {
            ragdollActive = true;
            auto* audio = dynamic_cast<qzAudio*>(g_Engine.Audio());
            if (audio != nullptr && !fallSounds.empty()) {
                const size_t pick = static_cast<size_t>(qz::platform::Rand()) % fallSounds.size();
                audio->PlaySoundEx(fallSounds[pick], seatPosition, 100.0f, 1000.0f,
                                   g_TimeScaleRoot.GetScale(), nullptr);
            }
            fallTimer = 3.0f;
        }
    } else if (car->health != 0.0f) {
        fallTimer -= dt;
        if (fallTimer < 0.0f) {
            qzRespawnRequest request;
            // Handled by OnRespawnMessage, which respawns the car, sets the rider on again and
            // starts the grace time. The car is looked up afresh afterwards because the old
            // pointer may no longer hold.
            SendMessageTo(this, qzMessages::qzRespawnMessage, &request);
            car = Car();
            if (car == nullptr) {
                return;
            }
        }
    }
    if (car->respawnPending) {
        graceTimer = 1.0f;
        car->riderOn = true;
        ragdollActive = false;
    }
    // For one second after a respawn the rider is held on: a riderOn cleared in that time is set
    // again and the ragdoll ends at once. Afterwards ragdollActive simply mirrors riderOn.
    graceTimer -= dt;
    if (graceTimer <= 0.0f) {
        ragdollActive = !car->riderOn;
    } else {
        car->riderOn = true;
        ragdollActive = false;
    }
}

bool qzAnimatedDriver::RaceIsRunning() const {
    const qzRaceStandings* race = FindRaceStandings(GetManager());
    return race != nullptr && race->IsRaceRunning();
}

void qzAnimatedDriver::OnRespawnMessage(qzRespawnRequest*) {
    qzCar* car = Car();
    if (car != nullptr) {
        car->Respawn(true);
        car->riderOn = true;
    }
    ragdollActive = false;
    graceTimer = 1.0f;
}

// ---- one-shots

void qzAnimatedDriver::StartAction(int32_t animation) {
    // A running action is not interrupted, and the new request is dropped, not queued. An
    // animation of zero length leaves the time at 0 and so blocks nothing.
    if (actionTimeLeft > 0.0f) {
        return;
    }
    actionAnimation = animation;
    actionTimeLeft = Duration(animation);
}

void qzAnimatedDriver::StartLook(int32_t animation) {
    if (lookTimeLeft > 0.0f || lookCooldown > 0.0f) {
        return;
    }
    lookAnimation = animation;
    lookTimeLeft = Duration(animation);
    lookCooldown = 1.5f;
}

void qzAnimatedDriver::PlaySpecialAction() {
    StartAction(SpecialAction);
}

void qzAnimatedDriver::PlayAction(int32_t index) {
    // The three actions are adjacent in the enum, so 2 gives ActionForceSteer; any other index is
    // ignored.
    if (index >= 0 && index <= 2) {
        StartAction(ActionSpin + index);
    }
}

void qzAnimatedDriver::PlayHit() {
    StartAction(Hit);
}

void qzAnimatedDriver::PlayPickup(int32_t index) {
    // Pickup0 is 7, so index 3 plays animation 10, "Pickup3". The range check keeps an index of 7
    // from landing on Hit.
    if (index >= 0 && index <= 6) {
        StartAction(Pickup0 + index);
    }
}

void qzAnimatedDriver::LookLeft() {
    StartLook(LookLeftAnimation);
}

void qzAnimatedDriver::LookRight() {
    StartLook(LookRightAnimation);
}

// ---- drawing, contacts and cameras

void qzAnimatedDriver::OnRender(qzRender* request) {
    qzCar* car = Car();
    if (car == nullptr || body_ == nullptr) {
        return;
    }
    qzMatrix base = carTransform;
    // The seated figure takes the drawn model's own matrix so that it moves with what is on
    // screen. The ragdoll's bone matrices were worked out against the seat from carTransform, so
    // it has to be drawn with that one.
    if (!ragdollActive && car->CurrentModel() != nullptr) {
        base = car->CurrentModel()->GetWorldMatrix();
    }
    // The model scaled about its origin and put at the seat.
    qzMatrix local = kIdentityMatrix;
    local.PreScale({scale, scale, scale});
    if (car->Type() != nullptr) {
        local.PreTranslate(car->Type()->driverSeat);
    }
    skeleton_->Render(MatrixMultiply(local, base), request->pass, request->techniqueOverride);
}

void qzAnimatedDriver::OnContact(qzContactInfo* contact) {
    qzCar* car = Car();
    const bool seated = car != nullptr && car->riderOn && !car->respawnPending;
    // The seated figure's boxes overlap the car it sits in, and keeping those contacts would make
    // the two push each other.
    if (seated && contact->otherGeometry != nullptr &&
        (contact->otherGeometry->GetCategoryBits() & kCarBodyCategory) != 0) {
        contact->keep = 0;
        return;
    }
    if (ragdollActive) {
        if (contact->otherBody != nullptr && contact->otherHandler != this) {
            // Another body's contact is refused; the world is immovable for the ragdoll.
            contact->keep = 0;
            return;
        }
        if (contact->otherHandler != this) {
            contact->soleResponse = 1;
        }
        contact->mu = 10.0f;
    }
}

void qzAnimatedDriver::OnCamOrientation(qzCamOrientationRequest* request) {
    request->position = figurePosition;
    qzVector3 forward = MatrixAxisZ(QuaternionToMatrix(figureRotation));
    // Flattened to the ground plane, so the camera turns with the figure but does not pitch or
    // roll with it.
    forward.y = 0.0f;
    Vector3Normalize(forward);
    const qzQuaternion heading = QuaternionFromMatrix3(Matrix3FromForward(forward));
    request->attached = heading;
    request->detached = heading;
    request->unused[0] = request->unused[1] = request->unused[2] = 0.0f;
}

void qzAnimatedDriver::OnCamModeOverride(qzCamModeOverrideRequest* request) {
    // The seated figure's position is the seat, so a car that sinks below height 0 sets this off
    // just as a fallen driver does.
    if (figurePosition.y < 0.0f) {
        request->mode = 9;
        request->jumpAllowed = 0;  // lock position
    }
}

void qzAnimatedDriver::OnCamMode(qzCamMode* mode) {
    if (qzCar* car = Car()) {
        car->Dispatch(qzMessages::qzCamMode.Id(), mode, sizeof(*mode), GetEntityId());
    }
}

void qzAnimatedDriver::OnComputeShadow(qzComputeShadow* pass) {
    // The fraction is cut off, and only 1 and 3 turn the shadow on; an unset variable reads as 0
    // and leaves it off. The shadow is placed at the seat even while the ragdoll lies elsewhere.
    const int32_t quality = static_cast<int32_t>(VariableFloat(u"LocalShadowQuality", 0.0f));
    pass->goOn = quality == 1 || quality == 3 ? 1 : 0;
    pass->position = seatPosition;
}

// ---- spawners

qzAnimatedDriver* CreateDriverFigure(qzCar* car, const qzSharedString& characterName) {
    if (car == nullptr || car->Type() == nullptr || car->GetManager() == nullptr) {
        return nullptr;
    }
    const qzCarType* type = car->Type();
    qzSharedString name = characterName;
    // For a type named "Buggy" this looks up "Buggy_ForcedDriver". An existing variable wins even
    // when its text is empty, and then no figure is made.
    std::u16string forced(type->name.View());
    forced += u"_ForcedDriver";
    if (g_Variables.Contains(forced.c_str())) {
        name = g_Variables.Get(forced.c_str()).Text();
    }
    if (name.IsEmpty() || !type->hasDriverSeat) {
        return nullptr;
    }
    std::unique_ptr<qzDriverCharacterType> character = FindDriverCharacterType(name);
    if (character == nullptr) {
        return nullptr;
    }
    // The manager owns the figure once it is added, so the returned pointer must not be deleted by
    // the caller.
    auto* figure = new qzAnimatedDriver(car->GetManager(), std::move(character), car);
    car->riderFigureId = car->GetManager()->AddEntity(figure);
    return figure;
}
