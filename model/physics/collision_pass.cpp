// The collision pass: the space's broad phase, the filter on flags and bodies, the owners'
// messages, and the contact joints made from what they accept.
#include "model/physics/collision_pass.h"

#include "foundation/console.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/ode_convert.h"
#include "model/physics/physics_messages.h"
#include "model/physics/physics_world.h"
#include "model/physics/tri_mesh.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace qz::physics;

int MergeSphereTriMeshContacts(qzGeometry* a, qzGeometry* b, dContactGeom* contacts, int count,
                               int stride);

qzContactInfo::qzContactInfo() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzContact);
        return true;
    }();
    (void)registered;
}

namespace {

constexpr uint32_t kYielding = qzGeometry::Yielding;
constexpr uint32_t kActive = qzGeometry::Active;

// A handler may destroy a geometry; the library's geometry then waits for the end of the pass
// without its user data.
bool StillAlive(dGeomID geom, qzGeometry* wrapper) {
    return dGeomGetData(geom) == wrapper;
}

// Both still there after handlers ran; every destruction is counted, so while the count has
// not moved since `destructions` neither needs asking.
bool BothAlive(dGeomID o1, qzGeometry* a, dGeomID o2, qzGeometry* b, uint32_t destructions) {
    return GeometryDestructionCount() == destructions || (StillAlive(o1, a) && StillAlive(o2, b));
}

void CollideWrapped(qzPhysicsWorld* world, dGeomID o1, dGeomID o2);

dContactGeom& ContactAt(dContactGeom* contacts, int index, int stride) {
    return *reinterpret_cast<dContactGeom*>(reinterpret_cast<char*>(contacts) + index * stride);
}

// The library cannot solve a contact with a non-finite number or a zero normal.
bool IsSolvableGeometry(const dContactGeom& g) {
    bool finite = std::isfinite(g.pos[0]) && std::isfinite(g.pos[1]) && std::isfinite(g.pos[2]) &&
                  std::isfinite(g.normal[0]) && std::isfinite(g.normal[1]) &&
                  std::isfinite(g.normal[2]) && std::isfinite(g.depth);
    return finite && !(g.normal[0] == 0 && g.normal[1] == 0 && g.normal[2] == 0);
}

bool IsSolvableSurface(const dContact& c) {
    const dSurfaceParameters& s = c.surface;
    if (std::isnan(s.mu)) {
        return false;
    }
    if ((s.mode & dContactFDir1) &&
        !(std::isfinite(c.fdir1[0]) && std::isfinite(c.fdir1[1]) && std::isfinite(c.fdir1[2]))) {
        return false;
    }
    return std::isfinite(s.slip1) && std::isfinite(s.slip2) && std::isfinite(s.soft_erp) &&
           std::isfinite(s.soft_cfm) && std::isfinite(s.bounce) && std::isfinite(s.bounce_vel);
}

// Builds one side's record of a contact. `flip` names the second side, whose normal points
// the other way.
void FillContactRecord(qzContactInfo& info, qzGeometry* self, qzGeometry* other, qzBody* body,
                       qzBody* otherBody, const dContactGeom& c, bool flip) {
    info.geometry = self;
    info.otherGeometry = other;
    info.body = body;
    info.otherBody = otherBody;
    info.handler = self->GetOwner(flip ? c.side2 : c.side1);
    info.otherHandler = other->GetOwner(flip ? c.side1 : c.side2);
    info.position = ToVector3(c.pos);
    info.normal = ToVector3(c.normal);
    if (flip) {
        info.normal = Vector3Negate(info.normal);
    }
    info.depth = static_cast<float>(c.depth);
    info.keep = 1;
    info.continuePair = 1;
}

void CopyBack(dContactGeom& c, const qzContactInfo& info, bool flip) {
    qzVector3 normal = flip ? Vector3Negate(info.normal) : info.normal;
    c.pos[0] = info.position.x, c.pos[1] = info.position.y, c.pos[2] = info.position.z;
    c.normal[0] = normal.x, c.normal[1] = normal.y, c.normal[2] = normal.z;
    c.depth = info.depth;
}

enum class ContactAnswer { Use, Skip, StopPair };

// Sends the record to its handler and applies what came back.
ContactAnswer OfferContact(qzContactInfo& info, dContactGeom& c, bool flip) {
    if (info.handler == nullptr) {
        return ContactAnswer::Use;
    }
    if (!SendMessageTo(info.handler, qzMessages::qzContact, &info)) {
        return ContactAnswer::Use;
    }
    CopyBack(c, info, flip);
    if (info.keep == 0) {
        return info.continuePair == 0 ? ContactAnswer::StopPair : ContactAnswer::Skip;
    }
    return ContactAnswer::Use;
}

// The space's test skips a geometry without a size: a sphere or capsule of radius 0, a box
// with a side of 0.
bool HasNoSize(dGeomID geom) {
    switch (dGeomGetClass(geom)) {
        case dSphereClass:
            return dGeomSphereGetRadius(geom) == 0;
        case dBoxClass: {
            dVector3 sides;
            dGeomBoxGetLengths(geom, sides);
            return sides[0] == 0 || sides[1] == 0 || sides[2] == 0;
        }
        case dCapsuleClass: {
            dReal radius = 0;
            dReal length = 0;
            dGeomCapsuleGetParams(geom, &radius, &length);
            return radius == 0;
        }
        default:
            return false;
    }
}

// The space's box test, bound for bound.
bool BoxesOverlap(const dReal* a, const dReal* b) {
    return !(a[0] > b[1] || a[1] < b[0] || a[2] > b[3] || a[3] < b[2] || a[4] > b[5] ||
             a[5] < b[4]);
}

// Whether the wrapper's library geometry is a space (a transform never is).
bool IsSpace(qzGeometry* g) {
    return g->GetGeomId() == g->GetShapeId() && g->ShapeClass() >= dFirstSpaceClass &&
           g->ShapeClass() <= dLastSpaceClass;
}

bool IsShape(qzGeometry* g, int shapeClass) {
    return g->GetShapeId() != nullptr && g->ShapeClass() == shapeClass;
}

// A vector in the frame of a mesh turned by the library rotation `r`: the transposed rotation.
[[gnu::always_inline]] inline qzVector3 ToMeshFrame(const dReal* r, const dReal* v) {
    return qzVector3{static_cast<float>(r[0] * v[0] + r[4] * v[1] + r[8] * v[2]),
                     static_cast<float>(r[1] * v[0] + r[5] * v[1] + r[9] * v[2]),
                     static_cast<float>(r[2] * v[0] + r[6] * v[1] + r[10] * v[2])};
}

// Whether the pair is a first-contact ray and a mesh the segment grid answers for: an unwrapped
// ray asking for its first contact without culling back faces, and an unwrapped mesh on no body.
bool IsGridRayPair(qzGeometry* ray, qzGeometry* mesh) {
    if (!IsShape(ray, dRayClass) || !IsShape(mesh, dTriMeshClass) ||
        ray->GetGeomId() != ray->GetShapeId() || mesh->GetGeomId() != mesh->GetShapeId() ||
        dGeomGetBody(mesh->GetShapeId()) != nullptr) {
        return false;
    }
    // Only a qzRayGeometry makes a ray.
    const auto* rayGeometry = static_cast<const qzRayGeometry*>(ray);
    return rayGeometry->FirstContact() && !rayGeometry->BackfaceCull();
}

// A ray that asks for its first contact against a mesh, through the mesh's segment grid: the
// nearest triangle the mesh's owners let through, as the library's contact of the pair would
// read (normal (v2 - v0) x (v1 - v0), depth the distance along the ray, the triangle as the
// mesh's side and -1 as the ray's; flipped when the ray comes first). -1 leaves the pair to the
// library.
int FirstContactRayAgainstMesh(qzGeometry* a, qzGeometry* b, dContactGeom* contacts) {
    const bool rayFirst = IsShape(a, dRayClass);
    qzGeometry* ray = rayFirst ? a : b;
    qzGeometry* mesh = rayFirst ? b : a;
    if (!IsGridRayPair(ray, mesh)) {
        return -1;
    }
    // Only a qzTriMeshGeometry makes a mesh shape, and it is its own shape's geometry.
    auto* meshGeometry = static_cast<qzTriMeshGeometry*>(mesh);
    dVector3 start;
    dVector3 direction;
    dGeomRayGet(ray->GetShapeId(), start, direction);
    const dReal length = dGeomRayGetLength(ray->GetShapeId());
    const dReal* p = dGeomGetPosition(mesh->GetShapeId());
    const dReal* r = dGeomGetRotation(mesh->GetShapeId());
    // Into the mesh's frame: the transposed rotation.
    const dReal o[3] = {start[0] - p[0], start[1] - p[1], start[2] - p[2]};
    static std::vector<qzTriMeshData::SegmentHit> hits;
    qzTriMeshData* data = meshGeometry->GetData();
    if (!data->SegmentHits(ToMeshFrame(r, o), ToMeshFrame(r, direction), static_cast<float>(length),
                           hits)) {
        return -1;
    }
    for (const qzTriMeshData::SegmentHit& hit : hits) {
        if (TriangleCallback(mesh->GetShapeId(), ray->GetShapeId(), hit.triangle) == 0) {
            continue;
        }
        // The triangle in the world, as the library places it (rotation, then position).
        qzVector3 corners[3];
        if (!data->BuiltTriangle(hit.triangle, corners)) {
            continue;
        }
        for (qzVector3& v : corners) {
            const dReal x = v.x, y = v.y, z = v.z;
            v = {static_cast<float>(r[0] * x + r[1] * y + r[2] * z + p[0]),
                 static_cast<float>(r[4] * x + r[5] * y + r[6] * z + p[1]),
                 static_cast<float>(r[8] * x + r[9] * y + r[10] * z + p[2])};
        }
        const qzVector3& v0 = corners[0];
        const qzVector3& v1 = corners[1];
        const qzVector3& v2 = corners[2];
        qzVector3 normal = Vector3Cross(v2 - v0, v1 - v0);
        const float size = Vector3Length(normal);
        if (!(size > 0.0f)) {
            continue;
        }
        normal = normal * (1.0f / size);
        dContactGeom& c = contacts[0];
        for (int axis = 0; axis < 3; ++axis) {
            c.pos[axis] = start[axis] + direction[axis] * hit.distance;
        }
        c.pos[3] = 0;
        c.normal[0] = normal.x, c.normal[1] = normal.y, c.normal[2] = normal.z, c.normal[3] = 0;
        c.depth = hit.distance;
        c.g1 = mesh->GetShapeId();
        c.g2 = ray->GetShapeId();
        c.side1 = hit.triangle;
        c.side2 = -1;
        if (rayFirst) {
            std::swap(c.g1, c.g2);
            std::swap(c.side1, c.side2);
            for (int axis = 0; axis < 3; ++axis) {
                c.normal[axis] = -c.normal[axis];
            }
        }
        return 1;
    }
    return 0;
}

// Whether the geometry's owner would run nothing for `qzCollisionCull`.
bool IsDeafToCull(qzGeometry* g) {
    return g->owner == nullptr || !g->owner->HandlesMessage(qzMessages::qzCollisionCull.Id());
}

}  // namespace

