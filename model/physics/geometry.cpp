/*
 * Wraps the collision library's shapes in objects that can be placed, attached to bodies, filtered
 * and destroyed. A shape constructor hands its new library geometry to AdoptShape, and
 * DestroyShape ends it. Two handles run through the code: geom_ is the outer geometry that has the
 * position, body and filter bits, while shape_ is the one with the size; they are the same until
 * MakeOffsetGeometry puts a transform around the shape. Setters that open with DeferDuringPass are
 * put off while the world's collision pass runs, and check their input when they finally execute.
 */
#include "model/physics/geometry.h"

#include "foundation/console.h"
#include "model/physics/body.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_world.h"
#include "model/physics/tri_mesh.h"

#include <cmath>

using namespace qz::physics;

// The geometry transform is the library's way to carry a shape away from its body's origin;
// it is marked deprecated in favour of per-geometry offsets, which cannot exist without a body.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace {

// DestroyShape raises this only while it still holds a geometry; for one that is already gone, the
// count has to come through CountDestruction.
uint32_t g_GeometryDestructions = 0;

// Whether the library lets the geometry be placed and attached to a body.
bool IsPlaceable(dGeomID geom) {
    // The null test must come first, because the class query reads the geometry.
    return geom != nullptr && dGeomGetClass(geom) != dPlaneClass && !dGeomIsSpace(geom);
}

}  // namespace

uint32_t GeometryDestructionCount() {
    return g_GeometryDestructions;
}

void qzGeometry::CountDestruction() {
    ++g_GeometryDestructions;
}

qzGeometry::qzGeometry() {
    // Clears bits 0 to 6 and leaves the higher ones as they are.
    flags &= ~0x7Fu;
}

qzGeometry::~qzGeometry() {
    // Passes no mesh data. If a derived destructor has called DestroyShape already, geom_ is null
    // here and the short path is taken.
    DestroyShape(nullptr);
}

bool qzGeometry::CheckSize(const char* what, float value) {
    // The finite test turns away NaN and infinity. Zero passes, which the constructors rely on
    // when they replace a refused size with 0; setters keep the old size instead.
    if (std::isfinite(value) && value >= 0.0f) {
        return true;
    }
    ConsolePrintf(&g_Console, "qzGeometry: %s %g refused", what, value);
    return false;
}

// Both handles start out equal. The data pointer leads from the library's geometry back to this
// wrapper.
void qzGeometry::AdoptShape(dxGeom* shape) {
    geom_ = shape;
    shape_ = shape;
    shapeClass_ = shape != nullptr ? dGeomGetClass(shape) : -1;
    dGeomSetData(shape, this);
}

// The handles are cleared before the world is told, so a repeated call finds geom_ null and
// returns early. Mesh data, if given, travels with the geometry and is let go only after it, since
// a mesh geometry refers to its data until destroyed.
void qzGeometry::DestroyShape(qzTriMeshData* dataToRelease) {
    if (geom_ == nullptr) {
        // The world destroyed the library's geometry already; it still knows the wrapper.
        if (world_ != nullptr) {
            world_->ForgetDeferred(this);
            world_->UnregisterGeometry(this);
            world_ = nullptr;
        }
        return;
    }
    ++g_GeometryDestructions;
    // From now on the pass that may still be running skips the library's geometry.
    dGeomSetData(geom_, nullptr);
    dGeomSetData(shape_, nullptr);
    // The library detaches the geometry from its body when it destroys it.
    if (qzBody* body = GetBody()) {
        // GetBody reads through geom_, so this has to happen before the handle is cleared. The
        // body may point to another of its geometries, and that pointer must stay.
        if (body->geometry_ == this) {
            body->geometry_ = nullptr;
        }
    }
    if (world_ != nullptr) {
        // Deferred calls capture this wrapper's address, so they must not outlive it.
        world_->ForgetDeferred(this);
    }
    dxGeom* geom = geom_;
    geom_ = nullptr;
    shape_ = nullptr;
    shapeClass_ = -1;
    if (world_ != nullptr) {
        // Destroying takes the geometry out of the space as well.
        flags &= ~InWorld;
        // The local copy keeps the next two calls independent of what unregistering does to
        // world_.
        qzPhysicsWorld* world = world_;
        world->UnregisterGeometry(this);
        world->DestroyGeometryId(geom, dataToRelease);
    } else {
        // The outer handle is enough for a wrapped shape too: its transform was made with cleanup
        // on and takes the inner shape along.
        dGeomDestroy(geom);
        if (dataToRelease != nullptr) {
            dataToRelease->ReleaseUse();
        }
    }
}

