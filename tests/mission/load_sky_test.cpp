// The sky-loading mission object: its record at the data versions that added fields, the sky
// it makes on pre-cache and adds to the level once however often it fires, the ids a firing
// draws without a video device, and the rain it makes on request.
#include "mission/objects/load_sky.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "tests/mission/object_fixture.h"
#include "tests/world/line_video.h"
#include "world/environment/rain.h"
#include "world/environment/sky.h"

#include <gtest/gtest.h>

using namespace mission_test;

namespace {

// Fixture for the sky trigger. Configured supplies a trigger whose fields can be told from the
// defaults, ReadAtVersion sends it through a record of a chosen data version into the second
// manager, and SkiesIn tells a sky that has merely been made from one that has joined a level. The
// tests also write two pieces of global state, the video device and the Rain variable, which
// outlive a test unless TearDown puts them back.
class LoadSkyTest : public ObjectTest {
protected:
    // The device in use is a LineVideo local to the test body, already destroyed when this runs,
    // so the global pointer is cleared before the base teardown gets a chance to follow it.
    void TearDown() override {
        SetCurrentVideoDevice(nullptr);
        g_Variables.Set(u"Rain", u"");
        ObjectTest::TearDown();
    }

    // A trigger with every field away from its default.
    qzLoadSky* Configured() {
        // A field left at its default would compare equal even if the reader skipped it. A field
        // added to the record therefore needs a different value here as well as a check in the
        // tests below.
        auto* sky = Add<qzLoadSky>();
        sky->skyName = u"Dusk";
        sky->rotation = 1.25f;
        sky->weatherEnabled = 1;
        sky->rainTexture = u"Drops.QZT";
        sky->rainShader = u"Streaks.QZS";
        sky->density = 2000.0f;
        sky->fallMagnitude = 800.0f;
        sky->windMagnitude = 100.0f;
        sky->size[0] = 2.0f;
        sky->size[1] = 30.0f;
        sky->drawDropSplats = 0;
        return sky;
    }

    qzLoadSky* ReadAtVersion(qzLoadSky* source, int32_t version) {
        const Bytes bytes = DumpRoots(manager, {source->GetEntityId()}, false, version);
        const std::vector<int32_t> roots = ReadWithFactory(copies, bytes, &game);
        // An EXPECT, because the fatal ASSERT form cannot be used in a function that returns a
        // value. That is why an empty result is tested again before roots[0] is read.
        EXPECT_EQ(roots.size(), 1u);
        return roots.empty() ? nullptr : dynamic_cast<qzLoadSky*>(copies->GetEntity(roots[0]));
    }

    size_t SkiesIn(qzEntityManager* in) {
        std::vector<qzEntity*> skies;
        in->GetEntitiesOfType(skies, qzSky::kTypeId);
        return skies.size();
    }
};

}  // namespace

TEST_F(LoadSkyTest, TheNewestRecordKeepsEveryFieldInBothByteOrders) {
    qzLoadSky* copy = RoundTrip(Configured());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->skyName.View(), u"Dusk");
    EXPECT_FLOAT_EQ(copy->rotation, 1.25f);
    EXPECT_EQ(copy->weatherEnabled, 1);
    EXPECT_EQ(copy->rainTexture.View(), u"Drops.QZT");
    EXPECT_EQ(copy->rainShader.View(), u"Streaks.QZS");
    EXPECT_FLOAT_EQ(copy->density, 2000.0f);
    EXPECT_FLOAT_EQ(copy->fallMagnitude, 800.0f);
    EXPECT_FLOAT_EQ(copy->windMagnitude, 100.0f);
    EXPECT_FLOAT_EQ(copy->size[0], 2.0f);
    EXPECT_FLOAT_EQ(copy->size[1], 30.0f);
    EXPECT_EQ(copy->drawDropSplats, 0);
}

TEST_F(LoadSkyTest, OlderRecordsTakeTheDefaultsOfTheFieldsTheyLack) {
    qzLoadSky* source = Configured();
    // Each row holds the values expected back, not the values written: weather is 1 in the source,
    // yet version 46 must give 0 because its record has no place for it.
    struct Case {
        int32_t version;
        float rotation;
        uint8_t weather;
        float density;
        uint8_t splats;
    } cases[] = {
        {40, 0.0f, 0, 15000.0f, 1},   // no rotation, no rain block
        {46, 1.25f, 0, 15000.0f, 1},  // rotation only
        {72, 1.25f, 1, 2000.0f, 1},   // the rain block without the splat byte
        {73, 1.25f, 1, 2000.0f, 0},   // everything
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The same source is written anew for each version, so the version is the one thing that
        // changes between turns.
        qzLoadSky* copy = ReadAtVersion(source, c.version);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->skyName.View(), u"Dusk");
        EXPECT_FLOAT_EQ(copy->rotation, c.rotation);
        EXPECT_EQ(copy->weatherEnabled, c.weather);
        EXPECT_FLOAT_EQ(copy->density, c.density);
        EXPECT_EQ(copy->drawDropSplats, c.splats);
        // The table has a column for one float of the rain block only. The block's other fields
        // are checked here, for the versions where the reader has to supply them itself.
        if (c.version < qzLoadSky::kWeatherVersion) {
            EXPECT_EQ(copy->rainTexture.View(), u"Rain");
            EXPECT_EQ(copy->rainShader.View(), u"qzRain.QZS");
            EXPECT_FLOAT_EQ(copy->fallMagnitude, 1000.0f);
            EXPECT_FLOAT_EQ(copy->windMagnitude, 500.0f);
            EXPECT_FLOAT_EQ(copy->size[0], 1.0f);
            EXPECT_FLOAT_EQ(copy->size[1], 40.0f);
        }
        // The base fields follow, so the record was read to its end.
        EXPECT_TRUE(copy->IsEnabledFlag());
    }
}

