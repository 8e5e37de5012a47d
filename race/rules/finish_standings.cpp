// The race's standings while it runs (progress along the road network, places, boost catch-up,
// the leader's trail and the gaps to the leader), the catch-up of computer drivers, and the
// results when it is over.
#include "app/engine.h"
#include "foundation/math/random.h"
#include "foundation/property_list.h"
#include "race/rules/finish.h"
#include "race/rules/race_time.h"
#include "race/session/game_root.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_boost.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>

namespace {

// Larger than qzPathFinder::kNoPath (1e11 against 1e10), so at equal checkpoint counts a racer
// whose checkpoint exists but cannot be reached by road still ranks ahead of one with no
// checkpoint to measure to.
constexpr float kNoCheckpoint = 100000000000.0f;

// Whether mark a shows more progress than b.
bool Ahead(int32_t checkpointsA, float distanceA, int32_t checkpointsB, float distanceB) {
    return checkpointsA > checkpointsB || (checkpointsA == checkpointsB && distanceA < distanceB);
}

}  // namespace

// Gives boost fuel per minute by place, counted from 0. The leader and a racer without a place
// (-1) get none, and places past 7 use the last column. Place 2 gives 0.3 in a field of four but
// 0.1 in a field of eight.
float CatchUpBoostRate(int32_t place, int32_t racers) {
    if (place < 1) {
        return 0.0f;
    }
    const int32_t row = std::min(place, 7);
    static const float kFew[] = {0.0f, 0.1f, 0.3f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f};
    static const float kMany[] = {0.0f, 0.05f, 0.1f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f};
    return racers <= 4 ? kFew[row] : kMany[row];
}

// Eases the speed factor of computer drivers towards a value from their car's race parameters,
// picked by whether they trail the best human and by how much. The gap is the one UpdateGaps last
// stored.
void qzFinish::UpdateCatchUp(float dt) {
    const int32_t best = GetBestHumanPlace();
    const float delayTrigger = g_Variables.Get(u"AIDelayTrigger").GetFloat(1.5f);
    const float interpolation = g_Variables.Get(u"AITargetInterpolation").GetFloat(5.0f);
    for (qzRacerState& racer : racers) {
        if (racer.human != 0) {
            continue;
        }
        qzCar* car = CarOf(racer);
        qzEntity* driver = car != nullptr ? car->GetDriver() : nullptr;
        if (driver == nullptr) {
            continue;
        }
        qzRaceCatchUpRecord& catchUp = racer.catchUp;
        catchUp.gap = racer.catchUpGap;
        catchUp.previousPlace = catchUp.place;
        catchUp.place = racer.place;
        const float nearFactor = car->raceParameters[1];
        const float aheadFactor = car->raceParameters[2];
        const float farFactor = car->raceParameters[3];
        const float aheadLevel = car->raceParameters[4];
        if (raceClock > 3.0f) {
            // The step is a share of the remaining difference: 5.0 at a dt of 0.02 covers a tenth
            // of it. The clamp makes a long frame land on the target rather than overshoot it.
            const float t = std::clamp(interpolation * dt, 0.0f, 1.0f);
            if (racer.place > best) {
                const float target = catchUp.gap < delayTrigger ? nearFactor : farFactor;
                catchUp.speedFactor += (target - catchUp.speedFactor) * t;
                catchUp.hold = 0.0f;
                catchUp.level = 1.0f;
            } else {
                catchUp.speedFactor += (aheadFactor - catchUp.speedFactor) * t;
                catchUp.level = aheadLevel;
            }
        } else {
            catchUp.hold = 0.0f;
            catchUp.speedFactor = 1.0f;
        }
        // A larger number is a worse place, so this is a place lost, and whoever now holds the old
        // place is taken as the one who passed. Place 0 is excluded because going from -1 to 0 is
        // a first placing, not a loss.
        if (catchUp.place != 0 && catchUp.place > catchUp.previousPlace) {
            const int32_t passer = FindRacerByPlace(catchUp.previousPlace);
            if (passer >= 0 && passer < static_cast<int32_t>(racers.size()) &&
                racers[static_cast<size_t>(passer)].human != 0) {
                catchUp.overtakenByHuman = 1.0f;
            }
            catchUp.lookAhead = aiLookAhead;
        }
        SendMessageTo(driver, qzMessages::qzRaceCatchUp, &catchUp);
    }
}

