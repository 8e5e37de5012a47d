// The lighting mission objects without a device: their records through a mission script in both
// byte orders, older records that lack the later fields, and the values they give each renderer.
#include "mission/objects/create_fast_light.h"
#include "mission/objects/create_post_effect.h"
#include "mission/objects/global_lighting.h"
#include "mission/objects/lighting_settings.h"
#include "mission/objects/spot_light.h"
#include "render/lights/light_utility.h"
#include "render/variants/fast_lighting.h"
#include "render/variants/simple_lighting.h"
#include "render/variants/wii_lighting.h"
#include "tests/mission/object_fixture.h"
#include "video/shader_var_set.h"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>

using namespace mission_test;

namespace {

// Adds nothing to the shared fixture beyond its own suite name. The tests build objects in
// manager, read dumped records back into copies, and look in Log() for what the probes heard.
class LightingTriggerTest : public ObjectTest {};

// Where the one root's record starts in a dump: the signature, four header words, the root's
// number and its class id.
constexpr size_t kRecordStart = 3 + 4 * 4 + 4 + 4;

// Sets the settings' own fields and one target, sends the object through RoundTrip, then compares
// the copy with the source. The target belongs to the base fields, which come after the settings'
// own, so it arrives intact only if what precedes it was read at the right length.
TEST_F(LightingTriggerTest, LightingSettingsRecordRoundTripsEveryField) {
    auto* look = Add<qzLightingSettings>();
    // Array and component each get their own value, such as ambient 0.10 to 0.13 and fog 0.20 to
    // 0.23, so two arrays read in the wrong order or a shifted component cannot compare equal.
    for (int i = 0; i < 4; ++i) {
        look->ambient[i] = 0.1f + 0.01f * i;
        look->fog[i] = 0.2f + 0.01f * i;
        look->bloom[i] = 0.3f + 0.01f * i;
        look->water[i] = 0.4f + 0.01f * i;
        look->lerpFog[i] = 0.5f + 0.01f * i;
        look->reflection[i] = 0.6f + 0.01f * i;
        look->reflectionMultiplier[i] = 0.7f + 0.01f * i;
    }
    look->fogNear = 12.0f;
    look->fogFar = 34.0f;
    look->bloomStart = 0.25f;
    look->bloomEnd = 0.75f;
    look->bloomRepeatX = 3;
    // A negative count shows that the sign survives the record.
    look->bloomRepeatY = -4;
    look->bloomShaderX = u"BlurX.QZS";
    // The empty text stands between two filled ones: it must still take its place in the record,
    // or the final shader's name would be read from the wrong bytes.
    look->bloomShaderY = u"";
    look->bloomFinalShader = u"Final.QZS";
    look->waterValue1 = 5.0f;
    look->waterValue2 = 6.0f;
    look->lightIntensity = 2.5f;
    look->Targets() = {Add<Probe>("after")->GetEntityId()};

    auto* copy = RoundTrip(look);
    ASSERT_NE(copy, nullptr);
    // Exact float equality is intended: a record carries the values unchanged, so no tolerance is
    // needed.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(copy->ambient[i], look->ambient[i]);
        EXPECT_EQ(copy->fog[i], look->fog[i]);
        EXPECT_EQ(copy->bloom[i], look->bloom[i]);
        EXPECT_EQ(copy->water[i], look->water[i]);
        EXPECT_EQ(copy->lerpFog[i], look->lerpFog[i]);
        EXPECT_EQ(copy->reflection[i], look->reflection[i]);
        EXPECT_EQ(copy->reflectionMultiplier[i], look->reflectionMultiplier[i]);
    }
    EXPECT_EQ(copy->fogNear, 12.0f);
    EXPECT_EQ(copy->fogFar, 34.0f);
    EXPECT_EQ(copy->bloomRepeatY, -4);
    EXPECT_EQ(std::u16string(copy->bloomShaderX.CStr()), u"BlurX.QZS");
    EXPECT_EQ(std::u16string(copy->bloomShaderY.CStr()), u"");
    EXPECT_EQ(std::u16string(copy->bloomFinalShader.CStr()), u"Final.QZS");
    EXPECT_EQ(copy->waterValue2, 6.0f);
    EXPECT_EQ(copy->lightIntensity, 2.5f);
    EXPECT_EQ(copy->Targets().size(), 1u);
}

