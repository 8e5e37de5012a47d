// Effect lights and light containers without a video device: the "Light" element and its
// children, the fade over the light's life and its end, the intensity variable, the placement
// in the effect's axes, the model attachment, a light started by an effect and found by a
// renderer's listener as a dynamic light, and the registry of light containers.
#include "effects/lights/effect_light.h"
#include "effects/lights/light_container.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_listener.h"
#include "foundation/file_system.h"
#include "model/mesh/advanced_mesh.h"
#include "tests/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Used to write expected angles in radians where the descriptions give degrees, and to build
// quarter turns.
constexpr float kPi = 3.14159265358979f;

// Gives the abstract manager its id source: ids are taken from the base class's own counter,
// starting at 1. The tests create it with new and finish with Release, not delete.
class LightManager : public qzEntityManager {
public:
    LightManager() { SetNextId(1); }
    int32_t NewId() override { return TakeNextId(); }
};

// Hands every "Light" element to a new light; the root reads the rest.
class LightReader : public qzDescriptionHandler {
public:
    // A light reads its own element and what is nested in it. For other elements the root pushes
    // itself again, so that the children of a wrapper such as "Effect" come back here and the end
    // of the element has an entry to pop.
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        if (DescriptionNameIs(name, "Light")) {
            lights.push_back(std::make_unique<qzEffectLight>());
            lights.back()->OnDescriptionElement(stack, name, attributes);
        } else {
            stack.Push(this);
        }
    }
    std::vector<std::unique_ptr<qzEffectLight>> lights;
};

// Reads a text that holds one light and hands that light to the caller. Returns null when there
// was none, so a test can stop at an ASSERT instead of using an empty vector's front.
std::unique_ptr<qzEffectLight> ReadLight(const char* text) {
    LightReader root;
    qzDescriptionStack stack;
    stack.Push(&root);
    EXPECT_TRUE(ReadDescription(stack, text, std::strlen(text)));
    EXPECT_EQ(stack.Depth(), 1) << "every element pops what it pushed";
    EXPECT_EQ(root.lights.size(), 1u);
    return root.lights.empty() ? nullptr : std::move(root.lights.front());
}

// Sends one update with the frame's time. A light that reaches the end of its life inside this
// call is gone when it returns, so callers look it up by id or through the listener afterwards,
// not through their pointer.
void Step(qzEntity* entity, float seconds) {
    SendMessageTo(entity, qzMessages::qzUpdate, &seconds);
}

// Broadcasts one effect variable as text. The value may be null, and the light shows the change at
// its next update, so a Step has to follow before the intensity is compared.
void SetVariable(qzEntity* entity, const char16_t* name, const char16_t* value) {
    qzUpdateEffectVarMsg message{name, value};
    SendMessageTo(entity, qzMessages::qzUpdateEffectVar, &message);
}

// Compares with a tolerance because the colours come out of a blend. The text names the failing
// row when a test runs through a table.
void ExpectColour(const qzEffectLight& light, float r, float g, float b, float intensity,
                  const std::string& where) {
    EXPECT_NEAR(light.diffuseColour.x, r, 1e-4f) << where;
    EXPECT_NEAR(light.diffuseColour.y, g, 1e-4f) << where;
    EXPECT_NEAR(light.diffuseColour.z, b, 1e-4f) << where;
    EXPECT_NEAR(light.diffuseIntensity, intensity, 1e-4f) << where;
}