// The merged contact of a flagged sphere against a triangle mesh: the mean position, the
// depth-weighted normal and the depth that keeps the summed push. The sphere's side value is 0;
// the contact keeps the call's order of the pair and its normal sign.
int MergeSphereTriMeshContacts(qzGeometry* a, qzGeometry* b, dContactGeom* contacts, int count,
                               int stride) {
    if (count < 2) {
        return count;
    }
    bool sphereFirst = (a->flags & qzGeometry::SphereTriMeshContact) && IsShape(a, dSphereClass) &&
                       IsShape(b, dTriMeshClass);
    bool sphereSecond = (b->flags & qzGeometry::SphereTriMeshContact) && IsShape(b, dSphereClass) &&
                        IsShape(a, dTriMeshClass);
    if (!sphereFirst && !sphereSecond) {
        return count;
    }
    dVector3 position = {0, 0, 0};
    dVector3 push = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const dContactGeom& c = ContactAt(contacts, i, stride);
        for (int axis = 0; axis < 3; ++axis) {
            position[axis] += c.pos[axis];
            push[axis] += c.normal[axis] * c.depth;
        }
    }
    dContactGeom& merged = ContactAt(contacts, 0, stride);
    dReal squared = push[0] * push[0] + push[1] * push[1] + push[2] * push[2];
    for (int axis = 0; axis < 3; ++axis) {
        merged.pos[axis] = position[axis] / count;
    }
    if (squared > 0) {
        dReal length = std::sqrt(squared);
        for (int axis = 0; axis < 3; ++axis) {
            merged.normal[axis] = push[axis] / length;
        }
    }
    merged.depth = std::sqrt(squared / count);
    if (sphereFirst) {
        merged.side1 = 0;
    } else {
        merged.side2 = 0;
    }
    return 1;
}

