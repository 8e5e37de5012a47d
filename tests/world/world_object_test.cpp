// Placed world objects: the visibility answer and what it queues, hiding, the game reset and
// the editor's moves; the animation scripts' parsing and playing.
#include "world/objects/world_object.h"

#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_messages.h"
#include "render/pipeline/material_table.h"
#include "scene/effect_maker.h"
#include "tests/log_capture.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The fixture puts one object with a two-part mesh 20 units in front of a camera at the origin,
// and makes its own material table the current one, so what a visibility test queues can be
// counted there.
class WorldObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        group.localBox = {{0, 0, 0}, {1, 1, 1}};
        group.parts = {{0, 3, 0, 3, 0, 0, nullptr}, {3, 3, 0, 3, 1, 0, nullptr}};
        table.ResizeBuckets(2);
        // The call hands back the table that was current before. TearDown must put it back,
        // because `table` dies with the fixture and the global setting would otherwise point at a
        // destroyed member.
        previous = SetCurrentMaterialTable(&table);
        object.meshGroup = &group;
        object.PlaceAtSpawn({0, 0, -20}, {});
        object.UpdateWorldBox();
        camera.SetAspectRatio(1.0f);
        camera.Update();  // at the origin, looking along -Z
    }
    void TearDown() override {
        SetCurrentMaterialTable(previous);
        // The variables are global and outlive the fixture. The visibility test switches sorting
        // on and leaves it so, which would otherwise carry over into whichever test runs next.
        g_Variables.Set(u"AlphaSorting", u"0", true);
    }

    // Asks the object as the engine does, by a message the object fills in. Asking has a side
    // effect: a visible object also queues its parts in the current material table, so the queue
    // counts in the tests follow from the calls made here.
    uint8_t Ask() {
        qzVisTest test;
        test.camera = &camera;
        SendMessageTo(&object, qzMessages::qzVisTest, &test);
        // The two answers must be opposites: a visible object leaves `render` at 0, an invisible
        // one sets it to 1.
        EXPECT_EQ(test.render, test.visible ? 0 : 1);
        return test.visible;
    }

    qzMeshGroup group;
    qzMaterialTable table;
    qzMaterialTable* previous = nullptr;
    qzWorldObject object;
    qzCamera camera;
};

TEST_F(WorldObjectTest, AVisibleObjectQueuesEveryPartAndAHiddenOneNothing) {
    EXPECT_EQ(Ask(), 1);
    EXPECT_EQ(table.queuedItems, 2);
    EXPECT_EQ(table.buckets[0].parts.at(&group.parts[0]).front().object, &object);
    EXPECT_TRUE(table.alphaList.empty());  // "AlphaSorting" is not set

    // Clears the two items of the first question, so that the zero expected below can only come
    // from the hidden object queuing nothing.
    table.Reset();
    uint8_t hide = 1;
    SendMessageTo(&object, qzMessages::qzHideEntityMessage, &hide);
    EXPECT_EQ(Ask(), 0);
    EXPECT_EQ(table.queuedItems, 0);

    // Behind the camera: not visible, nothing queued.
    hide = 0;
    SendMessageTo(&object, qzMessages::qzHideEntityMessage, &hide);
    // Only the box moves; the object's position stays in front of the camera. The refusal
    // therefore shows that visibility is judged by `worldBox`.
    object.worldBox.centre = {0, 0, 20};
    EXPECT_EQ(Ask(), 0);
    EXPECT_EQ(table.queuedItems, 0);

    object.worldBox.centre = {0, 0, -20};
    g_Variables.Set(u"AlphaSorting", u"1", true);
    EXPECT_EQ(Ask(), 1);
    ASSERT_EQ(table.alphaList.size(), 1u);
    // The object is 20 units from the camera at the origin, and 20 * 20 = 400; no square root is
    // taken.
    EXPECT_FLOAT_EQ(table.alphaList[0].distanceSquared, 400.0f);
}