// The tolerance absorbs the rounding of turned vectors: a quarter turn in floats leaves tiny
// remainders where the exact result is 0.
void ExpectVector(const qzVector3& actual, const qzVector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The text mixes letter cases in element and attribute names ("light", "TYPE", "DIFFUSE1") and
// ends with an unknown child. That child must be skipped without upsetting the handler stack,
// whose depth ReadLight checks.
TEST(EffectLight, TheElementAndItsChildrenSetEveryFieldTheyName) {
    const auto light = ReadLight(
        "<Effect><light ttl=\"2.5\" TYPE=\"spot\" IntensityVar=\"HeadLight\">"
        "<Fade Start=\"0.5\" Speed=\"2\"/>"
        "<Pos x=\"1\" y=\"2\" z=\"-3\"/>"
        "<Diffuse0 r=\"1\" g=\"0.5\" b=\"0.25\" a=\"3\"/>"
        "<DIFFUSE1 r=\"0.1\" g=\"0.2\" b=\"0.3\" a=\"0\"/>"
        "<Specular r=\"0.4\" g=\"0.6\" b=\"0.8\" a=\"0.5\"/>"
        "<Attenuation ZNear=\"5\" ZFar=\"250\" InnerAngle=\"30\" OuterAngle=\"90\"/>"
        "<Fogging Intensity=\"0.7\" Falloff=\"3\"/>"
        "<Shadow Static=\"1\" SizeX=\"256\" SizeY=\"128\" ZScale=\"0.9\" ZBias=\"0.01\"/>"
        "<Unknown x=\"99\"/>"
        "</light></Effect>");
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->lightType, qzFastLight::kSpot);
    // No attribute names the volume: it follows from the spot type.
    EXPECT_EQ(light->volume, qzFastLight::kCone);
    EXPECT_FLOAT_EQ(light->ttl, 2.5f);
    EXPECT_EQ(light->intensityVariable.View(), u"HeadLight");
    EXPECT_FLOAT_EQ(light->fadeStart, 0.5f);
    EXPECT_FLOAT_EQ(light->fadeSpeed, 2.0f);
    ExpectVector(light->positionOffset, {1.0f, 2.0f, -3.0f}, "offset");
    // The fourth number comes from "a" and is the intensity at that end of the fade. It may exceed
    // 1, as the 3 here shows.
    EXPECT_EQ(std::vector<float>(light->diffuse0, light->diffuse0 + 4),
              (std::vector<float>{1.0f, 0.5f, 0.25f, 3.0f}));
    EXPECT_EQ(std::vector<float>(light->diffuse1, light->diffuse1 + 4),
              (std::vector<float>{0.1f, 0.2f, 0.3f, 0.0f}));
    // Unlike the two diffuse colours, the specular one is split on reading: r, g and b go into a
    // vector, "a" into a separate intensity.
    ExpectVector(light->specularColour, {0.4f, 0.6f, 0.8f}, "specular");
    EXPECT_FLOAT_EQ(light->specularIntensity, 0.5f);
    EXPECT_FLOAT_EQ(light->nearDistance, 5.0f);
    EXPECT_FLOAT_EQ(light->farDistance, 250.0f);
    // The description gives degrees and the light keeps radians: 30 becomes pi / 6 and 90 becomes
    // pi / 2.
    EXPECT_NEAR(light->innerAngle, kPi / 6.0f, 1e-6f);
    EXPECT_NEAR(light->outerAngle, kPi / 2.0f, 1e-6f);
    EXPECT_FLOAT_EQ(light->fogIntensity, 0.7f);
    EXPECT_FLOAT_EQ(light->fogFalloff, 3.0f);
    EXPECT_EQ(light->shadows, 1) << "a static map";
    EXPECT_EQ(light->shadowMapWidth, 256);
    EXPECT_EQ(light->shadowMapHeight, 128);
    EXPECT_FLOAT_EQ(light->depthScale, 0.9f);
    EXPECT_FLOAT_EQ(light->depthBias, 0.01f);

    // Defaults where nothing is given: a persistent omni light, off, as a dynamic light.
    const auto plain = ReadLight("<Light/>");
    EXPECT_EQ(plain->lightType, qzFastLight::kOmni);
    // With 1e12 seconds to live, more than 30,000 years, the end is not reached in practice, and
    // no separate "endless" flag is needed.
    EXPECT_FLOAT_EQ(plain->ttl, 1e12f);
    EXPECT_TRUE(plain->intensityVariable.IsEmpty());
    EXPECT_EQ(plain->persistent, 1);
    EXPECT_EQ(plain->on, 0);
    EXPECT_EQ(plain->shadows, 0);
    // Listeners find lights by the base type's id, so the effect light has to answer to that id as
    // well as to its own.
    EXPECT_TRUE(plain->IsKindOf(qzFastLight::kTypeId));
    EXPECT_TRUE(plain->IsKindOf(qzEffectLight::kTypeId));
}

