// How a car's "Ufo" special reaches the flying saucer that the aircraft make.
//
// A car whose type has the special action kind "Ufo" launches a saucer over another racer when
// its special is used (`qzCar::UseUniqueSpecial`). The saucer is an aircraft, and the aircraft
// sit above the vehicles, so they install their maker here (`SetSpecialUfoMaker`, done by
// `RegisterAircraft` at start-up); without one the special says once on the console that the
// saucer is not available, and its charge and cooldown are spent all the same.
//
//     qzSpecialUfoLaunch launch{target, type->ufoHeightAdd, ..., car->GetEntityId()};
//     if (qzEntity* saucer = SpecialUfoMaker()->MakeSpecialUfo(launch)) manager->AddEntity(saucer);
//
// The target is picked by `PickSpecialUfoTarget`: among the race's entries, starting at a random
// one, the first that has not finished and is not the launching car; the launching car itself
// when there is no race or no such racer, and also when the picked racer's car has gone (a
// saucer needs a car to take its level and position from).
//
// Main thread only.
#pragma once

#include <cstdint>

class qzCar;
class qzEntity;

// What a saucer is launched with: the car it hangs over, its heights and times from the
// launching car's type, and the launching car's id.
struct qzSpecialUfoLaunch {
    qzCar* target = nullptr;
    float heightAdd = 0.0f;
    float heightMul = 0.0f;
    float moveTime = 0.0f;
    float hangTime = 0.0f;
    float lifetime = 0.0f;
    int32_t ownerId = 0;
};

class qzSpecialUfoMaker {
public:
    virtual ~qzSpecialUfoMaker() = default;
    // A new saucer, not yet in any entity manager; null when none can be made.
    virtual qzEntity* MakeSpecialUfo(const qzSpecialUfoLaunch& launch) = 0;
};

void SetSpecialUfoMaker(qzSpecialUfoMaker* maker);
qzSpecialUfoMaker* SpecialUfoMaker();

// The car the launching car's saucer goes to (see above); never null for a car.
qzCar* PickSpecialUfoTarget(qzCar& launcher);
