// Effect lights: the dynamic lights an effect carries (a flash, a glow that follows a car), and
// the lights a model carries by name.
//
// A `qzEffectLight` is a full `qzFastLight` (render/lights/fast_light.h): the lighting renderer
// finds it when it enters the entity manager and draws it like any other light. On top of that
// it lives for a time, fades its colour from a first to a second colour, sits at an offset in
// the effect's placement, and lets an effect variable drive its intensity:
//
//     <Light Type="Omni" TTL="0.5" IntensityVar="Glow">
//       <Fade Start="0.1" Speed="1"/>                 <!-- from 0.1 s to the end of its life -->
//       <Pos x="0" y="20" z="0"/>                     <!-- in the effect's own axes -->
//       <Diffuse0 r="1" g="0.8" b="0.4" a="3"/>      <!-- a: the light's intensity -->
//       <Diffuse1 r="1" g="0.5" b="0.1" a="0"/>
//       <Specular r="0" g="0" b="0" a="0"/>
//       <Attenuation ZNear="5" ZFar="150" InnerAngle="30" OuterAngle="45"/>   <!-- degrees -->
//       <Fogging Intensity="0" Falloff="1"/>
//       <Shadow Static="0" Dynamic="0" SizeX="256" SizeY="256" ZScale="1" ZBias="0"/>
//     </Light>
//
// "Type" is "Directional", "Omni" or "Spot" (any other word leaves the omni default). Every
// update the colour is Diffuse0 + (Diffuse1 - Diffuse0) x b, with b = (age - fade start) /
// ((TTL - fade start) x fade speed) held in 0..1, and its fourth component times the intensity
// becomes the light's diffuse intensity; the colour of a frame is that of the age before the
// frame's time is added. When the age reaches the TTL the light switches off and destroys
// itself, which lets its effect end. `qzUpdateEffectVar` with the intensity variable's name
// (letter case ignored; an empty name matches only an empty one) sets the intensity to the
// value read as a number. Placement: the effect's matrix applied to the offset gives the
// position; the light looks along the Z axis of the effect's rotation times the offset's.
//
// A light whose variable is "HeadLight", "BrakeLight", "RealBrakeLight", "RearLight" or
// "BoostLight" follows a car's lamps, which the car sends every frame as 0..1. Omni and spot
// lights show through the deferred renderer ("LightingQuality"); the forward renderer draws
// directional lights only. The light is persistent: a game reset leaves it to its effect.
//
// Models: the node attachment "Light" (a submesh property "ENTITY Light") makes one with its
// defaults and takes its lifetime from the property "TTL" (`ReadTTL`: 0 when missing, so that
// such a light goes out at its first update).
//
// Decisions:
// - A fade window of no length (TTL equal to the fade start, or fade speed 0) jumps to
//   Diffuse1 once the age reaches the fade start, in place of dividing by zero.
// - The plain light has one shadow mode where a description has two switches: "Dynamic" gives
//   the map drawn every frame, else "Static" the map baked once, else none.
// - On entering the scene the light also takes the colour of its age at once, so that it never
//   shows the plain light's white for the frame before its first update.
// Main thread only.
#pragma once

#include "effects/system/description.h"
#include "foundation/entity_manager.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "model/mesh/mesh_messages.h"
#include "render/lights/fast_light.h"
#include "scene/frame_messages.h"

#include <cstdint>

class qzEffectLight : public qzFastLight, public qzDescriptionHandler {
    QZ_CLASS(qzEffectLight, qzFastLight, QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd),
             QZ_ON(qzMessages::qzSceneDel, OnSceneDel), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzUpdateOrientation, OnUpdateOrientation),
             QZ_ON(qzMessages::qzUpdateEffectVar, OnUpdateEffectVar))
public:
    // The plain light's defaults (an omni light, switched off), persistent.
    qzEffectLight();

    // Recomputes the parameters and switches the light on.
    void OnSceneAdd(uint8_t* payload);
    void OnSceneDel(uint8_t* payload);
    // The fade and the lifetime.
    void OnUpdate(float* elapsed);
    // The position and direction from the effect's placement.
    void OnUpdateOrientation(qzUpdateOrientationMsg* payload);
    // The intensity from the variable the light names.
    void OnUpdateEffectVar(qzUpdateEffectVarMsg* payload);

    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override;
    // The lifetime from the list's "TTL" (0 when it has none).
    void ReadTTL(const qzPropertyList& properties);

    // The colour of the current age: the light's diffuse colour and intensity.
    void ApplyFade();

    float age = 0.0f;  // seconds since it was made
    float ttl = 1e12f;
    float fadeStart = 0.0f;
    float fadeSpeed = 1.0f;
    qzVector3 positionOffset{};
    qzQuaternion orientationOffset;
    float diffuse0[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float diffuse1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    qzSharedString intensityVariable;
    int32_t staticShadow = 0;   // "Shadow" "Static"
    int32_t dynamicShadow = 0;  // "Shadow" "Dynamic"
};

// Enters "Light" and "LightContainer" in the effect system's element table and installs the
// models' "Light" node attachment; once at start-up.
void RegisterEffectLights();