void qzPhysicsWorld::Collide() {
    if (space_ == nullptr) {
        return;
    }
    ++nesting_;
    dSpaceCollide(space_, this, &NearCallback);
    --nesting_;
    FlushPendingGeometry();
}

const std::vector<dxGeom*>& qzPhysicsWorld::CandidatesFor(unsigned long category,
                                                          unsigned long collide) {
    // A list a running query walks is kept until the outermost query ends.
    auto retire = [this](std::unique_ptr<const std::vector<dxGeom*>>& geoms) {
        if (geoms && queriesRunning_ > 0) {
            retiredCandidates_.push_back(std::move(geoms));
        }
        geoms.reset();
    };
    QueryCandidates* entry = nullptr;
    for (QueryCandidates& candidates : queryCandidates_) {
        if (candidates.category == category && candidates.collide == collide) {
            entry = &candidates;
            break;
        }
    }
    if (entry == nullptr) {
        // A handful of bit pairs ask in practice; a caller making up new ones each time
        // cannot grow the lists without end.
        if (queryCandidates_.size() >= 16) {
            for (QueryCandidates& candidates : queryCandidates_) {
                retire(candidates.geoms);
            }
            queryCandidates_.clear();
        }
        entry = &queryCandidates_.emplace_back();
        entry->category = category;
        entry->collide = collide;
    }
    if (entry->generation != geometryGeneration_ || !entry->geoms) {
        auto geoms = std::make_unique<std::vector<dxGeom*>>();
        for (qzGeometry* g = firstGeometry_; g != nullptr; g = g->nextInWorld_) {
            if (g->geom_ != nullptr && ((dGeomGetCategoryBits(g->geom_) & collide) != 0 ||
                                        (category & dGeomGetCollideBits(g->geom_)) != 0)) {
                geoms->push_back(g->geom_);
            }
        }
        retire(entry->geoms);
        entry->geoms = std::move(geoms);
        entry->generation = geometryGeneration_;
    }
    return *entry->geoms;
}

