/*
 * Advances an ODE world step by step and keeps the engine's wrappers and the library's objects in
 * agreement. Step repairs bodies, runs the solver, tracks bodies, reports contact forces and drops
 * the contact joints, in that order. Geometries join and leave the space at once when it exists
 * and nesting_ is 0; otherwise the change waits in pending_ until FlushPendingGeometry applies it,
 * destroys the waiting bodies and runs the deferred calls. The destructor walks the geometry list,
 * joints_ and bodies_ to detach the wrappers before the library's world goes.
 */
#include "model/physics/physics_world.h"

#include "foundation/console.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_messages.h"
#include "model/physics/tri_mesh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace qz::physics;

namespace {

// Far beyond any real force, velocity or place, and far below where the library's squares
// and products of them leave the doubles: a value above it cannot be integrated.
constexpr double kLargestIntegrable = 1e30;

// The test is a negated `<=` because every comparison with NaN is false: NaN, infinities and
// magnitudes above 1e30 all take the refusing branch, while 1e30 itself passes.
bool IsIntegrable(const dReal* values, int count) {
    for (int i = 0; i < count; ++i) {
        if (!(std::fabs(values[i]) <= kLargestIntegrable)) {
            return false;
        }
    }
    return true;
}

}  // namespace

qzPhysicsWorld::qzPhysicsWorld() {
    if (!IsPhysicsRegistered()) {
        ConsolePrintf(&g_Console, "qzPhysicsWorld: made before RegisterPhysics; registering now");
        RegisterPhysics();
    }
    world_ = dWorldCreate();
    contactGroup_ = dJointGroupCreate(0);
    dWorldSetCFM(world_, 1e-8);
    dWorldSetERP(world_, 0.99);
    contacts_ = std::make_unique<dContact[]>(kMaxContactsPerPair);
    std::memset(static_cast<void*>(contacts_.get()), 0, sizeof(dContact) * kMaxContactsPerPair);
}

qzPhysicsWorld::~qzPhysicsWorld() {
    // FlushPendingGeometry returns at once while nesting_ is above 0, so the counter is cleared
    // first; otherwise geometries and bodies waiting for destruction would be left behind.
    nesting_ = 0;
    FlushPendingGeometry();
    // Whatever still knows this world forgets it; the library's objects it owns go with it.
    while (firstGeometry_ != nullptr) {
        qzGeometry* geometry = firstGeometry_;
        if (space_ != nullptr && geometry->geom_ != nullptr &&
            dGeomGetSpace(geometry->geom_) == space_) {
            dSpaceRemove(space_, geometry->geom_);
        }
        geometry->flags &= ~qzGeometry::InWorld;
        UnregisterGeometry(geometry);
        geometry->world_ = nullptr;
    }
    for (qzJoint* joint : joints_) {
        dJointDestroy(joint->joint_);
        joint->joint_ = nullptr;
        joint->world_ = nullptr;
    }
    joints_.clear();
    for (qzBodyRecord& record : bodies_) {
        record.body->LeaveDestroyedWorld();
    }
    bodies_.clear();
    // This walks contactJoints_ and empties contactGroup_, so it has to come before the array is
    // freed and the group destroyed.
    EndContactJoints();
    contactJoints_.reset();
    contacts_.reset();
    dJointGroupDestroy(contactGroup_);
    if (space_ != nullptr) {
        dSpaceDestroy(space_);
    }
    dWorldDestroy(world_);
}

dxSpace* qzPhysicsWorld::CreateSpace() {
    if (space_ != nullptr) {
        return space_;
    }
    space_ = dSimpleSpaceCreate(nullptr);
    // The wrappers destroy their geometries themselves.
    dSpaceSetCleanup(space_, 0);
    // Geometries added before the space existed join it now.
    for (qzGeometry* g = firstGeometry_; g != nullptr; g = g->nextInWorld_) {
        // A geometry added before the space existed also has a kPendingAdd entry; the flush finds
        // it already in a space and does not add it twice. Query geometries lack the InWorld flag
        // and stay out.
        if ((g->flags & qzGeometry::InWorld) && g->geom_ != nullptr &&
            dGeomGetSpace(g->geom_) == nullptr) {
            dSpaceAdd(space_, g->geom_);
        }
    }
    return space_;
}

