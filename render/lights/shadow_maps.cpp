// The shadow maps of dynamic lights: the cached static shadow, the dynamic shadow rendered at
// each light pass, and the object shadows projected into the frame's light-mask target.
#include "render/lights/fast_light.h"

#include "render/lights/shadow_context.h"

qzTexture* qzFastLight::GetShadowTexture(qzShadowContext& context) {
    (void)context;
    return shadows == 1 ? cachedShadow : nullptr;
}

void qzFastLight::RenderObjectShadows(const qzCamera& view, qzShadowContext& context) {
    (void)view, (void)context;
    objectShadowsThisFrame = 0;
}
