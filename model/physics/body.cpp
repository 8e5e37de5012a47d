/*
 * Wraps one ODE rigid body and translates between the body's own origin and the centre of mass,
 * where ODE keeps its position: setters add the rotated `centre_`, getters subtract it. Pose,
 * geometry and centre-of-mass setters called during a collision pass queue themselves and run
 * again from the top afterwards. Mass setters read the current record, change some entries and
 * hand it to one checked write. A non-null `body_` implies a non-null `world_`, and the offset
 * body adds a second shift on top of `centre_`.
 */
#include "model/physics/body.h"

#include "foundation/console.h"
#include "model/physics/geometry.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_world.h"

using namespace qz::physics;

qzBody::qzBody(qzPhysicsWorld* world) {
    Create(world);
}

qzBody::~qzBody() {
    if (body_ == nullptr) {
        return;
    }
    // Queued setters hold `this` in their captures, so none of them may outlive the wrapper.
    world_->ForgetDeferred(this);
    if (world_->IsInPass()) {
        // The library cannot detach geometries in the middle of a pass: the body goes at its
        // end, and until then no geometry names this wrapper as its body.
        dBodySetData(body_, nullptr);
        world_->pendingBodies_.push_back(body_);
    } else {
        if (geometry_ != nullptr) {
            geometry_->SetBody(nullptr);
        }
        dBodyDestroy(body_);
    }
    geometry_ = nullptr;
    body_ = nullptr;
    world_->RemoveBody(this);
}

bool qzBody::InPass() const {
    // No world counts as no pass, so setters on an uncreated body run straight through to their
    // own null checks.
    return world_ != nullptr && world_->IsInPass();
}

void qzBody::Defer(std::function<void()> call) {
    // Needs a world; `DeferDuringPass` gets here only after `InPass` has found one.
    world_->Defer(this, std::move(call));
}

void qzBody::Create(qzPhysicsWorld* world) {
    if (body_ != nullptr) {
        // Made again: the old body goes first, as on destruction.
        if (geometry_ != nullptr) {
            geometry_->SetBody(nullptr);
        }
        dBodyDestroy(body_);
        body_ = nullptr;
        // The old world has to drop the wrapper before `world_` is overwritten below.
        world_->RemoveBody(this);
    }
    world_ = world;
    geometry_ = nullptr;
    owner = nullptr;
    // The centre of mass starts over with each library body, while flag bits other than `Tracked`
    // survive.
    centre_ = kZeroVector3;
    flags &= ~Tracked;
    if (world == nullptr) {
        return;
    }
    body_ = dBodyCreate(world->world_);
    dBodySetData(body_, this);
    // ODE creates bodies enabled, so the disabled start has to be asked for.
    Disable();
    world->AddBody(this);
}

// Unlike the destructor, this does not call `RemoveBody` on the world. Owner, flags and `centre_`
// stay, and with `world_` null later setters are no longer deferred.
void qzBody::LeaveDestroyedWorld() {
    if (body_ != nullptr) {
        dBodyDestroy(body_);  // the library detaches its geometries
    }
    body_ = nullptr;
    world_ = nullptr;
    geometry_ = nullptr;
}

void qzBody::SetGeometry(qzGeometry* geometry) {
    // When the queued call runs, the pass is over, so this test fails and the body of the method
    // is carried out.
    if (DeferDuringPass([=, this] { SetGeometry(geometry); })) {
        return;
    }
    // The old geometry lets go before the new one is attached. Null only detaches; passing the
    // current geometry detaches it and attaches it again.
    if (geometry_ != nullptr) {
        geometry_->SetBody(nullptr);
    }
    geometry_ = geometry;
    if (geometry != nullptr) {
        geometry->SetBody(this);
    }
}

qzGeometry* qzBody::GetGeometry() {
    return geometry_;
}

qzVector3 qzBody::CentrePosition() const {
    return body_ != nullptr ? ToVector3(dBodyGetPosition(body_)) : kZeroVector3;
}

