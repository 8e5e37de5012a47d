// The rules of a race round the demo loop, added to a mission being built: checkpoints round the
// loop (the last one on the start line), the race finish object with its lap count, the reset
// that starts the race and the race end that follows it.
//
//     qzDemoRaceRules rules = AddDemoRaceRules(manager, {racersId}, 3);
//     racers->Targets().push_back(rules.begin);    // the racers fire it once their cars exist
//
// `racers` are the objects that stand for the racing cars (they answer "qzGetTriggerTarget"
// with them): the finish's racer sources. Each pulses `begin` once its cars exist: it resets the
// finish (which then lists every car its sources stand for so far) and makes the pulsing
// object's cars pass the first checkpoint. A race with a countdown pulses `reset` alone as the
// count starts, since the finish's clock passes 0 three seconds after its reset, and sends its
// cars to the first checkpoint at the release. Each checkpoint passed
// makes the car pass the next; the start line's counts a lap at the finish and sends the car
// round again. A won race continues with the won race end (which earns respect, so the
// continuation counts the race as won: the career pays its prize), a lost one with the lost end.
#pragma once

#include "foundation/entity_manager.h"
#include "vehicles/car/car_messages.h"

#include <cstdint>
#include <vector>

struct qzDemoRaceRules {
    int32_t begin = 0;
    int32_t reset = 0;  // resets the finish alone
    int32_t finish = 0;
    int32_t end = 0;                   // after a won race
    int32_t lostEnd = 0;               // after a lost race
    std::vector<int32_t> checkpoints;  // round the loop, the start line's last
};

// Checkpoints round the demo loop, the start line's included.
inline constexpr int32_t kDemoCheckpointCount = 8;
// Wider than the road (14 m, 280 units): a car anywhere across it passes.
inline constexpr float kDemoCheckpointRadius = 220.0f;

qzDemoRaceRules AddDemoRaceRules(qzEntityManager* manager, const std::vector<int32_t>& racers,
                                 int32_t lapCount);

class qzCar;

// A scripted driver for tests and benchmarks: aims at a point ahead on the loop's centre line
// and eases off in the bends, at `pace` (0..1) of full throttle. Deterministic: the same car in
// the same state gets the same record.
class qzDemoLoopPilot {
public:
    // `along`: the car's distance round the loop at the start.
    qzDemoLoopPilot(float along, float pace) : along_(along), pace_(pace) {}
    qzCarInput Next(qzCar& car);

private:
    float along_;
    float pace_;
};
