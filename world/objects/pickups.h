// Pickups, mines and action objects: placed objects that act when a car touches one of their
// triangles, and let it pass.
//
// - `qzBonus` ("ENTITY qzBonus"): spins about its axis ("Axis" 0 = y, 1 = z, 2 = x, any other
//   none; "RotationSpeed" radians a second) and gives the car that touches it, by "Type": 0
//   boost fuel, 1 health, 2 ammunition for slot "WeaponId", 3 special charge (a coin), 4 a
//   forced boost, each of "Amount"; 5 a random special weapon. It then hides and comes back
//   after "RespawnTime" seconds (30); a game reset brings it back at once.
// - `qzGroundMine`: damages what touches it (300, the explosion kind), explodes and is gone for
//   30 seconds.
// - `qzActionObject`: an invisible trigger surface that kills a car ("Type" 0) or sends it back
//   to the road ("Type" 1).
//
// Cars are built above this folder: a car answers `qzPickupCar` (car_services.h) for what a
// pickup gives and
// `qzKillPlaneListener` (world_geometry.h) for the respawn; a toucher that does not answer is no
// car to these objects, and the pickup stays. Random special weapons need the race's finish logic
// and the car type's weapon table, which this folder cannot reach: a type-5 pickup is taken and
// says once on the console that it gives nothing yet. Explosions say so the same way
// (damage_object.h).
//
// Main thread only; the entity manager owns the objects.
#pragma once

#include "model/physics/physics_messages.h"
#include "world/objects/car_services.h"
#include "world/objects/world_object.h"

#include <cstdint>

class qzBonus : public qzWorldObject {
    QZ_CLASS(qzBonus, qzWorldObject, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact))
public:
    static constexpr uint32_t kToucherBits = 0x200 | 0x40000;

    qzBonus() = default;

    virtual void OnUpdate(float* elapsed);
    void OnGameReset(int32_t*) override { timer = 0.0f; }
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);
    // The spinning pickup moves every frame: its matrices go without a stamp, the previous
    // frame's matrix kept for motion blur.
    bool GetRenderMatrices(qzMatrix& world, uint32_t& worldKey, qzMatrix& previous,
                           uint32_t& previousKey) override;

    bool Available() const { return timer >= 0.0f; }

    float timer = 0.0f;  // 0 or more: available; below 0: taken, counting up
    qzMatrix currentFrame = kIdentityMatrix;
    qzMatrix previousFrame = kIdentityMatrix;
    int32_t shiftedFrame = -1;
    int32_t type = 0;
    int32_t weaponId = 0;
    float amount = 0.0f;
    int32_t axis = 0;
    float rotationSpeed = 0.0f;
    float respawnTime = 30.0f;
    qzSharedString pickupSound;
};

class qzGroundMine : public qzWorldObject {
    QZ_CLASS(qzGroundMine, qzWorldObject, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact))
public:
    virtual void OnUpdate(float* elapsed);
    void OnGameReset(int32_t*) override { timer = 0.0f; }
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);

    float timer = 0.0f;  // 0 or more: armed
    float rearmTime = 30.0f;
};

class qzActionObject : public qzWorldObject {
    QZ_CLASS(qzActionObject, qzWorldObject, QZ_ON(qzMessages::qzTriangleContact, OnTriangleContact))
public:
    virtual void OnTriangleContact(qzTriangleContactInfo* contact);

    int32_t action = 0;  // 0 kill the car, 1 send it back to the road
};