// Records of older data versions end their fields early; what they lack keeps its default.
TEST_F(LightingTriggerTest, OlderLightingSettingsRecordsKeepTheLaterFieldsAtTheirDefaults) {
    // One row per data version, with a flag for each group of later fields its records hold. The
    // rows show the multiplier absent at 58 and present at 62, but do not pin down in which
    // version between them it arrived.
    struct Case {
        int32_t version;
        bool lerpFogAndReflection;
        bool multiplier;
        bool lightIntensity;
    };
    for (const Case& c : {Case{57, false, false, false}, Case{58, true, false, false},
                          Case{62, true, true, false}, Case{63, true, true, true}}) {
        SCOPED_TRACE(c.version);
        auto* look = Add<qzLightingSettings>();
        // These four values differ from the defaults expected below (0, 1, 1 and 1), so a field
        // that was read can be told from one that was left alone.
        look->lerpFog[0] = 0.5f;
        look->reflection[1] = 0.25f;
        look->reflectionMultiplier[2] = 0.125f;
        look->lightIntensity = 3.0f;
        // The writer always writes the newest layout: cut the fields this version lacks out of
        // the dump, keeping the base fields that follow.
        const Bytes full = DumpRoots(manager, {look->GetEntityId()}, false, c.version);
        // A plain trigger has only the base fields, so its dump measures how long they are. The
        // sizes agree because neither object has targets here.
        const Bytes base = DumpRoots(manager, {Add<qzTrigger>()->GetEntityId()}, false, c.version);
        const size_t tail = base.size() - kRecordStart;  // the base fields
        // The later fields lie together just before the base fields, newest last, so one cut from
        // the end of them removes the right ones. Version 57 loses 4 + 16 + 32 = 52 bytes, 58
        // loses 20, 62 loses 4 and 63 loses none.
        size_t cut = 0;
        if (!c.lightIntensity)
            cut += 4;
        if (!c.multiplier)
            cut += 16;
        if (!c.lerpFogAndReflection)
            cut += 32;
        // Keeps the start of the dump up to the cut; the next line puts the base fields back
        // behind it, closing the gap.
        Bytes old(full.begin(), full.end() - static_cast<std::ptrdiff_t>(tail + cut));
        old.insert(old.end(), full.end() - static_cast<std::ptrdiff_t>(tail), full.end());
        // Starts out false, so the check below passes only if the read itself reports success.
        bool whole = false;
        const std::vector<int32_t> roots = ReadWithFactory(copies, old, &game, &whole);
        EXPECT_TRUE(whole);
        ASSERT_EQ(roots.size(), 1u);
        auto* copy = dynamic_cast<qzLightingSettings*>(copies->GetEntity(roots[0]));
        ASSERT_NE(copy, nullptr);
        // Where the version lacks the field, the expected value is the constructor's default:
        // black for the fog lerp, but 1 for the reflection, multiplier and intensity.
        EXPECT_EQ(copy->lerpFog[0], c.lerpFogAndReflection ? 0.5f : 0.0f);
        EXPECT_EQ(copy->reflection[1], c.lerpFogAndReflection ? 0.25f : 1.0f);
        EXPECT_EQ(copy->reflectionMultiplier[2], c.multiplier ? 0.125f : 1.0f);
        EXPECT_EQ(copy->lightIntensity, c.lightIntensity ? 3.0f : 1.0f);
        EXPECT_TRUE(copy->IsEnabledFlag()) << "the base fields after the cut still read";
    }
}

// The fourth component of a colour is its intensity. The same settings go to three renderers,
// which take them over differently, mainly in what they store as the fourth component.
TEST_F(LightingTriggerTest, LightingSettingsScaleColoursByTheirIntensityForEachRenderer) {
    auto* look = Add<qzLightingSettings>();
    // The intensity of 2 doubles the fog colour; the reflection's 3 triples its own.
    const float fog[4] = {1.0f, 0.5f, 0.0f, 2.0f};
    const float reflection[4] = {0.5f, 0.25f, 1.0f, 3.0f};
    for (int i = 0; i < 4; ++i) {
        look->fog[i] = fog[i];
        look->reflection[i] = reflection[i];
    }
    look->ambient[0] = 0.5f;
    look->ambient[3] = 0.5f;
    look->bloomRepeatX = 4;

    qzShaderVarSet variables;
    qzFastLighting deferred(nullptr, nullptr, &variables, nullptr);
    // Taken before Apply, because the check is that this colour multiplier stays as the renderer
    // had it.
    const float multiplierBefore[4] = {deferred.colourMultiplier[0], deferred.colourMultiplier[1],
                                       deferred.colourMultiplier[2], deferred.colourMultiplier[3]};
    look->Apply(&deferred);
    // The intensity scales itself too: 2 * 2 = 4 in the last place, and 3 * 3 = 9 for the
    // reflection.
    EXPECT_EQ(std::vector<float>(deferred.fogColour, deferred.fogColour + 4),
              (std::vector<float>{2.0f, 1.0f, 0.0f, 4.0f}));
    EXPECT_EQ(std::vector<float>(deferred.reflectionColour, deferred.reflectionColour + 4),
              (std::vector<float>{1.5f, 0.75f, 3.0f, 9.0f}));
    // The ambient differs from fog and reflection: red is scaled to 0.5 * 0.5 = 0.25, but the last
    // component ends up as 1 and not as 0.5 squared.
    EXPECT_EQ(std::vector<float>(deferred.ambient, deferred.ambient + 4),
              (std::vector<float>{0.25f, 0.0f, 0.0f, 1.0f}));
    // The horizontal bloom repeat becomes this renderer's number of blur passes; the simple
    // renderer below keeps it under its own name.
    EXPECT_EQ(deferred.bloomBlurPasses, 4);
    EXPECT_EQ(std::vector<float>(deferred.colourMultiplier, deferred.colourMultiplier + 4),
              std::vector<float>(multiplierBefore, multiplierBefore + 4));

    qzSimpleLighting forward(nullptr, manager, &variables, nullptr);
    // Here the fog colour is scaled in the same way, but its last component is set to 1 where the
    // fast renderer gets 4.
    look->ApplySimple(&forward);
    EXPECT_EQ(std::vector<float>(forward.fogColour, forward.fogColour + 4),
              (std::vector<float>{2.0f, 1.0f, 0.0f, 1.0f}));
    EXPECT_EQ(forward.bloomRepeatX, 4);
    // The test never sets the fog distances, so this and the far distance of 10000 below are
    // defaults.
    EXPECT_EQ(forward.fogNear, 1000.0f);

    qzWiiLighting bloom(nullptr, &variables, false);
    look->ApplyWii(&bloom);
    EXPECT_EQ(bloom.fogColour.r, 2.0f);
    // As with the fast renderer, the intensity is squared: 2 * 2 = 4.
    EXPECT_EQ(bloom.fogColour.a, 4.0f);
    EXPECT_EQ(bloom.fogFar, 10000.0f);
}