TEST(EffectLight, TypeWordsPickTheKindInAnyLetterCaseAndOtherWordsLeaveTheOmniDefault) {
    const struct {
        const char* word;
        int32_t kind;
    } cases[] = {{"Spot", qzFastLight::kSpot},
                 {"sPOT", qzFastLight::kSpot},
                 {"Directional", qzFastLight::kDirectional},
                 {"OMNI", qzFastLight::kOmni},
                 {"Lamp", qzFastLight::kOmni},
                 {"", qzFastLight::kOmni}};
    for (const auto& c : cases) {
        // The word is put into a whole description, so the test passes through the same attribute
        // reading as real effect files.
        const std::string text = std::string("<Light Type=\"") + c.word + "\"/>";
        EXPECT_EQ(ReadLight(text.c_str())->lightType, c.kind) << c.word;
    }
    // The shadow switches: a dynamic map wins over a static one.
    EXPECT_EQ(ReadLight("<Light><Shadow Static=\"1\" Dynamic=\"1\"/></Light>")->shadows, 2);
    // The value decides, not the presence of the attribute: both switches are given here, yet the
    // result is 0, no shadow map.
    EXPECT_EQ(ReadLight("<Light><Shadow Static=\"0\" Dynamic=\"0\"/></Light>")->shadows, 0);
}

// Diffuse0 is red at intensity 2, Diffuse1 green at 0: the share b of the way shows in both.
TEST(EffectLight, TheColourFadesOverTheWindowFromTheFadeStartToTheEndOfItsLife) {
    // The share is the time since the fade start divided by the window (TTL minus fade start)
    // times the speed, held between 0 and 1. With TTL 2, start 1, speed 1 and age 1.5 that is 0.5
    // / 1 = 0.5. The speed is thus a fraction of the window: at 0.5 the fade is complete after
    // half of it, and at 0 it jumps to Diffuse1 at the start.
    const struct {
        float ttl, fadeStart, fadeSpeed, age, share;
        const char* what;
    } cases[] = {
        {1e12f, 0.0f, 1.0f, 0.0f, 0.0f, "no fade: Diffuse0 at the start"},
        {1e12f, 0.0f, 1.0f, 86400.0f, 0.0f, "no fade: Diffuse0 after a day"},
        {2.0f, 1.0f, 1.0f, 0.5f, 0.0f, "before the fade start"},
        {2.0f, 1.0f, 1.0f, 1.5f, 0.5f, "halfway through the window"},
        {2.0f, 1.0f, 1.0f, 1.999f, 0.999f, "at the end of its life"},
        {2.0f, 0.0f, 0.5f, 1.0f, 1.0f, "speed 0.5: Diffuse1 at the middle"},
        {2.0f, 0.0f, 0.5f, 1.5f, 1.0f, "speed 0.5: held after the middle"},
        {2.0f, 1.0f, 0.0f, 0.5f, 0.0f, "speed 0: before the fade start"},
        {2.0f, 1.0f, 0.0f, 1.0f, 1.0f, "speed 0: Diffuse1 from the fade start"},
        {1.0f, 1.0f, 1.0f, 0.9f, 0.0f, "TTL at the fade start: no jump before it"},
    };
    for (const auto& c : cases) {
        qzEffectLight light;
        light.ttl = c.ttl;
        light.fadeStart = c.fadeStart;
        light.fadeSpeed = c.fadeSpeed;
        const float red[4] = {1.0f, 0.0f, 0.0f, 2.0f};
        const float green[4] = {0.0f, 1.0f, 0.0f, 0.0f};
        std::copy(red, red + 4, light.diffuse0);
        std::copy(green, green + 4, light.diffuse1);
        // The age is set directly and the update below takes no time, so the colour belongs to
        // exactly this age. Each row keeps its age under its TTL, so the light does not end inside
        // the loop.
        light.age = c.age;
        Step(&light, 0.0f);
        const float b = c.share;
        // Red falls as green rises, and the intensity falls from 2 with red: a share of 0.5 gives
        // (0.5, 0.5, 0) at intensity 1.
        ExpectColour(light, 1.0f - b, b, 0.0f, 2.0f * (1.0f - b), c.what);
        // A window of no length (TTL equal to the fade start) or a speed of 0 would make a plain
        // ratio divide by zero. The derived constants are checked too, so that no NaN or infinity
        // gets into them.
        EXPECT_TRUE(std::isfinite(light.constants.diffuse.x)) << c.what;
    }
}