TEST_F(WorldObjectTest, MovesLastUntilTheGameResetPutsTheSpawnPlacementBack) {
    // A copy taken before the move, since the object's own box is compared with it both after the
    // move and after the reset.
    const qzBox spawnBox = object.worldBox;
    qzOrientation move;
    move.position = {5, 0, 0};
    move.rotation = QuaternionFromAxisAngle({0, 1, 0}, 0.5f);
    SendMessageTo(&object, qzMessages::qzOrientationMessage, &move);
    EXPECT_FLOAT_EQ(object.position.x, 5.0f);
    // The matrix holds its translation in elements 3, 7 and 11, so x is found in `m[3]` and,
    // further down, z in `m[11]`.
    EXPECT_FLOAT_EQ(object.worldMatrix.m[3], 5.0f);
    EXPECT_EQ(object.worldBox, spawnBox);  // the box waits for the reset

    uint8_t hide = 1;
    SendMessageTo(&object, qzMessages::qzHideEntityMessage, &hide);
    int32_t reset = 0;
    SendMessageTo(&object, qzMessages::qzGameReset, &reset);
    EXPECT_EQ(object.position, (qzVector3{0, 0, -20}));
    EXPECT_EQ(object.orientation, qzQuaternion());
    EXPECT_EQ(object.hidden, 0);
    EXPECT_EQ(object.worldBox, spawnBox);
    // The key is derived from the matrix, so a reset that restored the matrix alone would leave
    // the key of the moved placement behind.
    EXPECT_EQ(object.matrixKey, WorldMatrixKey(object.worldMatrix));

    // The object fills this record in. The box is the mesh's local one and the placement comes
    // separately, here the spawn's again because the reset has already run.
    qzOcclusionDataRecord record;
    SendMessageTo(&object, qzMessages::qzOcclusionData, &record);
    EXPECT_EQ(record.localBox, group.localBox);
    EXPECT_FLOAT_EQ(record.placement.m[11], -20.0f);
    EXPECT_FLOAT_EQ(record.weight, 1.0f);
}

TEST(WorldObjectAnimator, ParsesTheFourKindsAndRefusesWhatWouldMisbehave) {
    LogCapture log;
    qzAnimatorStep step;
    // The lower-case word and the double space are deliberate input: neither the case of the
    // keyword nor the amount of spacing may matter.
    ASSERT_TRUE(qzWorldObjectAnimator::ParseStep(u"wait  1.5", step));
    EXPECT_EQ(step.kind, qzAnimatorStep::kWait);
    EXPECT_FLOAT_EQ(step.duration, 1.5f);
    ASSERT_TRUE(qzWorldObjectAnimator::ParseStep(u"RotateY 2 90", step));
    EXPECT_EQ(step.kind, qzAnimatorStep::kRotateY);
    // Scripts give degrees and the step holds radians: 90 degrees become pi / 2.
    EXPECT_NEAR(step.angle, 1.5707963f, 1e-6f);
    ASSERT_TRUE(qzWorldObjectAnimator::ParseStep(u"SpawnEffect FX\\Smoke.xml 1 2 3", step));
    EXPECT_EQ(step.kind, qzAnimatorStep::kSpawnEffect);
    EXPECT_EQ(step.effectFile.View(), u"FX\\Smoke.xml");
    EXPECT_FLOAT_EQ(step.z, 3.0f);

    // Covers missing and surplus arguments, an unknown word, durations of zero and below, and an
    // effect with two of its three coordinates. A turn spread over zero seconds would have no
    // finite rate.
    const char16_t* refused[] = {
        u"",          u"Wait",         u"Jump 1",        u"Wait 1 2",
        u"RotateX 1", u"RotateZ 0 90", u"RotateX -1 45", u"SpawnEffect a 1 2"};
    for (const char16_t* line : refused) {
        // `line` is a reference to the array element itself, so the difference of addresses is the
        // index of the failing line.
        SCOPED_TRACE(testing::Message() << "line " << (&line - refused));
        // Without this the count below would add up over the loop; each refusal must log exactly
        // one line.
        log.Clear();
        EXPECT_FALSE(qzWorldObjectAnimator::ParseStep(line, step));
        EXPECT_EQ(log.Lines().size(), 1u);
    }
}

TEST(WorldObjectAnimator, RotatesAtTheScriptsRateAndLoops) {
    qzWorldObject object;
    qzWorldObjectAnimator animator(&object);
    qzAnimatorStep step;
    ASSERT_TRUE(qzWorldObjectAnimator::ParseStep(u"RotateY 2 90", step));
    animator.steps.push_back(step);
    ASSERT_TRUE(qzWorldObjectAnimator::ParseStep(u"Wait 1", step));
    animator.steps.push_back(step);

    // Halves are exact in binary, so the summed times meet the step limits at 2 s and 3 s without
    // rounding.
    float dt = 0.5f;
    for (int i = 0; i < 2; ++i) {
        SendMessageTo(&animator, qzMessages::qzUpdate, &dt);
    }
    // 45 degrees about y after one second.
    EXPECT_NEAR(2.0f * std::asin(object.orientation.y), 0.7853982f, 1e-4f);
    // Compared by size only, so the check doesn't depend on which way a positive angle turns.
    EXPECT_NEAR(std::fabs(object.worldMatrix.m[2]), std::sin(0.7853982f), 1e-4f);
    for (int i = 0; i < 3; ++i) {
        SendMessageTo(&animator, qzMessages::qzUpdate, &dt);  // to 2.5 s: the wait
    }
    EXPECT_EQ(animator.index, 1);
    const qzQuaternion afterTurn = object.orientation;
    SendMessageTo(&animator, qzMessages::qzUpdate, &dt);  // 3 s: the wait ends...
    EXPECT_EQ(object.orientation, afterTurn);
    dt = 0.01f;
    SendMessageTo(&animator, qzMessages::qzUpdate, &dt);  // ...and the loop starts again
    EXPECT_EQ(animator.index, 0);
}