void qzPhysicsWorld::SetContactSurfaceLayer(float depth) {
    dWorldSetContactSurfaceLayer(world_, std::isfinite(depth) && depth > 0.0f ? depth : 0.0);
}

void qzPhysicsWorld::SetContactMaxCorrectingVelocity(float speed) {
    dWorldSetContactMaxCorrectingVel(world_,
                                     std::isfinite(speed) && speed > 0.0f ? speed : dInfinity);
}

void qzPhysicsWorld::SetGravity(const qzVector3& gravity) {
    if (!IsFinite(gravity)) {
        ConsolePrintf(&g_Console, "qzPhysicsWorld: non-finite gravity refused");
        return;
    }
    dWorldSetGravity(world_, gravity.x, gravity.y, gravity.z);
}

// Membership of geometries.

void qzPhysicsWorld::RegisterGeometry(qzGeometry* g) {
    if (g->world_ == this) {
        return;
    }
    if (g->world_ != nullptr) {
        g->world_->RemoveGeometry(g);
        g->world_->UnregisterGeometry(g);
    }
    GeometriesChanged();
    g->world_ = this;
    g->previousInWorld_ = nullptr;
    g->nextInWorld_ = firstGeometry_;
    if (firstGeometry_ != nullptr) {
        firstGeometry_->previousInWorld_ = g;
    }
    firstGeometry_ = g;
}

// Leaves the geometry's world_ as it was: the destructor clears it and RegisterGeometry overwrites
// it after this call.
void qzPhysicsWorld::UnregisterGeometry(qzGeometry* g) {
    GeometriesChanged();
    if (g->previousInWorld_ != nullptr) {
        g->previousInWorld_->nextInWorld_ = g->nextInWorld_;
    } else if (firstGeometry_ == g) {
        firstGeometry_ = g->nextInWorld_;
    }
    if (g->nextInWorld_ != nullptr) {
        g->nextInWorld_->previousInWorld_ = g->previousInWorld_;
    }
    g->previousInWorld_ = g->nextInWorld_ = nullptr;
}

// Keeps one entry per library geometry, so several requests made in one pass merge into one set of
// bits: added and then destroyed gives 1 | 4 = 5. The returned reference is good only until
// another entry is added, which may move the vector's storage.
qzPhysicsWorld::PendingGeometry& qzPhysicsWorld::PendingFor(dxGeom* geom) {
    for (PendingGeometry& entry : pending_) {
        if (entry.geom == geom) {
            return entry;
        }
    }
    return pending_.emplace_back(PendingGeometry{0, geom, nullptr});
}

void qzPhysicsWorld::AddGeometry(qzGeometry* g) {
    if (g == nullptr || g->geom_ == nullptr) {
        return;
    }
    RegisterGeometry(g);
    g->flags |= qzGeometry::InWorld;
    if (space_ != nullptr && nesting_ == 0) {
        if (dGeomGetSpace(g->geom_) == nullptr) {
            dSpaceAdd(space_, g->geom_);
        }
    } else {
        PendingFor(g->geom_).operations |= kPendingAdd;
    }
}

void qzPhysicsWorld::AddQueryGeometry(qzGeometry* g) {
    if (g == nullptr || g->geom_ == nullptr) {
        return;
    }
    RegisterGeometry(g);
    // Besides taking the geometry out of the space, this clears its InWorld flag, so that a space
    // created later does not pull it in.
    RemoveGeometry(g);
}

void qzPhysicsWorld::RemoveGeometry(qzGeometry* g) {
    if (g == nullptr || g->geom_ == nullptr) {
        return;
    }
    g->flags &= ~qzGeometry::InWorld;
    if (space_ != nullptr && nesting_ == 0) {
        if (dGeomGetSpace(g->geom_) == space_) {
            dSpaceRemove(space_, g->geom_);
        }
    } else {
        PendingFor(g->geom_).operations |= kPendingRemove;
    }
}

void qzPhysicsWorld::DestroyGeometry(qzGeometry* g) {
    if (g == nullptr || g->geom_ == nullptr) {
        return;
    }
    // The wrapper lives on without a library geometry.
    dxGeom* geom = g->geom_;
    GeometriesChanged();
    qzGeometry::CountDestruction();
    dGeomSetData(geom, nullptr);
    dGeomSetData(g->shape_, nullptr);
    // With geom_ null, later AddGeometry, RemoveGeometry and DestroyGeometry calls on this wrapper
    // return at once. The local geom carries the handle on to DestroyGeometryId.
    g->geom_ = g->shape_ = nullptr;
    g->shapeClass_ = -1;
    g->flags &= ~qzGeometry::InWorld;
    DestroyGeometryId(geom, nullptr);
}