TEST(EffectLight, AFrameShowsTheAgeBeforeItsTimeAndTheLastOneSwitchesTheLightOffAndEndsIt) {
    auto& manager = *new LightManager;
    // On the heap because the manager takes the light over and disposes of it at the end of its
    // life.
    auto* light = new qzEffectLight;
    light->ttl = 2.0f;
    light->fadeStart = 1.0f;
    // Intensity 4 fading to 0 makes a fade that starts one update too early visible in the checks
    // below.
    light->diffuse0[3] = 4.0f;
    light->diffuse1[3] = 0.0f;
    const int32_t id = manager.AddEntity(light);
    EXPECT_EQ(light->on, 1) << "switched on as it enters the scene";
    EXPECT_FLOAT_EQ(light->diffuseIntensity, 4.0f) << "its own colour from the first frame";
    // An update first computes the colour from the current age and then adds the frame's time:
    // this one shows age 0 and leaves age 1.
    Step(light, 1.0f);
    EXPECT_FLOAT_EQ(light->diffuseIntensity, 4.0f) << "age 0";
    // Shows age 1, the fade start, where the share is still 0, and leaves age 1.5.
    Step(light, 0.5f);
    EXPECT_FLOAT_EQ(light->diffuseIntensity, 4.0f) << "age 1: the fade only starts";
    EXPECT_EQ(manager.GetEntity(id), light);
    // The game's reset leaves the light to its effect.
    int32_t reset = 0;
    SendMessageTo(light, qzMessages::qzGameReset, &reset);
    EXPECT_EQ(manager.GetEntity(id), light);
    Step(light, 0.5f);  // age 1.5 drawn, then 2: the end
    // Looked up by id, since the pointer may no longer be used after the last update.
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    manager.Release();
}

// Both ends of the fade have the same colour and intensity 2, so a change of intensity can only
// come from the variable.
TEST(EffectLight, ItsIntensityVariableScalesTheIntensityAtTheNextUpdate) {
    auto light = ReadLight(
        "<Light IntensityVar=\"HeadLight\"><Diffuse0 r=\"1\" g=\"1\" b=\"1\" a=\"2\"/>"
        "<Diffuse1 r=\"1\" g=\"1\" b=\"1\" a=\"2\"/></Light>");
    SetVariable(light.get(), u"headLIGHT", u"0");
    Step(light.get(), 0.1f);
    EXPECT_FLOAT_EQ(light->diffuseIntensity, 0.0f) << "switched off in other letter case";
    // The new value replaces the earlier 0 and is not multiplied onto it: 2 * 0.5 = 1.
    SetVariable(light.get(), u"HeadLight", u"0.5");
    SetVariable(light.get(), u"BrakeLight", u"7");
    // The empty name must not act as a wildcard for a light that has a variable name of its own.
    SetVariable(light.get(), u"", u"7");
    Step(light.get(), 0.1f);
    EXPECT_FLOAT_EQ(light->diffuseIntensity, 1.0f) << "other names change nothing";
    SetVariable(light.get(), u"HeadLight", nullptr);
    Step(light.get(), 0.1f);
    EXPECT_FLOAT_EQ(light->diffuseIntensity, 0.0f) << "no value reads as 0";

    // Without a variable name only the empty name matches.
    qzEffectLight plain;
    SetVariable(&plain, u"HeadLight", u"0");
    Step(&plain, 0.1f);
    // 1 is the default intensity of a light that was given no colours, so the result also shows
    // that "HeadLight" was ignored.
    EXPECT_FLOAT_EQ(plain.diffuseIntensity, 1.0f);
    SetVariable(&plain, u"", u"3");
    Step(&plain, 0.1f);
    EXPECT_FLOAT_EQ(plain.diffuseIntensity, 3.0f);
}

// The effect turned a quarter about Y and moved; the light sits at its offset in the effect's
// axes and looks along its offset turn (a quarter about X: down) after the effect's turn.
TEST(EffectLight, ThePlacementMovesAndTurnsTheLightInTheEffectsOwnAxes) {
    // Expected position: the effect's quarter turn about Y takes +X to -Z, so the offset (10, 0,
    // 0) becomes (0, 0, -10), and adding (100, 5, 0) gives (100, 5, -10).
    qzEffectLight light;
    light.SetLightType(qzFastLight::kSpot);
    light.positionOffset = {10.0f, 0.0f, 0.0f};
    light.orientationOffset = QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, kPi / 2.0f);
    qzUpdateOrientationMsg where;
    where.placement = MatrixFromQuaternionPosition(
        QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, kPi / 2.0f), {100.0f, 5.0f, 0.0f});
    SendMessageTo(&light, qzMessages::qzUpdateOrientation, &where);
    ExpectVector(light.position, {100.0f, 5.0f, -10.0f}, "position");
    ExpectVector(light.constants.position, {100.0f, 5.0f, -10.0f}, "constants' position");
    // The order of the turns shows here. The offset turn takes +Z to -Y, and the effect's turn
    // about Y leaves that alone. Applied the other way round, Z would first go to X, stay there in
    // the turn about X, and come out as (1, 0, 0).
    ExpectVector(light.constants.direction, {0.0f, -1.0f, 0.0f}, "direction");

    // Without an offset turn the light looks along the effect's own Z axis.
    light.orientationOffset = qzQuaternion();
    // The same placement is sent again because a change of the offset alone is not what recomputes
    // the direction in this test; the message is.
    SendMessageTo(&light, qzMessages::qzUpdateOrientation, &where);
    ExpectVector(light.constants.direction, {1.0f, 0.0f, 0.0f}, "the effect's Z axis");
}

