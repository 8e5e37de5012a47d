// What the car shows besides its physics, and the stand-ins for the subsystems it shows through
// that are not built yet.
//
// The car feeds its current model's effects with named variables every frame (light fades,
// smoke by health, braking, boost): the effect descriptions decide what they show. Explosions,
// shadows, decals, tyre smoke and the HUD marker belong to the effects, shadow, decal and HUD
// subsystems; until each exists the car calls a stand-in here that draws nothing and says so
// once on the console ("<what> is not available yet: this version has no <subsystem>").
#pragma once

#include "foundation/math/vector3.h"

class qzCar;
class qzEntity;
class qzSharedString;
class qzShaderInstance;
class qzShaderVarSet;
class qzTexture;

// "<what> is not available yet: this version has no <missing>", once per subject for the life
// of the process.
void NotYetForCar(const char16_t* what, const char16_t* missing);

// A new effect (gone on a game reset) added to the car's entity manager; with `attach` it joins
// the current model's attached entities and follows the car's matrices and effect variables.
// Null when none was made (no manager, an empty name, no effect system).
qzEntity* StartCarEffect(qzCar* car, const qzSharedString& fileName, bool attach);

// The explosion a destroyed car leaves ("FX\Explosion.xml" with the car as owner).
void CreateCarExplosion(qzCar* car, const qzVector3& position);

// The light fades (rise 10 x dt to 1, fall 5 x dt to 0) and the effect variables of the car's
// current model.
void UpdateCarLights(qzCar* car, float dt);

// "DecalMatrix", "DecalDir" and "DecalTexture" in the car's material set.
void DeclareCarDecalVariables(qzShaderVarSet& materials);

// Releases the licence plate's texture and shader instance through the video device.
void ReleaseCarRenderResources(qzCar* car, qzTexture* plate, qzShaderInstance* shader);

// One fade step: towards 1 at 10 a second while `on`, towards 0 at 5 a second otherwise.
float StepLightFade(float fade, bool on, float dt);
