// Debris: the pieces a breakable object falls apart into.
//
// When a damage object breaks (damage_object.h) its remains fly apart as box-shaped rigid bodies
// of the level's physics world, each with ten seconds of life. A whole-object piece
// (`qzObjectDebris`) carries the object itself: its position, orientation, world matrix and world
// box follow the body. A submesh piece (`qzSubmeshDebris`) carries one node of a building's
// damage model (building.h). Pieces are plain objects in their damage object's debris list, not
// entities; the damage object updates them every tick and deletes them on a game reset:
//
//     debris.push_back(std::make_unique<qzObjectDebris>(level, this));
//     ...
//     for (auto& piece : debris) piece->Update(elapsed);   // damped, placement copied back
//
// Each piece's geometry has the damage object as its owner (so its contacts reach the object),
// category 4, and collides with the world only while "DebrisWorldCollision" is set; it joins
// the physics world's collision only while "DebrisCollision" is set (else it just falls). Part
// properties come from the submesh's property text or the object's own list: "Mass" (100),
// "ForceScale" and "TorqueScale" (0); "ForceCompatibility" adds a random push and spin.
//
// When its life has run out a piece gives back its body and geometry and stays in the list,
// dead, its part left where it came to rest. Destroying a piece at any time (also in the middle
// of a collision pass) is safe: the physics layer lets bodies and geometries go after the pass.
// Main thread only.
#pragma once

#include "foundation/math/box.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzBoxGeometry;
class qzEntity;
class qzOffsetBody;
class qzPhysicsWorld;
class qzPropertyList;
class qzWorldObject;
struct qzSubmesh;

class qzDebrisPiece {
public:
    static constexpr float kLife = 10.0f;
    static constexpr uint32_t kDebrisCategory = 4;

    struct Contact {
        int32_t entityId = 0;
        int32_t frame = 0;
    };

    explicit qzDebrisPiece(qzPhysicsWorld* physics);
    virtual ~qzDebrisPiece();
    qzDebrisPiece(const qzDebrisPiece&) = delete;
    qzDebrisPiece& operator=(const qzDebrisPiece&) = delete;

    // Damps the body, copies its placement to the part and counts the life down (nothing once
    // the piece is dead).
    virtual void Update(float elapsed);

    bool Alive() const { return body != nullptr; }
    // The contact entry of an entity, or null.
    Contact* FindContact(int32_t entityId);

    qzPhysicsWorld* physics;  // not owned
    qzBox box;
    std::unique_ptr<qzBoxGeometry> geometry;  // null once dead
    std::unique_ptr<qzOffsetBody> body;       // null once dead
    float life = 0.0f;
    std::vector<Contact> contacts;
    const void* visNode = nullptr;  // the nearest visibility node, cached by the owner
    qzVector3 visNodePosition{1e7f, 1e7f, 1e7f};
    uint8_t collides = 1;

protected:
    // Owner, category and collide bits of the geometry.
    void SetUpGeometry(qzEntity* owner);
    // Copies the body's placement to the part it carries.
    virtual void CarryPart() = 0;
};

// The whole object as one piece.
class qzObjectDebris : public qzDebrisPiece {
public:
    // `properties` is the object's own list ("Mass"); null reads the defaults.
    qzObjectDebris(qzPhysicsWorld* physics, qzWorldObject* object,
                   const qzPropertyList* properties);

    qzWorldObject* object;  // not owned

protected:
    void CarryPart() override;
};

// One node of a damage model.
class qzSubmeshDebris : public qzDebrisPiece {
public:
    // The owner hears the piece's contacts; the object's placement at the break places the
    // piece (the submesh's position is in the object's frame).
    qzSubmeshDebris(qzPhysicsWorld* physics, qzEntity* owner, const qzVector3& objectPosition,
                    const qzQuaternion& objectRotation, uint8_t mayCollide, qzSubmesh* submesh);

    qzSubmesh* submesh;  // not owned; cleared by the owner when the model goes

protected:
    void CarryPart() override;
};

// The engine variable's integer value, 0 when it is not set.
int32_t DebrisSwitch(const char16_t* name);
