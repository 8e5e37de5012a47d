// `qzEffectMotionBlur`: the timed component of an effect that blurs the view of the players
// whose cameras are near it, strongest close by and fading out with distance.
//
// The blur amount is the entity camera's extra value A (race/camera/entity_camera.h), which the
// camera eases back toward its settings' target every update and which a blur pass of the
// lighting renderer reads (no blur below 0.01). The description:
//
//     <MotionBlur TTL="0.4">
//       <Blur Intensity="2" MinRange="100" MaxRange="400"/>
//     </MotionBlur>
//
// Per update of dt seconds, a camera at distance d from the reference point gains
// (1 − f) × intensity × dt, with f = (d − MinRange) / (MaxRange − MinRange) clamped to [0, 1]:
// the full intensity a second within MinRange, nothing at MaxRange or beyond. The distance is
// `EffectDistance` (effects/camera/camera_effects.h).
//
// Decisions:
// - The reference point follows the effect: it is the translation of the last placement the
//   effect passed on (the world's origin until one arrives), so a blur started at a car blurs
//   the views near that car rather than near the origin.
// - Without "TTL" the blur lives 1e12 seconds, that is until its effect ends it.
// - Equal ranges make a hard edge: full strength nearer than the range, nothing at it or beyond
//   (the falloff would divide by zero). Ranges given the wrong way round invert the falloff as
//   the formula says.
// - The update whose lifetime runs out ends the component quietly and blurs nothing.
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

class qzLevelMLP;

class qzEffectMotionBlur : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzEffectMotionBlur, qzEntity, QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation))
public:
    qzEffectMotionBlur() = default;

    // Counts the lifetime down, then adds blur to the cameras near the reference point.
    virtual void OnUpdate(float* dt);
    // The reference point: the placement's translation.
    virtual void OnUpdateOrientation(qzUpdateOrientationMsg* orientation);

    // Pushes itself; reads "TTL" of "MotionBlur" and "Intensity", "MinRange" and "MaxRange" of
    // "Blur".
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;

    // The level whose players are blurred; null: the running level runtime.
    void SetLevel(qzLevelMLP* level) { level_ = level; }

    // The falloff f for a camera at `distance`: 0 full strength, 1 none.
    float Falloff(float distance) const;

    float lifetimeLeft = 1e12f;  // seconds
    float intensity = 0.0f;      // blur added per second at full strength
    float minimumRange = 0.0f;
    float maximumRange = 0.0f;
    qzVector3 referencePoint{};

private:
    qzLevelMLP* level_ = nullptr;
};