void qzBody::SetCentrePosition(const qzVector3& position) {
    if (body_ != nullptr) {
        dBodySetPosition(body_, position.x, position.y, position.z);
    }
}

qzVector3 qzBody::RotateToWorld(const qzVector3& v) const {
    // A zero vector is the same in every frame, which spares the library call for bodies whose
    // centre of mass was never moved.
    if (body_ == nullptr || v == kZeroVector3) {
        return v;
    }
    dVector3 out;
    dBodyVectorToWorld(body_, v.x, v.y, v.z, out);
    return ToVector3(out);
}

void qzBody::SetLinearVel(const qzVector3& v) {
    if (body_ != nullptr) {
        dBodySetLinearVel(body_, v.x, v.y, v.z);
    }
}

qzVector3 qzBody::GetRelPointVel(qzVector3& out, const qzVector3& bodyPoint) {
    out = kZeroVector3;
    if (body_ != nullptr) {
        // ODE measures the point from the centre of mass, the caller from the body's origin: with
        // `centre_` (0, 1, 0) the point (0, 3, 0) becomes (0, 2, 0).
        qzVector3 fromCentre = Vector3Subtract(bodyPoint, centre_);
        dVector3 velocity;
        dBodyGetRelPointVel(body_, fromCentre.x, fromCentre.y, fromCentre.z, velocity);
        out = ToVector3(velocity);
    }
    return out;
}

qzVector3 qzBody::GetLinearVel() {
    return body_ != nullptr ? ToVector3(dBodyGetLinearVel(body_)) : kZeroVector3;
}

qzVector3 qzBody::GetPointVel(qzVector3& out, const qzVector3& worldPoint) {
    out = kZeroVector3;
    if (body_ != nullptr) {
        dVector3 velocity;
        dBodyGetPointVel(body_, worldPoint.x, worldPoint.y, worldPoint.z, velocity);
        out = ToVector3(velocity);
    }
    return out;
}

void qzBody::SetAngularVel(const qzVector3& v) {
    if (body_ != nullptr) {
        dBodySetAngularVel(body_, v.x, v.y, v.z);
    }
}

qzVector3 qzBody::GetAngularVel() {
    return body_ != nullptr ? ToVector3(dBodyGetAngularVel(body_)) : kZeroVector3;
}

void qzBody::SetPosition(const qzVector3& position) {
    // The capture copies the vector although the parameter is a reference, so the queued call does
    // not depend on the caller's argument. The call in it is virtual, so an override runs again as
    // itself.
    if (DeferDuringPass([=, this] { SetPosition(position); })) {
        return;
    }
    // With `centre_` (0, 1, 0) and no rotation, position (5, 0, 0) puts the library's body at (5,
    // 1, 0); `GetPosition` takes the same shift off again.
    SetCentrePosition(Vector3Add(position, RotateToWorld(centre_)));
}

qzVector3 qzBody::GetPosition() {
    return Vector3Subtract(CentrePosition(), RotateToWorld(centre_));
}

void qzBody::SetQuaternion(const qzQuaternion& rotation) {
    if (DeferDuringPass([=, this] { SetQuaternion(rotation); })) {
        return;
    }
    if (body_ == nullptr) {
        return;
    }
    if (!IsUsableQuaternion(rotation)) {
        ConsolePrintf(&g_Console, "qzBody: unusable rotation refused");
        return;
    }
    // A body whose centre of mass was moved turns about its own origin.
    qzVector3 origin = GetPosition();
    dQuaternion q;
    FromQuaternion(q, rotation);
    dBodySetQuaternion(body_, q);
    if (centre_ != kZeroVector3) {
        qzBody::SetPosition(origin);
    }
}