bool qzGeometry::InPass() const {
    // Without a world there is no pass, so calls on a free geometry take effect at once.
    return world_ != nullptr && world_->IsInPass();
}

void qzGeometry::Defer(std::function<void()> call) {
    // Uses world_ unchecked: call it only after InPass has returned true, which implies a world.
    world_->Defer(this, std::move(call));
}

qzEntity* qzGeometry::GetOwner(int32_t) {
    return owner;
}

void qzGeometry::SetPosition(const qzVector3& position) {
    // The lambda copies the vector, because the caller's reference may be dead when the call runs
    // later. The checks below then run against the state at that time, not at the time of the
    // request.
    if (DeferDuringPass([=, this] { SetPosition(position); })) {
        return;
    }
    if (geom_ == nullptr) {
        return;
    }
    if (!IsFinite(position)) {
        ConsolePrintf(&g_Console, "qzGeometry: non-finite position refused");
        return;
    }
    // For a geometry attached to a body, the library moves the body as well.
    dGeomSetPosition(geom_, position.x, position.y, position.z);
}

void qzGeometry::SetQuaternion(const qzQuaternion& rotation) {
    if (DeferDuringPass([=, this] { SetQuaternion(rotation); })) {
        return;
    }
    if (geom_ == nullptr) {
        return;
    }
    if (!IsUsableQuaternion(rotation)) {
        ConsolePrintf(&g_Console, "qzGeometry: unusable rotation refused");
        return;
    }
    dQuaternion q;
    FromQuaternion(q, rotation);
    // A matrix cannot tell q from -q, so GetQuaternion may return the negated quaternion, which is
    // the same rotation.
    dMatrix3 r;
    dQtoR(q, r);
    dGeomSetRotation(geom_, r);
}

qzVector3 qzGeometry::GetPosition() {
    if (geom_ == nullptr) {
        return {};
    }
    // For a wrapped shape this is the transform's position, without the offset.
    return ToVector3(dGeomGetPosition(geom_));
}

void qzGeometry::GetQuaternion(qzQuaternion& out) {
    QuaternionFromGeomRotation(out, geom_);
}

// Serves both the outer rotation (GetQuaternion) and the inner one (GetOffsetQuaternion). A null
// geometry, a plane or a space gives the default quaternion.
void QuaternionFromGeomRotation(qzQuaternion& out, dxGeom* geom) {
    if (geom == nullptr || !IsPlaceable(geom)) {
        out = qzQuaternion();
        return;
    }
    dQuaternion q;
    dRtoQ(dGeomGetRotation(geom), q);
    out = ToQuaternion(q);
}

void qzGeometry::SetBody(qzBody* body) {
    if (DeferDuringPass([=, this] { SetBody(body); })) {
        return;
    }
    if (geom_ == nullptr) {
        return;
    }
    // A body keeps no pointer to a geometry that left it.
    qzBody* previous = GetBody();
    if (previous != nullptr && previous != body && previous->geometry_ == this) {
        previous->geometry_ = nullptr;
    }
    dBodyID id = body != nullptr ? body->GetBodyId() : nullptr;
    dGeomSetBody(geom_, id);
    // The library's body sits at the centre of mass: the shape keeps its place on the body.
    if (id != nullptr && body->centre_ != kZeroVector3) {
        // With the centre at (0, 0.5, 0) the shape is set at (0, -0.5, 0) from the library's body.
        // The call needs a body, so it follows dGeomSetBody.
        dGeomSetOffsetPosition(geom_, -body->centre_.x, -body->centre_.y, -body->centre_.z);
    }
}

