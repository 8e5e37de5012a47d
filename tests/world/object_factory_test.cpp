// The object factory: the class an "ENTITY" value selects (classes still to come stand in as
// plain objects and say so), the properties each class reads, the animator of "Animated" objects
// and the fade values.
#include "foundation/entity_manager.h"
#include "foundation/property_list.h"
#include "fuzz/vis_file_fuzz_entries.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "world/ads/ad_board.h"
#include "world/load/world.h"
#include "world/objects/building.h"
#include "world/objects/damage_object.h"
#include "world/objects/flash_pole.h"
#include "world/objects/pickups.h"
#include "world/objects/track_objects.h"
#include "world/objects/tree.h"
#include "world/objects/world_object.h"
#include "world_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

class ObjectFactoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        level.entityManager = manager;
        // Ids start at 1 in each test, which lets the animator test look up its entity by that
        // number.
        manager->SetNextId(1);
    }
    void TearDown() override {
        // The test's own objects are locals of its body and are already destroyed when this runs,
        // so the manager outlives them.
        manager->Release();
        g_Variables.Set(u"ALPHA_NEAR", u"", true);  // nothing: the defaults again
        g_Variables.Set(u"ALPHA_RANGE", u"", true);
    }

    // The caller owns the object that the factory returns. The name is the same each time, so only
    // the property text can make a difference.
    std::unique_ptr<qzWorldObject> Make(const char16_t* text) {
        return std::unique_ptr<qzWorldObject>(
            qzWorld::CreateObjectFromProperties(&level, u"Thing", text));
    }

    // Created anew for each test and given up through Release in TearDown, so it is not deleted
    // directly.
    TestEntityManager* manager = new TestEntityManager;
    qzLevelMLP level;
};