void qzBody::SetPose(const qzVector3& position, const qzQuaternion& rotation) {
    if (DeferDuringPass([=, this] { SetPose(position, rotation); })) {
        return;
    }
    if (body_ == nullptr) {
        return;
    }
    if (!IsUsableQuaternion(rotation)) {
        ConsolePrintf(&g_Console, "qzBody: unusable rotation refused");
        // The position still applies when the rotation is refused, just as with the two separate
        // setters.
        SetPosition(position);
        return;
    }
    // The origin as SetPosition then GetPosition give it back, rounding included, so that the
    // pose is the very one the two setters leave.
    const qzVector3 turned = RotateToWorld(centre_);
    // `turned` has to come from the old rotation, the one a separate `SetPosition` would have
    // used.
    const qzVector3 origin = Vector3Subtract(Vector3Add(position, turned), turned);
    dQuaternion q;
    FromQuaternion(q, rotation);
    dBodySetQuaternion(body_, q);
    // Placed after the rotation because `SetPosition` turns `centre_` by the current one. With
    // `centre_` (0, 1, 0) and a quarter turn about z, origin (5, 0, 0) puts the centre of mass at
    // (4, 0, 0).
    qzBody::SetPosition(origin);
}

void qzBody::GetQuaternion(qzQuaternion& out) {
    out = body_ != nullptr ? ToQuaternion(dBodyGetQuaternion(body_)) : qzQuaternion();
}

void qzBody::GetRotation(qzMatrix3& out) {
    if (body_ == nullptr) {
        out = kIdentityMatrix3;
        return;
    }
    ToRotationRows(out.m, dBodyGetRotation(body_));
}

void qzBody::GetTransform(qzMatrix& out) {
    qzMatrix3 rotation;
    GetRotation(rotation);
    qzVector3 position = qzBody::GetPosition();
    out = MatrixFromMatrix3Position(rotation, position);
}

// Turns the body about its centre of mass only; callers put the origin back themselves and have
// already dealt with a running pass. A refusal is not reported to them.
void qzBody::SetRotationRows(const float* rows) {
    if (body_ == nullptr) {
        return;
    }
    if (!IsFiniteRotation(rows)) {
        ConsolePrintf(&g_Console, "qzBody: non-finite rotation refused");
        return;
    }
    dMatrix3 r;
    FromRotationRows(r, rows);
    dBodySetRotation(body_, r);
}

void qzBody::SetRotation(const qzMatrix3& rotation) {
    if (DeferDuringPass([=, this] { SetRotation(rotation); })) {
        return;
    }
    // Both position calls are qualified, so an offset body, too, turns about the body's origin
    // here and not about its reference point.
    qzVector3 origin = qzBody::GetPosition();
    SetRotationRows(rotation.m);
    if (centre_ != kZeroVector3) {
        qzBody::SetPosition(origin);
    }
}

void qzBody::SetTransform(const qzMatrix& transform) {
    if (DeferDuringPass([=, this] { SetTransform(transform); })) {
        return;
    }
    // Rotation first, since `SetPosition` shifts by `centre_` in the new rotation. If the rotation
    // is refused, the translation is still applied with the old one.
    SetRotationRows(transform.m);
    qzBody::SetPosition(MatrixTranslation(transform));
}

// Mass.

bool qzBody::WriteMass(const void* record, const char* what) {
    // `record` must point to a `dMass`. The write is all or nothing: on refusal the body keeps its
    // former mass and inertia. ODE stores matrix rows four wide, so entries 0, 5 and 10 are the
    // diagonal.
    const dMass* mass = static_cast<const dMass*>(record);
    if (!std::isfinite(mass->mass) || !dMassCheck(mass)) {
        ConsolePrintf(&g_Console, "qzBody: %s refused (mass %g, inertia %g %g %g)", what,
                      mass->mass, mass->I[0], mass->I[5], mass->I[10]);
        return false;
    }
    dBodySetMass(body_, mass);
    return true;
}

void qzBody::SetMass(float value) {
    if (body_ == nullptr) {
        return;
    }
    dMass mass;
    dMassSetZero(&mass);
    dBodyGetMass(body_, &mass);
    // The inertia is not rescaled, so set the mass before calling the inertia setters, which
    // multiply by the mass they find.
    mass.mass = value;
    WriteMass(&mass, "mass");
}