void qzPhysicsWorld::CollideGeometry(qzGeometry* g) {
    if (space_ == nullptr || g == nullptr || g->GetGeomId() == nullptr) {
        return;
    }
    dGeomID query = g->GetGeomId();
    ++nesting_;
    ++queriesRunning_;
    // What the space's own test of one geometry checks, over the geometries whose bits can
    // meet the query's only. Destruction waits for the pass, so every listed geometry lives
    // until the loop ends; one a handler destroys meanwhile has lost its user data and is
    // skipped by CollideWrapped. The space is cleaned as its own test would: which geometries
    // are marked moved decides the order of its list, and so the order of the next pass.
    dSpaceClean(space_);
    dReal bounds[6];
    dGeomGetAABB(query, bounds);
    dBodyID body = dGeomGetBody(query);
    const std::vector<dxGeom*>& candidates =
        CandidatesFor(dGeomGetCategoryBits(query), dGeomGetCollideBits(query));
    for (dxGeom* other : candidates) {
        if (other == query || dGeomGetSpace(other) != space_ || !dGeomIsEnabled(other) ||
            (body != nullptr && dGeomGetBody(other) == body)) {
            continue;
        }
        dReal otherBounds[6];
        dGeomGetAABB(other, otherBounds);
        if (!BoxesOverlap(otherBounds, bounds) || HasNoSize(other)) {
            continue;
        }
        // Listed geometries are wrappers' geometries, never spaces.
        CollideWrapped(this, other, query);
    }
    if (--queriesRunning_ == 0) {
        retiredCandidates_.clear();
    }
    --nesting_;
    FlushPendingGeometry();
}

