// The start-up table of what a model's nodes, light records and helpers attach.
//
// `RegisterMeshAttachmentFactories` fills the mesh entity's registries (model/mesh/
// advanced_mesh.h) with this folder's creators, once, from the program's registration of the
// game's commands (program/startup_registration.cpp), before the first level loads:
//   - node names: "Rotator" (attachments/mesh_object_rotator.h), "Mesh" (attachments/
//     mesh_object.h, from the node keys "FileName" and "TextureAdd") and "SpeedTrail", a name
//     that is known (so the numbered "ENTITY%d" keys go on past it) but makes nothing;
//   - the light-record creator: a light for every light record of a model (attachments/
//     model_lights.h);
//   - helper names: "HeadLight", "RearLight", "BrakeLight" and "RealBrakeLight", each a glow
//     mesh (attachments/model_lights.h).
// The other node names come with their own folders' registrations: "EffectSystem" with the
// effect system (effects/system/effect_system.h), "Sound" with the effect sounds (effects/sound/
// effect_sound.h), "Light" with the effect lights (effects/lights/effect_light.h) and
// "qzTurret" with the weapons; the emitter kinds of effect descriptions ("MeshEmitter",
// "DecalEmitter", "SparkEmitter", "EffectEmitter" and the physics props') with the effect
// folders that make them. Names compare without regard to letter case; a name nobody
// registered attaches nothing, silently, as a misspelt one does.
//
// Tests that load the demo cars and want their lamps' glows and the pickup's beacon call it.
// Calling it again replaces the creators with equal ones. Main thread only.
#pragma once

void RegisterMeshAttachmentFactories();
