// The world's geometry: the level's static collision mesh, its kill plane and its debug view.
//
// `qzWorldGeometry` is a triangle-mesh collision geometry (model/physics/tri_mesh.h) that is
// also an entity. Each collision triangle has at most one owner, the placed object whose run of
// triangles it is; the physics layer asks `GetOwner` for the target of every triangle a body
// touches, so walls, surfaces, pickups and damage objects hear of their contacts. Triangles
// nobody claimed answer the geometry itself.
//
//     qzWorldGeometry* geometry = new qzWorldGeometry(nullptr, level);  // new mesh data
//     geometry->GetVertices() = ...; geometry->GetIndices() = ...;
//     geometry->ResetOwners();     // one empty slot per triangle
//     geometry->Build();
//     geometry->AddToPhysics(physicsWorld);   // the mesh, then the kill plane
//     geometry->ClaimTriangles(object, first, count);
//
// A claim is checked against the triangle count first: a run that does not lie inside the mesh
// is refused whole, with one console line naming the object, and claims nothing.
//
// Below the level lies the kill plane y = -360: a car body (category 0x200) that touches it is
// given back to the road after 0.1 s, unless it is traffic or the level has no road network
// to put it on. Cars are built above this folder; they answer `qzKillPlaneListener`.
//
// SHOWCOLLISION and SHOWCOLLISIONFACES toggle the program-wide switches of the debug view and
// print the mesh's vertex and triangle counts. While a switch is on, the geometry draws, in
// pass 20, the collision triangles near the view: their edges in white, their faces coloured by
// their normals. The commands are one object per name for the program; each geometry adds them
// to its level's command map, and the program's start-up adds them to the engine so that they
// answer before any level is loaded (the counts are then those of no mesh).
//
// Main thread only. The level's entity manager owns the geometry once it is added; the kill
// plane belongs to the geometry.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/colour.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "model/physics/tri_mesh.h"
#include "scene/render_messages.h"
#include "world/objects/collision_view_commands.h"
#include "world/objects/world_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

struct qzFrustum;
class qzMLP;
class qzPhysicsWorld;
class qzCarNet;

// What a car offers the kill plane (the car entity implements it).
class qzKillPlaneListener {
public:
    virtual ~qzKillPlaneListener() = default;
    virtual bool IsTrafficCar() const = 0;
    // Starts the respawn countdown unless one runs already.
    virtual void ScheduleRespawn(float delay) = 0;
};

// The triangles of the debug view, made for one camera.
struct qzCollisionView {
    std::vector<qzVector3> positions;
    std::vector<qzColour> colours;  // three a kept triangle, with the faces switch
    std::vector<uint32_t> indices;  // six a kept triangle (its edges), with the lines switch
};

class qzWorldGeometry : public qzTriMeshGeometry, public qzEntity {
    QZ_CLASS(qzWorldGeometry, qzEntity, QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzExtDamageMessage, OnExtDamage),
             QZ_ON(qzMessages::qzCollision, OnCollision))
public:
    static constexpr float kKillPlaneHeight = -360.0f;
    static constexpr uint32_t kCarCategory = 0x200;
    static constexpr float kRespawnDelay = 0.1f;

    // Shares the mesh data (or makes new data for null); adds the debug commands to the
    // level's command map when a level is given.
    qzWorldGeometry(qzTriMeshData* data, qzMLP* level);
    ~qzWorldGeometry() override;

    qzEntity* GetOwner(int32_t triangle) override;

    // One empty owner slot per triangle of the mesh.
    void ResetOwners();
    // Makes the object the owner of triangles first .. first + count - 1. False, with a
    // console line, when that run is not inside the mesh (nothing is claimed).
    bool ClaimTriangles(qzEntity* object, int32_t first, int32_t count, const qzSharedString& name);
    size_t OwnerCount() const { return owners_.size(); }

    // Adds the mesh and then the kill plane to the world's space.
    void AddToPhysics(qzPhysicsWorld* world);

    // The network a fallen car is put back on; without one nobody respawns.
    void SetRoadNetwork(qzCarNet* network) { roadNetwork_ = network; }

    qzPlaneGeometry* KillPlane() const { return killPlane_.get(); }

    void OnRender(qzRender* request);
    void OnExtDamage() {}
    void OnCollision(qzCollisionInfo* collision);

    // The triangles of the debug view seen by the frustum, for the switches given.
    void BuildCollisionView(const qzFrustum& frustum, bool lines, bool faces,
                            qzCollisionView& view);

private:
    qzMLP* level_;
    std::vector<qzEntity*> owners_;
    std::unique_ptr<qzPlaneGeometry> killPlane_;
    qzCarNet* roadNetwork_ = nullptr;
};

// The two switches of the collision view (off at start).
bool ShowCollision();
bool ShowCollisionFaces();
void SetShowCollision(bool lines, bool faces);
