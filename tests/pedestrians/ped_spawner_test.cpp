/*
 * Drives the pedestrian spawner through the messages it gets in a level, and reads back with
 * TargetsOf which pedestrians it stands for. The fixture writes one type, Walker, into a temporary
 * data folder and registers the pedestrians. Spawner() then gives a spawner that has already had
 * its pre-cache message, and Pulse triggers it. The tests cover saving and loading, the pulse
 * itself, host and client, and what happens when a type, an animation or the whole type list is
 * absent.
 */
#include "pedestrians/ped_spawner.h"
#include "pedestrians/ped_type.h"
#include "pedestrians/pedestrian.h"
#include "tests/log_capture.h"
#include "tests/mission/object_fixture.h"
#include "tests/pedestrians/ped_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using namespace ped_test;
using namespace mission_test;

// ---- the spawner

// Stands for a fixed list of entities.
class Lister : public qzTrigger {
    QZ_CLASS_NAMED(Lister, qzTrigger, "qzTestLister",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget))
public:
    // Replaces whatever the record held with the whole list, zeros included.
    void OnGetTriggerTarget(qzGetTriggerTarget* record) { record->ids = ids; }
    std::vector<int32_t> ids;
};

class PedSpawner : public ObjectTest {
protected:
    // The type list outlives a single test, so it is emptied before this test's folder is filled.
    // data_ is a member and therefore already the current folder here.
    void SetUp() override {
        ObjectTest::SetUp();
        ReleasePedTypes();
        data_.WriteWalker("Walker");
        game.entityManager = manager;
        RegisterPedestrians();
    }
    // A pedestrian points at its type record, so the level is torn down while the types are still
    // loaded.
    void TearDown() override {
        ObjectTest::TearDown();
        ReleasePedTypes();
    }
    // The pre-cache message goes out before the caller gets the spawner, so fields a test sets
    // afterwards were not there for it to see.
    qzCreatePed* Spawner() {
        auto* spawner = Add<qzCreatePed>();
        spawner->typeName = u"Walker";
        spawner->position = {10.0f, 0.0f, 20.0f};
        uint8_t unused = 0;
        SendMessageTo(spawner, qzMessages::qzTriggerPreCache, &unused);
        return spawner;
    }

    DataFolder data_;
};

TEST_F(PedSpawner, TheRecordRoundTripsAndAnOlderFileKeepsTheDefaultPriority) {
    auto* spawner = Add<qzCreatePed>();
    spawner->typeName = u"Walker";
    spawner->position = {1.0f, 2.0f, 3.0f};
    spawner->rotation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f);
    spawner->mode = 3;
    spawner->animationName = u"Wave.QZA";
    spawner->health = 7.0f;
    spawner->maxHealth = 9.0f;
    spawner->priority = 0.8f;
    auto* linked = Add<Probe>("linked");
    spawner->targetObject = linked->GetEntityId();
    auto* copy = RoundTrip(spawner);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->typeName.View(), u"Walker");
    EXPECT_EQ(copy->position.z, 3.0f);
    EXPECT_EQ(copy->mode, 3);
    EXPECT_EQ(copy->animationName.View(), u"Wave.QZA");
    EXPECT_EQ(copy->health, 7.0f);
    EXPECT_EQ(copy->maxHealth, 9.0f);
    EXPECT_EQ(copy->priority, 0.8f);
    EXPECT_NE(copy->targetObject, 0);

    // The same spawner, whose priority is 0.8, is written in the older form. It reads back as
    // 0.35, which therefore comes from the default and not from the file, while maxHealth still
    // arrives as 9.
    const Bytes old = DumpRoots(manager, {spawner->GetEntityId()}, false, 11);
    const std::vector<int32_t> roots = ReadWithFactory(copies, old, &game);
    ASSERT_EQ(roots.size(), 1u);
    auto* older = dynamic_cast<qzCreatePed*>(copies->GetEntity(roots[0]));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->priority, 0.35f);
    EXPECT_EQ(older->maxHealth, 9.0f);
}

