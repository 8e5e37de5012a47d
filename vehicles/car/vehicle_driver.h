// What a car asks of the driver that controls it.
//
// A car keeps its driver's entity id (`qzCar::driverId`) and looks the driver up on every use.
// The drivers live above the car (vehicles/drivers/), so the car sees a driver only through
// this interface, which every driver implements:
//
//     auto* driver = dynamic_cast<qzVehicleDriver*>(car->GetDriver());
//     if (driver != nullptr && !driver->IsDriverEnabled()) body.Disable();   // before the start
//
// A car whose driver id names no entity, or an entity that is no driver, drives as if its
// driver were enabled. Main thread only.
#pragma once

class qzVehicleDriver {
public:
    virtual ~qzVehicleDriver() = default;
    // Whether the driver acts; the race start keeps its drivers disabled until the countdown ends.
    virtual bool IsDriverEnabled() const = 0;
};