void qzGeometry::SetTransform(const qzMatrix& transform) {
    if (DeferDuringPass([=, this] { SetTransform(transform); })) {
        return;
    }
    if (geom_ == nullptr || !IsPlaceable(geom_)) {
        return;
    }
    if (!IsFiniteRotation(transform.m) || !IsFinite(MatrixTranslation(transform))) {
        ConsolePrintf(&g_Console, "qzGeometry: non-finite transform refused");
        return;
    }
    dMatrix3 r;
    FromRotationRows(r, transform.m);
    dGeomSetRotation(geom_, r);
    // Rows hold four values with the translation last: a move by (1, 2, 3) is m[3] = 1, m[7] = 2,
    // m[11] = 3.
    dGeomSetPosition(geom_, transform.m[3], transform.m[7], transform.m[11]);
}

void qzGeometry::GetRotationMatrix(qzMatrix3& out) {
    if (geom_ == nullptr || !IsPlaceable(geom_)) {
        out = kIdentityMatrix3;
        return;
    }
    ToRotationRows(out.m, dGeomGetRotation(geom_));
}

void qzGeometry::GetTransform(qzMatrix& out) {
    if (geom_ == nullptr || !IsPlaceable(geom_)) {
        out = kIdentityMatrix;
        return;
    }
    ToRotationRows(out.m, dGeomGetRotation(geom_));
    const dReal* p = dGeomGetPosition(geom_);
    out.m[3] = static_cast<float>(p[0]);
    out.m[7] = static_cast<float>(p[1]);
    out.m[11] = static_cast<float>(p[2]);
    // The bottom row is always written as 0, 0, 0, 1, so the caller need not prepare the matrix.
    out.m[12] = out.m[13] = out.m[14] = 0.0f;
    out.m[15] = 1.0f;
}

void qzGeometry::AddToWorld(qzPhysicsWorld* world) {
    if (world != nullptr) {
        world->AddGeometry(this);
    }
}

void qzGeometry::RemoveFromWorld(qzPhysicsWorld* world) {
    if (world != nullptr) {
        world->RemoveGeometry(this);
    }
}

// The wrapper stores no body pointer. The library keeps the link, and the library body's data
// pointer leads to the qzBody.
qzBody* qzGeometry::GetBody() const {
    if (geom_ == nullptr) {
        return nullptr;
    }
    dBodyID body = dGeomGetBody(geom_);
    return body != nullptr ? static_cast<qzBody*>(dBodyGetData(body)) : nullptr;
}

// Not deferred, and neither is Disable: both act at once, even during a pass.
void qzGeometry::Enable() {
    if (geom_ != nullptr) {
        dGeomEnable(geom_);
    }
}

void qzGeometry::Disable() {
    if (geom_ != nullptr) {
        dGeomDisable(geom_);
    }
}

void qzGeometry::SetCategoryBits(uint32_t bits) {
    if (DeferDuringPass([=, this] { SetCategoryBits(bits); })) {
        return;
    }
    // The world is told only about real changes. Where long has 64 bits, a new geometry holds
    // ~0ul, so a first call with 0xFFFFFFFF still counts as a change.
    if (geom_ != nullptr && dGeomGetCategoryBits(geom_) != bits) {
        dGeomSetCategoryBits(geom_, bits);
        if (world_ != nullptr) {
            world_->GeometriesChanged();
        }
    }
}

uint32_t qzGeometry::GetCategoryBits() const {
    return geom_ != nullptr ? static_cast<uint32_t>(dGeomGetCategoryBits(geom_)) : 0;
}