void qzPhysicsWorld::DestroyGeometryId(dxGeom* geom, qzTriMeshData* dataToRelease) {
    if (nesting_ == 0) {
        dGeomDestroy(geom);
        if (dataToRelease != nullptr) {
            dataToRelease->ReleaseUse();
        }
        return;
    }
    PendingGeometry& entry = PendingFor(geom);
    entry.operations |= kPendingDestroy;
    entry.dataToRelease = dataToRelease;
}

void qzPhysicsWorld::FlushPendingGeometry() {
    if (nesting_ > 0) {
        return;
    }
    // Entries may not be added while this runs: nothing here sends a message.
    for (PendingGeometry& entry : pending_) {
        dSpaceID current = dGeomGetSpace(entry.geom);
        if ((entry.operations & kPendingAdd) && space_ != nullptr && current == nullptr) {
            dSpaceAdd(space_, entry.geom);
            current = space_;
        }
        if ((entry.operations & kPendingRemove) && space_ != nullptr && current == space_) {
            dSpaceRemove(space_, entry.geom);
        }
        if (entry.operations & kPendingDestroy) {
            dGeomDestroy(entry.geom);
            if (entry.dataToRelease != nullptr) {
                entry.dataToRelease->ReleaseUse();
            }
        }
    }
    pending_.clear();
    for (dBodyID body : pendingBodies_) {
        dBodyDestroy(body);
    }
    pendingBodies_.clear();
    // A call may destroy an object whose later calls are still waiting: those are forgotten
    // in place.
    for (size_t i = 0; i < deferred_.size(); ++i) {
        if (deferred_[i].first != nullptr) {
            // The call is moved out and its entry cleared before it runs, since it may defer more
            // work and so move the vector's storage. The loop reads size() afresh each turn, so
            // calls added that way run in this same flush.
            std::function<void()> call = std::move(deferred_[i].second);
            deferred_[i].first = nullptr;
            call();
        }
    }
    deferred_.clear();
}

// The object serves only as a key for ForgetDeferred and is not dereferenced. It must not be null,
// since the flush takes a null key for a forgotten call and skips it.
void qzPhysicsWorld::Defer(const void* object, std::function<void()> call) {
    deferred_.emplace_back(object, std::move(call));
}

void qzPhysicsWorld::ForgetDeferred(const void* object) {
    for (auto& entry : deferred_) {
        if (entry.first == object) {
            entry.first = nullptr;
        }
    }
}

bool qzPhysicsWorld::IsInSpace(const qzGeometry* g) const {
    return space_ != nullptr && g != nullptr && g->geom_ != nullptr &&
           dGeomGetSpace(g->geom_) == space_;
}

void qzPhysicsWorld::Clean() {
    FlushPendingGeometry();
    if (space_ != nullptr) {
        dSpaceClean(space_);
    }
}

// Bodies and joints.

void qzPhysicsWorld::AddBody(qzBody* body) {
    qzBodyRecord& record = bodies_.emplace_back();
    record.body = body;
}

void qzPhysicsWorld::RemoveBody(qzBody* body) {
    // Bodies usually go in reverse order of their making.
    for (size_t i = bodies_.size(); i-- > 0;) {
        if (bodies_[i].body == body) {
            bodies_.erase(bodies_.begin() + static_cast<ptrdiff_t>(i));
            break;
        }
    }
    // The joints stay in the array until the step ends; emptying their listener lists stops
    // ReportForces from reporting on a body that is going away, also when a listener removes it
    // midway.
    for (int32_t i = 0; i < jointsInUse_; ++i) {
        qzContactJoint& joint = contactJoints_[i];
        if (joint.body1_ == body || joint.body2_ == body) {
            joint.listeners.clear();
        }
    }
}

void qzPhysicsWorld::RegisterJoint(qzJoint* joint) {
    joint->world_ = this;
    joints_.push_back(joint);
}

void qzPhysicsWorld::UnregisterJoint(qzJoint* joint) {
    auto found = std::find(joints_.begin(), joints_.end(), joint);
    if (found != joints_.end()) {
        joints_.erase(found);
    }
    joint->world_ = nullptr;
}