// Refreshes the checkpoint count and road distance of unfinished racers about every 0.1 seconds,
// then clears their places on each call. AssignPlaces has to run afterwards, since it fills only
// places that are -1.
void qzFinish::UpdateProgress(float dt) {
    const qzCarNet* net = progressNetwork;
    std::vector<qzPathNode*> path;
    for (qzRacerState& racer : racers) {
        if (racer.finished != 0) {
            continue;
        }
        racer.progressTimer -= dt;
        if (racer.progressTimer > 0.0f) {
            continue;
        }
        qzCar* car = CarOf(racer);
        if (car == nullptr) {
            continue;
        }
        const qzVector3 position = car->GetPosition();
        qzRoadNode* a = nullptr;
        qzRoadNode* b = nullptr;
        const float s = net != nullptr ? net->FindNearestLink(position, a, b) : 0.0f;
        float d = kNoCheckpoint;
        // The shortest way to any of the car's checkpoints counts. If none of them exists as an
        // entity, the distance stays kNoCheckpoint.
        for (int32_t checkpointId : car->Checkpoints()) {
            qzTriggerOrientation placement;
            qzEntity* checkpoint =
                GetManager() != nullptr ? GetManager()->GetEntity(checkpointId) : nullptr;
            if (checkpoint == nullptr) {
                continue;
            }
            SendMessageTo(checkpoint, qzMessages::qzTriggerOrientation, &placement);
            const qzVector3* goal = &placement.position;
            float p = pathFinder.FindPath({&goal, 1}, a, path);
            // The path is measured from node a, but the car stands part of the way along the link
            // from a to b. If the way leads through b, that part is already driven and comes off;
            // otherwise the car must go back to a and it is added. On a link of length 40 with s
            // at 0.25, a way of 200 becomes 190 or 210. A path of fewer than two nodes shows no
            // direction and is left as it is.
            if (path.size() >= 2 && a != nullptr && b != nullptr) {
                const qzVector3 link = b->position - a->position;
                const float squared = Vector3LengthSquared(link);
                const float length = squared > 1e-5f ? std::sqrt(squared) : 0.0f;
                p += path[1] == b ? -length * s : length * s;
            }
            d = std::min(d, p);
        }
        racer.checkpointsPassed = car->passedCheckpoints;
        racer.distance = d;
        racer.progressTimer = 0.1f;
    }
    for (qzRacerState& racer : racers) {
        if (racer.finished == 0) {
            racer.place = -1;
        }
    }
}

// Deals the places from finishedCount up, each round picking the unplaced racer with the most
// progress; a tie goes to the lower index. With one of four finished, the others get 1, 2 and 3.
void qzFinish::AssignPlaces() {
    const int32_t count = static_cast<int32_t>(racers.size());
    for (int32_t n = finishedCount; n < count; ++n) {
        int32_t chosen = -1;
        int32_t checkpoints = 0;
        // These starting values are the lowest progress and Ahead is strict, so a racer with no
        // checkpoint passed and a distance of kNoCheckpoint is not chosen and keeps place -1.
        float distance = kNoCheckpoint;
        for (int32_t i = 0; i < count; ++i) {
            const qzRacerState& racer = racers[static_cast<size_t>(i)];
            if (racer.finished != 0 || racer.place != -1) {
                continue;
            }
            if (Ahead(racer.checkpointsPassed, racer.distance, checkpoints, distance)) {
                chosen = i;
                checkpoints = racer.checkpointsPassed;
                distance = racer.distance;
            }
        }
        if (chosen < 0) {
            continue;
        }
        qzRacerState& racer = racers[static_cast<size_t>(chosen)];
        racer.place = n;
        if (qzCar* car = CarOf(racer)) {
            car->raceRankFactor = car->health == 0.0f
                                      ? 0.0f
                                      : 1.0f - static_cast<float>(n) / static_cast<float>(count);
        }
    }
}

void qzFinish::GiveBoostCatchUp(float dt) {
    if (!(raceClock > 3.0f)) {
        return;
    }
    const int32_t count = static_cast<int32_t>(racers.size());
    for (const qzRacerState& racer : racers) {
        const float rate = CatchUpBoostRate(racer.place, count);
        if (rate <= 0.0f) {
            continue;
        }
        qzCar* car = CarOf(racer);
        if (car == nullptr || car->GetBoost() == nullptr) {
            continue;
        }
        // The table's rates are per minute, hence the division by 60. In place 3 of four racers
        // the rate is 0.5, so over a minute a human is given 0.5 and a computer driver 5.0.
        car->GetBoost()->AddFuel(rate * (racer.human != 0 ? 1.0f : 10.0f) * dt / 60.0f);
    }
}