bool qzPhysicsWorld::ProbeFindsNothing(qzRayGeometry* ray, const qzVector3& origin,
                                       const qzVector3& direction, float length) {
    if (ray == nullptr || space_ == nullptr || nesting_ > 0 || !pending_.empty() ||
        !pendingBodies_.empty() || !deferred_.empty()) {
        return false;
    }
    dGeomID query = ray->GetGeomId();
    if (query == nullptr || !IsShape(ray, dRayClass) || query != ray->GetShapeId() ||
        dGeomGetSpace(query) != nullptr || dGeomGetBody(query) != nullptr || !ray->FirstContact() ||
        ray->BackfaceCull() || !IsDeafToCull(ray)) {
        return false;
    }
    // Values the ray would refuse leave it as it was: those casts are not guessed at.
    if (!IsFinite(origin) || !IsFinite(direction) || direction == kZeroVector3 ||
        !std::isfinite(length) || length < 0.0f) {
        return false;
    }
    // The segment as the library normalises the direction, in a box with room for the rounding
    // of the float segment the grid tests (a few units in the last place).
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    const double scale = length / std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double lo[3];
    double hi[3];
    double largest = 0.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double e = o[axis] + d[axis] * scale;
        lo[axis] = std::min(o[axis], e);
        hi[axis] = std::max(o[axis], e);
        largest = std::max({largest, std::fabs(lo[axis]), std::fabs(hi[axis])});
    }
    const double margin = 1e-3 + 4e-6 * largest;
    dReal bounds[6];
    for (int axis = 0; axis < 3; ++axis) {
        bounds[2 * axis] = lo[axis] - margin;
        bounds[2 * axis + 1] = hi[axis] + margin;
    }
    const qzVector3 low{static_cast<float>(bounds[0]), static_cast<float>(bounds[2]),
                        static_cast<float>(bounds[4])};
    const qzVector3 high{static_cast<float>(bounds[1]), static_cast<float>(bounds[3]),
                         static_cast<float>(bounds[5])};
    // From here on as the cast: the space cleaned, then its candidates.
    dSpaceClean(space_);
    const std::vector<dxGeom*>& candidates =
        CandidatesFor(dGeomGetCategoryBits(query), dGeomGetCollideBits(query));
    for (dxGeom* other : candidates) {
        if (other == query || dGeomGetSpace(other) != space_ || !dGeomIsEnabled(other)) {
            continue;
        }
        dReal otherBounds[6];
        dGeomGetAABB(other, otherBounds);
        if (!BoxesOverlap(otherBounds, bounds) || HasNoSize(other)) {
            continue;
        }
        qzGeometry* wrapper = static_cast<qzGeometry*>(dGeomGetData(other));
        if (wrapper == nullptr || !ShouldCollide(wrapper, ray)) {
            continue;
        }
        if (!IsGridRayPair(ray, wrapper) || !IsDeafToCull(wrapper)) {
            return false;
        }
        const dReal* p = dGeomGetPosition(other);
        const dReal* r = dGeomGetRotation(other);
        const bool atOrigin = p[0] == 0 && p[1] == 0 && p[2] == 0 && r[0] == 1 && r[1] == 0 &&
                              r[2] == 0 && r[4] == 0 && r[5] == 1 && r[6] == 0 && r[8] == 0 &&
                              r[9] == 0 && r[10] == 1;
        if (!atOrigin ||
            !static_cast<qzTriMeshGeometry*>(wrapper)->GetData()->BoxMeetsNoTriangle(low, high)) {
            return false;
        }
    }
    return true;
}

void NearCallback(void* data, dGeomID o1, dGeomID o2) {
    if (o1 == o2) {
        return;
    }
    if (dGeomIsSpace(o1) || dGeomIsSpace(o2)) {
        dSpaceCollide2(o1, o2, data, &NearCallback);
        return;
    }
    CollideWrapped(static_cast<qzPhysicsWorld*>(data), o1, o2);
}

namespace {

void CollideWrapped(qzPhysicsWorld* world, dGeomID o1, dGeomID o2) {
    qzGeometry* a = static_cast<qzGeometry*>(dGeomGetData(o1));
    qzGeometry* b = static_cast<qzGeometry*>(dGeomGetData(o2));
    // A geometry destroyed earlier in this pass has no wrapper any more.
    if (a == nullptr || b == nullptr || !ShouldCollide(a, b)) {
        return;
    }
    // Without an owner nothing is sent, and nothing could end a geometry.
    const uint32_t destructions = GeometryDestructionCount();
    if (a->owner != nullptr &&
        (SendCollisionCull(a, b) || !BothAlive(o1, a, o2, b, destructions))) {
        return;
    }
    if (b->owner != nullptr &&
        (SendCollisionCull(b, a) || !BothAlive(o1, a, o2, b, destructions))) {
        return;
    }
    world->CollidePair(a, b);
}

}  // namespace

