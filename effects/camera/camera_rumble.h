// `qzCameraRumble`: the timed component of an effect that shakes the view of the players near
// it (an explosion, a heavy hit, a car's side ram).
//
// It never moves a camera itself. Every update of its life it raises the position and the
// rotation shock state of each player's entity camera (race/camera/entity_camera.h) that lies
// within its ranges; the camera adds those states to its shake amplitudes and lets them die
// away. The description:
//
//     <CameraRumble TTL="0.3">
//       <Rumble PosIntensity="60" PosRange="400" RotIntensity="0.2" RotRange="400"/>
//     </CameraRumble>
//
// Per update of dt seconds, a camera d units from the rumble gains intensity · d · dt / range
// in each state whose range holds it (d ≤ range): nothing at the rumble's own position, the
// full intensity a second at the edge of the range, nothing beyond. Position and rotation are
// tested apart, so a camera may get one without the other. The distance is the engine's fast
// square root (`EffectDistance`, effects/camera/camera_effects.h), 0 for a squared distance not
// above 0.00001. The rumble's position is the translation of the last placement the effect passed
// on.
//
// Without "TTL" the rumble lives 1e12 seconds, that is until its effect ends it. With the
// console variable "ShowRumble" non-zero, each rumble draws its range in the debug pass (26) as
// a green sphere of the larger of its two ranges.
//
// Decisions:
// - A range of 0 or below holds no camera, not even one exactly at the rumble's position (where
//   the formula would divide zero by zero): a rumble without a "Rumble" element shakes nothing.
// - The update whose lifetime runs out still shakes, then ends the rumble quietly; the shaking
//   comes first so that nothing touches the object after `Destroy`, which deletes an entity that
//   no manager owns at once.
// - The players are those of the level given by `SetLevel`, else of the running level runtime;
//   a player whose camera is not an entity camera is skipped.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/vector3.h"
#include "model/mesh/mesh_messages.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"

#include <cstdint>

class qzLevelMLP;

class qzCameraRumble : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzCameraRumble, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    // The pass in which "ShowRumble" draws the range.
    static constexpr int32_t kDebugPass = 26;

    qzCameraRumble() = default;

    // Shakes the cameras in range, then counts the lifetime down.
    virtual void OnUpdate(float* dt);
    // The range sphere, with "ShowRumble" on.
    virtual void OnRender(qzRender* message);
    // The position: the placement's translation.
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* orientation);
    // Effect variables mean nothing to a rumble.
    virtual void OnUpdateEffectVar(qzUpdateEffectVarMsg* variable);

    // Pushes itself; reads "TTL" of "CameraRumble" and the intensities and ranges of "Rumble".
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    // The level whose players are shaken; null: the running level runtime.
    void SetLevel(qzLevelMLP* level) { level_ = level; }

    float lifetimeLeft = 1e12f;  // seconds
    qzVector3 position{};
    float positionIntensity = 0.0f;
    float positionRange = 0.0f;  // world units
    float rotationIntensity = 0.0f;
    float rotationRange = 0.0f;  // world units

private:
    void Shake(float dt) const;

    qzLevelMLP* level_ = nullptr;
};