float qzBody::GetMass() {
    if (body_ == nullptr) {
        return 0.0f;
    }
    dMass mass;
    dBodyGetMass(body_, &mass);
    return static_cast<float>(mass.mass);
}

qzVector3 qzBody::GetInertiaDiagonal() {
    if (body_ == nullptr) {
        return kZeroVector3;
    }
    dMass mass;
    dBodyGetMass(body_, &mass);
    return {static_cast<float>(mass.I[0]), static_cast<float>(mass.I[5]),
            static_cast<float>(mass.I[10])};
}

void qzBody::SetCenterOfMass(const qzVector3& centre) {
    if (DeferDuringPass([=, this] { SetCenterOfMass(centre); })) {
        return;
    }
    if (!IsFinite(centre)) {
        ConsolePrintf(&g_Console, "qzBody: non-finite centre of mass refused");
        return;
    }
    if (body_ == nullptr) {
        // Only remembered here: a later `Create` resets it to zero, so a lasting centre must be
        // set after creation.
        centre_ = centre;
        return;
    }
    // The library's body stays at the centre of mass: it moves there, and every shape on it
    // moves back by the same amount so that nothing changes place in the world.
    qzVector3 delta = Vector3Subtract(centre, centre_);
    // `centre` is measured from the origin and is not an increment. Going from (0, 0, 0) to (0,
    // -0.5, 0) without rotation lowers the library's body by 0.5 and raises each shape's offset by
    // 0.5. `centre_` changes last because the difference needs its old value.
    SetCentrePosition(Vector3Add(CentrePosition(), RotateToWorld(delta)));
    for (dGeomID geom = dBodyGetFirstGeom(body_); geom != nullptr; geom = dBodyGetNextGeom(geom)) {
        const dReal* offset = dGeomGetOffsetPosition(geom);
        dGeomSetOffsetPosition(geom, offset[0] - delta.x, offset[1] - delta.y, offset[2] - delta.z);
    }
    centre_ = centre;
}

void qzBody::GetCenterOfMass(qzVector3& out) {
    out = centre_;
}

qzVector3 qzBody::SetBoxInertia(qzVector3& out, const qzVector3& halfExtents) {
    qzVector3 lengths = Vector3Scale(halfExtents, 2.0f);
    // Filled even without a library body. Half extents (1, 0.5, 2) give lengths (2, 1, 4) and
    // squares (4, 1, 16); a mass of 1200 then gives the diagonal (1700, 2000, 500).
    out = Vector3MulComponents(lengths, lengths);
    if (body_ == nullptr) {
        return out;
    }
    dMass mass;
    dMassSetZero(&mass);
    dBodyGetMass(body_, &mass);
    dReal m = mass.mass / 12.0;
    mass.I[0] = m * (out.y + out.z);
    mass.I[5] = m * (out.x + out.z);
    mass.I[10] = m * (out.x + out.y);
    WriteMass(&mass, "box inertia");
    return out;
}

float qzBody::SetSphereInertia(float radius) {
    if (body_ == nullptr) {
        return 0.0f;
    }
    dMass mass;
    dMassSetZero(&mass);
    dBodyGetMass(body_, &mass);
    // Two fifths of mass times radius squared: mass 10 and radius 0.5 give 1. The value is
    // returned even if the write is refused, as it is for radius 0.
    float value = static_cast<float>(0.4 * mass.mass * radius * radius);
    mass.I[0] = mass.I[5] = mass.I[10] = value;
    WriteMass(&mass, "sphere inertia");
    return value;
}

void qzBody::SetInertiaDiagonal(const qzVector3& v) {
    if (body_ == nullptr) {
        return;
    }
    dMass mass;
    dMassSetZero(&mass);
    dBodyGetMass(body_, &mass);
    // The components are used as they are, not summed in pairs as for a box: to match squared
    // lengths (4, 1, 16), `v` has to be (17, 20, 5).
    dReal m = mass.mass / 12.0;
    mass.I[0] = m * v.x;
    mass.I[5] = m * v.y;
    mass.I[10] = m * v.z;
    WriteMass(&mass, "inertia");
}