bool ShouldCollide(qzGeometry* a, qzGeometry* b) {
    uint32_t fa = a->flags;
    uint32_t fb = b->flags;
    if ((fa | fb) & qzGeometry::AlwaysCollide) {
        return true;
    }
    if ((fa & kActive) && (fb & kActive)) {
        return true;
    }
    if ((fa & kActive) && !(fb & kYielding)) {
        return true;
    }
    if ((fb & kActive) && !(fa & kYielding)) {
        return true;
    }
    if ((fa & kYielding) && (fb & kYielding)) {
        return false;
    }
    qzBody* bodyA = a->GetBody();
    qzBody* bodyB = b->GetBody();
    bool aCounts = bodyA != nullptr && (bodyA->IsEnabled() || (fb & kActive));
    bool bCounts = bodyB != nullptr && (bodyB->IsEnabled() || (fa & kActive));
    return aCounts || bCounts;
}

bool SendCollisionCull(qzGeometry* a, qzGeometry* b) {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzCollisionCull);
        return true;
    }();
    (void)registered;
    if (a->owner == nullptr) {
        return false;
    }
    qzCollisionInfo info{a, b, 1};
    SendMessageTo(a->owner, qzMessages::qzCollisionCull, &info);
    return info.keep == 0;
}

bool qzPhysicsWorld::SendCollision(qzGeometry* a, qzGeometry* b) {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzCollision);
        return true;
    }();
    (void)registered;
    qzEntity* owner = a->owner;
    if (owner == nullptr) {
        return false;
    }
    // Asked before the send: the class answers, and the handler may end the owner.
    bool listens = owner->HandlesMessage(qzMessages::qzPhysicsForce.Id());
    qzCollisionInfo info{a, b, 1};
    SendMessageTo(owner, qzMessages::qzCollision, &info);
    if (listens) {
        forceListeners_.push_back(owner);
    }
    return info.keep == 0;
}

void CombineContactSurfaces(dContact& c, const qzContactInfo& a, const qzContactInfo& b) {
    dSurfaceParameters& s = c.surface;
    // Nothing of an earlier contact in the same buffer slot stays behind.
    s = dSurfaceParameters{};
    s.mu = static_cast<dReal>(a.mu) * b.mu;
    if (a.frictionDirection != kZeroVector3) {
        s.mode = dContactFDir1;
        c.fdir1[0] = a.frictionDirection.x, c.fdir1[1] = a.frictionDirection.y,
        c.fdir1[2] = a.frictionDirection.z;
    } else if (b.frictionDirection != kZeroVector3) {
        s.mode = dContactFDir1;
        c.fdir1[0] = b.frictionDirection.x, c.fdir1[1] = b.frictionDirection.y,
        c.fdir1[2] = b.frictionDirection.z;
    }
    dReal sum = static_cast<dReal>(a.slip1) + b.slip1;
    if (sum > 0) {
        s.mode |= dContactSlip1;
        s.slip1 = sum;
    }
    sum = static_cast<dReal>(a.slip2) + b.slip2;
    if (sum > 0) {
        s.mode |= dContactSlip2;
        s.slip2 = sum;
    }
    sum = static_cast<dReal>(a.softErp) + b.softErp;
    if (sum > 0) {
        s.mode |= dContactSoftERP;
        s.soft_erp = sum;
    }
    sum = static_cast<dReal>(a.softCfm) + b.softCfm;
    if (sum > 0) {
        s.mode |= dContactSoftCFM;
        s.soft_cfm = sum;
    }
    sum = static_cast<dReal>(a.bounce) + b.bounce;
    if (sum > 0) {
        s.mode |= dContactBounce;
        s.bounce = sum;
        s.bounce_vel = static_cast<dReal>(a.bounceVelocity) * b.bounceVelocity;
    }
}

