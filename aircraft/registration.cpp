/*
 * Connects the aircraft to the code that spawns them. Small factory objects turn a launch or spawn
 * record into a new entity, and one start-up function hands their addresses to the setters. Those
 * addresses must stay valid after it returns, so each factory is a function-local static.
 */
#include "aircraft/registration.h"

#include "aircraft/airplane.h"
#include "aircraft/chopper.h"
#include "aircraft/ship.h"
#include "aircraft/special_ufo.h"
#include "vehicles/car/car.h"
#include "vehicles/car/ufo_maker.h"

namespace {

class qzSpecialUfoFactory : public qzSpecialUfoMaker {
public:
    qzEntity* MakeSpecialUfo(const qzSpecialUfoLaunch& launch) override {
        return new qzSpecialUFO(launch.target, launch.heightAdd, launch.heightMul, launch.moveTime,
                                launch.hangTime, launch.lifetime, launch.ownerId);
    }
};

// The airplanes of the missions' airplane spawners, in the spawner's own level, as the helicopters.
class qzAirplaneMaker : public qzSpawnedEntityMaker {
public:
    qzEntity* MakeAirplane(const qzVehicleSpawnData& data, qzLevelMLP* owner,
                           qzEntityManager*) override {
        return qzAirplane::Create(owner, data);
    }
};

// The ships of the missions' ship spawners, in the spawner's own level.
class qzShipMaker : public qzSpawnedEntityMaker {
public:
    // Passes on the null that qzShip::Create returns when no ship type exists, so the caller must
    // expect to get no entity.
    qzEntity* MakeShip(const qzVehicleSpawnData& data, qzLevelMLP* owner,
                       qzEntityManager*) override {
        return qzShip::Create(owner, data);
    }
};

}  // namespace

void RegisterAircraft() {
    // A second call builds no new factories: the statics keep their first instance and the setters
    // receive the same addresses again.
    static qzSpecialUfoFactory factory;
    SetSpecialUfoMaker(&factory);
    RegisterAirplaneNames();
    RegisterChopperNames();
    static qzAirplaneMaker airplanes;
    SetSpawnedEntityMaker(qzSpawnKind::kAirplane, &airplanes);
    RegisterShipNames();
    static qzShipMaker ships;
    SetSpawnedEntityMaker(qzSpawnKind::kShip, &ships);
    static qzChopperMaker chopperMaker;
    SetSpawnedEntityMaker(qzSpawnKind::kChopper, &chopperMaker);
}
