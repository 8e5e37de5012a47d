// The scripted camera: its easing, the channels' blends and when the shot fires, what each camera
// mode takes from it, one shot taking over from another, and its record through mission scripts.
#include "mission/objects/create_camera.h"
#include "foundation/memory_stream.h"
#include "tests/mission/object_fixture.h"
#include "video/camera.h"

#include <bit>
#include <cmath>

using namespace mission_test;

namespace {

// Turns degrees into radians: 40 * kDegree is about 0.698.
constexpr float kDegree = 3.1415927f / 180.0f;

// A player's camera as the shot sees it.
class ShotCamera final : public qzCamera, public qzPlayerCamera {
public:
    // SetMode and SelectMode write the same field, so a test sees the mode whichever of the two
    // the shot calls.
    void SetMode(int32_t value) override { mode = value; }
    int32_t SelectedMode() const override { return mode; }
    void SelectMode(int32_t value) override { mode = value; }
    int32_t mode = 0;
};

// Answers the trigger-target question with one entity.
class Subject : public qzTrigger {
    QZ_CLASS_NAMED(Subject, qzTrigger, "qzTestCameraSubject",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnTarget))
public:
    // Names the configured id instead of its own, so a test can tell that the shot follows the
    // answer and not the entity it asked.
    void OnTarget(qzGetTriggerTarget* query) { query->ids.push_back(answer); }
    int32_t answer = 0;
};

// Builds shots and player cameras around the game object, steps the shots by hand and reads the
// results from the cameras. The log of the "done" probe tells whether a shot has fired.
class CreateCameraTest : public ObjectTest {
protected:
    // The game's lists hold plain pointers and some tests empty them midway, so the cameras are
    // owned and freed through this separate list.
    void TearDown() override {
        for (ShotCamera* camera : cameras) {
            delete camera;
        }
        ObjectTest::TearDown();
    }

    ShotCamera* AddPlayer(int32_t mode) {
        auto* camera = new ShotCamera;
        camera->mode = mode;
        // A marker for a camera no shot has placed: the paths used here keep y and z at 0, so they
        // never pass through this point.
        camera->SetPosition({-1.0f, -1.0f, -1.0f});
        cameras.push_back(camera);
        // The same camera goes into both lists; a test that removes its players has to clear both.
        game.players.push_back({camera, 0});
        game.playerCameras.push_back(camera);
        return camera;
    }
    // Makes a shot whose values are easy to read: x runs from 0 to 100, so it equals the
    // percentage done, and the lens opens from 40 to 80 degrees, 60 at the middle. The three
    // arguments are the blend times in seconds.
    qzCreateCamera* MakeShot(float position, float rotation, float fov) {
        auto* shot = Add<qzCreateCamera>();
        shot->startPosition = {0.0f, 0.0f, 0.0f};
        shot->endPosition = {100.0f, 0.0f, 0.0f};
        shot->endRotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 1.0f);
        shot->startFov = 40.0f * kDegree;
        shot->endFov = 80.0f * kDegree;
        shot->positionBlend = position;
        shot->rotationBlend = rotation;
        shot->fovBlend = fov;
        // The probe logs each pulse it receives, which is how Step() sees the shot fire.
        shot->Targets() = {Add<Probe>("done")->GetEntityId()};
        return shot;
    }
    // Updates the shot by `dt`; true when it fired its targets.
    static bool Step(qzCreateCamera* shot, float dt) {
        // Cleared before the update, so a pulse from an earlier step is not counted. What this
        // step logs stays behind for the next reader.
        Log().clear();
        SendMessageTo(shot, qzMessages::qzUpdate, &dt);
        return !Log().empty();
    }

    std::vector<ShotCamera*> cameras;
};

