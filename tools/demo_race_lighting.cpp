/*
 * Builds the lighting entities of a demo mission and returns the ids the entity manager gives
 * them. The sun takes its values from DemoTrackSun() by way of a world light record, while the
 * haze, bloom and floodlight use numbers written here. Each object goes to the manager by raw
 * pointer and is not deleted here; callers refer to it by its id.
 */
#include "tools/demo_race_lighting.h"

#include "mission/objects/create_fast_light.h"
#include "mission/objects/create_post_effect.h"
#include "mission/objects/global_lighting.h"
#include "mission/objects/lighting_settings.h"
#include "mission/objects/spot_light.h"
#include "tools/demo_worlds.h"
#include "world/load/client_world.h"

#include <numbers>

void SetDemoSun(qzFastLight& light) {
    const TestLight sun = DemoTrackSun();
    qzWorldLightRecord record;
    record.kind = sun.kind;
    record.position = sun.position;
    record.orientation = sun.orientation;
    for (int i = 0; i < 4; ++i) {
        record.diffuse[i] = sun.diffuse[i];
        record.specular[i] = sun.specular[i];
    }
    record.innerConeDegrees = sun.inner;
    record.outerConeDegrees = sun.outer;
    record.nearDistance = sun.nearDistance;
    record.farDistance = sun.farDistance;
    record.shadowMode = sun.shadowMode;
    record.shadowMapWidth = sun.shadowWidth;
    record.shadowMapHeight = sun.shadowHeight;
    SetLightFromWorldRecord(record, light);
    // Not among the record's fields filled above, so it is set on the light itself, and after the
    // conversion, which then cannot overwrite it.
    light.objectShadows = 1;
}

std::vector<int32_t> AddDemoRaceLighting(qzEntityManager* manager) {
    auto* look = new qzLightingSettings;
    // Warm light from low in the sky; the haze takes the colour of the horizon.
    const float ambient[4] = {1.0f, 0.9f, 0.78f, 0.85f};
    const float fog[4] = {0.96f, 0.76f, 0.58f, 1.0f};
    const float bloom[4] = {1.0f, 0.92f, 0.8f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        look->ambient[i] = ambient[i];
        look->fog[i] = fog[i];
        look->bloom[i] = bloom[i];
        look->lerpFog[i] = 1.0f;
    }
    // Replaces the 1 the loop gave the fourth component, so it has to stay after the loop.
    look->lerpFog[3] = 0.0f;
    look->fogNear = 9000.0f;
    look->fogFar = 50000.0f;
    look->bloomStart = 0.8f;
    look->bloomEnd = 1.0f;
    look->bloomRepeatX = 2;
    look->bloomRepeatY = 2;
    // A floodlight over the start line, pointing down at the grid.
    auto* flood = new qzCreateSpotLight;
    flood->name = u"StartFloodlight";
    flood->position = DemoTrackPoint(0.0f).position + qzVector3{0.0f, 300.0f, 0.0f};
    // A quarter turn about x tips the z axis onto the vertical. The lamp hangs 300 units above the
    // start line's point, which is inside its range of 10 to 1000.
    flood->orientation =
        QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, std::numbers::pi_v<float> * 0.5f);
    const float warm[4] = {1.0f, 0.85f, 0.6f, 3.0f};
    for (int i = 0; i < 4; ++i) {
        flood->parameters.diffuse[i] = warm[i];
    }
    flood->parameters.fieldOfView = 1.0f;
    flood->parameters.farDistance = 1000.0f;
    flood->parameters.nearDistance = 10.0f;
    auto* sun = new qzCreateFastLight;
    SetDemoSun(sun->light);
    sun->light.stamp = 0x5A11;  // fixed, so the mission file is the same at every build
    // A braced list is evaluated from left to right, so the settings are added first and their id
    // leads the list, which is the order of firing.
    return {manager->AddEntity(look), manager->AddEntity(flood), manager->AddEntity(sun)};
}

int32_t AddDemoFinishGlow(qzEntityManager* manager) {
    auto* glow = new qzCreatePostEffect;
    glow->choice = qzCreatePostEffect::kBloom;
    return manager->AddEntity(glow);
}

std::vector<int32_t> LightingMissionSamples(qzEntityManager* manager) {
    // The race's three ids come first; the three objects added below bring the list to six.
    std::vector<int32_t> ids = AddDemoRaceLighting(manager);
    auto* lamp = new qzCreateFastLight;
    lamp->light.SetLightType(qzFastLight::kSpot);
    lamp->light.position = {0.0f, 400.0f, 0.0f};
    lamp->light.shadows = 2;
    lamp->light.stamp = 0x5EED;
    ids.push_back(manager->AddEntity(lamp));
    auto* cartoon = new qzCreatePostEffect;
    cartoon->choice = qzCreatePostEffect::kCartoon;
    ids.push_back(manager->AddEntity(cartoon));
    auto* global = new qzGlobalLighting;
    global->diffuse[0].position = {0.0f, 2000.0f, 0.0f};
    global->diffuse[0].orientation =
        QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, -std::numbers::pi_v<float> * 0.5f);
    ids.push_back(manager->AddEntity(global));
    return ids;
}