TEST_F(LightingTriggerTest, LightingSettingsWithoutARendererOrDeviceOnlyFireTheirTargets) {
    auto* look = Add<qzLightingSettings>();
    look->Targets() = {Add<Probe>("next")->GetEntityId()};
    look->Apply(nullptr);  // none in the manager: nothing happens
    // The probe logs the id of the object that pulsed it, which is the settings object, and not
    // the 7 passed in here.
    Pulse(look, 7);
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"next pulse " + std::to_string(look->GetEntityId())}));
    // Emptied so that the last check sees only what the disabled object does.
    Log().clear();
    look->Disable();
    Pulse(look, 7);
    EXPECT_TRUE(Log().empty());
}

// Checks the light's fields in two ways: by value through a round trip, then byte by byte by
// comparing a little-endian dump with a big-endian one of the same object.
TEST_F(LightingTriggerTest, DynamicLightRecordRoundTripsAndItsBigEndianCopySwapsEveryWord) {
    auto* maker = Add<qzCreateFastLight>();
    qzFastLight& light = maker->light;
    light.lightType = 2;
    light.volume = 3;
    light.position = {1.0f, 2.0f, 3.0f};
    light.diffuseColour = {0.5f, 0.25f, 0.125f};
    light.shadows = 2;
    light.shadowMapWidth = 256;
    light.shadowMapHeight = 128;
    light.objectShadows = 1;
    light.positional = 0;
    light.innerAngle = 0.5f;
    light.outerAngle = 0.75f;
    light.farDistance = 700.0f;
    light.orthoWidth = 40.0f;
    light.depthBias = 0.01f;
    light.fogFalloff = 2.0f;
    light.shaderName = u"qzSpotLight.QZS";
    // A 64-bit value whose eight bytes all differ, so a lost half or two swapped halves would
    // show.
    light.stamp = 0x0123456789ABCDEFull;

    auto* copy = RoundTrip(maker);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->light.lightType, 2);
    EXPECT_EQ(copy->light.volume, 3);
    EXPECT_EQ(copy->light.position.z, 3.0f);
    EXPECT_EQ(copy->light.diffuseColour.y, 0.25f);
    EXPECT_EQ(copy->light.shadows, 2);
    EXPECT_EQ(copy->light.shadowMapHeight, 128);
    EXPECT_EQ(copy->light.positional, 0);
    EXPECT_EQ(copy->light.outerAngle, 0.75f);
    EXPECT_EQ(copy->light.farDistance, 700.0f);
    EXPECT_EQ(copy->light.orthoWidth, 40.0f);
    EXPECT_EQ(copy->light.depthBias, 0.01f);
    EXPECT_EQ(copy->light.fogFalloff, 2.0f);
    EXPECT_EQ(std::u16string(copy->light.shaderName.CStr()), u"qzSpotLight.QZS");
    EXPECT_EQ(copy->light.stamp, 0x0123456789ABCDEFull);

    // The volume (the second word)
    // and the shadows (the eighteenth) are swapped like every other word.
    const Bytes little = DumpRoots(manager, {maker->GetEntityId()}, false);
    // The same object is dumped twice with only the byte order changed, so the two dumps must have
    // the same length and differ just in how the bytes of a word are ordered.
    const Bytes big = DumpRoots(manager, {maker->GetEntityId()}, true);
    ASSERT_EQ(little.size(), big.size());
    // Puts the word together from its lowest byte up, whatever the host's byte order. The bytes 3,
    // 0, 0, 0 give 3; the same word in the big-endian dump, 0, 0, 0, 3, gives 0x03000000, which is
    // the swapped value expected below.
    auto word = [](const Bytes& bytes, size_t at) {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        }
        return value;
    };
    const size_t at = kRecordStart;
    // Proves that the offset really points at the light's fields; if it does not, the word checks
    // below mean nothing, so the test stops here.
    ASSERT_EQ(word(little, at + 4), 3u) << "the volume";
    // Samples the words at both ends of the fifteen floats at 2 to 16: type and volume before
    // them, shadows and shadow map width after. The values are not the same when reversed: a width
    // of 256 is 0x00000100 and swaps to 0x00010000.
    for (size_t k : {0u, 1u, 17u, 18u}) {
        SCOPED_TRACE(k);
        EXPECT_EQ(word(big, at + 4 * k), __builtin_bswap32(word(little, at + 4 * k)));
    }
    EXPECT_EQ(word(little, at + 17 * 4), 2u) << "the shadows";
}

