// Skid marks: how points become strips in the ring buffer, how strips fade and go, the list of
// released entities, and what a device reset leaves.
#include "effects/world/skid_marks.h"

#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "tests/video/recording_video.h"
#include "tests/world/environment_fixture.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class SkidManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Keeps its listeners as the real device does, so that a reset can be played to them.
using SkidVideo = ListeningVideo<RecordingVideo>;

class SkidMarks : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentVideoDevice(&video);
        level.entityManager = &manager;
        manager.SetNextId(1);  // id 0 is no entity
        RegisterSkidMarks();
    }
    void TearDown() override {
        manager.Release();
        SetCurrentVideoDevice(nullptr);
        ReleasedSkidMarks().clear();
    }

    qzSkidMarks* Make() {
        auto* marks = new qzSkidMarks(&level);
        manager.AddEntity(marks);
        return marks;
    }
    static void Step(qzSkidMarks* marks, float seconds) { marks->OnUpdate(&seconds); }
    const qzSkidVertex& Vertex(int32_t index) const {
        return reinterpret_cast<const qzSkidVertex*>(video.vertexBuffer->bytes.data())[index];
    }

    // Along +z on flat ground, one unit a point.
    static constexpr qzVector3 kAlong{0.0f, 0.0f, 1.0f};
    static constexpr qzVector3 kUp{0.0f, 1.0f, 0.0f};

    SkidVideo video;
    SkidManager& manager = *new SkidManager;  // Release deletes it
    qzLevelMLP level;
};