void qzGeometry::SetCollideBits(uint32_t bits) {
    if (DeferDuringPass([=, this] { SetCollideBits(bits); })) {
        return;
    }
    if (geom_ != nullptr && dGeomGetCollideBits(geom_) != bits) {
        dGeomSetCollideBits(geom_, bits);
        if (world_ != nullptr) {
            world_->GeometriesChanged();
        }
    }
}

uint32_t qzGeometry::GetCollideBits() const {
    return geom_ != nullptr ? static_cast<uint32_t>(dGeomGetCollideBits(geom_)) : 0;
}

void qzGeometry::GetBoundingBox(qzBox& out) {
    if (geom_ == nullptr) {
        out = qzBox();
        return;
    }
    dReal aabb[6];
    dGeomGetAABB(geom_, aabb);
    // The library gives minimum and maximum in turn for each axis: x from 2 to 6 becomes centre 4
    // and half extent 2.
    out.centre = {static_cast<float>((aabb[0] + aabb[1]) / 2),
                  static_cast<float>((aabb[2] + aabb[3]) / 2),
                  static_cast<float>((aabb[4] + aabb[5]) / 2)};
    out.halfExtents = {static_cast<float>((aabb[1] - aabb[0]) / 2),
                       static_cast<float>((aabb[3] - aabb[2]) / 2),
                       static_cast<float>((aabb[5] - aabb[4]) / 2)};
}

void qzGeometry::SetGeomUserData() {
    if (geom_ != nullptr) {
        dGeomSetData(geom_, this);
    }
}

// Moves the geometry's outside role to a new transform and keeps the old geometry as its inner
// shape. Body, filter bits and enabled state are read first, while geom_ still names the shape,
// and given to the transform afterwards. A second call does nothing.
void qzGeometry::MakeOffsetGeometry() {
    if (DeferDuringPass([=, this] { MakeOffsetGeometry(); })) {
        return;
    }
    if ((flags & Wrapped) || geom_ == nullptr) {
        return;
    }
    if (!IsPlaceable(shape_)) {
        ConsolePrintf(&g_Console, "qzGeometry: a plane cannot be offset");
        return;
    }
    flags |= Wrapped;
    qzBody* body = GetBody();
    unsigned long category = dGeomGetCategoryBits(geom_);
    unsigned long collide = dGeomGetCollideBits(geom_);
    bool enabled = dGeomIsEnabled(geom_) != 0;

    // The library accepts a shape into a transform only when it has no body and is in no space,
    // hence this detachment and the removal below.
    SetBody(nullptr);
    // The inner shape lets everything through, so the transform's bits and enabled state alone
    // decide.
    dGeomSetCategoryBits(shape_, ~0ul);
    dGeomSetCollideBits(shape_, ~0ul);
    dGeomEnable(shape_);
    dSpaceID space = world_ != nullptr ? world_->space_ : nullptr;
    if (space != nullptr && dGeomGetSpace(shape_) == space) {
        dSpaceRemove(space, shape_);
    }

    if (world_ != nullptr) {
        world_->GeometriesChanged();
    }
    dGeomID transform = dCreateGeomTransform(nullptr);
    dGeomTransformSetInfo(transform, 1);  // contacts name the transform
    // From here the shape's own position and rotation count relative to the transform.
    dGeomTransformSetGeom(transform, shape_);
    dGeomTransformSetCleanup(transform, 1);  // destroying it destroys the shape
    geom_ = transform;

    // SetBody works on geom_, so it must come after the switch to the transform.
    SetBody(body);
    dGeomSetCategoryBits(transform, category);
    dGeomSetCollideBits(transform, collide);
    if (enabled) {
        dGeomEnable(transform);
    } else {
        dGeomDisable(transform);
    }
    if (space != nullptr && (flags & InWorld)) {
        dSpaceAdd(space, transform);
    }
    // Contacts and candidate pairs now name the transform, so it needs the way back to the
    // wrapper.
    dGeomSetData(transform, this);
}

