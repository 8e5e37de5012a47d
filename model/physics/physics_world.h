// The simulation world: bodies, the space their geometries collide in, and the step.
//
// A level makes one world, its space and its gravity, and for every fixed physics step runs
// the collision pass and then the step:
//
//     qzPhysicsWorld world;
//     world.CreateSpace();
//     world.SetGravity({0.0f, -9.81f, 0.0f});
//     for (;;) {
//         world.Collide();       // contacts become contact joints (collision_pass.cpp)
//         world.Step(1 / 60.0f);  // quick step, repairs, rest, force reports
//     }
//
// Geometries join and leave the space through `AddGeometry`, `RemoveGeometry` and
// `DestroyGeometry`; while a collision pass runs (also when a message handler asks) those
// changes wait in a list and take effect when the pass ends. The contact joints a pass makes
// live until the end of the next `Step`, which sends `qzPhysicsForce` to their listeners.
//
// Tracked bodies (`qzBody::Tracked`) keep a history of their last 50 good states: a body whose
// state turns invalid in a step is put back to its last good state at rest, and a body that
// stays slow for over a second is disabled. Before each step every body is checked as well:
// the library cannot integrate non-finite numbers, so a body holding any is put back (tracked
// bodies to their history, others to their last good pose, with a console line) and never
// reaches the library.
//
// Bodies, geometries and hinges may be destroyed before or after their world, in any order:
// the world forgets them when they go, and they forget the world when it goes. Main thread
// only.
//
// `CollideGeometry` (one geometry against the space: probe rays, sensor spheres) answers as the
// space's own test of one geometry would (the same pairs, filters and messages), without
// walking every geometry of the space: the world keeps, for each pair of category and collide
// bits it was asked with, the geometries whose bits can meet them, and tests only those (in
// the space, enabled, with a size, off the geometry's body, boxes overlapping). Those lists are
// made again after any geometry joins or leaves the world, changes its bits or its library
// geometry; a car's per-frame setting of unchanged bits does not count. A race's 31 probing
// drivers otherwise walk every car's shapes a few times a frame each. A list a query walks
// lives until the outermost query ends, so a handler that makes it anew frees nothing under the
// loop. A probe that is only ever asked this way joins the world with `AddQueryGeometry`: the
// world knows it, its space does not, so moving it before each cast marks nothing there.
// `ProbeFindsNothing` answers before such a cast, without moving the ray, when the cast would
// surely meet nothing and send no message (every candidate refused, out of reach, or a static
// mesh whose grid shows no triangle near the segment); a probe that seldom meets anything asks
// it first and is cast only when the world cannot tell.
//
// The space's own clean-up is off: the wrappers destroy their geometries. A geometry destroyed
// during a pass is skipped by the rest of the pass (its user data is cleared at once) and stops
// a pair whose geometry a handler destroyed. `CollideGeometries` with a world raises the same
// nesting counter as the pass, so a handler's destruction cannot free a geometry under the
// test. Contacts that a handler leaves with a zero or non-finite normal or surface are dropped.
// The contact buffer of one pair holds 50 records. A world destroyed first lets its
// geometries, bodies and hinges forget it.
//
// Most contacts and triangles of a level belong to owners that listen to neither `qzContact`
// nor `qzTriangleContact` (the road under a car): for them the pass makes no records and sends
// nothing, and the contact gets the surface two untouched records would give. Which owners
// have no handler is remembered within one pair test only, and forgotten whenever a handler
// runs, since a handler may end an owner and another may take its place.
//
// The world's error reduction is 0.99: a penetration is undone in one step. A body resting on
// triangles is then pushed out to a depth of exactly 0, where the triangle test finds no
// contact on the next step, so it falls for one step, sinks in, is pushed out again, and
// jitters at one step of gravity for ever. `SetContactSurfaceLayer` (0 until set) names a depth
// up to which a contact only stops the bodies moving further in; deeper than one step of
// gravity's fall, it keeps a resting contact a contact. A level sets it for its scale.
// The same error reduction pushes a deep penetration out at its depth times the step rate: a
// car's wheel knocked 2 units into the road came out at over 100 units a second and
// threw the car up. `SetContactMaxCorrectingVelocity` (unlimited until set) caps that speed; a
// contact still stops the bodies moving further in, it only undoes the depth more slowly.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/physics/joint.h"
#include "model/physics/physics_ids.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class qzBody;
class qzGeometry;
class qzRayGeometry;
class qzTriMeshData;