// The step.

bool qzPhysicsWorld::IsBadPhysicsFloat(double x) {
    return std::isnan(x) || std::isinf(x) || x > 1000000.0 || x < -1000000.0;
}

// Needs a non-empty history: with size 0 the loop would add 0 to -1 for ever. The newest state
// lies just before ringIndex. With 20 states and ringIndex 0, k goes from -1 to 19; with a full
// ring and ringIndex 7, k is 6. Velocities and accumulated forces are zeroed, so the body starts
// again from rest.
void qzPhysicsWorld::RestoreFromHistory(qzBodyRecord& record) {
    qzBody* body = record.body;
    int32_t k = record.ringIndex - 1;
    while (k < 0) {
        k += static_cast<int32_t>(record.history.size());
    }
    const qzBodyRecord::State& state = record.history[k];
    body->SetQuaternion(state.rotation);
    body->SetPosition(state.position);
    body->SetLinearVel(kZeroVector3);
    body->SetAngularVel(kZeroVector3);
    dBodySetForce(body->body_, 0, 0, 0);
    dBodySetTorque(body->body_, 0, 0, 0);
}

void qzPhysicsWorld::RepairBeforeStep() {
    for (qzBodyRecord& record : bodies_) {
        dBodyID id = record.body->body_;
        const dReal* position = dBodyGetPosition(id);
        const dReal* rotation = dBodyGetQuaternion(id);
        if (IsIntegrable(position, 3) && IsIntegrable(rotation, 4) &&
            IsIntegrable(dBodyGetLinearVel(id), 3) && IsIntegrable(dBodyGetAngularVel(id), 3) &&
            IsIntegrable(dBodyGetForce(id), 3) && IsIntegrable(dBodyGetTorque(id), 3)) {
            // The pose is copied because position and rotation point into the body itself and
            // change with the step. The sizes are those of the record's double arrays, so dReal
            // has to be a double too.
            std::memcpy(record.goodPosition, position, sizeof record.goodPosition);
            std::memcpy(record.goodRotation, rotation, sizeof record.goodRotation);
            record.hasGoodPose = true;
            continue;
        }
        if ((record.body->flags & qzBody::Tracked) && !record.history.empty()) {
            RestoreFromHistory(record);
            // A restored pose is tested again before it is accepted, because TrackBody stores the
            // first state of an empty history whatever its values.
            if (IsIntegrable(dBodyGetPosition(id), 3) && IsIntegrable(dBodyGetQuaternion(id), 4)) {
                continue;
            }
        }
        ConsolePrintf(&g_Console,
                      "qzPhysicsWorld: a body held values the step cannot take; put back at rest");
        // Untracked bodies come here, as do tracked ones with no history or one that did not help.
        // Without a good pose on record the body goes to the origin, unturned; the quaternion's
        // first number is w.
        if (record.hasGoodPose) {
            dBodySetPosition(id, record.goodPosition[0], record.goodPosition[1],
                             record.goodPosition[2]);
            dBodySetQuaternion(id, record.goodRotation);
        } else {
            dBodySetPosition(id, 0, 0, 0);
            dQuaternion identity = {1, 0, 0, 0};
            dBodySetQuaternion(id, identity);
        }
        dBodySetLinearVel(id, 0, 0, 0);
        dBodySetAngularVel(id, 0, 0, 0);
        dBodySetForce(id, 0, 0, 0);
        dBodySetTorque(id, 0, 0, 0);
    }
}

