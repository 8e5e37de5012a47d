// The level's world: its world file read in load steps, its collision geometry and physics
// world, and the fixed physics tick.
//
// A level makes one world (a client world with a video device, a `qzServerWorld` without, see
// server_world.h), sets up its entities and then calls the eight load steps in order, one call
// at a time, so that a loading screen can move between calls. Each step takes the level's
// sub-step counter and answers a progress fraction; exactly 1.0 finishes the step, and a step
// that needs several calls moves the counter on itself:
//
//     qzWorld* world = new qzWorld(level);
//     world->SetUpEntities(level->bare);
//     qzWorldLoading loading;
//     while (!loading.Loaded()) {
//         float progress = loading.Advance(*world);  // (finished steps + fraction) / 8
//     }
//     ...
//     int ticks = world->StepPhysics(frameTime);     // every unpaused frame
//
// The base world reads only what the simulation needs: the collision mesh (into the level's
// physics world, with the kill plane), the two road networks (into the level's pair and its
// entity manager); it reads past the path nodes, the connection net, the deco routes (keeping
// one entity id for each), the render meshes, the materials and the mesh groups, publishes its
// material table, and closes the file without reading the placed objects. A missing or refused
// world file is reported on the console (a missing one as missing), and every later step then
// finishes at once: the world loads empty, with its kill plane.
//
// StepPhysics runs fixed ticks of 1 / "StepSize" seconds (60 a second by default) for at most
// "MaxElapsedTime" seconds (0.1) of each frame; what is not simulated yet carries over as a
// remainder of 0 or below. Each tick updates the engine once, moves the network objects and the
// replay, sends `qzPreUpdate` and `qzUpdate` to the level's groups, collides and steps the
// physics world, and sends "CameraMultiplier" final updates. "INTPause" keeps the simulation
// (physics, updates, replay) still while the engine, network and final updates go on.
// StepPhysicsFixed is the dedicated server's tick: no engine update, no pause, no frame limit.
//
// The collision geometry, the road networks and the entities the steps make belong to the
// level's entity manager or the physics world; the world owns its physics world, its render
// queue (whose material table is the world's), its markers and its open file. Main thread only.
#pragma once

#include "foundation/math/box.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "render/pipeline/render_queue.h"
#include "world/objects/damage_messages.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzCamera;
class qzLevelMLP;
class qzPhysicsWorld;
class qzPropertyList;
class qzWorldFileReader;
class qzWorldGeometry;
class qzWorldObject;

struct qzWorldMarker {
    qzSharedString name;
    qzVector3 position;
    qzVector3 vector;
};

// An engine variable's float value, or the default while it is not set (or set to nothing).
float VariableFloat(const char16_t* name, float fallback);

// g_DamageScale (world/objects/damage_messages.h) is filled with its defaults by every world.

class qzEntity;

// Makes the level's minimap (the HUD map sits above the world loader), or null.
using qzHUDMapMaker = qzEntity* (*)(qzLevelMLP* level);
void SetHUDMapMaker(qzHUDMapMaker maker);

class qzWorld {
public:
    static constexpr int32_t kLoadStepCount = 8;
    static constexpr float kDefaultGravity = -196.2f;  // 20 x 9.81
    // A resting body may sink this far into what holds it up (5 mm) without being pushed out,
    // so that its contact holds from step to step instead of jittering (physics_world.h).
    static constexpr float kContactSurfaceLayer = 0.1f;
    // The fastest a step pushes apart bodies that have sunk into each other (1 m/s): a hard
    // knock that drives a wheel deep into the road must not throw the car up (physics_world.h).
    static constexpr float kContactMaxCorrectingVelocity = 20.0f;

    explicit qzWorld(qzLevelMLP* level);
    virtual ~qzWorld();
    qzWorld(const qzWorld&) = delete;
    qzWorld& operator=(const qzWorld&) = delete;

    // Hands the session's entity manager to the level (next id 1000), attaches the level's
    // groups to it and indexes the types the renderers look up.
    virtual void SetUpEntities(bool bare);