// Forces.

void qzBody::AddTorque(const qzVector3& t) {
    if (body_ != nullptr) {
        dBodyAddTorque(body_, t.x, t.y, t.z);
    }
}

void qzBody::AddRelTorque(const qzVector3& t) {
    if (body_ != nullptr) {
        dBodyAddRelTorque(body_, t.x, t.y, t.z);
    }
}

void qzBody::AddForceAtPos(const qzVector3& f, const qzVector3& p) {
    if (body_ != nullptr) {
        dBodyAddForceAtPos(body_, f.x, f.y, f.z, p.x, p.y, p.z);
    }
}

void qzBody::AddForce(const qzVector3& f) {
    if (body_ != nullptr) {
        dBodyAddForce(body_, f.x, f.y, f.z);
        // The other force and torque calls leave a disabled body disabled, so their callers have
        // to enable it themselves.
        Enable();
    }
}

void qzBody::AddRelForceAtPos(const qzVector3& f, const qzVector3& p) {
    if (body_ != nullptr) {
        // Only the force is in the body's frame; `p` stays a world position.
        dBodyAddRelForceAtPos(body_, f.x, f.y, f.z, p.x, p.y, p.z);
    }
}

void qzBody::AddRelForce(const qzVector3& f) {
    if (body_ != nullptr) {
        dBodyAddRelForce(body_, f.x, f.y, f.z);
    }
}

void qzBody::Enable() {
    if (body_ != nullptr) {
        dBodyEnable(body_);
    }
}

void qzBody::Disable() {
    if (body_ != nullptr) {
        dBodyDisable(body_);
    }
}

bool qzBody::IsEnabled() {
    return body_ != nullptr && dBodyIsEnabled(body_) != 0;
}

bool qzBody::GetGravityMode() {
    return body_ != nullptr && dBodyGetGravityMode(body_) != 0;
}

void qzBody::EnableGravity() {
    if (body_ != nullptr) {
        dBodySetGravityMode(body_, 1);
    }
}

void qzBody::DisableGravity() {
    if (body_ != nullptr) {
        dBodySetGravityMode(body_, 0);
    }
}

bool qzBody::IgnoresContactWith(qzBody*) {
    // True by default, so a type that wants body-to-body contacts has to override this.
    return true;
}

// The offset body.

qzOffsetBody::qzOffsetBody(qzPhysicsWorld* world) : qzBody(world) {}

void qzOffsetBody::SetPosition(const qzVector3& position) {
    if (DeferDuringPass([=, this] { SetPosition(position); })) {
        return;
    }
    // Both shifts add up in the body frame: offset (0, 1, 0) and `centre_` (0, 0.5, 0) without
    // rotation put position (5, 0, 0) at centre (5, 1.5, 0).
    SetCentrePosition(Vector3Add(position, RotateToWorld(Vector3Add(offset, centre_))));
}

qzVector3 qzOffsetBody::GetPosition() {
    // The getter also stores its result, so `referencePosition` lags behind any movement until
    // this or `GetTransform` is called again.
    referencePosition =
        Vector3Subtract(CentrePosition(), RotateToWorld(Vector3Add(offset, centre_)));
    return referencePosition;
}

void qzOffsetBody::GetTransform(qzMatrix& out) {
    qzMatrix3 rotation;
    GetRotation(rotation);
    out = MatrixFromMatrix3Position(rotation, qzOffsetBody::GetPosition());
}

void qzOffsetBody::SetTransform(const qzMatrix& transform) {
    if (DeferDuringPass([=, this] { SetTransform(transform); })) {
        return;
    }
    // Not the inverse of `GetTransform`: with offset (0, 1, 0), zero `centre_` and no rotation, a
    // translation of (5, 1, 0) reads back as (5, 0, 0).
    SetRotationRows(transform.m);
    SetCentrePosition(MatrixTranslation(transform));
}