TEST_F(ObjectFactoryTest, EntitySelectsTheClassAndWhatIsNotBuiltYetSaysSoOnce) {
    LogCapture log;
    struct Case {
        const char16_t* text;
        int32_t typeId;
        const char16_t* line;  // said the first time, or null
    };
    // An ENTITY name is matched without regard to case. Without one, HP 100 makes a building,
    // while HP -1 or no HP at all leaves a plain object. An unknown name still gives a plain
    // object, never null.
    const Case cases[] = {
        {u"", qzWorldObject::kTypeId, nullptr},
        {u"HP -1\r\n", qzWorldObject::kTypeId, nullptr},
        {u"ENTITY qzbonus\r\nHP 100\r\n", qzBonus::kTypeId, nullptr},  // ENTITY wins over HP
        {u"ENTITY qzGroundMine\r\n", qzGroundMine::kTypeId, nullptr},
        {u"ENTITY qzActionObject\r\n", qzActionObject::kTypeId, nullptr},
        {u"ENTITY QZDAMAGEOBJECT\r\n", qzDamageObject::kTypeId, nullptr},
        {u"ENTITY qzCollisionWall\r\n", qzCollisionWall::kTypeId, nullptr},
        {u"ENTITY qzContactSurface\r\n", qzContactSurface::kTypeId, nullptr},
        {u"ENTITY qzTrackArrow\r\n", qzTrackArrow::kTypeId, nullptr},
        {u"ENTITY qzFenuObject\r\n", qzFenuObject::kTypeId, u"FileName for 0 = "},
        {u"ENTITY qzTree\r\nHP 3\r\n", qzTree::kTypeId, nullptr},
        {u"HP 100\r\n", qzBuilding::kTypeId, nullptr},
        {u"ENTITY qzFlitsPaal\r\n", qzFlitsPaal::kTypeId, nullptr},
        {u"ENTITY qzSpaceship\r\n", qzWorldObject::kTypeId,
         u"Unknown ENTITY qzSpaceship: placed as a plain world object"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a line from the case before is not counted against this
        // one.
        log.Clear();
        std::unique_ptr<qzWorldObject> object = Make(c.text);
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(object->GetTypeId(), c.typeId) << (&c - cases);
        if (c.line != nullptr) {
            // Said once a process: a level loaded earlier in the run may have said it already.
            EXPECT_LE(log.Lines().size(), 1u);
            // No line at all passes here too; what is checked is that a line, if there is one, has
            // the right words.
            for (const std::u16string& line : log.Lines()) {
                EXPECT_EQ(line, c.line);
            }
        } else {
            EXPECT_TRUE(log.Lines().empty()) << log.Lines().size();
        }
    }
}

// Each text leaves some keys out, so the same object shows both the values read and the defaults.
// The casts are unchecked and rely on ENTITY having selected the right class.
TEST_F(ObjectFactoryTest, EachClassReadsItsPropertiesAndTheirDefaults) {
    auto bonus = Make(u"ENTITY qzBonus\r\nType 2\r\nWeaponId 1\r\nAmount 2.9\r\nAxis 3\r\n");
    auto* b = static_cast<qzBonus*>(bonus.get());
    EXPECT_EQ(b->type, 2);
    EXPECT_EQ(b->weaponId, 1);
    // The amount keeps its fraction, unlike the whole numbers around it.
    EXPECT_FLOAT_EQ(b->amount, 2.9f);
    EXPECT_EQ(b->axis, 3);
    // RespawnTime is not in the text, so this is the default.
    EXPECT_FLOAT_EQ(b->respawnTime, 30.0f);

    auto surface = Make(u"ENTITY qzContactSurface\r\nSurfSlippery 4\r\n");
    const qzSurfaceValues& values = static_cast<qzContactSurface*>(surface.get())->values;
    // Only the slipperiness was given; the other four values are defaults, which one key must not
    // disturb.
    EXPECT_FLOAT_EQ(values.slipperiness, 4.0f);
    EXPECT_FLOAT_EQ(values.stickiness, 0.25f);
    EXPECT_FLOAT_EQ(values.slip, 0.5f);
    EXPECT_FLOAT_EQ(values.steerScale, 1.5f);
    EXPECT_FLOAT_EQ(values.rumble, 1.5f);

    auto damage = Make(u"ENTITY qzDamageObject\r\nHP 40\r\nMaxDamage 5\r\nSparkVelLimit 3\r\n");
    auto* d = static_cast<qzDamageObject*>(damage.get());
    EXPECT_FLOAT_EQ(d->hitPoints, 40.0f);
    EXPECT_FLOAT_EQ(d->maxDamage, 5.0f);
    // The limit is stored squared, so SparkVelLimit 3 becomes 9. A speed compared with this field
    // must be squared as well.
    EXPECT_FLOAT_EQ(d->sparkSpeedLimitSquared, 9.0f);
    EXPECT_FLOAT_EQ(d->contactFriction, 10.0f);
    EXPECT_EQ(d->virtualCollision, 1);

    auto action = Make(u"ENTITY qzActionObject\r\nType 1\r\n");
    EXPECT_EQ(static_cast<qzActionObject*>(action.get())->action, 1);
}

TEST_F(ObjectFactoryTest, AnimatedObjectsGetTheirStepsUpToTheFirstMissingKey) {
    LogCapture log;
    std::unique_ptr<qzWorldObject> object =
        Make(u"Animated 1\r\nR0 RotateY 2 90\r\nR1 Bounce 3\r\nR2 Wait 1\r\nR4 Wait 9\r\n");
    ASSERT_EQ(manager->EntityCount(), 1u);
    // The animator is an entity of its own in the manager, while the object itself goes back to
    // the caller; that is why one entity is counted.
    auto* animator = static_cast<qzWorldObjectAnimator*>(manager->GetEntity(1));
    ASSERT_TRUE(animator->IsKindOf(qzWorldObjectAnimator::kTypeId));
    EXPECT_EQ(animator->object, object.get());
    ASSERT_EQ(animator->steps.size(), 2u);  // R1 refused, R3 missing
    // Accepted steps are packed without gaps, so R2 becomes step 1 once R1 has been refused. R4 is
    // never reached, because reading stops at the missing R3.
    EXPECT_EQ(animator->steps[1].kind, qzAnimatorStep::kWait);
    // One line in all, although one key is refused and another is missing.
    EXPECT_EQ(log.Lines().size(), 1u);

    // The returned object is destroyed at the end of this statement, yet its animator still counts
    // among the manager's entities.
    Make(u"Animated 1\r\n");
    EXPECT_EQ(manager->EntityCount(), 2u);  // an animator without steps all the same
}

TEST_F(ObjectFactoryTest, FadeValuesComeFromThePropertiesElseTheGlobalsElseTheDefaults) {
    // Clears both globals first, so that the defaults are tested whatever ran before.
    g_Variables.Set(u"ALPHA_NEAR", u"", true);
    g_Variables.Set(u"ALPHA_RANGE", u"", true);
    std::unique_ptr<qzWorldObject> plain = Make(u"");
    EXPECT_EQ(plain->visFlag, 0);
    EXPECT_FLOAT_EQ(plain->fadeStart, 5000.0f);
    EXPECT_FLOAT_EQ(plain->fadeRange, 2500.0f);

    std::unique_ptr<qzWorldObject> near = Make(u"VIS 800\r\n");
    // A VIS value sets the flag as well as the start of the fade. The range is looked up
    // separately and keeps its default.
    EXPECT_EQ(near->visFlag, 1);
    EXPECT_FLOAT_EQ(near->fadeStart, 800.0f);
    EXPECT_FLOAT_EQ(near->fadeRange, 2500.0f);

    // Globals are read when an object is made, so they only matter for the object created after
    // this.
    g_Variables.Set(u"ALPHA_NEAR", u"3000", true);
    g_Variables.Set(u"ALPHA_RANGE", u"100", true);
    std::unique_ptr<qzWorldObject> global = Make(u"VISRANGE 40\r\n");
    // The two values are settled one by one: the start comes from ALPHA_NEAR, as there is no VIS,
    // while VISRANGE 40 wins over the global 100.
    EXPECT_FLOAT_EQ(global->fadeStart, 3000.0f);
    EXPECT_FLOAT_EQ(global->fadeRange, 40.0f);
}

}  // namespace

namespace {

// Every seed of the factory's fuzz target (one a class), cut at every length: each object is
// made, placed, touched, hit, updated and reset without a crash or a leak.
TEST(PlacedObjectFuzzSeeds, EveryClassLivesThroughEveryCutOfItsSeed) {
    const std::filesystem::path seeds =
        std::filesystem::path(QZ_TEST_DATA_DIR) / ".." / ".." / "fuzz" / "corpus" / "placed_object";
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(seeds)) {
        // Binary mode keeps the \r\n line ends as they are in the file, so that the cuts fall on
        // the true bytes.
        std::ifstream in(entry.path(), std::ios::binary);
        // The empty braces make a default iterator, which marks the end of the stream, so the
        // whole file is read.
        const std::string seed((std::istreambuf_iterator<char>(in)), {});
        // Both ends count: a seed of n bytes is run n + 1 times, from empty text to the whole
        // seed.
        for (size_t cut = 0; cut <= seed.size(); ++cut) {
            // Nothing is compared afterwards; coming back from each call is the check.
            vis_fuzz::PlacedObject(reinterpret_cast<const uint8_t*>(seed.data()), cut);
        }
        ++files;
    }
    // Without this an empty folder would pass with nothing tested. It is a lower bound, so more
    // seeds can be added freely.
    EXPECT_GE(files, 13);
}

}  // namespace
