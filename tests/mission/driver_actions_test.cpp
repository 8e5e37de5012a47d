// The combat driver action's record: a round trip in both byte orders, and the fields older
// data versions lack. What it does with real cars is tests/vehicles/ai_driver_test.cpp's.
#include "mission/objects/create_ai_driver.h"
#include "tests/mission/object_fixture.h"

using namespace mission_test;

namespace {

class DriverActionsTest : public ObjectTest {};

qzCreateAIDriver* Filled(qzCreateAIDriver* action, int32_t target, int32_t subject) {
    action->targetList = {target};
    action->subjectList = {subject, target};
    action->weaponLevel = 3;
    action->spawnNearTarget = 1;
    action->spawnRockets = 1;
    action->hornOn = 1;
    action->followPath = 1;
    action->firstPathNode = u"Node7";
    action->respawnNearTarget = 1;
    action->lightsOn = 1;
    action->nonAggressive = 1;
    action->maxVelocity = 1500.0f;
    action->maxAcceleration = 0.75f;
    action->allowWeaponControl = 0;
    action->allowBoostControl = 0;
    action->crushTraffic = 1;
    action->driver = u"Driver";
    action->priority = 0.25f;
    return action;
}

TEST_F(DriverActionsTest, TheCombatDriverActionKeepsEveryFieldThroughAScriptInBothByteOrders) {
    auto* target = Add<qzTrigger>();
    auto* subject = Add<qzTrigger>();
    auto* action = Filled(Add<qzCreateAIDriver>(), target->GetEntityId(), subject->GetEntityId());
    qzCreateAIDriver* copy = RoundTrip(action);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->targetList.size(), 1u);
    ASSERT_EQ(copy->subjectList.size(), 2u);
    EXPECT_EQ(copy->subjectList[1], copy->targetList[0]);
    EXPECT_NE(copy->subjectList[0], copy->targetList[0]);
    EXPECT_EQ(copy->weaponLevel, 3);
    EXPECT_EQ(copy->firstPathNode.View(), u"Node7");
    EXPECT_EQ(copy->followPath, 1);
    EXPECT_EQ(copy->maxVelocity, 1500.0f);
    EXPECT_EQ(copy->maxAcceleration, 0.75f);
    EXPECT_EQ(copy->allowWeaponControl, 0);
    EXPECT_EQ(copy->crushTraffic, 1);
    EXPECT_EQ(copy->driver.View(), u"Driver");
    EXPECT_EQ(copy->priority, 0.25f);
}

TEST_F(DriverActionsTest, OlderCombatDriverRecordsLeaveOutTheFieldsTheirVersionLacks) {
    // The newest record of an action whose one target is missing (a null reference): header
    // 19, own reference 8, the target count at 27 and the reference (8), weapon level 4, four
    // bytes, the path node (4 + 5) at 47, respawn, lights and non-aggressive at 56, the two
    // floats at 59, the subject count at 67, the two control bytes at 71, crush traffic at 73,
    // the driver (4 + 6) at 74 and the priority at 84.
    struct Case {
        int32_t version;
        std::vector<std::pair<int, int>> cut;  // byte ranges the version lacks, last first
        bool oneReference;                     // up to version 4 the target is one reference
        float maxVelocity;
        uint8_t weapons;
        uint8_t crush;
        const char16_t* driver;
        float priority;
    };
    const Case cases[] = {
        {2, {{71, 88}, {56, 67}}, true, 1.0e6f, 1, 0, u"", 0.5f},
        {4, {{71, 88}}, true, 1500.0f, 1, 0, u"", 0.5f},
        {6, {{71, 88}}, false, 1500.0f, 1, 0, u"", 0.5f},
        {7, {{73, 88}}, false, 1500.0f, 0, 0, u"", 0.5f},
        {10, {{84, 88}, {73, 74}}, false, 1500.0f, 0, 0, u"Figure", 0.5f},
        {19, {{73, 74}}, false, 1500.0f, 0, 0, u"Figure", 0.25f},
        {kNewestDataVersion, {}, false, 1500.0f, 0, 1, u"Figure", 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        auto* action = Add<qzCreateAIDriver>();
        action->targetList = {0};
        action->firstPathNode = u"Node7";
        action->maxVelocity = 1500.0f;
        action->allowWeaponControl = 0;
        action->crushTraffic = 1;
        action->driver = u"Figure";
        action->priority = 0.25f;
        Bytes bytes = DumpRoots(manager, {action->GetEntityId()}, false, c.version);
        ASSERT_GE(bytes.size(), 88u);
        for (const auto& [from, to] : c.cut) {
            bytes.erase(bytes.begin() + from, bytes.begin() + to);
        }
        if (c.oneReference) {
            bytes.erase(bytes.begin() + 27, bytes.begin() + 31);  // no count before it
        }
        Manager* fresh = new Manager;
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(fresh, bytes, &game, &whole);
        EXPECT_TRUE(whole);
        auto* copy = dynamic_cast<qzCreateAIDriver*>(fresh->GetEntity(roots.at(0)));
        ASSERT_NE(copy, nullptr);
        // A lone null reference is no target; a list keeps what it holds.
        EXPECT_EQ(copy->targetList.size(), c.oneReference ? 0u : 1u);
        EXPECT_EQ(copy->firstPathNode.View(), u"Node7");
        EXPECT_EQ(copy->maxVelocity, c.maxVelocity);
        EXPECT_EQ(copy->allowWeaponControl, c.weapons);
        EXPECT_EQ(copy->crushTraffic, c.crush);
        EXPECT_EQ(copy->driver.View(), c.driver);
        EXPECT_EQ(copy->priority, c.priority);
        fresh->Release();
    }
}

}  // namespace
