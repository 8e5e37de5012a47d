// The effect elements that reach the players' views and hold resources for other effects: the
// camera rumble (effects/camera/camera_rumble.h), the motion blur (effects/camera/motion_blur.h)
// and the texture and shader containers (effects/camera/resource_containers.h).
//
//     RegisterCameraEffects();   // once at start-up, after the effect system
//
// The containers are resource holders rather than anything of a camera; they live here because
// they are small effect elements of the same kind of description, and no lower folder needs them.
// Main thread only.
#pragma once

#include "foundation/math/vector3.h"

// The distance the rumble and the motion blur measure between a camera and their point:
// 1 / FastInverseSqrt (foundation/math/scalar.h) of the squared distance, 0 when that is not
// above 0.00001 (the approximation has no meaning at 0).
float EffectDistance(const qzVector3& a, const qzVector3& b);

// Enters "CameraRumble", "MotionBlur", "TextureContainer" and "ShaderContainer" in the effect
// system's element table.
void RegisterCameraEffects();