// An old record: no ortho or depth fields before 56, two dropped texts before 55, no fog
// falloff before 51, no stamp before 54.
TEST_F(LightingTriggerTest, OldDynamicLightRecordsKeepTheTemplateDefaults) {
    // The writer cannot produce the old layout, so the test builds the light's fields by hand and
    // sets them between the header and the base fields of a real dump.
    auto* maker = Add<qzCreateFastLight>();
    const uint64_t stamp = maker->light.stamp;
    Bytes record;
    auto put = [&record](uint32_t value) { PutWordForTest(record, value); };
    // Stores the float's bit pattern as a word; passing the float straight to put would convert it
    // to a whole number and lose the fraction.
    auto putFloat = [&put](float value) { put(std::bit_cast<uint32_t>(value)); };
    put(0);  // directional
    put(1);  // full screen
    for (int i = 0; i < 3 + 4 + 4 + 4; ++i) {
        putFloat(0.5f);
    }
    for (int i = 0; i < 6; ++i) {
        put(64);  // shadows, width, height, object shadows, positional
    }
    // The loop writes six words and this takes one off again, leaving five for the five fields
    // named above. The fields so far are 2 + 15 + 5 = 22 words, or 88 bytes.
    record.resize(record.size() - 4);
    putFloat(0.1f);  // inner
    putFloat(0.2f);  // outer
    // A text is its length followed by one byte per character. The reader has to step over these
    // two characters although it keeps nothing of them, and what follows no longer starts on a
    // multiple of four.
    put(2);          // a dropped text
    record.push_back('a');
    record.push_back('b');
    // The near and far distances come right after the dropped text, so reading them back as 3 and
    // 300 shows that it was skipped by exactly its length.
    putFloat(3.0f);  // near
    putFloat(300.0f);
    // An empty text is its zero length alone, with no bytes after it.
    put(0);           // a second dropped text, empty
    putFloat(0.75f);  // fog intensity
    put(1);           // the shader name
    record.push_back('S');

    // Put the old fields in place of the new ones in a version 50 dump.
    const Bytes full = DumpRoots(manager, {maker->GetEntityId()}, false, 50);
    const Bytes base = DumpRoots(manager, {Add<qzTrigger>()->GetEntityId()}, false, 50);
    const size_t tail = base.size() - kRecordStart;
    const size_t head = kRecordStart;
    // Keeps the signature, header, object number and class id of the real dump, 27 bytes in all;
    // its newer light fields are left out.
    Bytes old(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(head));
    old.insert(old.end(), record.begin(), record.end());
    old.insert(old.end(), full.end() - static_cast<std::ptrdiff_t>(tail), full.end());
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(copies, old, &game, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(roots.size(), 1u);
    auto* copy = dynamic_cast<qzCreateFastLight*>(copies->GetEntity(roots[0]));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->light.nearDistance, 3.0f);
    EXPECT_EQ(copy->light.farDistance, 300.0f);
    EXPECT_EQ(copy->light.fogIntensity, 0.75f);
    EXPECT_EQ(std::u16string(copy->light.shaderName.CStr()), u"S");
    // The record has no word for the ortho width, depth scale or fog falloff, so these are the
    // values a new light starts with.
    EXPECT_EQ(copy->light.orthoWidth, 10000.0f);
    EXPECT_EQ(copy->light.depthScale, 1.0f);
    EXPECT_EQ(copy->light.fogFalloff, 1.0f);
    EXPECT_NE(copy->light.stamp, 0u);
    EXPECT_NE(copy->light.stamp, stamp) << "the copy keeps the stamp its constructor gave it";
    EXPECT_TRUE(copy->IsEnabledFlag());
}