int qzPhysicsWorld::CollidePair(qzGeometry* a, qzGeometry* b) {
    dGeomID oa = a->GetGeomId();
    dGeomID ob = b->GetGeomId();
    if (oa == nullptr || ob == nullptr || oa == ob) {
        return 0;
    }
    if (IsSpace(a) || IsSpace(b)) {
        dSpaceCollide2(oa, ob, this, &NearCallback);
        return 0;
    }
    // Triangle handlers run from here on and may end either geometry.
    const uint32_t destructions = GeometryDestructionCount();
    qzSilentTargets silentToTriangles(qzMessages::qzTriangleContact.Id());
    qzSilentTargets* outerTriangles = std::exchange(silentToTriangles_, &silentToTriangles);
    int n = FirstContactRayAgainstMesh(a, b, &contacts_[0].geom);
    if (n < 0) {
        n = dCollide(oa, ob, kMaxContactsPerPair, &contacts_[0].geom, sizeof(dContact));
        n = MergeSphereTriMeshContacts(a, b, &contacts_[0].geom, n, sizeof(dContact));
    }
    silentToTriangles_ = outerTriangles;
    if (n <= 0) {
        return 0;
    }
    forceListeners_.clear();
    if (!(b->flags & kYielding) || (a->flags & kActive)) {
        if (a->owner != nullptr &&
            (SendCollision(a, b) || !BothAlive(oa, a, ob, b, destructions))) {
            return 0;
        }
    }
    if (!(a->flags & kYielding) || (b->flags & kActive)) {
        if (b->owner != nullptr &&
            (SendCollision(b, a) || !BothAlive(oa, a, ob, b, destructions))) {
            return 0;
        }
    }
    // The surface of two default records, which is usable.
    static const dSurfaceParameters defaultSurface = [] {
        dContact combined{};
        CombineContactSurfaces(combined, qzContactInfo(), qzContactInfo());
        return combined.surface;
    }();
    qzSilentTargets silentToContacts(qzMessages::qzContact.Id());
    // Handlers may move geometries to other bodies: the bodies are asked again after one ran.
    qzBody* bodyA = a->GetBody();
    qzBody* bodyB = b->GetBody();
    bool handlersRan = false;
    for (int i = 0; i < n; ++i) {
        dContact& c = contacts_[i];
        if (handlersRan) {
            bodyA = a->GetBody();
            bodyB = b->GetBody();
            handlersRan = false;
        }
        if (silentToContacts.IsSilent(a->GetOwner(c.geom.side1)) &&
            silentToContacts.IsSilent(b->GetOwner(c.geom.side2))) {
            // Nobody would read or edit the records: the contact is the library's with the
            // default surface.
            c.surface = defaultSurface;
            AttachContact(c, a, b, ChooseResponders(a, b, bodyA, bodyB, 0, 0, 0, 0), false);
            continue;
        }
        silentToContacts.Forget();
        handlersRan = true;

        qzContactInfo recordA;
        FillContactRecord(recordA, a, b, bodyA, bodyB, c.geom, false);
        ContactAnswer answer = OfferContact(recordA, c.geom, false);
        if (!BothAlive(oa, a, ob, b, destructions) || answer == ContactAnswer::StopPair) {
            return n;
        }
        if (answer == ContactAnswer::Skip) {
            continue;
        }
        qzContactInfo recordB;
        FillContactRecord(recordB, b, a, bodyB, bodyA, c.geom, true);
        answer = OfferContact(recordB, c.geom, true);
        if (!BothAlive(oa, a, ob, b, destructions) || answer == ContactAnswer::StopPair) {
            return n;
        }
        if (answer == ContactAnswer::Skip) {
            continue;
        }
        CombineContactSurfaces(c, recordA, recordB);
        AttachContact(
            c, a, b,
            ChooseResponders(a, b, recordA.body, recordB.body, recordA.ignoreResponse,
                             recordB.ignoreResponse, recordA.soleResponse, recordB.soleResponse),
            true);
    }
    return n;
}

qzPhysicsWorld::Responders qzPhysicsWorld::ChooseResponders(qzGeometry* a, qzGeometry* b, qzBody* u,
                                                            qzBody* v, int32_t ignoreA,
                                                            int32_t ignoreB, uint8_t soleA,
                                                            uint8_t soleB) {
    if (ignoreA == 1 && ignoreB == 1) {
        ignoreA = ignoreB = 0;
    }
    if ((a->flags & kYielding) || soleA != 0) {
        if (u != nullptr) {
            u->Enable();
        }
        v = nullptr;
    }
    if ((b->flags & kYielding) || soleB != 0) {
        if (v != nullptr) {
            v->Enable();
        }
        u = nullptr;
    }
    if (ignoreA == 1 && u != nullptr) {
        if (v != nullptr) {
            v->Enable();
        }
        u = nullptr;
    }
    if (ignoreB == 1 && v != nullptr) {
        if (u != nullptr) {
            u->Enable();
        }
        v = nullptr;
    }
    return {u, v};
}