// Keeps a trail ordered by progress, with the time for each mark, which UpdateGaps looks up. It
// stops growing once the leader has finished.
void qzFinish::UpdateLeaderTrail() {
    const int32_t leaderIndex = FindLeader();
    if (leaderIndex < 0) {
        return;
    }
    const qzRacerState& leader = racers[static_cast<size_t>(leaderIndex)];
    if (leader.finished != 0) {
        return;
    }
    const qzLeaderMark mark{raceClock, leader.checkpointsPassed, leader.distance, leader.carId};
    // When the lead falls back, for example because the leader turns round, marks ahead of the new
    // one are removed; otherwise the trail would lose its order.
    while (!leaderTrail.empty() &&
           Ahead(leaderTrail.back().checkpoints, leaderTrail.back().distance, mark.checkpoints,
                 mark.distance)) {
        leaderTrail.pop_back();
    }
    if (leaderTrail.empty()) {
        leaderTrail.push_back(mark);
        return;
    }
    // On a change of leader the last mark is moved up to the present time, and the new leader's
    // mark is added even at equal progress. The same leader standing still adds nothing, so the
    // mark keeps its time.
    qzLeaderMark& last = leaderTrail.back();
    if (last.carId != mark.carId) {
        last.time = raceClock;
        leaderTrail.push_back(mark);
    } else if (last.checkpoints == mark.checkpoints &&
               std::fabs(last.distance - mark.distance) <= 0.001f) {
        // The leader has not moved on.
    } else {
        leaderTrail.push_back(mark);
    }
}

// A gap is the time since the lead was where the racer is now. If the mark nearest the racer is
// from 58.5 and the newest from 62.0, the gap is 3.5. Without a mark at the racer's checkpoint
// count, the earlier values stay.
void qzFinish::UpdateGaps() {
    const int32_t leaderIndex = FindLeader();
    const int32_t first = FindRacerByPlayer(0);
    const int32_t firstPlace = first >= 0 ? racers[static_cast<size_t>(first)].place : -1;
    for (size_t i = 0; i < racers.size(); ++i) {
        qzRacerState& racer = racers[i];
        if (static_cast<int32_t>(i) == leaderIndex) {
            // For the leader gapTime holds a race time rather than a gap, and catchUpGap is left
            // alone.
            racer.gapTime =
                racer.finished != 0 && !racer.stamps.empty() ? racer.stamps.back() : raceClock;
            racer.relativePlace = 0;
            continue;
        }
        const qzLeaderMark* found = nullptr;
        float closest = 0.0f;
        for (const qzLeaderMark& mark : leaderTrail) {
            if (mark.checkpoints != racer.checkpointsPassed) {
                continue;
            }
            const float off = std::fabs(mark.distance - racer.distance);
            if (found == nullptr || off < closest) {
                found = &mark;
                closest = off;
            }
        }
        if (found == nullptr) {
            continue;
        }
        const qzRacerState* leader =
            leaderIndex >= 0 ? &racers[static_cast<size_t>(leaderIndex)] : nullptr;
        float gap = 0.0f;
        if (racer.finished != 0 && !racer.stamps.empty()) {
            const float leaderLast =
                leader != nullptr && !leader->stamps.empty() ? leader->stamps.back() : 0.0f;
            gap = racer.stamps.back() - leaderLast;
        } else if (leader != nullptr && leader->finished != 0) {
            // The trail no longer grows after the leader's finish, so the clock replaces the
            // newest mark; otherwise the gap would be measured against a frozen time.
            gap = raceClock - found->time;
        } else {
            gap = leaderTrail.back().time - found->time;
        }
        racer.gapTime = gap;
        racer.catchUpGap = gap;
        // Unless leading, player 0 gets -1 too, since its place is not greater than itself. With
        // no player 0 the comparison is against -1, so placed racers get 1.
        racer.relativePlace = firstPlace < racer.place ? 1 : -1;
    }
}

// --- The results ---

float qzFinish::TieKey(qzRacerState& racer) {
    // A negative key means not drawn yet. It is drawn once and kept, so the order of tied racers
    // does not change between calls.
    if (racer.tieKey >= 0.0f) {
        return racer.tieKey;
    }
    float key = 100000000000.0f;
    if (qzCar* car = CarOf(racer)) {
        for (int32_t id : car->Checkpoints()) {
            if (GetManager() != nullptr && GetManager()->GetEntity(id) != nullptr) {
                key = std::min(key, RandomFloat(0.0f, 1.0f));
            }
        }
    }
    racer.tieKey = key;
    return key;
}

