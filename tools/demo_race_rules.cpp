/*
 * Wires a lap race together out of trigger objects that name each other by entity id, and drives a
 * car round the same loop. An object's id exists only once it has been added, so targets are
 * filled in afterwards, through pointers to objects the manager already holds. The pilot shares
 * only the track's geometry with the rules.
 */
#include "tools/demo_race_rules.h"

#include "mission/objects/checkpoint.h"
#include "mission/objects/logic_triggers.h"
#include "mission/objects/race_end.h"
#include "mission/objects/reset_trigger.h"
#include "race/rules/finish.h"
#include "tools/demo_worlds.h"
#include "vehicles/car/car.h"

#include <algorithm>
#include <cmath>

qzDemoRaceRules AddDemoRaceRules(qzEntityManager* manager, const std::vector<int32_t>& racers,
                                 int32_t lapCount) {
    qzDemoRaceRules rules;
    auto* finish = new qzFinish;
    finish->lapCount = lapCount;
    finish->racerSources = racers;
    rules.finish = manager->AddEntity(finish);
    auto* end = new qzRushEndGame;
    end->respect = 1;
    rules.end = manager->AddEntity(end);
    rules.lostEnd = manager->AddEntity(new qzRushEndGame);
    finish->Targets() = {rules.end};
    finish->lossList = {rules.lostEnd};

    const float length = DemoTrackLength();
    std::vector<qzCheckpoint*> checkpoints;
    for (int32_t k = 1; k <= kDemoCheckpointCount; ++k) {
        // The remainder puts the last checkpoint on the start line: with 8 of them, k = 1 lies an
        // eighth of the way round and k = 8 gives 0.
        const float along = length * static_cast<float>(k % kDemoCheckpointCount) /
                            static_cast<float>(kDemoCheckpointCount);
        const TrackPoint point = DemoTrackPoint(along);
        auto* checkpoint = new qzCheckpoint;
        checkpoint->position = point.position;
        // The front side (the negated z axis) looks along the direction of travel.
        checkpoint->rotation = QuaternionFromAxisAngle(
            {0.0f, 1.0f, 0.0f}, std::atan2(-point.forward.x, -point.forward.z));
        checkpoint->size = kDemoCheckpointRadius;
        rules.checkpoints.push_back(manager->AddEntity(checkpoint));
        checkpoints.push_back(checkpoint);
    }
    // A second pass, because each checkpoint needs the id of the one after it. The last is left
    // out here and closes the loop below.
    for (size_t k = 0; k + 1 < checkpoints.size(); ++k) {
        checkpoints[k]->Targets() = {rules.checkpoints[k + 1]};
    }
    // The start line: round again, then the lap.
    checkpoints.back()->Targets() = {rules.checkpoints.front(), rules.finish};

    auto* reset = new qzResetTrigger;
    reset->Targets() = {rules.finish};
    rules.reset = manager->AddEntity(reset);
    auto* begin = new qzDummyTrigger;
    // The reset stands before the checkpoint, so the finish is listed to start afresh before the
    // cars are sent on their way.
    begin->Targets() = {rules.reset, rules.checkpoints.front()};
    rules.begin = manager->AddEntity(begin);
    return rules;
}

qzCarInput qzDemoLoopPilot::Next(qzCar& car) {
    const qzVector3 position = car.GetPosition();
    // Follow the car round the loop: the nearest centre-line point a little around the last.
    float best = along_;
    float bestDistance = 1e30f;
    // Searching only from 100 behind to 400 ahead keeps the pilot from jumping to another part of
    // the loop that happens to be near. along_ is not wrapped at the end of a lap: it grows past
    // the track's length, and a start at 0 samples from -100.
    for (float s = along_ - 100.0f; s <= along_ + 400.0f; s += 20.0f) {
        const float d = Vector3LengthSquared(DemoTrackPoint(s).position - position);
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    along_ = best;
    qzVector3 direction = DemoTrackPoint(along_ + 450.0f).position - position;
    direction.y = 0.0f;
    qzCarInput input;
    input.SetGear(std::max(1, car.SelectGear(0.0f)));
    const float steer = std::clamp(car.GetSteeringRatio(direction), -1.0f, 1.0f);
    input.SetSteering(steer);
    // At a pace of 0.8, a steer of 0.6 either way gives a throttle of 0.4; exactly 0.5 still gets
    // the full 0.8.
    input.SetThrottle(std::fabs(steer) > 0.5f ? pace_ * 0.5f : pace_);
    return input;
}