void qzPhysicsWorld::TrackBody(qzBodyRecord& record, float dt) {
    qzBody* body = record.body;
    if (body->IsEnabled()) {
        qzVector3 position = body->GetPosition();
        qzQuaternion rotation;
        body->GetQuaternion(rotation);
        qzVector3 linear = body->GetLinearVel();
        qzVector3 angular = body->GetAngularVel();
        // The doubles themselves are checked, before narrowing could hide a huge value.
        dBodyID id = body->body_;
        const dReal* values[4] = {dBodyGetPosition(id), dBodyGetQuaternion(id),
                                  dBodyGetLinearVel(id), dBodyGetAngularVel(id)};
        const int counts[4] = {3, 4, 3, 3};
        bool bad = false;
        for (int v = 0; v < 4 && !bad; ++v) {
            for (int i = 0; i < counts[v]; ++i) {
                bad = bad || IsBadPhysicsFloat(values[v][i]);
            }
        }
        // The history keeps the wrapper's floats, not the library's doubles, so both sets have to
        // pass.
        const float engineValues[13] = {position.x, position.y, position.z, rotation.x, rotation.y,
                                        rotation.z, rotation.w, linear.x,   linear.y,   linear.z,
                                        angular.x,  angular.y,  angular.z};
        for (float value : engineValues) {
            bad = bad || IsBadPhysicsFloat(value);
        }
        if (!record.history.empty() && bad) {
            RestoreFromHistory(record);
        } else {
            // The first 50 states are appended and ringIndex stays 0. The 51st overwrites slot 0
            // and moves ringIndex to 1, so in a full ring ringIndex marks the oldest state and the
            // slot before it the newest.
            size_t slot;
            if (record.history.size() == qzBodyRecord::kHistoryLength) {
                slot = static_cast<size_t>(record.ringIndex);
                record.ringIndex =
                    (record.ringIndex + 1) % static_cast<int32_t>(qzBodyRecord::kHistoryLength);
            } else {
                slot = record.history.size();
                record.history.emplace_back();
            }
            record.history[slot] = {position, rotation};
        }
    }
    if (body->IsEnabled() && Vector3LengthSquared(body->GetLinearVel()) < 1.0f &&
        Vector3LengthSquared(body->GetAngularVel()) < 1.0f) {
        // The rest must be unbroken: one faster step sets the time back to 0. With dt 0.25 it
        // reads 1.0 after four slow steps, which is not yet above 1, and the fifth disables the
        // body.
        record.restTime += dt;
        if (record.restTime > 1.0f) {
            body->Disable();
            record.restTime = 0.0f;
        }
    } else {
        record.restTime = 0.0f;
    }
}

void qzPhysicsWorld::ReportForces(float dt) {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzPhysicsForce);
        return true;
    }();
    (void)registered;
    // Most steps have no listener: the joints' records are not walked.
    if (!anyForceListeners_) {
        return;
    }
    for (int32_t i = 0; i < jointsInUse_; ++i) {
        qzContactJoint& joint = contactJoints_[i];
        // A listener may empty this list (by destroying a body) while it is being told.
        for (size_t k = 0; k < joint.listeners.size(); ++k) {
            const qzJointFeedback& f = joint.feedback_;
            // The record is built anew for each listener, so what one handler writes in it does
            // not reach the next.
            qzPhysicsForceInfo info;
            info.joint = &joint;
            info.stepLength = dt;
            info.force1 = ToVector3(f.force1);
            info.torque1 = ToVector3(f.torque1);
            info.force2 = ToVector3(f.force2);
            info.torque2 = ToVector3(f.torque2);
            SendMessageTo(joint.listeners[k], qzMessages::qzPhysicsForce, &info);
        }
    }
}

// Also works with no joints in use. The wrappers drop their handles and Attached flags before the
// group is emptied, so none is left pointing at a destroyed joint.
void qzPhysicsWorld::EndContactJoints() {
    if (contactJoints_ != nullptr) {
        for (int32_t i = 0; i < jointsInUse_; ++i) {
            // The group destroys the library's joints.
            contactJoints_[i].joint_ = nullptr;
            contactJoints_[i].flags_ &= ~qzJoint::Attached;
        }
    }
    jointsInUse_ = 0;
    anyForceListeners_ = false;
    dJointGroupEmpty(contactGroup_);
}

void qzPhysicsWorld::Step(float dt) {
    // The negated test refuses zero, negative and NaN lengths, and isfinite adds infinity. The
    // contact joints are still dropped, or they would act in the next accepted step.
    if (!(dt > 0.0f) || !std::isfinite(dt)) {
        ConsolePrintf(&g_Console, "qzPhysicsWorld: step length %g refused", dt);
        EndContactJoints();
        return;
    }
    RepairBeforeStep();
    dWorldSetQuickStepNumIterations(world_, 3);
    dWorldQuickStep(world_, dt);
    for (size_t i = 0; i < bodies_.size(); ++i) {
        if (bodies_[i].body->flags & qzBody::Tracked) {
            TrackBody(bodies_[i], dt);
        }
    }
    // Reports go out before the joints end, because EndContactJoints sets jointsInUse_ to 0 and
    // ReportForces would then find nothing to walk.
    ReportForces(dt);
    EndContactJoints();
}
