// What the world's placed objects ask of the cars that touch them.
//
// Cars are built above the world, so the world declares the small interfaces it drives and the
// car implements them: a pickup (pickups.h) gives through `qzPickupCar`, a contact surface
// (track_objects.h) marks wheels and hands over its values through `qzSurfaceCar`, a flash pole
// (flash_pole.h) photographs a speeding car through `qzSpeedCameraCar`. The objects
// find them on a toucher's owner with a dynamic cast; a toucher that answers neither is no car.
// This header stays free of the world object's own records, so the car's header can include it
// beside the mesh records. Main thread only.
#pragma once

#include "foundation/math/vector3.h"

#include <cstdint>

class qzGeometry;

// What a car offers the pickups.
class qzPickupCar {
public:
    virtual ~qzPickupCar() = default;
    // Fuel up to the boost's maximum.
    virtual void AddBoostFuel(float amount) = 0;
    virtual void ForceBoost(float duration) = 0;
    // Health up to the maximum; nothing for a wrecked car (health 0).
    virtual void AddHealth(float amount) = 0;
    // Whole rounds up to the slot's maximum; the slot's charge becomes 1.
    virtual void AddAmmo(int32_t slot, int32_t rounds) = 0;
    // Special charge up to the maximum, with its flash; the ready sound for a player's car that
    // was one short.
    virtual void AddSpecialCharge(int32_t count) = 0;
};

// What a contact surface gives a car.
struct qzSurfaceValues {
    float stickiness = 0.25f;
    float slip = 0.5f;
    float slipperiness = 1.5f;
    float steerScale = 1.5f;
    float rumble = 1.5f;
};

// What a car offers the contact surfaces it drives on.
class qzSurfaceCar {
public:
    static constexpr int32_t kWheels = 4;
    virtual ~qzSurfaceCar() = default;
    // The index of the wheel whose geometry this is, or -1.
    virtual int32_t SurfaceWheelIndex(const qzGeometry* geometry) const = 0;
    // The four on-surface flags (the car clears them every update).
    virtual uint8_t* SurfaceWheelFlags() = 0;
    virtual void SetSurfaceValues(const qzSurfaceValues& values) = 0;
};

// The penalty a speed camera writes on a car it photographs.
struct qzSpeedCameraRecord {
    float value = -50.0f;
    float colour[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    float fade = 0.01f;
    float displayTime = 5.0f;
};

// What a car offers the flash poles.
class qzSpeedCameraCar {
public:
    virtual ~qzSpeedCameraCar() = default;
    virtual qzVector3 SpeedCameraPosition() = 0;
    // The body's linear velocity.
    virtual qzVector3 SpeedCameraVelocity() = 0;
    // Keeps the record and counts the flash.
    virtual void Photographed(const qzSpeedCameraRecord& record) = 0;
    // A pole knocked down in a ghost race: the counter goes up and shows for `displayTime`.
    virtual void KnockedDownPole(float displayTime) = 0;
};