void qzGeometry::SetOffset(const qzVector3& offset) {
    if (DeferDuringPass([=, this] { SetOffset(offset); })) {
        return;
    }
    // The first offset does the wrapping. A plane stays unwrapped and leaves at the next test.
    MakeOffsetGeometry();
    if (!(flags & Wrapped)) {
        return;
    }
    if (!IsFinite(offset)) {
        ConsolePrintf(&g_Console, "qzGeometry: non-finite offset refused");
        return;
    }
    // Owners set their shapes' offsets every step (a car's wheels); an unchanged one is not
    // moved again, which would only mark the shape for a new bounding box.
    const dReal* current = dGeomGetPosition(shape_);
    // Exact comparison works because the same float always converts to the same dReal.
    if (current[0] == dReal(offset.x) && current[1] == dReal(offset.y) &&
        current[2] == dReal(offset.z)) {
        return;
    }
    dGeomSetPosition(shape_, offset.x, offset.y, offset.z);
}

void qzGeometry::GetOffsetQuaternion(qzQuaternion& out) {
    if (!(flags & Wrapped) || shape_ == nullptr) {
        out = qzQuaternion();
        return;
    }
    QuaternionFromGeomRotation(out, shape_);
}

// Shapes.

qzSphereGeometry::qzSphereGeometry(float radius) {
    // A refused radius still gives a sphere, of radius 0, so later calls have a shape to work on.
    AdoptShape(dCreateSphere(nullptr, CheckSize("sphere radius", radius) ? radius : 0.0f));
}

void qzSphereGeometry::SetRadius(float radius) {
    if (DeferDuringPass([=, this] { SetRadius(radius); })) {
        return;
    }
    if (CheckSize("sphere radius", radius)) {
        // Sizes go to the inner shape: after wrapping, the outer geometry is a transform and has
        // no radius.
        dGeomSphereSetRadius(GetShapeId(), radius);
    }
}

float qzSphereGeometry::GetRadius() const {
    return static_cast<float>(dGeomSphereGetRadius(GetShapeId()));
}

namespace {
bool CheckHalfExtents(const qzVector3& h) {
    if (IsFinite(h) && h.x >= 0.0f && h.y >= 0.0f && h.z >= 0.0f) {
        return true;
    }
    ConsolePrintf(&g_Console, "qzGeometry: box half extents (%g, %g, %g) refused", h.x, h.y, h.z);
    return false;
}
}  // namespace

qzBoxGeometry::qzBoxGeometry(const qzVector3& halfExtents) {
    qzVector3 h = CheckHalfExtents(halfExtents) ? halfExtents : kZeroVector3;
    // The library takes full side lengths: half extents (1, 0.5, 2) become 2, 1, 4. GetHalfExtents
    // halves them again.
    AdoptShape(dCreateBox(nullptr, 2.0f * h.x, 2.0f * h.y, 2.0f * h.z));
}

void qzBoxGeometry::SetHalfExtents(const qzVector3& h) {
    if (DeferDuringPass([=, this] { SetHalfExtents(h); })) {
        return;
    }
    if (CheckHalfExtents(h)) {
        dGeomBoxSetLengths(GetShapeId(), 2.0f * h.x, 2.0f * h.y, 2.0f * h.z);
    }
}

qzVector3 qzBoxGeometry::GetHalfExtents() const {
    dVector3 lengths;
    dGeomBoxGetLengths(GetShapeId(), lengths);
    return Vector3Scale(ToVector3(lengths), 0.5f);
}