// Entities found to have no handler for one message: sending it to them would run no code, so
// the sender may skip making its record. A handler that runs could end an entity and let
// another take its address, so whoever sends the message forgets the answers after each send.
class qzSilentTargets {
public:
    explicit qzSilentTargets(int32_t messageId) : messageId_(messageId) {}
    // True for null and for an entity without a handler for the message.
    bool IsSilent(qzEntity* target) {
        if (target == nullptr || target == known_[0] || target == known_[1]) {
            return true;
        }
        if (target->HandlesMessage(messageId_)) {
            return false;
        }
        known_[1] = known_[0];
        known_[0] = target;
        return true;
    }
    void Forget() { known_[0] = known_[1] = nullptr; }

private:
    int32_t messageId_;
    // A pair's contacts and triangles have one or two owners on each side, seldom more.
    qzEntity* known_[2] = {nullptr, nullptr};
};

// One registered body and its state history.
struct qzBodyRecord {
    struct State {
        qzVector3 position;
        qzQuaternion rotation;
    };
    static constexpr size_t kHistoryLength = 50;

    qzBody* body = nullptr;
    std::vector<State> history;
    int32_t ringIndex = 0;
    float restTime = 0.0f;
    // The library's pose at the last check that found it valid (centre of mass, w x y z).
    bool hasGoodPose = false;
    double goodPosition[3] = {0.0, 0.0, 0.0};
    double goodRotation[4] = {1.0, 0.0, 0.0, 0.0};
};

class qzPhysicsWorld {
public:
    static constexpr int32_t kContactJointCount = 4096;
    // The most contacts one pair test reports.
    static constexpr int32_t kMaxContactsPerPair = 50;
    // Pending geometry operations.
    static constexpr uint32_t kPendingAdd = 1;
    static constexpr uint32_t kPendingRemove = 2;
    static constexpr uint32_t kPendingDestroy = 4;

    qzPhysicsWorld();
    ~qzPhysicsWorld();
    qzPhysicsWorld(const qzPhysicsWorld&) = delete;
    qzPhysicsWorld& operator=(const qzPhysicsWorld&) = delete;

    dxSpace* CreateSpace();
    void SetGravity(const qzVector3& gravity);
    // How deep a contact may sink before the step pushes it out; 0 (the default), a negative
    // or a non-finite depth has no layer.
    void SetContactSurfaceLayer(float depth);
    // The fastest a step pushes penetrating bodies apart; 0, a negative or a non-finite speed
    // leaves it unlimited.
    void SetContactMaxCorrectingVelocity(float speed);

    void AddGeometry(qzGeometry* geometry);
    // Makes the geometry known to the world (its deferrals, its messages, `CollideGeometry`)
    // without putting it in the space, and takes it out of the space when it was there: a probe
    // that is only ever tested by `CollideGeometry`. The space's pass never meets it, and
    // moving it marks nothing in the space to be cleaned.
    void AddQueryGeometry(qzGeometry* geometry);
    void RemoveGeometry(qzGeometry* geometry);
    void DestroyGeometry(qzGeometry* geometry);
    void FlushPendingGeometry();
    void Clean();

    void Step(float dt);
    // NaN, infinite, or beyond plus or minus 1,000,000.
    static bool IsBadPhysicsFloat(double x);
    void RemoveBody(qzBody* body);

    // The collision pass (collision_pass.cpp).
    void Collide();
    void CollideGeometry(qzGeometry* geometry);
    // Whether casting the query ray `ray` from `origin` along `direction` over `length` (setting
    // it so and calling CollideGeometry) would surely meet nothing and so tell nobody anything.
    // True only for a first-contact ray kept out of the space, on no body, whose owner does not
    // cull, outside a pass and with nothing waiting to be flushed, when every candidate is out of
    // reach of a box around the segment: refused by the filter, boxes apart, or a static mesh at
    // the origin whose owner does not cull and whose grid shows no triangle near the segment
    // (its pair test would then look at the grid alone and send nothing). False whenever it
    // cannot tell. The space is cleaned as the cast would clean it; the ray is not touched.
    bool ProbeFindsNothing(qzRayGeometry* ray, const qzVector3& origin, const qzVector3& direction,
                           float length);
    // The number of contacts found (0 for vetoed pairs).
    int CollidePair(qzGeometry* a, qzGeometry* b);
    // True when a's owner vetoed.
    bool SendCollision(qzGeometry* a, qzGeometry* b);