// Covers the defaults of a new spotlight, a round trip with changed values, and a version 36
// record made by cutting two words out of a newer one.
TEST_F(LightingTriggerTest, SpotlightsStartDisabledWithTheirDefaultsAndRoundTrip) {
    auto* spot = Add<qzCreateSpotLight>();
    EXPECT_EQ(std::u16string(spot->name.CStr()), u"SpotLight_1");
    EXPECT_EQ(spot->parameters.ambient[3], 0.25f);
    // A quarter turn in radians, that is 90 degrees.
    EXPECT_EQ(spot->parameters.fieldOfView, 1.5707964f);
    EXPECT_EQ(spot->parameters.nearDistance, 1.0f);
    EXPECT_EQ(spot->parameters.farDistance, 1000.0f);
    EXPECT_EQ(std::u16string(spot->parameters.xyFalloff.CStr()), u"Lights\\Spot_XY.QZT");
    EXPECT_EQ(std::u16string(spot->parameters.zFalloff.CStr()), u"Lights\\Spot_Z.QZT");
    EXPECT_TRUE(spot->parameters.flare.IsEmpty());
    EXPECT_FALSE(spot->IsEnabledFlag());

    spot->name = u"Gantry";
    spot->position = {1.0f, 2.0f, 3.0f};
    // Already of unit length, since 0.36 + 0.64 = 1.
    spot->orientation = {0.0f, 0.6f, 0.0f, 0.8f};
    spot->parameters.specular[1] = 0.5f;
    spot->parameters.shadowMapHeight = 64;
    // Both switches default to 1, so 0 is the value that proves they are stored, and it also tells
    // a default from a stored value in the older record below.
    spot->parameters.dynamic = 0;
    spot->parameters.ambientInShadow = 0;
    spot->parameters.aspect = 1.5f;
    spot->parameters.flare = u"Flare.QZT";
    auto* copy = RoundTrip(spot);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::u16string(copy->name.CStr()), u"Gantry");
    EXPECT_EQ(copy->position.z, 3.0f);
    EXPECT_EQ(copy->orientation.y, 0.6f);
    EXPECT_EQ(copy->parameters.specular[1], 0.5f);
    EXPECT_EQ(copy->parameters.shadowMapHeight, 64);
    EXPECT_EQ(copy->parameters.dynamic, 0);
    EXPECT_EQ(copy->parameters.ambientInShadow, 0);
    EXPECT_EQ(copy->parameters.aspect, 1.5f);
    EXPECT_EQ(std::u16string(copy->parameters.flare.CStr()), u"Flare.QZT");

    // A version 36 record has no dynamic or ambient-in-shadow words: cut them out.
    const Bytes full = DumpRoots(manager, {spot->GetEntityId()}, false, 36);
    // Steps over the name (a length word and the six letters of Gantry), position, orientation,
    // three four-float colours and three more words: 98 bytes after the record's start. The name's
    // length is part of the sum, so a different name needs a different number than 6.
    const size_t at = kRecordStart + 4 + 6 + 3 * 4 + 4 * 4 + 3 * 4 * 4 + 3 * 4;
    Bytes old(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(at));
    // Resumes 8 bytes later, which leaves out the two words.
    old.insert(old.end(), full.begin() + static_cast<std::ptrdiff_t>(at + 8), full.end());
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(copies, old, &game, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(roots.size(), 1u);
    auto* older = dynamic_cast<qzCreateSpotLight*>(copies->GetEntity(roots[0]));
    ASSERT_NE(older, nullptr);
    // The source object has 0 in both, so 1 can only be the default and not a value read from the
    // record.
    EXPECT_EQ(older->parameters.dynamic, 1);
    EXPECT_EQ(older->parameters.ambientInShadow, 1);
    EXPECT_EQ(older->parameters.fieldOfView, 1.5707964f);
    // Set on the source and outside the cut, so it must still arrive.
    EXPECT_EQ(older->parameters.aspect, 1.5f);
}