void qzPhysicsWorld::AttachContact(dContact& c, qzGeometry* a, qzGeometry* b, Responders responders,
                                   bool editedSurface) {
    qzBody* u = responders.first;
    qzBody* v = responders.second;
    if ((u == nullptr && v == nullptr) || u == v) {
        return;
    }
    if (!IsSolvableGeometry(c.geom) || (editedSurface && !IsSolvableSurface(c))) {
        ConsolePrintf(&g_Console, "qzPhysicsWorld: a contact with unusable numbers was dropped");
        return;
    }
    if (jointsInUse_ >= kContactJointCount) {
        return;
    }
    if (!contactJoints_) {
        // Made on the first contact: a world that never collides (a server's empty level,
        // a loading that is thrown away) does not pay for the records.
        contactJoints_ = std::make_unique<qzContactJoint[]>(kContactJointCount);
    }
    qzContactJoint& record = contactJoints_[jointsInUse_];
    dJointID joint = dJointCreateContact(world_, contactGroup_, &c);
    dJointSetData(joint, &record);
    dJointAttach(joint, u != nullptr ? u->GetBodyId() : nullptr,
                 v != nullptr ? v->GetBodyId() : nullptr);
    record.joint_ = joint;
    if (u != nullptr) {
        record.body1_ = u, record.body2_ = v;
        record.geometry1_ = a, record.geometry2_ = b;
    } else {
        record.body1_ = v, record.body2_ = nullptr;
        record.geometry1_ = b, record.geometry2_ = a;
    }
    record.flags_ |= qzJoint::Attached;
    if (!forceListeners_.empty()) {
        record.listeners = forceListeners_;
        anyForceListeners_ = true;
        dJointSetFeedback(joint, reinterpret_cast<dJointFeedback*>(&record.feedback_));
    } else {
        // A new joint reports no feedback.
        record.listeners.clear();
    }
    ++jointsInUse_;
}

bool CollideGeometries(qzPhysicsWorld* world, qzGeometry* a, qzGeometry* b) {
    if (a == nullptr || b == nullptr || a == b || a->GetGeomId() == nullptr ||
        b->GetGeomId() == nullptr) {
        return false;
    }
    if (world != nullptr) {
        world->FlushPendingGeometry();
        // Raised so that a handler destroying a geometry cannot free it under this test.
        ++world->nesting_;
        int n = world->CollidePair(a, b);
        --world->nesting_;
        world->FlushPendingGeometry();
        return n > 0;
    }
    static std::vector<dContactGeom> contacts(4096);
    dGeomID oa = a->GetGeomId();
    dGeomID ob = b->GetGeomId();
    int n =
        dCollide(oa, ob, static_cast<int>(contacts.size()), contacts.data(), sizeof(dContactGeom));
    n = MergeSphereTriMeshContacts(a, b, contacts.data(), n, sizeof(dContactGeom));
    // Without a world destruction is immediate: any destruction ends the messages.
    uint32_t destructions = GeometryDestructionCount();
    for (int i = 0; i < n; ++i) {
        dContactGeom& c = contacts[static_cast<size_t>(i)];
        qzContactInfo recordA;
        FillContactRecord(recordA, a, b, a->GetBody(), b->GetBody(), c, false);
        ContactAnswer answer = OfferContact(recordA, c, false);
        if (GeometryDestructionCount() != destructions || answer == ContactAnswer::StopPair) {
            break;
        }
        if (answer == ContactAnswer::Skip) {
            continue;
        }
        qzContactInfo recordB;
        FillContactRecord(recordB, b, a, b->GetBody(), a->GetBody(), c, true);
        answer = OfferContact(recordB, c, true);
        if (GeometryDestructionCount() != destructions || answer == ContactAnswer::StopPair) {
            break;
        }
    }
    return n > 0;
}

void qzGeometry::CollideWithWorld() {
    if (world_ != nullptr) {
        world_->CollideGeometry(this);
    }
}

bool qzGeometry::CollideWith(qzGeometry* other) {
    return CollideGeometries(world_, this, other);
}