    // The render operations; a world without a video device draws nothing.
    virtual void CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                qzRenderQueue* queue, std::vector<qzEntity*>* list,
                                bool collectVisible) {}
    virtual void CollectVisibleInRegion(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                        int32_t callerWord, qzRenderQueue* queue) {}
    virtual void CollectAndRender(qzRender* context, int32_t firstPass, int32_t lastPass,
                                  qzRenderQueue* queue) {}
    virtual void PrepareFrame(qzRender* context) {}
    virtual void RenderPasses(qzRender* context, int32_t firstPass, int32_t lastPass,
                              qzRenderQueue* queue) {}
    virtual void FinishFrame(qzRender* context) {}
    virtual void PublishMaterials(qzMaterialTable* table) {}

    // The load steps, in order.
    virtual float OpenWorldFile(int32_t* subStep);
    virtual float LoadCollision(int32_t* subStep);
    virtual float LoadRoadNetworks(int32_t* subStep);
    virtual float LoadRenderMeshes(int32_t* subStep);
    virtual float LoadMaterials(int32_t* subStep);
    virtual float LoadMeshGroups(int32_t* subStep);
    virtual float LoadPlacedObjects(int32_t* subStep) { return 1.0f; }
    virtual float CloseWorldFile(int32_t* subStep);
    // Step 0..7 of the above.
    float RunLoadStep(int32_t step, int32_t* subStep);

    // The level's minimap, made through the maker `SetHUDMapMaker` was given and adopted by the
    // level's entity manager ("HUDMapEnabled" asks for it when the world file is read).
    void MakeHUDMap();

    // Runs fixed ticks for the frame's time; the number of ticks.
    int32_t StepPhysics(float elapsed);
    void StepPhysicsFixed(float elapsed);

    // The object factory (object_factory.cpp): a placed object's property text becomes the
    // object of the class its "ENTITY" key names, with its fade distances. Never null.
    static qzWorldObject* CreateObjectFromProperties(qzLevelMLP* level, const qzSharedString& name,
                                                     const qzSharedString& text);
    static qzWorldObject* CreateWorldObject(qzLevelMLP* level, const qzSharedString& name,
                                            const qzPropertyList& list);

    qzLevelMLP* Level() const { return level_; }
    qzPhysicsWorld* Physics() const { return physics_.get(); }
    qzWorldGeometry* Geometry() const { return geometry_; }
    qzWorldFileReader* Reader() const { return reader_.get(); }
    qzRenderQueue& RenderQueue() { return renderQueue_; }

    qzBox worldBounds;
    float timeScale = 1.0f;
    float physicsRemainder = 0.0f;
    float cameraAccumulator = 0.0f;
    const void* region = nullptr;  // a camera trigger's region records, or null
    std::vector<qzWorldMarker> markers;

protected:
    void PhysicsTick(float step);
    void ServerPhysicsTick(float step);
    // Makes the collision geometry on the data (new data for null) unless there is one.
    void CreateGeometry(class qzTriMeshData* data);
    // Creates the space, adds the geometry and its kill plane, and the geometry to the manager.
    void AddGeometryToPhysics();

    qzLevelMLP* level_;
    std::unique_ptr<qzPhysicsWorld> physics_;
    qzRenderQueue renderQueue_;
    qzWorldGeometry* geometry_ = nullptr;
    bool ownsGeometry_ = false;  // until an entity manager takes it
    std::unique_ptr<qzWorldFileReader> reader_;
};

// The level's loading loop over a world, until the level that drives it is built: one step
// call a time, the overall progress (finished steps + fraction) / 8, then 1.0 and loaded.
class qzWorldLoading {
public:
    float Advance(qzWorld& world);
    bool Loaded() const { return loaded_; }
    int32_t Step() const { return step_; }

private:
    int32_t step_ = 0;
    int32_t subStep_ = 0;
    bool loaded_ = false;
};