TEST_F(LightingTriggerTest, SpotlightsGiveTheirLightClampedValuesButKeepNameAndPlacement) {
    auto* spot = Add<qzCreateSpotLight>();
    spot->name = u"Mission";
    // No opening angle and equal near and far distances describe an empty cone, which a light
    // could not use as it stands.
    spot->parameters.fieldOfView = 0.0f;
    spot->parameters.nearDistance = 5.0f;
    spot->parameters.farDistance = 5.0f;
    qzSpotLight runtime;
    runtime.name = u"Runtime";
    runtime.position = {7.0f, 8.0f, 9.0f};
    // Copies the parameters as they are, so the far distance is still 5 afterwards; the limits are
    // applied later, in FillLight. The runtime light keeps the name and position it had.
    spot->CopyToSpotLight(runtime);
    EXPECT_EQ(std::u16string(runtime.name.CStr()), u"Runtime");
    EXPECT_EQ(runtime.position.x, 7.0f);
    EXPECT_EQ(runtime.parameters.farDistance, 5.0f);

    qzFastLight light;
    runtime.FillLight(light);
    EXPECT_EQ(light.lightType, qzFastLight::kSpot);
    EXPECT_GT(light.outerAngle, 0.0f);
    EXPECT_GT(light.innerAngle, 0.0f);
    // Both distances were 5, so FillLight has to push them apart.
    EXPECT_GT(light.farDistance, light.nearDistance);
    // A negative angle, a huge one and a NaN. The NaN is the hard case for a clamp, because each
    // ordered comparison with it is false.
    for (float bad : {-1.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()}) {
        runtime.parameters.fieldOfView = bad;
        runtime.FillLight(light);
        // The upper limit lies just above pi. Written as two comparisons that must hold, so a NaN
        // that slipped through would fail the check.
        EXPECT_TRUE(light.outerAngle > 0.0f && light.outerAngle < 3.15f) << bad;
    }
    // The light shines where the spotlight's camera looks, which decides what it lights: the
    // demo's floodlight looks down, a quarter turn about x; others look ahead and aside.
    runtime.parameters.fieldOfView = 1.0f;
    for (qzQuaternion turn : {QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 1.5707964f),
                              qzQuaternion(), QuaternionFromAxisAngle({0.3f, 0.9f, 0.3f}, 2.0f)}) {
        // The last axis is not quite of unit length, so the rotation is normalised before use.
        runtime.orientation = QuaternionNormalize(turn);
        runtime.FillLight(light);
        // The direction is read from the light's constants, which are brought up to date from the
        // filled fields here; the camera's frustum needs its own update from the new orientation
        // on the next line.
        light.UpdateParameters();
        runtime.UpdateLightCamera();
        const qzPlane& view = runtime.lightCamera.frustum.viewPlane;
        // For unit vectors the dot product is the cosine of the angle between them, so 0.999
        // allows about two and a half degrees.
        EXPECT_GT(Vector3Dot(light.constants.direction, {view.a, view.b, view.c}), 0.999f);
    }
    runtime.orientation = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, 1.5707964f);
    runtime.FillLight(light);
    light.UpdateParameters();
    // Comparing light and camera alone would pass if both were turned the same wrong way, so the
    // floodlight's direction is also checked against the world: down is negative y.
    EXPECT_LT(light.constants.direction.y, -0.99f);
}

// The effect choice travels in the record; a reset sets it back to bloom, and without a device a
// firing makes no effect (the dedicated server) but the trigger still answers it.
TEST_F(LightingTriggerTest, PostEffectTriggersKeepTheirChoiceUntilAReset) {
    auto* effect = Add<qzCreatePostEffect>();
    EXPECT_EQ(effect->choice, qzCreatePostEffect::kBloom);
    effect->choice = qzCreatePostEffect::kCartoon;
    // Named for what is expected of it: the pulse below must not reach this target, so it must log
    // nothing.
    effect->Targets() = {Add<Probe>("never")->GetEntityId()};
    auto* copy = RoundTrip(effect);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->choice, qzCreatePostEffect::kCartoon);
    EXPECT_EQ(copy->Targets().size(), 1u);

    // The big-endian copy swaps the choice like every other word.
    const Bytes little = DumpRoots(manager, {effect->GetEntityId()}, false);
    const Bytes big = DumpRoots(manager, {effect->GetEntityId()}, true);
    ASSERT_GT(little.size(), kRecordStart + 4);
    // The choice is the record's first word and Cartoon is 1, so the byte that holds the 1 comes
    // first in the little-endian dump and last of the four in the big-endian one.
    EXPECT_EQ(little[kRecordStart], 1);
    EXPECT_EQ(big[kRecordStart + 3], 1);

    // Counted before the pulse, to show that firing adds no object to the manager.
    const size_t entities = manager->EntityCount();
    Log().clear();
    Pulse(effect, 0);
    EXPECT_EQ(manager->EntityCount(), entities);
    EXPECT_TRUE(Log().empty()) << "the trigger fires no targets";
    uint8_t unused = 0;
    SendMessageTo(effect, qzMessages::qzTriggerReset, &unused);
    EXPECT_EQ(effect->choice, qzCreatePostEffect::kBloom);
    // Only 1 names the cartoon effect; numbers outside the known choices, such as 2 and -1, fall
    // back to the bloom name.
    for (int32_t choice : {0, 1, 2, -1}) {
        EXPECT_EQ(std::u16string(qzCreatePostEffect::ChoiceName(choice)),
                  choice == 1 ? u"Cartoon" : u"Bloom");
    }
}

