// Trams on tracks: the bogies' run along chained tracks and back to the start, the branches a
// train takes, the game reset, and a train waiting for a car that stands on its track on the
// demo track.
#include "vehicles/drivers/tram.h"

#include "model/mesh/mesh.h"
#include "tests/vehicles/demo_track_fixture.h"
#include "world/load/client_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <utility>
#include <vector>

namespace {

// Straight tracks from point to point (and any further ones), chained as the world chains them.
std::vector<qzTramTrack> Tracks(const std::vector<qzVector3>& points,
                                const std::vector<std::pair<qzVector3, qzVector3>>& more = {}) {
    std::vector<std::pair<qzVector3, qzVector3>> ends;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        ends.push_back({points[i], points[i + 1]});
    }
    ends.insert(ends.end(), more.begin(), more.end());
    std::vector<qzTramTrack> tracks;
    for (const auto& [start, end] : ends) {
        qzTramTrack track;
        track.start = start;
        track.end = end;
        track.direction = Vector3Normalized(end - start);
        tracks.push_back(track);
    }
    ChainTramTracks(tracks);
    return tracks;
}

float Distance(const qzVector3& a, const qzVector3& b) {
    return Vector3Length(a - b);
}

class TramTest : public DemoTrackCarTest {
protected:
    void Step(qzTram& tram, float dt) { SendMessageTo(&tram, qzMessages::qzUpdate, &dt); }
};

TEST_F(TramTest, ACarRidesItsBogiesAlongTheTracksAndBackToTheStart) {
    // An L of two tracks, 1000 and 600 long; nothing follows the second.
    const std::vector<qzTramTrack> tracks = Tracks({{0, 0, 0}, {1000, 0, 0}, {1000, 0, 600}});
    ASSERT_EQ(tracks[0].successors.size(), 1u);
    qzTram tram(&level, u"Models\\Tram_Center.QZM", &tracks[0], 100.0f, false);
    const float length = tram.GetLength();
    EXPECT_GT(length, 100.0f);  // the demo model, 8 m long

    // The trailing bogie at the start distance, the leading one a length further.
    EXPECT_NEAR(Distance(tram.bogies[0].position, {100, 0, 0}), 0.0f, 1e-3f);
    EXPECT_NEAR(Distance(tram.bogies[1].position, {100 + length, 0, 0}), 0.0f, 1e-3f);
    const qzMatrix start = tram.GetPose();

    // One step longer than the rest of the first track and into the second.
    tram.AdvanceBogie(tram.bogies[0], 1200.0f);
    EXPECT_EQ(tram.bogies[0].node, &tracks[1]);
    EXPECT_NEAR(Distance(tram.bogies[0].position, {1000, 0, 300}), 0.0f, 1e-2f);

    // Past the end of the last track the bogie starts again at the first, and counts a lap.
    tram.AdvanceBogie(tram.bogies[0], 400.0f);
    EXPECT_EQ(tram.bogies[0].node, &tracks[0]);
    EXPECT_EQ(tram.bogies[0].laps, 1);
    EXPECT_NEAR(Distance(tram.bogies[0].position, {100, 0, 0}), 0.0f, 1e-2f);

    // At its speed, frame by frame, both bogies go round (8 s: 1778 units of the 1600) and the
    // car faces its way (-z ahead).
    int32_t reset = 0;
    SendMessageTo(&tram, qzMessages::qzGameReset, &reset);
    for (int i = 0; i < 80; ++i) {
        Step(tram, 0.1f);
    }
    EXPECT_EQ(tram.bogies[0].laps, 1);
    EXPECT_EQ(tram.bogies[1].laps, 1);
    EXPECT_EQ(tram.bogies[0].node, &tracks[0]);
    const qzMatrix pose = tram.GetPose();
    const qzVector3 ahead = -MatrixAxisZ(pose);
    const qzVector3 travel = tram.bogies[1].position - tram.bogies[0].position;
    EXPECT_GT(Vector3Dot(ahead, travel), 0.0f);

    // A game reset puts it back where it was built.
    SendMessageTo(&tram, qzMessages::qzGameReset, &reset);
    EXPECT_EQ(tram.bogies[0].laps, 0);
    for (int k = 0; k < 16; ++k) {
        EXPECT_FLOAT_EQ(tram.GetPose().m[k], start.m[k]) << k;
    }
}

