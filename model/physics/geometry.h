// Collision geometries: the shapes that collide in a physics world.
//
// A `qzGeometry` wraps one shape of the physics library and ties it to the engine: its owner
// (the message target told of its collisions, see physics_messages.h), the world it belongs
// to, and a word of flags read by the world's collision filter and contact rules. The owning
// object builds a shape, writes `owner` and `flags`, sets category and collide bits, attaches
// it to a body and adds it to the world:
//
//     qzSphereGeometry* wheel = new qzSphereGeometry(0.35f);
//     wheel->owner = car;
//     wheel->SetBody(&car->chassis);
//     wheel->SetOffset({0.8f, -0.3f, 1.4f});
//     wheel->AddToWorld(world);
//     ...
//     delete wheel;  // leaves the world (after the collision pass when one is running)
//
// Shapes are created outside any space. `SetOffset` wraps the shape in a transform so that it
// sits away from its body's centre; shape setters then address the inner shape, placement
// setters the transform. Values the library cannot take (negative or non-finite sizes, zero
// rotations, placing a plane) are refused with a console line and change nothing. Getters
// return copies in the engine's float types. Main thread only.
//
// The sphere-mesh merge (flag 0x80000 in `flags`) is done after the library's own test, in the
// pair's call order, the sphere's side value being 0.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/box.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "model/physics/physics_ids.h"

#include <cstdint>
#include <functional>
#include <utility>

class qzBody;
class qzPhysicsWorld;

class qzGeometry {
public:
    // Flags.
    static constexpr uint32_t InWorld = 0x01;        // in the world's space
    static constexpr uint32_t Yielding = 0x02;       // contacts move only its own body
    static constexpr uint32_t AlwaysCollide = 0x08;  // the filter passes every pair with it
    static constexpr uint32_t Wrapped = 0x10;        // the shape sits inside a transform
    static constexpr uint32_t Active = 0x20;         // tested against everything not yielding
    // A sphere whose contacts with a triangle mesh are merged into one per test.
    static constexpr uint32_t SphereTriMeshContact = 0x80000;

    qzGeometry();
    virtual ~qzGeometry();
    qzGeometry(const qzGeometry&) = delete;
    qzGeometry& operator=(const qzGeometry&) = delete;

    // The message target responsible for one feature (a contact side value or a triangle).
    virtual qzEntity* GetOwner(int32_t feature);
    virtual void SetPosition(const qzVector3& position);
    virtual void SetQuaternion(const qzQuaternion& rotation);
    virtual qzVector3 GetPosition();
    virtual void GetQuaternion(qzQuaternion& out);
    // Attaches the shape to the body (null detaches). A body whose centre of mass was moved
    // carries its shapes at their old places.
    virtual void SetBody(qzBody* body);

    void SetTransform(const qzMatrix& transform);
    void GetRotationMatrix(qzMatrix3& out);
    void GetTransform(qzMatrix& out);
    void AddToWorld(qzPhysicsWorld* world);
    void RemoveFromWorld(qzPhysicsWorld* world);
    qzBody* GetBody() const;
    void Enable();
    void Disable();
    void SetCategoryBits(uint32_t bits);
    uint32_t GetCategoryBits() const;
    void SetCollideBits(uint32_t bits);
    uint32_t GetCollideBits() const;
    void SetSphereTriMeshContactFlag() { flags |= SphereTriMeshContact; }
    void GetBoundingBox(qzBox& out);
    void SetGeomUserData();
    // Wraps the shape in a transform, once; keeps body, bits, enabled state and space.
    void MakeOffsetGeometry();
    // The shape's position inside its transform, in the body's frame.
    void SetOffset(const qzVector3& offset);
    void GetOffsetQuaternion(qzQuaternion& out);

    // Collision tests (collision_pass.cpp): against the world's space, and against one other
    // geometry (true when they touch).
    void CollideWithWorld();
    bool CollideWith(qzGeometry* other);

