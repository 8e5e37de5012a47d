// The shapes in which emitters place new particles and from which they take their velocities.
//
// An effect description names a position shape with the "Emitter" attribute of a "Pos" element
// ("Sphere", "Circle", "Box", "Spider") and a velocity shape with that of a "Vel" element
// ("Sphere", "Cone", "Spider"); each shape reads its parameters from the same element. A
// position shape gives a point in the emitter's local frame; a velocity shape turns that point
// into a local velocity. Every random value is a `RandomFloat` draw from the process's one
// sequence, in the order each shape's comment gives, so a seeded run spawns the same particles.
//
//     std::unique_ptr<qzSpawnShape> pos = CreateSpawnShape("Circle");
//     pos->ReadAttributes(attributes);      // "Min", "Max"
//     qzVector3 p = pos->Point();
//
// `ReadPosElement` and `ReadVelElement` read a whole "Pos" or "Vel" element for an emitter (its
// shape, the axis and offset of the frame the shape lies in, the velocity options), so that the
// particle emitter and the entity emitter read them alike; `PlaceSpawn` and
// `PlayerCameraWithin` place a spawn in the world and tell whether a player is near enough to
// see it, for the same two.
//
// Decisions:
// - "Min", "Max" and "ConeMin", "ConeMax" left out of the element read as 0, like any number
//   that is not one.
// - A "Spider" "Count" left out, 0 or negative counts as 1 (one spoke along +x): the spoke angle
//   divides by it.
// - Normalising uses the engine's fast inverse square root (foundation/math/scalar.h).
// Main thread only (the random sequence is the process's).
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/vector3.h"

#include <cstdint>
#include <memory>

class qzLevelMLP;

class qzSpawnShape {
public:
    virtual ~qzSpawnShape() = default;
    virtual void ReadAttributes(const char** attributes) = 0;
    virtual qzVector3 Point() const = 0;
};

class qzVelocityShape {
public:
    virtual ~qzVelocityShape() = default;
    virtual void ReadAttributes(const char** attributes) = 0;
    // The velocity of a particle born at local point p.
    virtual qzVector3 Velocity(const qzVector3& p) const = 0;
};

// φ = random(0, 2π), θ = random(0, π), r = random(Min, Max): a point of the shell.
class qzPosSphere : public qzSpawnShape {
public:
    void ReadAttributes(const char** attributes) override;
    qzVector3 Point() const override;
    float min = 0.0f, max = 0.0f;
};

// φ = random(0, 2π), r = random(Min, Max): a point of the ring in the local xz plane.
class qzPosCircle : public qzSpawnShape {
public:
    void ReadAttributes(const char** attributes) override;
    qzVector3 Point() const override;
    float min = 0.0f, max = 0.0f;
};

// x, y, z drawn in that order between the "MinX".."MaxZ" bounds.
class qzPosBox : public qzSpawnShape {
public:
    void ReadAttributes(const char** attributes) override;
    qzVector3 Point() const override;
    qzVector3 min, max;
};

// t = random(0, 1), r = random(Min, Max): a point on one of Count spokes in the xz plane.
class qzPosSpider : public qzSpawnShape {
public:
    void ReadAttributes(const char** attributes) override;
    qzVector3 Point() const override;
    float min = 0.0f, max = 0.0f;
    int32_t count = 1;
};

// s = random(Min, Max), away from the centre; at the centre a random direction (φ, then θ).
class qzVelSphere : public qzVelocityShape {
public:
    void ReadAttributes(const char** attributes) override;
    qzVector3 Velocity(const qzVector3& p) const override;
    float min = 0.0f, max = 0.0f;
};

// y = random(ConeMin, ConeMax), s = random(Min, Max): out from the local y axis at speed s
// (in a random direction, φ, for a point on the axis), rising at y.
class qzVelCone : public qzVelocityShape {
public:
    void ReadAttributes(const char** attributes) override;
    qzVector3 Velocity(const qzVector3& p) const override;
    float min = 0.0f, max = 0.0f, coneMin = 0.0f, coneMax = 0.0f;
};

// y = random(ConeMin, ConeMax); out from the axis at random(Min, Max), or for a point on the
// axis at the middle speed along a random one of Count spokes (t).
class qzVelSpider : public qzVelocityShape {
public:
    void ReadAttributes(const char** attributes) override;
    qzVector3 Velocity(const qzVector3& p) const override;
    float min = 0.0f, max = 0.0f, coneMin = 0.0f, coneMax = 0.0f;
    int32_t count = 1;
};

// Null for a name that is no shape (compared without regard to case).
std::unique_ptr<qzSpawnShape> CreateSpawnShape(const char* name);
std::unique_ptr<qzVelocityShape> CreateVelocityShape(const char* name);

// A "Pos" element: "Emitter" (a shape replaces `shape`; a name that is no shape keeps it),
// "OffsetX", "OffsetY", "OffsetZ" into `offset`, and "AxisX", "AxisY", "AxisZ" starting from
// (0, 1, 0): `axisBasis` then maps the local y axis onto the normalised axis (a zero axis is
// (0, 0, -1)), with the forward hint (0, 0, 1), or (0, 1, 0) for an axis along z. Last, the
// shape reads its parameters from the same attributes.
void ReadPosElement(const char** attributes, std::unique_ptr<qzSpawnShape>& shape,
                    qzVector3& offset, qzMatrix3& axisBasis);
// A "Vel" element: "Emitter" (as for "Pos"), "WorldSpace" (on when non-zero) and
// "ObjectVelScalar" (read as a whole number); then the shape's parameters.
void ReadVelElement(const char** attributes, std::unique_ptr<qzVelocityShape>& shape,
                    uint8_t& worldSpace, float& ownerVelocityScale);

// Where one spawn starts, as every emitter places it: the point and velocity of the shapes (zero
// without one), turned by `axisBasis`, the point moved by `offset`; then placed by `world` (the
// velocity only turned, and not at all when `worldSpaceVelocity` is set); plus the owner's
// velocity times `ownerVelocityScale` clamped to 0..1.
struct qzSpawnStart {
    qzVector3 position;
    qzVector3 velocity;
};
qzSpawnStart PlaceSpawn(const qzSpawnShape* positionShape, const qzVelocityShape* velocityShape,
                        const qzMatrix3& axisBasis, const qzVector3& offset, const qzMatrix& world,
                        bool worldSpaceVelocity, const qzVector3& ownerVelocity,
                        float ownerVelocityScale);

// Whether the camera of any of the level's players lies nearer to `point` than the square
// root of `distanceSquared`; false without a level. Emitters spawn only near a player.
bool PlayerCameraWithin(const qzLevelMLP* level, const qzVector3& point, float distanceSquared);