TEST(SineEase, EasesEachEndAsAsked) {
    struct Case {
        float x;
        bool start, end;
        float expected;
    };
    // The sine part for x = 0.25 is (sin(1.75 pi) + 1) / 2, about 0.1464. With only the start
    // eased, the result moves from there toward x by the fraction x: 0.1464 + 0.1036 * 0.25 =
    // 0.1723.
    const float s = (std::sin(0.25f * 3.1415927f + 1.5f * 3.1415927f) + 1.0f) * 0.5f;
    // Without easing, a value below 0 passes through unchanged while one above 1 is held at 1: -1
    // stays -1, but 7 becomes 1.
    const Case cases[] = {
        {0.5f, true, true, 0.5f},     {0.25f, true, false, s + (0.25f - s) * 0.25f},
        {0.25f, false, false, 0.25f}, {-1.0f, false, false, -1.0f},
        {1.0f, true, true, 1.0f},     {7.0f, false, false, 1.0f},
        {0.0f, true, true, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(SineEase(c.x, c.start, c.end), c.expected, 1e-6f);
    }
    // Compares with a plain number as well, because the expectation above is computed by the same
    // formula.
    EXPECT_NEAR(SineEase(0.25f, true, false), 0.1723f, 1e-4f);
}

TEST_F(CreateCameraTest, EachChannelBlendsOverItsOwnTimeAndTheShotFiresWhenAllArrive) {
    ShotCamera* player = AddPlayer(0);
    qzCreateCamera* shot = MakeShot(5.0f, 5.0f, 5.0f);
    Pulse(shot, 1);
    EXPECT_EQ(player->mode, qzCreateCamera::kShotMode);
    EXPECT_EQ(player->followedId, 0);  // no target, and the sender answers nothing
    EXPECT_EQ(game.scriptedCamera, shot);
    // Half of the 5 seconds have passed: x is 50 and the lens is at 60 degrees.
    EXPECT_FALSE(Step(shot, 2.5f));
    EXPECT_NEAR(player->GetPosition().x, 50.0f, 1e-3f);
    EXPECT_NEAR(player->fov, 60.0f * kDegree, 1e-5f);
    // 4.5 seconds in all, just short of the end; the next half second completes the blend and
    // fires.
    EXPECT_FALSE(Step(shot, 2.0f));
    EXPECT_TRUE(Step(shot, 0.5f));
    EXPECT_NEAR(player->GetPosition().x, 100.0f, 1e-3f);
    EXPECT_EQ(shot->active, 0);
    EXPECT_EQ(game.scriptedCamera, nullptr);
    EXPECT_FALSE(Step(shot, 1.0f));  // once only

    // Position in 2 s, rotation in 6: the position waits at its end while the rotation turns.
    qzCreateCamera* uneven = MakeShot(2.0f, 6.0f, 1.0f);
    Pulse(uneven, 1);
    EXPECT_FALSE(Step(uneven, 3.0f));
    EXPECT_NEAR(player->GetPosition().x, 100.0f, 1e-3f);
    // The end value of y is sin(0.5), about 0.479. After 3 of 6 seconds the turn must still be
    // clearly short of it, though position and lens have finished.
    EXPECT_LT(player->orientation.y, uneven->endRotation.y - 0.01f);
    EXPECT_FALSE(Step(uneven, 2.5f));
    // The longest blend decides: the targets fire at 6 seconds, not when the position arrives at
    // 2.
    EXPECT_TRUE(Step(uneven, 0.5f));
    EXPECT_NEAR(player->orientation.y, uneven->endRotation.y, 1e-5f);

    // A blend of no length has arrived at once; a level without players still fires.
    game.players.clear();
    game.playerCameras.clear();
    qzCreateCamera* instant = MakeShot(0.0f, 0.0f, 0.0f);
    // The last Step left its pulse in the log, which would otherwise show up in the comparison
    // below.
    Log().clear();
    Pulse(instant, 1);
    // The pulse alone makes the shot fire; no update is sent.
    EXPECT_EQ(Log(),
              std::vector<std::string>{"done pulse " + std::to_string(instant->GetEntityId())});
}

// Position and rotation reach the camera only in some modes. The shot mode takes both unless it
// has a target, the trackside mode takes the position alone, and mode 3 takes neither.
TEST_F(CreateCameraTest, EachModeTakesItsShareOfThePlacement) {
    struct Case {
        int32_t mode;
        bool withTarget;
        bool position, rotation;
    };
    const Case cases[] = {
        {qzCreateCamera::kShotMode, false, true, true},
        {qzCreateCamera::kTracksideMode, false, true, false},
        {qzCreateCamera::kShotMode, true, false, false},
        {3, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ShotCamera* player = AddPlayer(0);
        auto* subject = Add<Subject>();
        subject->answer = 77;
        qzCreateCamera* shot = MakeShot(4.0f, 4.0f, 4.0f);
        shot->mode = c.mode;
        shot->target = c.withTarget ? subject->GetEntityId() : 0;
        Pulse(shot, 1);
        // 77 is the id the subject answers with; without a target nothing is followed.
        EXPECT_EQ(player->followedId, c.withTarget ? 77 : 0);
        // Two of four seconds put every channel at its middle, away from both its start and its
        // end values.
        Step(shot, 2.0f);
        // An x still at the -1 marker means the shot never placed this camera.
        EXPECT_EQ(player->GetPosition().x == -1.0f, !c.position);
        EXPECT_EQ(player->orientation.y != 0.0f, c.rotation);
        EXPECT_NEAR(player->fov, 60.0f * kDegree, 1e-5f);  // every mode takes the lens
        // Leaves the next case with a single player, so its shot drives a fresh camera. The old
        // one stays in the fixture's list until TearDown.
        game.players.clear();
        game.playerCameras.clear();
    }
}

TEST_F(CreateCameraTest, ANewerShotTakesOverAndAResetStopsOneWithoutFiring) {
    ShotCamera* player = AddPlayer(0);
    qzCreateCamera* first = MakeShot(5.0f, 5.0f, 5.0f);
    qzCreateCamera* second = MakeShot(5.0f, 5.0f, 5.0f);
    second->endPosition = {-100.0f, 0.0f, 0.0f};
    // One record makes this node count as visibility data. The second shot gets none, and so the
    // game is given no node for it.
    first->visibility.GetOrAddRecord(0);
    Pulse(first, 1);
    EXPECT_EQ(game.cameraVisNode, &first->visibility);
    Step(first, 1.0f);
    Pulse(second, 1);
    EXPECT_EQ(game.cameraVisNode, nullptr);  // the second has no visibility of its own
    // Ten seconds would be enough to finish the 5 second blend, but the shot finds itself
    // replaced: it goes inactive and its targets are not fired.
    EXPECT_FALSE(Step(first, 10.0f));
    EXPECT_EQ(first->active, 0);
    // The replaced shot must not have disturbed the newer one, which still fires on time and ends
    // on its own path at -100.
    EXPECT_TRUE(Step(second, 5.0f));
    EXPECT_NEAR(player->GetPosition().x, -100.0f, 1e-3f);

    Pulse(first, 1);
    uint8_t unused = 0;
    // A reset ends the shot and withdraws both the scripted camera and its visibility node from
    // the game, so the long step after it finds nothing to finish.
    SendMessageTo(first, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(game.scriptedCamera, nullptr);
    EXPECT_EQ(game.cameraVisNode, nullptr);
    EXPECT_FALSE(Step(first, 10.0f));

    // A disabled shot does not start.
    first->Disable();
    Pulse(first, 1);
    EXPECT_EQ(first->active, 0);
}

// Writes one shot in both byte orders, reads the little-endian copy into a second manager and
// writes that copy out again. Equal bytes cover every field in the record, and the single checks
// after them catch a field that writer and reader both leave out.
TEST_F(CreateCameraTest, TheRecordRoundTripsInBothByteOrders) {
    qzCreateCamera* shot = MakeShot(2.0f, 3.0f, 4.0f);
    shot->mode = 9;
    shot->target = Add<Probe>("t")->GetEntityId();
    shot->startPosition = {1.0f, 2.0f, 3.0f};
    shot->smoothStart[1] = 1;
    shot->smoothEnd[2] = 1;
    shot->visibilityBaseId = 12;
    shot->visibility.position = {5.0f, 6.0f, 7.0f};
    shot->visibility.flag = 1;
    // The node's big-endian record widens its byte fields to words, so the copies differ in
    // length; each reads back to the same bytes.
    const Bytes little = DumpRoots(manager, {shot->GetEntityId()}, false);
    const Bytes big = DumpRoots(manager, {shot->GetEntityId()}, true);
    // One byte widened to a four-byte word adds three bytes.
    EXPECT_EQ(big.size(), little.size() + 3);
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(copies, little, &game, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(roots.size(), 1u);
    auto* copy = dynamic_cast<qzCreateCamera*>(copies->GetEntity(roots[0]));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(DumpRoots(copies, roots, false), little);
    EXPECT_EQ(DumpRoots(copies, roots, true), big);
    EXPECT_EQ(copy->mode, 9);
    EXPECT_NE(copy->target, 0);
    EXPECT_EQ(copy->startPosition.z, 3.0f);
    EXPECT_EQ(copy->endFov, 80.0f * kDegree);
    EXPECT_EQ(copy->fovBlend, 4.0f);
    EXPECT_EQ(copy->smoothStart[1], 1);
    EXPECT_EQ(copy->smoothEnd[2], 1);
    EXPECT_EQ(copy->visibilityBaseId, 12);
    EXPECT_EQ(copy->visibility.position.y, 6.0f);
    EXPECT_EQ(copy->active, 0);
}

// Records of data versions 35 and 38, made by hand: the writer always writes the newest.
TEST_F(CreateCameraTest, OlderRecordsCopyTheSmoothFlagsAndReadTheNodeWithoutABaseId) {
    qzVisNode node;
    node.position = {8.0f, 9.0f, 10.0f};
    qzMemoryOutputStream nodeBytes;
    node.Save(nodeBytes, nullptr);
    const Bytes nodeRecord = nodeBytes.TakeBytes();
    // Version 35 has neither separate smooth ends nor a node; version 38 has both, but no base id
    // after the node.
    for (int32_t version : {35, 38}) {
        SCOPED_TRACE(version);
        Bytes file = {'Q', 'Z', '2'};
        auto word = [&file](uint32_t value) { PutWordForTest(file, value); };
        // Floats go into the file as their bit patterns, through the same word writer as the
        // integers.
        auto real = [&word](float value) { word(std::bit_cast<uint32_t>(value)); };
        for (uint32_t w : {0u, 5u, static_cast<uint32_t>(version), 1u, 0u,
                           static_cast<uint32_t>(qzCreateCamera::kTypeId)}) {
            word(w);
        }
        word(1), word(0);  // no target: a new instance without a class
        word(13);          // mode
        // In order: start position, rotation and lens (0.5), end position, rotation and lens
        // (0.7), then the three blend times. The order has to match the reader, since the values
        // carry no tags.
        for (float value : {1.0f, 2.0f, 3.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 4.0f, 5.0f, 6.0f, 0.0f,
                            0.0f, 0.0f, 1.0f, 0.7f, 2.0f, 2.0f, 2.0f}) {
            real(value);
        }
        for (uint32_t flag : {1u, 0u, 1u}) {
            word(flag);
        }
        // Version 35 leaves these words out and the reader copies the starts. Both versions
        // therefore end with 1, 0, 1, and one set of checks serves both.
        if (version >= 36) {
            for (uint32_t flag : {1u, 0u, 1u}) {
                word(flag);  // smooth ends as the starts
            }
        }
        if (version >= 38) {
            file.insert(file.end(), nodeRecord.begin(), nodeRecord.end());
        }
        for (int i = 0; i < 5; ++i) {
            word(0);  // box rectangle, no targets
        }
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, file, &game, &whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(roots.size(), 1u);
        auto* read = dynamic_cast<qzCreateCamera*>(copies->GetEntity(roots[0]));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->smoothEnd[0], 1);
        EXPECT_EQ(read->smoothEnd[1], 0);
        EXPECT_EQ(read->smoothEnd[2], 1);
        EXPECT_EQ(read->endFov, 0.7f);
        // Version 35 carries no node, so the position keeps its default of 0 instead of the 10
        // saved above.
        EXPECT_EQ(read->visibility.position.z, version >= 38 ? 10.0f : 0.0f);
    }
}

TEST_F(CreateCameraTest, BakingAStillPathTakesTwoViewsAndVisCamsNeedsALevelScript) {
    qzCreateCamera* still = Add<qzCreateCamera>();
    // This shot keeps its default path, on which the camera does not move, so two views are
    // enough; the 1000 unit path below needs more than four.
    EXPECT_EQ(still->BakeVisibility(), 2);
    qzCreateCamera* moving = MakeShot(5.0f, 5.0f, 5.0f);
    moving->endPosition = {1000.0f, 0.0f, 0.0f};
    EXPECT_GT(moving->BakeVisibility(), 4);

    // Set so that a missing entity manager cannot be the cause of the first -1.
    game.entityManager = manager;
    game.scriptPath = u"";
    EXPECT_EQ(BakeLevelCameras(&game), -1);
    // A null game is answered with -1 as well.
    EXPECT_EQ(BakeLevelCameras(nullptr), -1);
}

}  // namespace