// Hands out consecutive ids, which lets the spawn test find the first effect at the animator's id
// plus one.
class SpawnManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// Stands in for an effect: keeps the placement it was sent.
class SpawnedEffect : public qzEntity {
    // The placement arrives by message, so the test sees what the animator really sends to a new
    // effect.
    QZ_CLASS(SpawnedEffect, qzEntity, QZ_ON(qzMessages::qzUpdateOrientation, OnOrientation))
public:
    void OnOrientation(qzUpdateOrientationMsg* message) { placement = message->placement; }
    qzMatrix placement = kIdentityMatrix;
};

// Records every request in order and returns a new entity that the maker doesn't keep; in the test
// below the entity manager ends up holding it.
class SpawnedEffectMaker final : public qzEffectMaker {
public:
    qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete) override {
        made.push_back(std::u16string(fileName.View()));
        flags.push_back(autoDelete);
        return new SpawnedEffect;
    }
    std::vector<std::u16string> made;
    std::vector<uint8_t> flags;
};

TEST(WorldObjectAnimator, AScriptOfSpawnsOnlySpawnsEachOncePerUpdateInTheObjectsFrame) {
    SpawnedEffectMaker maker;
    SetEffectMaker(&maker);
    auto* manager = new SpawnManager;  // Release deletes it
    qzWorldObject object;
    object.name = u"Fountain";
    object.position = {10, 0, 0};
    object.orientation = QuaternionFromAxisAngle({0, 1, 0}, 1.5707964f);
    auto* animator = new qzWorldObjectAnimator(&object);
    manager->AddEntity(animator);
    qzAnimatorStep spray;
    ASSERT_TRUE(qzWorldObjectAnimator::ParseStep(u"SpawnEffect FX\\Spray.xml 1 2 0", spray));
    qzAnimatorStep mist;
    ASSERT_TRUE(qzWorldObjectAnimator::ParseStep(u"SpawnEffect FX\\Mist.xml 0 0 0", mist));
    animator->steps = {spray, mist};
    float dt = 0.1f;
    for (int i = 0; i < 3; ++i) {
        // Spawn steps take no time, so looping until time runs out would never finish. Each update
        // must play the list once and return: three updates of two steps give six effects.
        SendMessageTo(animator, qzMessages::qzUpdate, &dt);  // returns: no endless loop
    }
    const std::vector<std::u16string> expected{u"FX\\Spray.xml", u"FX\\Mist.xml",  u"FX\\Spray.xml",
                                               u"FX\\Mist.xml",  u"FX\\Spray.xml", u"FX\\Mist.xml"};
    EXPECT_EQ(maker.made, expected);
    EXPECT_EQ(maker.flags, std::vector<uint8_t>(6, 1));
    // The animator and its six effects; the object itself was never added.
    EXPECT_EQ(manager->EntityCount(), 7u);
    // The offset (1, 2, 0) is taken in the object's turned axes.
    const qzVector3 turned =
        Vector3Rotate({1, 2, 0}, MatrixFromQuaternionPosition(object.orientation, {}));
    auto* first = static_cast<SpawnedEffect*>(manager->GetEntity(animator->GetEntityId() + 1));
    ASSERT_NE(first, nullptr);
    const qzVector3 at = MatrixTranslation(first->placement);
    // A quarter turn about y takes (1, 2, 0) to x = 0, y = 2 and z = 1 or -1, so the effect stands
    // at x = 10, y = 2.
    EXPECT_NEAR(at.x, 10 + turned.x, 1e-5f);
    EXPECT_NEAR(at.y, turned.y, 1e-5f);
    EXPECT_NEAR(at.z, turned.z, 1e-5f);
    EXPECT_NEAR(std::fabs(turned.z), 1.0f, 1e-5f);  // the x offset turned onto the z axis
    EXPECT_EQ(object.orientation, QuaternionFromAxisAngle({0, 1, 0}, 1.5707964f));

    // With no steps there is nothing to index or loop over, and the clock must stay at zero.
    qzWorldObjectAnimator empty(&object);
    SendMessageTo(&empty, qzMessages::qzUpdate, &dt);
    EXPECT_EQ(empty.time, 0.0f);
    manager->Release();
    // The maker is a local, so the global pointer to it has to be cleared before the test returns.
    SetEffectMaker(nullptr);
}

}  // namespace