// Fixture for tests that need the effect loader or the model attachments. It mounts a file system
// for the test folder and fills the global registries, which the end of the test has to empty
// again.
class EffectLightFiles : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        folder_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
        MountFileSystem(folder_.get(), true);
        // Registers both the "Light" elements that effects read and the "light" attachment for
        // models, which is why the teardown clears two registries.
        RegisterEffectLights();
    }
    // Undoes the setup in reverse: the global registries first, then the mount while folder_ is
    // still alive, and the temporary folder last.
    void TearDown() override {
        ClearEffectElements();
        ClearMeshAttachmentFactories();
        UnmountFileSystem(folder_.get());
        TempFolderTest::TearDown();
    }

private:
    // The fixture keeps ownership. Mounting is given a bare pointer, so this object has to outlive
    // the mount.
    std::unique_ptr<qzDirectoryFS> folder_;
};

// Collects the dynamic lights that enter the manager, as the lighting renderers do.
class LightCollector : public qzEntityListener {
public:
    void OnEntityAdded(qzEntity* entity) override {
        // Effects and light containers enter the same manager, so the type is asked before the
        // cast.
        if (entity->IsKindOf(qzFastLight::kTypeId)) {
            lights.push_back(static_cast<qzFastLight*>(entity));
        }
    }
    void OnEntityRemoved(qzEntity* entity) override {
        // Compares addresses only. An entity that is not in the list leaves it unchanged, so being
        // told of the same light twice does no harm.
        lights.erase(std::remove(lights.begin(), lights.end(), entity), lights.end());
    }
    void OnEntityDestroyed(qzEntity* entity) override { OnEntityRemoved(entity); }
    std::vector<qzFastLight*> lights;
};

TEST_F(EffectLightFiles, AnEffectStartsItsLightWhereItStandsAndEndsWhenTheLightHasGoneOut) {
    // The file must exist before the effect is constructed, since the constructor reads it: the
    // counts of components and containers are checked straight afterwards.
    std::filesystem::create_directories("FX");
    std::ofstream("FX/Flash.xml") << "<Flash><LightContainer Name=\"Flash\" Shader=\"x.QZS\"/>"
                                     "<Light TTL=\"0.5\"><Pos x=\"0\" y=\"25\" z=\"0\"/>"
                                     "<Diffuse0 r=\"1\" g=\"0.8\" b=\"0.4\" a=\"2\"/>"
                                     "<Diffuse1 r=\"1\" g=\"0.6\" b=\"0.2\" a=\"0\"/>"
                                     "</Light></Flash>";
    auto& manager = *new LightManager;
    LightCollector renderer;
    // The listener goes in before the effect, because the light enters the scene while the effect
    // is being added.
    manager.AddListener(&renderer);
    auto* effect = new qzEffectSystem(u"FX\\Flash.xml", 1);
    ASSERT_EQ(effect->components.size(), 1u);
    ASSERT_EQ(effect->containers.size(), 1u);
    qzUpdateOrientationMsg where{MatrixFromTranslation({300.0f, 0.0f, -40.0f}), {}, {}};
    // Sent before the effect enters the scene, so that the light starts in the right place: its
    // offset of 25 in Y added to (300, 0, -40) gives (300, 25, -40).
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    const int32_t effectId = manager.AddEntity(effect);
    // The container entered the scene along with its effect and is found in another letter case.
    EXPECT_NE(LightContainerRegistry().find(u"flash"), LightContainerRegistry().end());
    ASSERT_EQ(renderer.lights.size(), 1u);
    auto* light = dynamic_cast<qzEffectLight*>(renderer.lights.front());
    ASSERT_NE(light, nullptr);
    ExpectVector(light->position, {300.0f, 25.0f, -40.0f}, "position");
    EXPECT_EQ(light->on, 1);
    ExpectColour(*light, 1.0f, 0.8f, 0.4f, 2.0f, "the first frame");
    // The three updates show the ages 0, 0.125 and 0.25. The last is half of the 0.5 second life:
    // green (0.8 + 0.6) / 2 = 0.7, blue (0.4 + 0.2) / 2 = 0.3, intensity (2 + 0) / 2 = 1. The
    // light is left at age 0.375.
    for (int frame = 0; frame < 3; ++frame) {
        Step(light, 0.125f);
        Step(effect, 0.125f);
    }
    ExpectColour(*light, 1.0f, 0.7f, 0.3f, 1.0f, "age 0.25: halfway");
    ASSERT_EQ(renderer.lights.size(), 1u);
    ASSERT_NE(manager.GetEntity(effectId), nullptr);
    Step(light, 0.125f);  // age 0.375 drawn, then 0.5: out
    EXPECT_TRUE(renderer.lights.empty());
    // The effect notices at its own update that its light has gone, so it needs one more step. Its
    // container leaves the registry with it.
    Step(effect, 0.125f);
    EXPECT_EQ(manager.GetEntity(effectId), nullptr) << "every component has finished";
    EXPECT_EQ(LightContainerRegistry().find(u"Flash"), LightContainerRegistry().end());
    manager.RemoveListener(&renderer);
    manager.Release();
}

