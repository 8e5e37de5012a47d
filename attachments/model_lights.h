// The lamps a model carries: a dynamic light for every light record of its mesh, and a glow
// mesh for every lamp helper ("HeadLight", "RearLight", "BrakeLight", "RealBrakeLight").
//
// Light records. Every light record of a model becomes a `qzEffectLight` (effects/lights/
// effect_light.h) that follows the model:
//   - the record's kind picks the light's: 0 an omni light, 3 a spot light, 2 a directional
//     light; any other number leaves the effect light's default (omni);
//   - the record's position and rotation become both the light's placement and its rest
//     placement in the model, and both rotations are then turned a quarter turn about their own
//     Z axis, then their own X axis, then their own Y axis (the records are authored looking
//     along another axis than the lights look);
//   - the record's colour becomes both fade colours (Diffuse0 and Diffuse1; its fourth
//     component is the light's intensity share), the specular colour is black;
//   - the record's near and far distances, its static-shadow flag and its shadow-map size are
//     the light's; the light is switched on and its parameters computed;
//   - the light's intensity variable is the lamp kind its name begins with (letter case
//     ignored), the first of "HeadLight", "BrakeLight", "RealBrakeLight", "RearLight",
//     "BoostLight", "CopLight1", "CopLight2"; a car switches its lamps by sending those names.
//     A record named after none of them gets no variable, and shines as it is.
//
//     qzEffectLight* lamp = CreateModelLight(carModel, record);   // "HeadLightLeft" -> "HeadLight"
//
// Helpers. A lamp helper becomes a `qzMeshObjectMesh` (attachments/mesh_object.h) from
// "Models\<helper name>.QZM", the name as the helper spells it (a helper "Headlight" loads
// "Models\Headlight.QZM"), sitting at the helper's point and looking (its third axis) from the
// point towards the helper's second point, the world up (0, 1, 0) giving its second axis. It
// declares the effect variable "ColorFade", which its effect reads, and answers its lamp's name
// (the helper's) for it too.
//
// Decisions:
// - The record's two distances are the first two of its four values (near, then far); its
//   first colour is the lamp's colour, and the second colour and the vector are not used.
// - An effect light keeps the inverse of the turn it looks along (render/lights/fast_light.h),
//   so the placement it is given is the inverse of the turned rest rotation: the light looks
//   where its next placement by the model would turn it.
// - The glow answers its lamp's name besides "ColorFade": a car sends its lamps' fades under
//   those names and never "ColorFade", so without it a glow would never follow its lamp.
// - A helper whose second point is its first looks along (0, 0, -1) (the engine's normalised
//   zero vector).
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "model/mesh/mesh_data.h"

class qzAdvancedMesh;
class qzEffectLight;
class qzMeshObjectMesh;

// The lamp kind a light record's name begins with, or the empty string.
qzSharedString ModelLightKind(const qzSharedString& recordName);

// A new light for a record of the mesh entity's model (the mesh entity may be null).
qzEffectLight* CreateModelLight(qzAdvancedMesh* mesh, const qzMeshLight& record);

// A new glow mesh for a lamp helper of the mesh entity's model.
qzMeshObjectMesh* CreateLightGlow(qzAdvancedMesh* mesh, const qzMeshHelper& helper);