    qzPhysicsWorld* GetWorld() const { return world_; }
    // The library's handle: the transform once wrapped.
    dxGeom* GetGeomId() const { return geom_; }
    // The shape itself (inside the transform when wrapped).
    dxGeom* GetShapeId() const { return shape_; }
    // The library's class of the shape (dRayClass, dTriMeshClass...), kept at its making so the
    // collision tests need not ask the library; -1 without a shape.
    int ShapeClass() const { return shapeClass_; }

    qzEntity* owner = nullptr;
    uint32_t flags = 0;

protected:
    // Takes a freshly created shape: it gets this wrapper as its user data.
    void AdoptShape(dxGeom* shape);
    // Leaves the world and destroys the library's geometry (after the collision pass when one
    // is running); the triangle data, when given, is released after the geometry is gone.
    void DestroyShape(class qzTriMeshData* dataToRelease);
    // Whether a size is one the library accepts; logs the refusal otherwise.
    static bool CheckSize(const char* what, float value);
    // During a collision pass of the geometry's world: queues the call for the end of the pass
    // and returns true. Outside a pass (nearly always) no call object is made, so a setter
    // costs no allocation.
    template <class Call>
    bool DeferDuringPass(Call&& call) {
        if (!InPass()) {
            return false;
        }
        Defer(std::function<void()>(std::forward<Call>(call)));
        return true;
    }
    bool InPass() const;
    void Defer(std::function<void()> call);

private:
    friend class qzPhysicsWorld;

    // Counts a destruction that cleared the library geometry's user data (see
    // GeometryDestructionCount).
    static void CountDestruction();

    qzPhysicsWorld* world_ = nullptr;
    dxGeom* geom_ = nullptr;
    dxGeom* shape_ = nullptr;
    int shapeClass_ = -1;
    // The world's list of the geometries that know it.
    qzGeometry* previousInWorld_ = nullptr;
    qzGeometry* nextInWorld_ = nullptr;
};

class qzSphereGeometry : public qzGeometry {
public:
    explicit qzSphereGeometry(float radius);
    void SetRadius(float radius);
    float GetRadius() const;
};

class qzBoxGeometry : public qzGeometry {
public:
    explicit qzBoxGeometry(const qzVector3& halfExtents);
    void SetHalfExtents(const qzVector3& halfExtents);
    qzVector3 GetHalfExtents() const;
    // The eight world-space corners and the twelve edges as pairs of corner indices.
    void GetCorners(qzVector3 corners[8], int32_t edges[24]);
};

// A line-swept sphere: a capsule along its local Z axis.
class qzLSSGeometry : public qzGeometry {
public:
    qzLSSGeometry(float radius, float length);
    void SetRadius(float radius);
    void SetLength(float length);
    float GetRadius() const;
    float GetLength() const;
};

// An infinite plane a x + b y + c z = d; it has no placement.
class qzPlaneGeometry : public qzGeometry {
public:
    qzPlaneGeometry(float a, float b, float c, float d);
    void SetPosition(const qzVector3& position) override;
    void SetQuaternion(const qzQuaternion& rotation) override;
    qzVector3 GetPosition() override;
    void GetQuaternion(qzQuaternion& out) override;
    void SetBody(qzBody* body) override;
};

class qzRayGeometry : public qzGeometry {
public:
    explicit qzRayGeometry(float length);
    void SetLength(float length);
    float GetLength() const;
    void SetParams(bool backfaceCull, bool firstContact);
    // What the library was last given by SetParams (both off until then).
    bool BackfaceCull() const { return backfaceCull_; }
    bool FirstContact() const { return firstContact_; }
    void Set(const qzVector3& origin, const qzVector3& direction);
    void Get(qzVector3& origin, qzVector3& direction) const;

private:
    bool backfaceCull_ = false;
    bool firstContact_ = false;
};

// How many geometries have been destroyed so far (by their wrapper or by the world): a test that
// sends messages compares it before and after to know whether a handler destroyed anything.
uint32_t GeometryDestructionCount();

// The rotation of a library geometry as an engine quaternion.
void QuaternionFromGeomRotation(qzQuaternion& out, dxGeom* geom);
