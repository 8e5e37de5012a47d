#include "tools/demo_race_lighting.h"

#include "mission/objects/lighting_settings.h"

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
    look->lerpFog[3] = 0.0f;
    look->fogNear = 9000.0f;
    look->fogFar = 50000.0f;
    look->bloomStart = 0.8f;
    look->bloomEnd = 1.0f;
    look->bloomRepeatX = 2;
    look->bloomRepeatY = 2;
    return {manager->AddEntity(look)};
}
