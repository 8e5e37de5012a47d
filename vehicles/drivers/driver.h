// Drivers: the engine objects that control one vehicle each.
//
// `qzDriver` is the base of every controller of a vehicle (the human driver, the ghost, the
// computer drivers, the remote driver) and, on its own, the placeholder driver of another
// player's car in a network game. A driver knows its vehicle only by entity id and looks it up
// in its own entity manager on every use, so a driver never holds a vehicle that is gone.
// Whoever makes a driver stores the car's id in it, adds it to the level's entity manager and
// usually disables it until the race starts:
//
//     auto* driver = new qzRemoteDriver(level);
//     driver->carId = car->GetEntityId();
//     driver->Spawn(0);                 // a new id in the level's manager
//     driver->Disable();                // the race start enables it when its countdown ends
//
// Every driver, of every class, destroys itself on `qzGameReset`; a plain driver and the remote
// driver answer nothing else. A new driver is enabled unless "DefaultDriverState" is defined
// and reads as 0. The car asks its driver whether it is enabled (`qzVehicleDriver`): while it is
// not, the car's body stays still.
//
// `qzRemoteDriver` stands for a car that another machine drives: it sends nothing and holds no
// car id; it only lives and dies with the game.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity.h"
#include "foundation/math/vector3.h"
#include "scene/frame_messages.h"
#include "vehicles/car/vehicle_driver.h"

#include <cstdint>

class qzPlayerCamera;
class qzLevelMLP;

class qzDriver : public qzEntity, public qzVehicleDriver {
    QZ_CLASS(qzDriver, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset))
public:
    qzDriver();

    // The driven vehicle: null when the car id is 0, the driver has no manager or no entity
    // has that id.
    qzEntity* GetCar() const;

    void OnGameReset(int32_t* payload);
    // Two operations the drivers of this folder leave empty; the traffic driver fills them.
    virtual void OnTwoArguments(int32_t, int32_t) {}
    virtual void Enable() { enabled = 1; }
    virtual void Disable() { enabled = 0; }
    virtual void OnNoArguments() {}
    // The car asks this before it drives (a disabled driver holds its car still).
    bool IsDriverEnabled() const override { return enabled != 0; }

    qzLevelMLP* level = nullptr;             // set by the derived drivers
    qzPlayerCamera* playerCamera = nullptr;  // the human driver's camera only
    qzVector3 aimPoint;                      // written by the combat driver
    qzVector3 aimDirection;
    int32_t targetIds[2] = {0, 0};  // the combat driver's target, twice
    uint8_t enabled = 1;
    int32_t carId = 0;
};

class qzRemoteDriver : public qzDriver {
    QZ_CLASS(qzRemoteDriver, qzDriver)
public:
    explicit qzRemoteDriver(qzLevelMLP* level);

    // Into the level's entity manager: under `id` when it is not 0, else under a new id. False
    // (nothing added) when the level has no manager.
    bool Spawn(int32_t id);
};