TEST_F(EffectLightFiles, AModelsLightAttachmentTakesItsLifetimeFromTheProperties) {
    qzAttachmentFactory* factory = NodeAttachmentFactories().Find(u"light");
    ASSERT_NE(factory, nullptr);
    const struct {
        const char16_t* ttl;
        float expected;
    } cases[] = {{u"3.5", 3.5f}, {nullptr, 0.0f}};
    // A missing "TTL" property gives 0 here, while a "Light" element without the attribute keeps
    // the default of 1e12.
    for (const auto& c : cases) {
        qzPropertyList properties;
        if (c.ttl != nullptr) {
            properties.Set(u"TTL", c.ttl);
        }
        bool keep = true;
        // The entity has not entered a manager, so the test owns it and must delete it.
        std::unique_ptr<qzEntity> made(
            factory->CreateNodeEntity(nullptr, nullptr, properties, &keep));
        auto* light = dynamic_cast<qzEffectLight*>(made.get());
        ASSERT_NE(light, nullptr);
        EXPECT_FLOAT_EQ(light->ttl, c.expected);
        EXPECT_TRUE(keep) << "it follows its node";
    }
    // Without a "TTL" the light goes out at its first update.
    auto& manager = *new LightManager;
    auto* light = new qzEffectLight;
    light->ReadTTL(qzPropertyList());
    const int32_t id = manager.AddEntity(light);
    // An update of no time is enough: with a TTL of 0 the age of 0 has already reached the end.
    Step(light, 0.0f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
    manager.Release();
}

TEST(LightContainer, TheRegistryKeepsTheFirstOfANameAndEachRemovesOnlyItsOwnEntry) {
    auto& manager = *new LightManager;
    auto* first = new qzLightContainer;
    first->name = u"Flash";
    auto* second = new qzLightContainer;
    second->name = u"FLASH";
    const int32_t firstId = manager.AddEntity(first);
    // Enters the scene under the same name in another letter case, but the registry keeps the
    // first entry.
    const int32_t secondId = manager.AddEntity(second);
    ASSERT_NE(LightContainerRegistry().find(u"flash"), LightContainerRegistry().end());
    EXPECT_EQ(LightContainerRegistry().find(u"flash")->second, first);
    // Removal by name alone would throw out the first container's entry here; the entry may go
    // only if it points to the container that is leaving.
    manager.RemoveEntityById(secondId, 0);  // the second leaves the scene
    EXPECT_EQ(LightContainerRegistry().find(u"flash")->second, first);
    // Leaving the scene did not delete the object, so the test does. The destructor must likewise
    // leave another container's entry alone.
    delete second;
    EXPECT_EQ(LightContainerRegistry().find(u"flash")->second, first);
    manager.RemoveEntityById(firstId, 0);
    EXPECT_EQ(LightContainerRegistry().find(u"flash"), LightContainerRegistry().end());
    // Entered again, then deleted while registered: no entry is left pointing at it.
    manager.AddEntity(first);
    manager.Release();
    EXPECT_EQ(LightContainerRegistry().find(u"flash"), LightContainerRegistry().end());
}

}  // namespace