TEST_F(PedSpawner, EachPulseMakesOnePedestrianAtItsPlaceAndItStandsForThoseThatExist) {
    qzCreatePed* spawner = Spawner();
    spawner->priority = 0.6f;
    auto* linked = Add<Lister>();
    // Three different entries tell the possible rules apart: taking the first would give 0, the
    // first non-zero one 0x123, the last 0x456.
    linked->ids = {0, 0x123, 0x456};
    spawner->targetObject = linked->GetEntityId();
    auto* probe = Add<Probe>("after");
    spawner->Targets() = {probe->GetEntityId()};
    for (int i = 0; i < 3; ++i) {
        Pulse(spawner, 0);
    }
    // The pulses were sent with sender 0, but the target sees the spawner's own id as the sender,
    // once for each of the three pulses.
    EXPECT_EQ(Log(), (std::vector<std::string>(
                         3, "after pulse " + std::to_string(spawner->GetEntityId()))));
    const std::vector<int32_t> made = TargetsOf(spawner);
    ASSERT_EQ(made.size(), 3u);
    for (int32_t id : made) {
        auto* ped = dynamic_cast<qzScriptPed*>(manager->GetEntity(id));
        ASSERT_NE(ped, nullptr);
        EXPECT_EQ(ped->GetPosition().z, 20.0f);
        EXPECT_FLOAT_EQ(ped->priority, 0.6f);
        EXPECT_EQ(ped->health, 25.0f);
        EXPECT_EQ(ped->targetId, 0x456);  // the last of the linked object's list
        EXPECT_EQ(ped->animationState, qzSmartPed::kIdle);
    }
    // One destroyed by others drops out; the spawner's end takes the rest with it.
    manager->DestroyEntityById(made[1], 1);
    EXPECT_EQ(TargetsOf(spawner), (std::vector<int32_t>{made[0], made[2]}));
    // Nothing is flushed between this call and the checks, so the remaining pedestrians must be
    // gone as soon as it returns.
    spawner->Destroy();
    EXPECT_EQ(manager->GetEntity(made[0]), nullptr);
    EXPECT_EQ(manager->GetEntity(made[2]), nullptr);
}

TEST_F(PedSpawner, AHostTellsEveryClientAndAClientBuildsUnderItsOwnId) {
    qzCreatePed* spawner = Spawner();
    game.server = true;
    Pulse(spawner, 5);
    // One pulse on a host does two things: it sends one message, which keeps the original sender
    // 5, and it makes the host's own pedestrian.
    ASSERT_EQ(game.sent.size(), 1u);
    EXPECT_EQ(game.sent[0].target, spawner->GetEntityId());
    EXPECT_EQ(game.sent[0].message, qzMessages::qzCreatePedMessage.Id());
    EXPECT_EQ(game.sent[0].size, 8);
    EXPECT_EQ(game.sent[0].sender, 5);
    EXPECT_EQ(TargetsOf(spawner).size(), 1u);
    // A disabled spawner sends and makes nothing.
    spawner->Disable();
    // Both counts stay at 1: the pedestrian made before the spawner was disabled is still listed.
    Pulse(spawner, 5);
    EXPECT_EQ(game.sent.size(), 1u);
    EXPECT_EQ(TargetsOf(spawner).size(), 1u);

    // The client's copy: the id in the record is not used.
    game.server = false;
    qzCreatePed* copy = Spawner();
    // 0x7654 is an id no entity has here, so the checks can show both that the new pedestrian got
    // another one and that nothing was entered under this one.
    qzCreatePedRecord record{5, 0x7654};
    SendMessageTo(copy, qzMessages::qzCreatePedMessage, &record);
    ASSERT_EQ(TargetsOf(copy).size(), 1u);
    EXPECT_NE(TargetsOf(copy)[0], 0x7654);
    EXPECT_EQ(manager->GetEntity(0x7654), nullptr);
}

TEST_F(PedSpawner, UnknownTypesFallBackAndWithoutTypesNothingIsPlaced) {
    qzCreatePed* spawner = Spawner();
    spawner->typeName = u"Nobody";
    {
        // The capture lives only in this block, so its count covers this one pulse.
        LogCapture log;
        Pulse(spawner, 0);
        EXPECT_EQ(log.Count(u"Unable to find Ped: Nobody"), 1u);
    }
    ASSERT_EQ(TargetsOf(spawner).size(), 1u);
    auto* ped = dynamic_cast<qzScriptPed*>(manager->GetEntity(TargetsOf(spawner)[0]));
    ASSERT_NE(ped, nullptr);
    EXPECT_EQ(ped->type, PedTypes().front());

    // A missing script animation is said when the first pedestrian needs it.
    qzCreatePed* waving = Spawner();
    // Set after the pre-cache, so the file is first looked for at a pulse. Two pulses give one log
    // line but two pedestrians: the failure is not reported again and does not stop the spawning.
    waving->animationName = u"Cheer.QZA";
    {
        LogCapture log;
        Pulse(waving, 0);
        Pulse(waving, 0);
        EXPECT_EQ(log.Count(u"Failed loading animation Pedestrians\\Walker\\Cheer.QZA"), 1u);
    }
    EXPECT_EQ(TargetsOf(waving).size(), 2u);

    // No type at all (the figures made of the old ones gone first).
    for (qzCreatePed* made : {spawner, waving}) {
        for (int32_t id : TargetsOf(made)) {
            manager->DestroyEntityById(id, 1);
        }
    }
    // The Walker files are still in the folder, so the empty result below also shows that a pulse
    // does not load the types again.
    ReleasePedTypes();
    auto* probe = Add<Probe>("after");
    spawner->Targets() = {probe->GetEntityId()};
    LogCapture log;
    Pulse(spawner, 0);
    Pulse(spawner, 0);
    EXPECT_EQ(log.Count(u"qzCreatePed: no pedestrian type is loaded, so no pedestrian is placed"),
              1u);
    EXPECT_TRUE(TargetsOf(spawner).empty());
    EXPECT_EQ(Log().size(), 2u);  // the targets still fire
}

}  // namespace