// Ranks unfinished racers behind the finished ones by checkpoints passed, with ties broken by the
// random key and not by distance. Keys are drawn before the sort, because the comparison needs
// fixed values. A racer without a car, or whose car received no input, stays at -1.
void qzFinish::RankUnfinished() {
    std::vector<int32_t> order;
    for (size_t i = 0; i < racers.size(); ++i) {
        qzRacerState& racer = racers[i];
        if (racer.finished != 0) {
            continue;
        }
        racer.place = -1;
        qzCar* car = CarOf(racer);
        if (car != nullptr && car->inputReceived) {
            racer.checkpointsPassed = car->passedCheckpoints;
            TieKey(racer);
            order.push_back(static_cast<int32_t>(i));
        }
    }
    std::stable_sort(order.begin(), order.end(), [this](int32_t a, int32_t b) {
        const qzRacerState& ra = racers[static_cast<size_t>(a)];
        const qzRacerState& rb = racers[static_cast<size_t>(b)];
        if (ra.checkpointsPassed != rb.checkpointsPassed) {
            return ra.checkpointsPassed > rb.checkpointsPassed;
        }
        return ra.tieKey < rb.tieKey;
    });
    int32_t place = finishedCount;
    for (int32_t index : order) {
        racers[static_cast<size_t>(index)].place = place++;
    }
}

// Ends the race and publishes the results. Unforced, it waits while a human is still racing,
// unless time is up or this is a pure client, and it does nothing once the results are done. A
// non-zero force skips all of these tests.
void qzFinish::OnEnterHighScores(uint8_t* force) {
    if (*force == 0) {
        qzGameContext* context = GetGameContext();
        const bool pureClient = context != nullptr && context->GetClientManager() != nullptr &&
                                context->GetServerManager() == nullptr;
        const bool timeUp =
            (IsNetworked() && raceClock >= maximumGameTime) || finishTimer >= finishWaitTime;
        if (!pureClient && !timeUp) {
            for (const qzRacerState& racer : racers) {
                if (racer.human != 0 && racer.finished == 0 && racer.out == 0) {
                    return;  // a human still races
                }
            }
        }
        if (resultsDone != 0) {
            return;
        }
    }
    SendToClients(qzMessages::qzEnterHighScores.Id(), force, 1);
    running = 0;
    resultsDone = 1;
    RankUnfinished();
    // Every car still driving stops where it is.
    for (size_t i = 0; i < racers.size(); ++i) {
        qzRacerState& racer = racers[i];
        qzCar* car = racer.finished == 0 ? CarOf(racer) : nullptr;
        if (car == nullptr) {
            continue;
        }
        // The steering is read before HaltCar and then put to full lock on its side: -0.2 becomes
        // -1, and exactly 0 becomes 1.
        const float steer = car->steering;
        HaltCar(car);
        car->steering = steer > 0.0f ? 1.0f : (steer < 0.0f ? -1.0f : 1.0f);
        if (qzEntity* driver = car->GetDriver()) {
            driver->Destroy(1);
            car->raceRankFactor = 0.0f;
        }
    }
    results = qzRaceResults();
    results.sender = GetEntityId();
    results.anyFinished = finishedCount != 0 ? 1 : 0;
    for (size_t i = 0; i < racers.size(); ++i) {
        const qzRacerState& racer = racers[i];
        qzRaceResultsEntry entry;
        entry.carId = racer.carId;
        entry.place = racer.place;
        if (racer.place == -1) {
            entry.time = u"0:00.00";
        } else if (racer.finished != 0 && !racer.stamps.empty()) {
            entry.time = FormatRaceTime(racer.stamps.back());
        } else {
            FormatRaceTimeTo(entry.time, raceClock, kRaceTimeFormat, true);
        }
        results.entries.push_back(entry);
    }
    // The game context keeps nothing of it yet: the table stays here and in LastRaceResults.
    const int32_t best = GetBestHumanPlace();
    // RankUnfinished starts at finishedCount, so when nobody has finished, an unfinished human can
    // hold place 0 and count as the winner.
    const bool won = best == 0 && !racers.empty();
    qzGameContext* context = GetGameContext();
    if (context == nullptr || !context->IsReplayPlaying()) {
        for (qzMenu* menu : hudMenus) {
            HideMenu(menu);
        }
        for (qzMenu* menu : finishMenus) {
            HideMenu(menu);
        }
        ShowMenu(won ? wonMenu : lostMenu);
        if (qzGameRoot* root = Root()) {
            root->resultsShown = 1;
        }
    }
    PublishResults(results, GetEntityId(), won ? Targets() : lossList);
}
