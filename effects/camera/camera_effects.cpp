/*
 * Measures the distance that the rumble and the motion blur base their strength on, and gives the
 * effect system a factory for four elements. Registration only enters the factories; an element is
 * created when its factory is called.
 */
#include "effects/camera/camera_effects.h"

#include "effects/camera/camera_rumble.h"
#include "effects/camera/motion_blur.h"
#include "effects/camera/resource_containers.h"
#include "effects/system/effect_elements.h"
#include "foundation/math/scalar.h"

float EffectDistance(const qzVector3& a, const qzVector3& b) {
    const qzVector3 apart = a - b;
    const float squared = Vector3Dot(apart, apart);
    // An offset of (3, 4, 0) gives a squared length of 25, an inverse root near 0.2 and so a
    // distance near 5. Points less than about 0.003 units apart count as distance 0.
    return squared > 0.00001f ? 1.0f / FastInverseSqrt(squared) : 0.0f;
}

void RegisterCameraEffects() {
    RegisterEffectElement(u"CameraRumble", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              // The factory keeps no pointer of its own, so the receiver must see
                              // to the object's end. Both members of the pair refer to this one
                              // object, not to two.
                              auto* rumble = new qzCameraRumble;
                              return {rumble, rumble};
                          });
    RegisterEffectElement(u"MotionBlur", qzEffectElementKind::kComponent,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* blur = new qzEffectMotionBlur;
                              return {blur, blur};
                          });
    RegisterEffectElement(u"TextureContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzTextureContainer;
                              return {container, container};
                          });
    RegisterEffectElement(u"ShaderContainer", qzEffectElementKind::kContainer,
                          [](qzEffectSystem&, const char*) -> qzEffectElementObject {
                              auto* container = new qzShaderContainer;
                              return {container, container};
                          });
}