// Gives the eight corners in world space and twelve edges as index pairs, with the offset and its
// rotation included when the box is wrapped.
void qzBoxGeometry::GetCorners(qzVector3 corners[8], int32_t edges[24]) {
    const dReal* r = dGeomGetRotation(GetGeomId());
    qzMatrix3 rotation;
    ToRotationRows(rotation.m, r);
    qzVector3 inner = kZeroVector3;
    if (flags & Wrapped) {
        inner = ToVector3(dGeomGetPosition(GetShapeId()));
    }
    // The offset is expressed in the transform's axes, so it is turned by the outer rotation
    // before being added.
    qzVector3 centre =
        Vector3Add(ToVector3(dGeomGetPosition(GetGeomId())), Vector3Rotate(inner, rotation));
    qzQuaternion offsetRotation;
    GetOffsetQuaternion(offsetRotation);
    qzMatrix3 axes = Matrix3Multiply(Matrix3FromQuaternion(offsetRotation), rotation);
    qzVector3 h = GetHalfExtents();
    // The columns of the combined rotation are the box's own axes, each scaled to reach from the
    // centre to a face.
    qzVector3 x = Vector3Scale({axes.m[0], axes.m[4], axes.m[8]}, h.x);
    qzVector3 y = Vector3Scale({axes.m[1], axes.m[5], axes.m[9]}, h.y);
    qzVector3 z = Vector3Scale({axes.m[2], axes.m[6], axes.m[10]}, h.z);
    // Corners 0 to 3 lie on the -z side and 4 to 7 on the +z side. Unrotated at the origin with
    // half extents (1, 2, 3), corner 0 is (-1, -2, -3) and corner 6 is (1, 2, 3).
    corners[0] = centre - x - y - z;
    corners[1] = centre + x - y - z;
    corners[2] = centre + x + y - z;
    corners[3] = centre - x + y - z;
    corners[4] = centre - x - y + z;
    corners[5] = centre + x - y + z;
    corners[6] = centre + x + y + z;
    corners[7] = centre - x + y + z;
    // Four edges round the -y face, four round the +y face, then the four that join them. The
    // pairs depend on the corner order above.
    static constexpr int32_t kEdges[24] = {0, 1, 1, 5, 5, 4, 4, 0, 3, 2, 2, 6,
                                           6, 7, 7, 3, 3, 0, 2, 1, 6, 5, 7, 4};
    for (int i = 0; i < 24; ++i) {
        edges[i] = kEdges[i];
    }
}

qzLSSGeometry::qzLSSGeometry(float radius, float length) {
    // One bad value sets both sizes to 0. The length leaves out the round caps: radius 0.5 and
    // length 2 make a capsule 3 long overall.
    bool usable = CheckSize("capsule radius", radius) && CheckSize("capsule length", length);
    AdoptShape(dCreateCCylinder(nullptr, usable ? radius : 0.0f, usable ? length : 0.0f));
}

void qzLSSGeometry::SetRadius(float radius) {
    if (DeferDuringPass([=, this] { SetRadius(radius); })) {
        return;
    }
    if (!CheckSize("capsule radius", radius)) {
        return;
    }
    dReal oldRadius, length;
    // The library sets radius and length together, so the one to be kept is read first.
    dGeomCCylinderGetParams(GetShapeId(), &oldRadius, &length);
    dGeomCCylinderSetParams(GetShapeId(), radius, length);
}

void qzLSSGeometry::SetLength(float length) {
    if (DeferDuringPass([=, this] { SetLength(length); })) {
        return;
    }
    if (!CheckSize("capsule length", length)) {
        return;
    }
    dReal radius, oldLength;
    dGeomCCylinderGetParams(GetShapeId(), &radius, &oldLength);
    dGeomCCylinderSetParams(GetShapeId(), radius, length);
}

float qzLSSGeometry::GetRadius() const {
    dReal radius, length;
    dGeomCCylinderGetParams(GetShapeId(), &radius, &length);
    return static_cast<float>(radius);
}