TEST_F(TramTest, EveryCarOfATrainTakesTheSameBranchAtAFork) {
    // A fork after the first track: two ways on from its end.
    const std::vector<qzTramTrack> tracks =
        Tracks({{0, 0, 0}, {500, 0, 0}, {1500, 0, 0}}, {{{500, 0, 0}, {500, 0, 1000}}});
    ASSERT_EQ(tracks[0].successors.size(), 2u);

    std::deque<qzTram> train;
    float distance = 0.0f;
    for (int i = 0; i < 3; ++i) {
        train.emplace_back(&level, u"Models\\Tram_Center.QZM", &tracks[0], distance, false);
        distance += train.back().GetLength();
    }
    for (int i = 0; i < 40; ++i) {
        for (qzTram& car : train) {
            Step(car, 0.1f);
        }
    }
    // Every bogie of every car took the branch the shared sequence chose first.
    const qzTramTrack* taken = train.front().bogies[0].node;
    ASSERT_NE(taken, &tracks[0]);
    for (qzTram& car : train) {
        for (const qzTram::Bogie& bogie : car.bogies) {
            EXPECT_EQ(bogie.node, taken);
        }
    }
}

TEST_F(TramTest, TheMakerJoinsTheCarsOfEachTrackIntoOneTrainLedByTheLastCar) {
    // Two separate lines, five cars on each as the world makes them.
    const std::vector<qzTramTrack> first = Tracks({{0, 0, 0}, {3000, 0, 0}});
    const std::vector<qzTramTrack> second = Tracks({{0, 0, 500}, {3000, 0, 500}});
    std::vector<int32_t> ids;
    for (const qzTramTrack* track : {&first[0], &second[0]}) {
        float distance = 0.0f;
        for (int i = 0; i < 5; ++i) {
            distance += TramCarMaker().AddTramCar(&level, u"Models\\Tram_Center.QZM", track,
                                                  distance, false);
            ids.push_back(context.manager->NextId() - 1);  // the id it was given
        }
    }
    ASSERT_EQ(ids.size(), 10u);
    for (size_t line = 0; line < 2; ++line) {
        auto* car = static_cast<qzTram*>(context.manager->GetEntity(ids[line * 5]));
        ASSERT_NE(car, nullptr);
        const qzTramTrain& train = car->Train();
        EXPECT_EQ(train.cars.size(), 5u) << line;
        EXPECT_EQ(train.Leader(), context.manager->GetEntity(ids[line * 5 + 4])) << line;
    }
}

TEST_F(TramTest, ATrainWaitsForACarStandingInItsWayAndGoesOnOnceItHasGone) {
    // A track along the main straight through the start line, where a car stands.
    const TrackPoint line = DemoTrackPoint(0.0f);
    const qzVector3 from = line.position - line.forward * 1200.0f;
    const qzVector3 to = line.position + line.forward * 1200.0f;
    const std::vector<qzTramTrack> tracks = Tracks({from, to});
    qzCar* car = SpawnAtStart(u"Runner");
    ASSERT_NE(car, nullptr);
    // A train of two cars, the front one leading.
    auto* rear = new qzTram(&level, u"Models\\Tram_Rear.QZM", &tracks[0], 0.0f, false);
    context.manager->AddEntity(rear);
    auto* front =
        new qzTram(&level, u"Models\\Tram_Front.QZM", &tracks[0], rear->GetLength(), false);
    context.manager->AddEntity(front);
    front->JoinTrainOf(*rear);
    ASSERT_EQ(rear->Train().cars.size(), 2u);
    EXPECT_EQ(rear->Train().Leader(), front);

    const qzVector3 standing = car->GetPosition();
    auto across = [&] {
        const qzVector3 moved = car->GetPosition() - standing;
        return std::sqrt(moved.x * moved.x + moved.z * moved.z);
    };
    // Unhindered the train would pass the car within 6 s; it comes up to it and waits.
    for (int i = 0; i < 360; ++i) {
        world->StepPhysics(1.0f / 60.0f);
    }
    EXPECT_TRUE(front->Train().held);
    EXPECT_LT(across(), 5.0f) << "the tram pushed the car";
    const float gap = Vector3Dot(standing - front->bogies[1].position, line.forward);
    EXPECT_GT(gap, 0.0f) << "the front is past the car";
    EXPECT_LT(gap, qzTram::kLookAhead + 100.0f) << "the train stopped far short of the car";
    // Both cars held: the train keeps together.
    EXPECT_NEAR(Distance(rear->bogies[1].position, front->bogies[0].position), 0.0f, 1e-2f);

    // Once the car has gone the train runs on at its speed.
    const qzVector3 waited = front->bogies[1].position;
    car->Destroy(1);
    for (int i = 0; i < 60; ++i) {
        world->StepPhysics(1.0f / 60.0f);
    }
    EXPECT_FALSE(front->Train().held);
    EXPECT_NEAR(Distance(front->bogies[1].position, waited), qzTram::kSpeed, 15.0f);
    EXPECT_NEAR(Distance(rear->bogies[1].position, front->bogies[0].position), 0.0f, 1e-2f);
}

}  // namespace
