// The object factory: the class an "ENTITY" value selects (classes still to come stand in as
// plain objects and say so), the animator of "Animated" objects and the fade values.
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "world/load/world.h"
#include "world/objects/world_object.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ObjectFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        level.entityManager = manager;
        manager->SetNextId(1);
    }
    void TearDown() override {
        manager->Release();
        g_Variables.Set(u"ALPHA_NEAR", u"", true);  // nothing: the defaults again
        g_Variables.Set(u"ALPHA_RANGE", u"", true);
    }

    std::unique_ptr<qzWorldObject> Make(const char16_t* text) {
        return std::unique_ptr<qzWorldObject>(
            qzWorld::CreateObjectFromProperties(&level, u"Thing", text));
    }

    TestEntityManager* manager = new TestEntityManager;
    qzLevelMLP level;
};

TEST_F(ObjectFactoryTest, EntitySelectsTheClassAndWhatIsNotBuiltYetSaysSoOnce) {
    LogCapture log;
    struct Case {
        const char16_t* text;
        const char16_t* line;  // said the first time, or null
    };
    const Case cases[] = {
        {u"", nullptr},
        {u"HP -1\r\n", nullptr},
        {u"ENTITY qzbonus\r\nHP 100\r\n",
         u"qzBonus is not available yet: placed as a plain world "
         u"object"},
        {u"ENTITY QZBONUS\r\n", nullptr},  // said once already
        {u"HP 100\r\n", u"qzBuilding is not available yet: placed as a plain world object"},
        {u"ENTITY qzTrackArrow\r\n",
         u"qzTrackArrow is not available yet: placed as a plain world object"},
        {u"ENTITY qzSpaceship\r\n", u"Unknown ENTITY qzSpaceship: placed as a plain world object"},
    };
    for (const Case& c : cases) {
        log.Clear();
        std::unique_ptr<qzWorldObject> object = Make(c.text);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetTypeId(), qzWorldObject::kTypeId);
        if (c.line != nullptr) {
            EXPECT_EQ(log.Lines(), std::vector<std::u16string>{c.line});
        } else {
            EXPECT_TRUE(log.Lines().empty()) << log.Lines().size();
        }
    }
}

TEST_F(ObjectFactoryTest, AnimatedObjectsGetTheirStepsUpToTheFirstMissingKey) {
    LogCapture log;
    std::unique_ptr<qzWorldObject> object =
        Make(u"Animated 1\r\nR0 RotateY 2 90\r\nR1 Bounce 3\r\nR2 Wait 1\r\nR4 Wait 9\r\n");
    ASSERT_EQ(manager->EntityCount(), 1u);
    auto* animator = static_cast<qzWorldObjectAnimator*>(manager->GetEntity(1));
    ASSERT_TRUE(animator->IsKindOf(qzWorldObjectAnimator::kTypeId));
    EXPECT_EQ(animator->object, object.get());
    ASSERT_EQ(animator->steps.size(), 2u);  // R1 refused, R3 missing
    EXPECT_EQ(animator->steps[1].kind, qzAnimatorStep::kWait);
    EXPECT_EQ(log.Lines().size(), 1u);

    Make(u"Animated 1\r\n");
    EXPECT_EQ(manager->EntityCount(), 2u);  // an animator without steps all the same
}

TEST_F(ObjectFactoryTest, FadeValuesComeFromThePropertiesElseTheGlobalsElseTheDefaults) {
    g_Variables.Set(u"ALPHA_NEAR", u"", true);
    g_Variables.Set(u"ALPHA_RANGE", u"", true);
    std::unique_ptr<qzWorldObject> plain = Make(u"");
    EXPECT_EQ(plain->visFlag, 0);
    EXPECT_FLOAT_EQ(plain->fadeStart, 5000.0f);
    EXPECT_FLOAT_EQ(plain->fadeRange, 2500.0f);

    std::unique_ptr<qzWorldObject> near = Make(u"VIS 800\r\n");
    EXPECT_EQ(near->visFlag, 1);
    EXPECT_FLOAT_EQ(near->fadeStart, 800.0f);
    EXPECT_FLOAT_EQ(near->fadeRange, 2500.0f);

    g_Variables.Set(u"ALPHA_NEAR", u"3000", true);
    g_Variables.Set(u"ALPHA_RANGE", u"100", true);
    std::unique_ptr<qzWorldObject> global = Make(u"VISRANGE 40\r\n");
    EXPECT_FLOAT_EQ(global->fadeStart, 3000.0f);
    EXPECT_FLOAT_EQ(global->fadeRange, 40.0f);
}

}  // namespace
