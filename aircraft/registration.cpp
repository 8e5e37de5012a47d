#include "aircraft/registration.h"

#include "aircraft/chopper.h"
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

}  // namespace

void RegisterAircraft() {
    static qzSpecialUfoFactory factory;
    SetSpecialUfoMaker(&factory);
    static qzChopperMaker chopperMaker;
    SetSpawnedEntityMaker(qzSpawnKind::kChopper, &chopperMaker);
}