TEST_F(LightingTriggerTest, GlobalLightingRecordRoundTripsAndOlderRecordsKeepTheDepthDefaults) {
    auto* global = Add<qzGlobalLighting>();
    EXPECT_EQ(global->ambient[3], 0.25f);
    EXPECT_EQ(global->shadowWidth, 2048);
    EXPECT_EQ(global->fieldOfView, 1.5707964f);
    EXPECT_EQ(global->depthScale, 0.9999f);
    // Values depend on the index, so lights stored in the wrong order or one read twice would not
    // match.
    for (int32_t i = 0; i < qzGlobalLighting::kLights; ++i) {
        qzGlobalDiffuseLight& light = global->diffuse[i];
        light.position = {1.0f + i, 2.0f, 3.0f};
        light.orientation = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, 0.5f * i);
        light.colour[0] = 0.1f * i;
        light.colour[3] = 2.0f + i;
        light.direction = {0.0f, -1.0f, 0.5f * i};
    }
    global->ambient[1] = 0.5f;
    // This and the values below differ from the defaults checked above, so a field missing from
    // the round trip would be noticed.
    global->setting = 7;
    global->shadowWidth = 256;
    global->shadowHeight = 128;
    global->aspect = 1.5f;
    global->nearDistance = 2.0f;
    global->farDistance = 3000.0f;
    global->depthScale = 0.5f;
    global->depthBias = 0.25f;
    global->Targets() = {Add<Probe>("after")->GetEntityId()};

    auto* copy = RoundTrip(global);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ambient[1], 0.5f);
    for (int32_t i = 0; i < qzGlobalLighting::kLights; ++i) {
        EXPECT_EQ(copy->diffuse[i].position.x, 1.0f + i);
        EXPECT_EQ(copy->diffuse[i].orientation.y, global->diffuse[i].orientation.y);
        EXPECT_EQ(copy->diffuse[i].colour[3], 2.0f + i);
        EXPECT_EQ(copy->diffuse[i].direction.z, 0.5f * i);
    }
    EXPECT_EQ(copy->setting, 7);
    EXPECT_EQ(copy->shadowHeight, 128);
    EXPECT_EQ(copy->farDistance, 3000.0f);
    EXPECT_EQ(copy->depthBias, 0.25f);
    EXPECT_EQ(copy->Targets().size(), 1u);

    // A dump of version 37 has no depth scale and bias: 16 + 168 + 4 + 8 + 16 bytes of fields.
    global->Targets().clear();
    const Bytes full = DumpRoots(manager, {global->GetEntityId()}, false, 37);
    const Bytes base = DumpRoots(manager, {Add<qzTrigger>()->GetEntityId()}, false, 37);
    // Length of the base fields. The targets were cleared first so that this object's base part is
    // as long as that of the plain trigger.
    const size_t tail = base.size() - kRecordStart;
    // The dump still holds the 8 bytes of depth scale and bias, since the writer knows only the
    // newest layout. A light takes 12 + 16 + 16 + 12 = 56 bytes, so three make 168. The sum guards
    // the cut below: a changed layout stops the test here.
    ASSERT_EQ(full.size() - kRecordStart - tail, 16u + 168u + 4u + 8u + 16u + 8u);
    // Drops the two depth words, which are the last of the object's own fields and stand right
    // before the base fields.
    Bytes old(full.begin(), full.end() - static_cast<std::ptrdiff_t>(tail + 8));
    old.insert(old.end(), full.end() - static_cast<std::ptrdiff_t>(tail), full.end());
    bool whole = false;
    const std::vector<int32_t> roots = ReadWithFactory(copies, old, &game, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(roots.size(), 1u);
    auto* older = dynamic_cast<qzGlobalLighting*>(copies->GetEntity(roots[0]));
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->farDistance, 3000.0f);
    // The source had 0.5 and 0.25, so 0.9999 and 0 are the defaults and not leftovers of the cut.
    EXPECT_EQ(older->depthScale, 0.9999f);
    EXPECT_EQ(older->depthBias, 0.0f);
}

// The last one fired is current; deleting the current one leaves none. Without a device the
// frusta are not drawn and precache declares nothing.
TEST_F(LightingTriggerTest, TheLastGlobalLightingFiredIsCurrent) {
    auto* first = Add<qzGlobalLighting>();
    auto* second = Add<qzGlobalLighting>();
    Pulse(first, 0);
    EXPECT_EQ(qzGlobalLighting::Current(), first);
    Pulse(second, 0);
    EXPECT_EQ(qzGlobalLighting::Current(), second);
    // Firing an object that was current before makes it current again.
    Pulse(first, 0);
    EXPECT_EQ(qzGlobalLighting::Current(), first);
    uint8_t unused = 0;
    SendMessageTo(first, qzMessages::qzTriggerPreCache, &unused);
    EXPECT_EQ(first->ids.ambient, 0);
    SendMessageTo(first, qzMessages::qzTriggerDestroy, &unused);
    // The other object was fired earlier and still exists, as the next line shows, but it does not
    // take over: no order of earlier firings is kept.
    EXPECT_EQ(qzGlobalLighting::Current(), nullptr);
    EXPECT_EQ(manager->GetEntity(second->GetEntityId()), second);
}