    dxWorld* GetWorldId() const { return world_; }
    dxSpace* GetSpaceId() const { return space_; }
    int32_t GetJointsInUse() const { return jointsInUse_; }
    qzContactJoint& GetContactJoint(int32_t index) { return contactJoints_[index]; }
    int32_t GetCollisionNesting() const { return nesting_; }
    const std::vector<qzBodyRecord>& GetBodyRecords() const { return bodies_; }
    size_t GetPendingCount() const { return pending_.size(); }
    // Whether the geometry's library geometry is in this world's space right now.
    bool IsInSpace(const qzGeometry* geometry) const;
    // Whether a collision pass is running: the library refuses to move, attach or reshape
    // anything in the space meanwhile, so such calls wait for the pass to end.
    bool IsInPass() const { return nesting_ > 0; }
    // Runs the call at the end of the running pass, unless the object goes first.
    void Defer(const void* object, std::function<void()> call);
    void ForgetDeferred(const void* object);

private:
    friend class qzBody;
    friend class qzGeometry;
    friend class qzHingeJoint;
    friend bool CollideGeometries(qzPhysicsWorld* world, qzGeometry* a, qzGeometry* b);
    friend int SendTriangleContact(qzGeometry* a, qzGeometry* b, int32_t triangle);

    struct PendingGeometry {
        uint32_t operations;
        dxGeom* geom;
        qzTriMeshData* dataToRelease;
    };
    // The library geometries whose bits can meet one pair of category and collide bits.
    struct QueryCandidates {
        unsigned long category = 0;
        unsigned long collide = 0;
        uint64_t generation = 0;
        std::unique_ptr<const std::vector<dxGeom*>> geoms;
    };

    // The bodies a contact joint binds (either may be null), from both sides' answers.
    using Responders = std::pair<qzBody*, qzBody*>;
    Responders ChooseResponders(qzGeometry* a, qzGeometry* b, qzBody* u, qzBody* v, int32_t ignoreA,
                                int32_t ignoreB, uint8_t soleA, uint8_t soleB);
    // Makes the contact joint of a contact that kept a responder, when its numbers are usable;
    // the surface is checked too when handlers made it.
    void AttachContact(dContact& contact, qzGeometry* a, qzGeometry* b, Responders responders,
                       bool editedSurface);

    void AddBody(qzBody* body);
    void RegisterGeometry(qzGeometry* geometry);
    void UnregisterGeometry(qzGeometry* geometry);
    void RegisterJoint(qzJoint* joint);
    void UnregisterJoint(qzJoint* joint);
    // Destroys now, or after the pass; the data's use is given back after the geometry goes.
    void DestroyGeometryId(dxGeom* geom, qzTriMeshData* dataToRelease);
    PendingGeometry& PendingFor(dxGeom* geom);
    // A geometry joined or left, or changed its bits or library geometry: the query lists
    // are made again when next asked.
    void GeometriesChanged() { ++geometryGeneration_; }
    // The list stays valid until the outermost running query ends, also when a handler makes
    // it anew meanwhile.
    const std::vector<dxGeom*>& CandidatesFor(unsigned long category, unsigned long collide);
    // Puts back every body whose state or accumulated force the library could not integrate.
    void RepairBeforeStep();
    void RestoreFromHistory(qzBodyRecord& record);
    void TrackBody(qzBodyRecord& record, float dt);
    void ReportForces(float dt);
    void EndContactJoints();

    std::unique_ptr<qzContactJoint[]> contactJoints_;
    int32_t jointsInUse_ = 0;
    // Whether a contact joint of this step has listeners to tell of its force.
    bool anyForceListeners_ = false;
    std::vector<qzEntity*> forceListeners_;
    std::vector<qzBodyRecord> bodies_;
    dxSpace* space_ = nullptr;
    dxWorld* world_ = nullptr;
    std::unique_ptr<dContact[]> contacts_;
    dxJointGroup* contactGroup_ = nullptr;
    int32_t nesting_ = 0;
    std::vector<PendingGeometry> pending_;
    std::vector<std::pair<const void*, std::function<void()>>> deferred_;
    std::vector<dxBody*> pendingBodies_;
    qzGeometry* firstGeometry_ = nullptr;
    uint64_t geometryGeneration_ = 1;
    std::vector<QueryCandidates> queryCandidates_;
    // Lists made anew while a query walked them, freed as the outermost query ends.
    std::vector<std::unique_ptr<const std::vector<dxGeom*>>> retiredCandidates_;
    int32_t queriesRunning_ = 0;
    std::vector<qzJoint*> joints_;
    // The owners without a qzTriangleContact handler, kept while the library tests one pair
    // (`CollidePair`); null otherwise and while a handler runs.
    qzSilentTargets* silentToTriangles_ = nullptr;
};
