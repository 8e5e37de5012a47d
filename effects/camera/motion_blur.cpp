/*
 * Adds blur to the players' entity cameras according to their distance from a moving reference
 * point. The description supplies ranges, intensity and lifetime, and placement messages move the
 * point. Each update counts the lifetime down first and, if time remains, turns every entity
 * camera's distance into a falloff and raises its extraA.
 */
#include "effects/camera/motion_blur.h"

#include "effects/camera/camera_effects.h"
#include "foundation/math/matrix.h"
#include "race/camera/entity_camera.h"
#include "race/session/level_runtime.h"

#include <algorithm>

float qzEffectMotionBlur::Falloff(float distance) const {
    const float span = maximumRange - minimumRange;
    if (span == 0.0f) {
        // With both ranges at their default of 0 no distance is below the maximum, so the result
        // is 1 and nothing is blurred.
        return distance < maximumRange ? 0.0f : 1.0f;
    }
    // With ranges 100 and 400, a distance of 175 gives 75 / 300 = 0.25. Swapped to 400 and 100, it
    // gives -225 / -300 = 0.75.
    return std::clamp((distance - minimumRange) / span, 0.0f, 1.0f);
}

void qzEffectMotionBlur::OnUpdate(float* dt) {
    const float seconds = dt != nullptr ? *dt : 0.0f;
    lifetimeLeft -= seconds;
    if (lifetimeLeft <= 0.0f) {
        Destroy(1);  // nothing may touch this object after it
        // Leaving here keeps the loop from reading members after Destroy.
        return;
    }
    const qzLevelMLP* level = level_ != nullptr ? level_ : g_LevelRuntime;
    if (level == nullptr) {
        return;
    }
    for (const qzLevelMLP::Player& player : level->players) {
        if (auto* camera = dynamic_cast<qzEntityCamera*>(player.camera)) {
            const float f = Falloff(EffectDistance(camera->GetPosition(), referencePoint));
            // A falloff of 0.25, intensity 2 and a step of 0.02 seconds add 0.75 * 2 * 0.02 =
            // 0.03. Blurs near the same camera add up.
            camera->extraA += (1.0f - f) * intensity * seconds;
        }
    }
}

void qzEffectMotionBlur::OnUpdateOrientation(qzUpdateOrientationMsg* orientation) {
    if (orientation != nullptr) {
        referencePoint = MatrixTranslation(orientation->placement);
    }
}

void qzEffectMotionBlur::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                              const char** attributes) {
    stack.Push(this);
    if (DescriptionNameIs(name, "MotionBlur")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "TTL")) {
                lifetimeLeft = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "Blur")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Intensity")) {
                intensity = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "MinRange")) {
                minimumRange = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "MaxRange")) {
                maximumRange = DescriptionFloat(value);
            }
        });
    }
}