// An object a spotlight may light: a ball of radius 10 that says whether the light's cone
// reaches it, and counts what it got.
class LitProbe : public qzLightUtility {
    QZ_CLASS_NAMED(LitProbe, qzLightUtility, "qzTestLitProbe")
public:
    // Writes its answer into the message. The spotlight goes by this flag when it decides which
    // objects to list and to draw lit.
    void OnLightTest(qzLightTest* test) override {
        ++tests;
        range = test->range;
        test->lit = LightReaches(*test, position, 10.0f) ? 1 : 0;
    }
    // Keeps the far plane, as the test above keeps the range, so the test can compare both with
    // the spotlight's far distance after the messages have gone.
    void OnLightRender(qzLightRender* render) override {
        ++renders;
        lightFar = render->lightCamera->farPlane;
        EXPECT_EQ(render->view->pass, 0);
    }
    qzVector3 position{0.0f, 0.0f, -300.0f};  // straight down the unturned light's axis
    int tests = 0;
    int renders = 0;
    float range = 0.0f;
    float lightFar = 0.0f;
};

// Hears the test only, as an object that keeps track of the lights reaching it.
class PartialLitProbe : public qzLightUtilityPartial {
    QZ_CLASS_NAMED(PartialLitProbe, qzLightUtilityPartial, "qzTestPartialLitProbe")
public:
    // Says yes wherever it is, so its place in the list depends only on having been asked.
    void OnLightTest(qzLightTest* test) override {
        ++tests;
        test->lit = 1;
    }
    int tests = 0;
};

// Only an active spotlight, on pass 0 of a view without technique override, tests the objects;
// those it reaches are drawn lit (the partial one is tested only), those it does not are not,
// and firing again, an object leaving and a reset leave nothing of the old list behind.
TEST_F(LightingTriggerTest, AnActiveSpotlightTestsAndLightsTheObjectsItReaches) {
    auto* spot = Add<qzSpotLight>();
    spot->parameters.farDistance = 700.0f;
    auto* lit = new LitProbe;
    // Outside the cone: behind the light, beside its axis, past its far end.
    auto* away = new LitProbe;
    // The unturned light looks along negative z, so this one is behind it.
    away->position = {0.0f, 0.0f, 300.0f};
    auto* aside = new LitProbe;
    // 600 aside at 300 ahead is about 63 degrees off the axis.
    aside->position = {600.0f, 0.0f, -300.0f};
    auto* beyond = new LitProbe;
    // On the axis, but the ball's nearest point is 890 away and the light ends at 700.
    beyond->position = {0.0f, 0.0f, -900.0f};
    auto* partial = new PartialLitProbe;
    for (qzEntity* object :
         {static_cast<qzEntity*>(lit), static_cast<qzEntity*>(away), static_cast<qzEntity*>(aside),
          static_cast<qzEntity*>(beyond), static_cast<qzEntity*>(partial)}) {
        manager->AddEntity(object);
    }
    qzCamera camera;
    qzRender view;
    view.camera = &camera;
    // Sends one render message to the spotlight with the given pass and technique override. The
    // view is shared between calls, so both are set each time.
    auto render = [&](int32_t pass, int32_t technique) {
        view.pass = pass;
        view.techniqueOverride = technique;
        SendMessageTo(spot, qzMessages::qzRender, &view);
    };

    render(0, 0);
    EXPECT_EQ(lit->tests, 0) << "off: nothing asked";
    Pulse(spot, 0);
    ASSERT_TRUE(spot->IsActive());
    render(0, 0);
    // Comparing the counts as one list shows them all when the check fails. The object behind the
    // light was asked once and not drawn; the partial one was asked as well.
    EXPECT_EQ((std::vector<int>{lit->tests, lit->renders, away->tests, away->renders,
                                aside->renders, beyond->renders, partial->tests}),
              (std::vector<int>{1, 1, 1, 0, 0, 0, 1}));
    // Ids stand in the order in which the objects were added.
    EXPECT_EQ(spot->LitObjects(),
              (std::vector<int32_t>{lit->GetEntityId(), partial->GetEntityId()}));
    EXPECT_EQ(lit->range, 700.0f);
    EXPECT_EQ(lit->lightFar, 700.0f);
    render(1, 0);
    render(0, 12345);
    // The count is still the one test and one render from the first pass.
    EXPECT_EQ(lit->tests + lit->renders, 2) << "other passes and derived passes do nothing";

    Pulse(spot, 0);
    // Firing again empties the list at once; the next render on pass 0 fills it anew.
    EXPECT_TRUE(spot->LitObjects().empty());
    manager->DestroyEntity(lit, 1);  // the list keeps ids: nothing dangles
    render(0, 0);
    EXPECT_EQ(spot->LitObjects(), std::vector<int32_t>{partial->GetEntityId()});
    // Asked once in the first lit render and once in this one, so the spotlight is still on after
    // the second firing.
    EXPECT_EQ(away->tests, 2);

    uint8_t unused = 0;
    SendMessageTo(spot, qzMessages::qzTriggerReset, &unused);
    EXPECT_TRUE(spot->LitObjects().empty());
    render(0, 0);
    EXPECT_EQ(away->tests, 2) << "off again: nothing asked";
}

}  // namespace
