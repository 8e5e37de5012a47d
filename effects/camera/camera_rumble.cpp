/*
 * Shakes nearby players' entity cameras for a limited time by adding to their shock values. The
 * description sets lifetime, intensities and ranges, and placement messages move the centre. Each
 * update then walks the level's players afresh, so no camera pointer is kept between updates.
 * Rendering only reads this state, to draw the range.
 */
#include "effects/camera/camera_rumble.h"

#include "effects/camera/camera_effects.h"
#include "foundation/math/icosphere.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "race/camera/entity_camera.h"
#include "race/session/level_runtime.h"
#include "video/video.h"

#include <algorithm>
#include <vector>

void qzCameraRumble::OnUpdate(float* dt) {
    const float seconds = dt != nullptr ? *dt : 0.0f;
    lifetimeLeft -= seconds;
    // Shake gets the whole step, even when the step outlasts the lifetime: with a TTL of 0.3 and
    // steps of 0.2 seconds, two updates shake, for 0.4 seconds in total.
    Shake(seconds);
    if (lifetimeLeft <= 0.0f) {
        Destroy(1);  // nothing may touch this object after it
    }
}

void qzCameraRumble::Shake(float dt) const {
    const qzLevelMLP* level = level_ != nullptr ? level_ : g_LevelRuntime;
    if (level == nullptr) {
        return;
    }
    for (const qzLevelMLP::Player& player : level->players) {
        // The cast also gives null for a player without a camera, so both cases take the same
        // skip.
        auto* camera = dynamic_cast<qzEntityCamera*>(player.camera);
        if (camera == nullptr) {
            continue;
        }
        const float d = EffectDistance(camera->GetPosition(), position);
        if (positionRange > 0.0f && d <= positionRange) {
            // With intensity 60, range 400, a camera 200 units away and a step of 0.02 seconds,
            // this adds 60 * 200 * 0.02 / 400 = 0.6. Adding rather than assigning lets several
            // rumbles sum up on one camera.
            camera->positionShock += positionIntensity * d * dt / positionRange;
        }
        if (rotationRange > 0.0f && d <= rotationRange) {
            camera->rotationShock += rotationIntensity * d * dt / rotationRange;
        }
    }
}

void qzCameraRumble::OnRender(qzRender* message) {
    // The console variable is looked up by name last, so the other passes do not pay for the
    // search.
    if (message == nullptr || message->pass != kDebugPass || message->techniqueOverride != 0 ||
        g_Variables.Get(u"ShowRumble").GetInt(0) == 0) {
        return;
    }
    qzVideo* video = CurrentVideoDevice();
    if (video == nullptr) {
        return;
    }
    std::vector<qzVector3> vertices;
    std::vector<int32_t> indices;
    BuildIcosphere(vertices, indices, 1);
    const float radius = std::max(positionRange, rotationRange);
    for (qzVector3& vertex : vertices) {
        // Scaling must come before moving, or the position would be scaled too. With radius 400
        // and position (100, 0, 0), the vertex (1, 0, 0) lands at (500, 0, 0).
        vertex = vertex * radius + position;
    }
    const std::vector<uint32_t> unsignedIndices(indices.begin(), indices.end());
    video->DrawIndexedUserPrimitives(
        unsignedIndices.data(), {0, static_cast<int32_t>(unsignedIndices.size())}, vertices.data(),
        {0, static_cast<int32_t>(vertices.size())}, {0.0f, 1.0f, 0.0f, 1.0f}, kPrimitiveTriangles);
}

void qzCameraRumble::OnUpdateOrientation(qzUpdateOrientationMsg* orientation) {
    if (orientation != nullptr) {
        position = MatrixTranslation(orientation->placement);
    }
}

void qzCameraRumble::OnUpdateEffectVar(qzUpdateEffectVarMsg* /*variable*/) {}

void qzCameraRumble::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                          const char** attributes) {
    stack.Push(this);
    if (DescriptionNameIs(name, "CameraRumble")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "TTL")) {
                // The same field is the running countdown, so reading a TTL restarts it.
                lifetimeLeft = DescriptionFloat(value);
            }
        });
    } else if (DescriptionNameIs(name, "Rumble")) {
        // An attribute that is left out keeps its field's value: with only PosIntensity and
        // PosRange given, the rotation range stays 0 and no rotation is shaken.
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "PosIntensity")) {
                positionIntensity = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "PosRange")) {
                positionRange = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "RotIntensity")) {
                rotationIntensity = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "RotRange")) {
                rotationRange = DescriptionFloat(value);
            }
        });
    }
}