TEST_F(SkidMarks, PointsMakeStripsAcrossTheDirectionOfTravel) {
    g_Variables.Set(u"SkidMarkSize", u"4");
    qzSkidMarks* marks = Make();
    g_Variables.Set(u"SkidMarkSize", u"2.75");  // once set a variable stays defined: the default
    EXPECT_EQ(marks->HalfWidth(), 4.0f);
    EXPECT_EQ(video.listeners.size(), 1u);

    // The first point opens a strip that has no quad yet.
    marks->AddMark({10.0f, 0.0f, 0.0f}, kAlong, kUp, 0.0f);
    ASSERT_EQ(marks->Strips().size(), 1u);
    EXPECT_EQ(marks->Strips()[0].vertexCount, 0);
    EXPECT_EQ(marks->WriteIndex(), 2);
    EXPECT_TRUE(marks->StripOpen());
    // 8 units wide, across the travel, U 0 and 1 on the two sides.
    EXPECT_FLOAT_EQ(std::fabs(Vertex(0).x - Vertex(1).x), 8.0f);
    EXPECT_FLOAT_EQ(Vertex(0).z, 0.0f);
    EXPECT_EQ(Vertex(0).u, 0.0f);
    EXPECT_EQ(Vertex(1).u, 1.0f);
    EXPECT_EQ(video.vertexBuffer->lastLock.flags, 2u);

    // The next point, 20 ahead of its contact by the forward offset: V grows 0.1 a unit and the
    // box takes the point in.
    marks->AddMark({10.0f, 0.0f, 10.0f}, kAlong, kUp, 10.0f);
    const qzSkidStrip& strip = marks->Strips()[0];
    EXPECT_EQ(strip.vertexCount, 4);
    EXPECT_FLOAT_EQ(Vertex(2).z, 20.0f);
    EXPECT_FLOAT_EQ(Vertex(2).v, 2.0f);
    EXPECT_FLOAT_EQ(strip.boxMax.z, 20.0f);
    EXPECT_FLOAT_EQ(strip.boxMin.z, 0.0f);

    // Register closes the strip: the next point starts a new one at V 0.
    marks->Register(true);
    EXPECT_TRUE(ReleasedSkidMarks().empty());
    marks->AddMark({10.0f, 0.0f, 30.0f}, kAlong, kUp, 0.0f);
    ASSERT_EQ(marks->Strips().size(), 2u);
    EXPECT_EQ(marks->Strips()[1].firstVertex, 4);
    EXPECT_EQ(Vertex(4).v, 0.0f);

    // A car at rest has no direction: the mark still gets finite corners.
    marks->AddMark({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, kUp, 0.0f);
    EXPECT_TRUE(std::isfinite(Vertex(6).x) && std::isfinite(Vertex(7).z));
}

TEST_F(SkidMarks, StripsFadeAfterTwentySecondsAndGoAfterForty) {
    qzSkidMarks* marks = Make();
    marks->AddMark({0.0f, 0.0f, 0.0f}, kAlong, kUp, 0.0f);
    marks->AddMark({0.0f, 0.0f, 1.0f}, kAlong, kUp, 0.0f);
    const qzSkidStrip strip = marks->Strips()[0];
    EXPECT_EQ(strip.expiryTime, 40.0f);
    const struct {
        float clock;
        float alpha;
    } rows[] = {{0.0f, 1.0f}, {20.0f, 1.0f}, {30.0f, 0.5f}, {40.0f, 0.0f}, {55.0f, 0.0f}};
    for (const auto& row : rows) {
        EXPECT_FLOAT_EQ(qzSkidMarks::StripAlpha(strip, row.clock), row.alpha) << row.clock;
    }

    // Released, it keeps its strips until they expire, then goes and leaves the list.
    marks->Register(false);
    ASSERT_EQ(ReleasedSkidMarks().size(), 1u);
    const int32_t id = marks->GetEntityId();
    Step(marks, 40.0f);
    EXPECT_EQ(marks->Strips().size(), 1u);  // exactly at the expiry: not yet
    Step(marks, 0.1f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    EXPECT_TRUE(ReleasedSkidMarks().empty());
    EXPECT_TRUE(video.listeners.empty());
}

TEST_F(SkidMarks, TheRingWrapsIntoANewStripAndDropsTheOldest) {
    qzSkidMarks* marks = Make();
    for (int32_t i = 0; i < 2047; ++i) {
        marks->AddMark({0.0f, 0.0f, static_cast<float>(i)}, kAlong, kUp, 0.0f);
    }
    EXPECT_EQ(marks->WriteIndex(), 4094);
    // The 2048th point fills 4094 and 4095, then again 0 and 1 as a new strip's first point;
    // the old strip, whose first vertices these were, is gone.
    marks->AddMark({0.0f, 0.0f, 2047.0f}, kAlong, kUp, 0.0f);
    EXPECT_EQ(marks->WriteIndex(), 2);
    ASSERT_EQ(marks->Strips().size(), 1u);
    EXPECT_EQ(marks->Strips()[0].firstVertex, 0);
    EXPECT_EQ(marks->Strips()[0].vertexCount, 0);
    EXPECT_TRUE(marks->StripOpen());
    EXPECT_FLOAT_EQ(Vertex(0).z, Vertex(4094).z);
    EXPECT_FLOAT_EQ(Vertex(1).x, Vertex(4095).x);
    const std::vector<RecordedLock>& locks = video.vertexBuffer->locks;
    ASSERT_GE(locks.size(), 2u);
    EXPECT_EQ(locks[locks.size() - 2].first, 4094);
    EXPECT_EQ(locks.back().first, 0);

    // With several strips, the writes drop each oldest strip as they reach it.
    qzSkidMarks* second = Make();
    for (int32_t i = 0; i < 2048 + 10; ++i) {
        if (i % 100 == 0) {
            second->Register(true);
        }
        second->AddMark({0.0f, 0.0f, static_cast<float>(i)}, kAlong, kUp, 0.0f);
    }
    const qzSkidStrip& oldest = second->Strips().front();
    EXPECT_GT(oldest.firstVertex, second->WriteIndex() + 2);
}

TEST_F(SkidMarks, AReleasedEntityIsTakenBackAndLeavesTheListWhenItGoes) {
    qzSkidMarkMaker* maker = SkidMarkMaker();
    ASSERT_NE(maker, nullptr);
    // Nothing is made where nothing would own it.
    EXPECT_EQ(maker->TakeSkidMarks(nullptr), nullptr);
    // An empty list: a new entity, in the level's manager.
    qzEntity* entity = maker->TakeSkidMarks(&level);
    qzSkidMarkTrail* trail = maker->AsTrail(entity);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(manager.GetEntity(entity->GetEntityId()), entity);
    trail->AddMark({0.0f, 0.0f, 0.0f}, kAlong, kUp, 0.0f);
    trail->AddMark({0.0f, 0.0f, 1.0f}, kAlong, kUp, 0.0f);
    trail->Register(false);
    trail->Register(false);  // listed once
    ASSERT_EQ(ReleasedSkidMarks().size(), 1u);

    // The next wheel takes it back, strips and all.
    EXPECT_EQ(maker->TakeSkidMarks(&level), entity);
    EXPECT_TRUE(ReleasedSkidMarks().empty());
    auto* marks = static_cast<qzSkidMarks*>(entity);
    EXPECT_EQ(marks->Strips().size(), 1u);
    EXPECT_EQ(maker->AsTrail(nullptr), nullptr);

    // Listed and then deleted with its level, or reset with the game: never left behind.
    marks->Register(false);
    qzSkidMarks* other = Make();
    other->Register(false);
    EXPECT_EQ(ReleasedSkidMarks().size(), 2u);
    int32_t unused = 0;
    SendMessageTo(other, qzMessages::qzGameReset, &unused);
    EXPECT_EQ(ReleasedSkidMarks().size(), 1u);
    manager.DestroyEntity(marks, 1);
    EXPECT_TRUE(ReleasedSkidMarks().empty());
}

TEST_F(SkidMarks, ADeviceResetClosesTheStripAndKeepsTheWriteIndex) {
    qzSkidMarks* marks = Make();
    for (int32_t i = 0; i < 5; ++i) {
        marks->AddMark({0.0f, 0.0f, static_cast<float>(i)}, kAlong, kUp, 0.0f);
    }
    Step(marks, 3.0f);
    ASSERT_EQ(video.listeners.size(), 1u);
    video.listeners[0]->OnDeviceLost(&video);
    video.listeners[0]->OnDeviceReset(&video);
    EXPECT_EQ(marks->WriteIndex(), 10);
    EXPECT_FALSE(marks->StripOpen());
    ASSERT_EQ(marks->Strips().size(), 1u);
    EXPECT_EQ(marks->Strips()[0].vertexCount, 0);
    EXPECT_EQ(marks->Strips()[0].expiryTime, 43.0f);
    marks->AddMark({0.0f, 0.0f, 9.0f}, kAlong, kUp, 0.0f);
    EXPECT_EQ(marks->Strips().back().firstVertex, 10);
    EXPECT_EQ(Vertex(10).v, 0.0f);
}

}  // namespace

namespace {

// The demo track's start seen from behind, with a car's worth of marks on the road ahead: two
// fresh wavy strips, and an older pair half faded.
class SkidMarksSceneTest : public EnvironmentTest {};

TEST_F(SkidMarksSceneTest, MarksLieOnTheRoadAndFadeWithAge) {
    Load(DemoTrackWorld());
    const qzWorldMarker* start = nullptr;
    for (const qzWorldMarker& marker : world_->markers) {
        if (marker.name.EqualsNoCase(u"START")) {
            start = &marker;
        }
    }
    ASSERT_NE(start, nullptr);
    const qzVector3 ahead = Vector3Normalized(start->vector - start->position);
    const qzVector3 side = Vector3Normalized(Vector3Cross({0.0f, 1.0f, 0.0f}, ahead));
    qzCamera camera;
    LookAt(camera, start->position - ahead * 40.0f + qzVector3{0.0f, 35.0f, 0.0f},
           start->position + ahead * 120.0f);
    const qzVector3 up{0.0f, 1.0f, 0.0f};

    auto* old = new qzSkidMarks(&level);
    auto* fresh = new qzSkidMarks(&level);
    Manager()->AddEntity(old);
    Manager()->AddEntity(fresh);
    auto lay = [&](qzSkidMarks* marks, float across, float from, float wave) {
        marks->Register(true);
        for (int32_t i = 0; i <= 24; ++i) {
            const float along = from + 5.0f * static_cast<float>(i);
            const float sway = wave * std::sin(along * 0.03f);
            const qzVector3 point = start->position + ahead * along + side * (across + sway) + up;
            const qzVector3 direction =
                Vector3Normalized(ahead + side * (wave * 0.03f * std::cos(along * 0.03f)));
            marks->AddMark(point, direction, up, 0.0f);
        }
    };
    lay(old, -30.0f, 40.0f, 0.0f);
    lay(old, 30.0f, 40.0f, 0.0f);
    float thirty = 30.0f;
    old->OnUpdate(&thirty);  // 10 seconds into their fade
    lay(fresh, -12.0f, 20.0f, 10.0f);
    lay(fresh, 12.0f, 20.0f, 10.0f);

    const std::vector<uint32_t> pixels = Draw(camera, 6);
    EXPECT_EQ(old->StripsDrawn(), 2);
    EXPECT_EQ(fresh->StripsDrawn(), 2);
    ExpectGoldenImage(pixels, kWidth, kHeight, "skid_marks_demo_start");
}

}  // namespace
