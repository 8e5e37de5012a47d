// The placed objects that shape how cars meet the track: collision walls, contact surfaces and
// track arrows.
//
// - `qzCollisionWall`: triangles that stop player cars, bodies of category 0x10 and animated
//   drivers, while traffic cars and everything else pass through.
// - `qzContactSurface`: a road surface with handling values of its own. Each wheel of a car that
//   touches it is marked; a car with three or four wheels marked takes the surface's stickiness,
//   slipperiness, slip, steering scale and rumble for that update. The surface stays solid.
// - `qzTrackArrow`: a direction arrow drawn through the shader values "ArrowOffset",
//   "ArrowDirection" and "ArrowMatrix", which it sets before each of its parts is drawn; with
//   "TrackArrowAnimation" set the arrow scrolls in quarter steps, four a second.
//
//     qzContactSurface* ice = new qzContactSurface(level);
//     ice->values.slipperiness = 4.0f;   // the factory reads "SurfSlippery" and the others
//
// Cars are built above this folder. A car answers `qzSurfaceCar` (car_services.h: its wheels,
// their flags and
// its surface values) and `qzKillPlaneListener` (world_geometry.h: whether it is traffic); a
// toucher that answers neither is no car to these objects. The race direction the arrows show
// comes from `SetTrackArrowDirection` (1 until the race says otherwise).
//
// Main thread only; the entity manager owns the objects.
#pragma once

#include "model/physics/physics_messages.h"
#include "world/objects/car_services.h"
#include "world/objects/world_object.h"

#include <cstdint>

class qzGeometry;
class qzLevelMLP;

class qzCollisionWall : public qzWorldObject {
    QZ_CLASS(qzCollisionWall, qzWorldObject,
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact))
public:
    explicit qzCollisionWall(qzLevelMLP* level) : level(level) {}
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);

    qzLevelMLP* level;  // not owned
};

class qzContactSurface : public qzWorldObject {
    QZ_CLASS(qzContactSurface, qzWorldObject,
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact))
public:
    explicit qzContactSurface(qzLevelMLP* level) : level(level) {}
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);

    qzLevelMLP* level;  // not owned
    qzSurfaceValues values;
};

class qzTrackArrow : public qzWorldObject {
    QZ_CLASS(qzTrackArrow, qzWorldObject, QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    explicit qzTrackArrow(qzLevelMLP* level);

    // Declares the three shader values in the scene's variable set.
    void OnPlaced() override;
    virtual void OnUpdate(float* elapsed) { time += *elapsed; }
    // Sets the arrow's values before each of its parts is drawn.
    bool ShouldRenderItem(qzShaderVarSet* part, qzCamera* camera) override;
    void SetShaderValues(qzShaderVarSet* variables);

    qzLevelMLP* level;  // not owned
    float time = 0.0f;
    qzMatrix arrowMatrix = kIdentityMatrix;
    int32_t offsetId = -1;
    int32_t directionId = -1;
    int32_t matrixId = -1;
};

// The race direction the arrows show: 1 forwards, -1 backwards.
void SetTrackArrowDirection(float direction);
float TrackArrowDirection();