float qzLSSGeometry::GetLength() const {
    dReal radius, length;
    dGeomCCylinderGetParams(GetShapeId(), &radius, &length);
    return static_cast<float>(length);
}

qzPlaneGeometry::qzPlaneGeometry(float a, float b, float c, float d) {
    // A zero normal has no direction to normalise. The library scales the rest to unit length: (0,
    // 2, 0, 4) becomes (0, 1, 0, 2), the plane y = 2.
    if (!std::isfinite(a) || !std::isfinite(b) || !std::isfinite(c) || !std::isfinite(d) ||
        (a == 0.0f && b == 0.0f && c == 0.0f)) {
        ConsolePrintf(&g_Console, "qzPlaneGeometry: plane (%g, %g, %g, %g) refused, using y = 0", a,
                      b, c, d);
        a = 0.0f, b = 1.0f, c = 0.0f, d = 0.0f;
    }
    AdoptShape(dCreatePlane(nullptr, a, b, c, d));
}

// A plane has no position in the library, so this override stops the call before it gets there;
// the other placement overrides do the same.
void qzPlaneGeometry::SetPosition(const qzVector3&) {
    ConsolePrintf(&g_Console, "qzPlaneGeometry: a plane cannot be placed");
}

void qzPlaneGeometry::SetQuaternion(const qzQuaternion&) {
    ConsolePrintf(&g_Console, "qzPlaneGeometry: a plane cannot be placed");
}

qzVector3 qzPlaneGeometry::GetPosition() {
    return kZeroVector3;
}

void qzPlaneGeometry::GetQuaternion(qzQuaternion& out) {
    out = qzQuaternion();
}

void qzPlaneGeometry::SetBody(qzBody* body) {
    // Null passes without a message, since a plane is never attached and there is nothing to undo.
    if (body != nullptr) {
        ConsolePrintf(&g_Console, "qzPlaneGeometry: a plane cannot be attached to a body");
    }
}

qzRayGeometry::qzRayGeometry(float length) {
    AdoptShape(dCreateRay(nullptr, CheckSize("ray length", length) ? length : 0.0f));
}

void qzRayGeometry::SetLength(float length) {
    if (DeferDuringPass([=, this] { SetLength(length); })) {
        return;
    }
    if (CheckSize("ray length", length)) {
        dGeomRaySetLength(GetShapeId(), length);
    }
}

float qzRayGeometry::GetLength() const {
    return static_cast<float>(dGeomRayGetLength(GetShapeId()));
}

void qzRayGeometry::SetParams(bool backfaceCull, bool firstContact) {
    if (DeferDuringPass([=, this] { SetParams(backfaceCull, firstContact); })) {
        return;
    }
    // The library wants first contact before backface culling, the reverse of this method's order.
    dGeomRaySetParams(GetShapeId(), firstContact ? 1 : 0, backfaceCull ? 1 : 0);
    backfaceCull_ = backfaceCull;
    firstContact_ = firstContact;
}

void qzRayGeometry::Set(const qzVector3& origin, const qzVector3& direction) {
    if (DeferDuringPass([=, this] { Set(origin, direction); })) {
        return;
    }
    // The direction is normalised by the library, which a zero vector does not allow. A refused
    // call leaves the ray as it was.
    if (!IsFinite(origin) || !IsFinite(direction) || direction == kZeroVector3) {
        ConsolePrintf(&g_Console, "qzRayGeometry: unusable origin or direction refused");
        return;
    }
    // Only the direction counts, not its size: (0, 0, 5) is kept as (0, 0, 1), and Get returns
    // that. The reach comes from SetLength.
    dGeomRaySet(GetShapeId(), origin.x, origin.y, origin.z, direction.x, direction.y, direction.z);
}

void qzRayGeometry::Get(qzVector3& origin, qzVector3& direction) const {
    dVector3 start, dir;
    dGeomRayGet(GetShapeId(), start, dir);
    origin = ToVector3(start);
    direction = ToVector3(dir);
}