TEST_F(LoadSkyTest, TheSkyJoinsTheLevelOnceHoweverOftenTheTriggerFires) {
    LineVideo video(128, 96);
    SetCurrentVideoDevice(&video);
    auto* trigger = Add<qzLoadSky>();
    trigger->skyName = u"Demo";
    auto* target = Add<Probe>("target");
    trigger->Targets() = {target->GetEntityId()};

    uint8_t unused = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerPreCache, &unused);
    // A further script pre-caches every object again: still one sky.
    qzSky* sky = trigger->Sky();
    SendMessageTo(trigger, qzMessages::qzTriggerPreCache, &unused);
    // The pointer was taken between the two pre-caches, so comparing it with Sky() now shows that
    // the second one did not replace the sky.
    ASSERT_NE(sky, nullptr);
    EXPECT_EQ(trigger->Sky(), sky);
    EXPECT_EQ(CurrentSky(), sky);
    EXPECT_EQ(sky->Folder().View(), u"Skies\\Demo");
    EXPECT_EQ(SkiesIn(manager), 0u) << "the sky waits for the firing";

    Pulse(trigger, 0);
    ASSERT_EQ(SkiesIn(manager), 1u);
    // Two more firings must leave this id alone; entering the sky again under a new id would show
    // up here even if the count stayed at one.
    const int32_t id = sky->GetEntityId();
    EXPECT_EQ(manager->GetEntity(id), sky);
    Pulse(trigger, 0);
    Pulse(trigger, 0);
    EXPECT_EQ(SkiesIn(manager), 1u);
    EXPECT_EQ(sky->GetEntityId(), id);
    EXPECT_EQ(Log().size(), 3u) << "every firing still fires the targets";
}

TEST_F(LoadSkyTest, ADisabledTriggerAddsNothingAndANeverFiredSkyGoesWithItsTrigger) {
    LineVideo video(128, 96);
    SetCurrentVideoDevice(&video);
    auto* trigger = Add<qzLoadSky>();
    uint8_t unused = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerPreCache, &unused);
    trigger->Disable();
    Pulse(trigger, 0);
    // The sky exists but the manager does not hold it, so releasing the manager would not free it.
    // That duty stays with the trigger until a firing hands the sky over.
    EXPECT_EQ(SkiesIn(manager), 0u);
    ASSERT_NE(trigger->Sky(), nullptr);
    manager->DestroyEntity(trigger, 1);  // the sanitizer sees a leak if the sky stays
    // The global current sky must be cleared together with the object, or it would point at freed
    // memory.
    EXPECT_EQ(CurrentSky(), nullptr);
}

TEST_F(LoadSkyTest, WithoutAVideoDeviceNothingIsMadeAndAFiringDrawsTwoIds) {
    auto* trigger = Add<qzLoadSky>();
    // Rain is asked for, so its absence below comes from the missing device and not from a switch
    // that is off.
    trigger->weatherEnabled = 1;
    uint8_t unused = 0;
    SendMessageTo(trigger, qzMessages::qzTriggerPreCache, &unused);
    EXPECT_EQ(trigger->Sky(), nullptr);
    EXPECT_EQ(trigger->Rain(), nullptr);
    const int32_t before = manager->NewId();
    Pulse(trigger, 0);
    // NewId itself takes an id. If before is N, the firing takes N+1 and N+2, and this call
    // returns N+3; a firing that took none would give N+1.
    EXPECT_EQ(manager->NewId(), before + 3);
}

TEST_F(LoadSkyTest, RainNeedsPixelShaderTwoAndTheRainVariableOverridesTheRecord) {
    LineVideo video(128, 96);
    SetCurrentVideoDevice(&video);
    // In the last two rows the variable beats the record: "1" makes rain with weather 0, and "0"
    // stops it with weather 1. A pixel shader of 14 prevents the rain but still costs one id,
    // whereas rain that is switched off costs none.
    struct Case {
        const char16_t* variable;
        uint8_t weather;
        int32_t pixelShader;
        bool rain;
        int32_t idsDrawn;  // by the pre-cache: the rain's, or the one a weak device draws
    } cases[] = {
        {u"", 1, 20, true, 1},  {u"", 1, 14, false, 1},  {u"", 0, 20, false, 0},
        {u"1", 0, 20, true, 1}, {u"0", 1, 20, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weather << " " << c.pixelShader);
        g_Variables.Set(u"Rain", c.variable);
        video.pixelShaderVersion = c.pixelShader;
        auto* trigger = Add<qzLoadSky>();
        trigger->weatherEnabled = c.weather;
        trigger->density = 40000.0f;
        // Taken after the trigger was added, so the trigger's own id is not part of the
        // difference.
        const int32_t before = manager->NewId();
        uint8_t unused = 0;
        SendMessageTo(trigger, qzMessages::qzTriggerPreCache, &unused);
        EXPECT_EQ(trigger->Rain() != nullptr, c.rain);
        // The extra 1 is the id this very call draws. With rain made, the result is before + 2.
        EXPECT_EQ(manager->NewId(), before + 1 + c.idsDrawn);
        if (trigger->Rain() != nullptr) {
            // Unlike the sky, the rain is in the manager as soon as pre-cache ends, without
            // waiting for a firing.
            EXPECT_EQ(manager->GetEntity(trigger->Rain()->GetEntityId()), trigger->Rain());
            EXPECT_EQ(trigger->Rain()->DropCount(), qzFastWeather::kMaxDrops);
            // Only the length of the wind is fixed, by the default magnitude of 500; the tolerance
            // absorbs the rounding of the square root.
            EXPECT_NEAR(Vector3Length(trigger->Rain()->wind), 500.0f, 0.01f);
        }
    }
}
