/*
 * Decides whether a shader draws in a message's pass by testing the chosen technique's pass mask
 * against the message's.
 */
#include "effects/particles/birth_ring.h"

#include "video/shader_instance.h"

bool ShaderDrawsInPass(qzShaderInstance& shader, const qzRender& message) {
    const uint32_t technique = message.techniqueOverride != 0
                                   ? static_cast<uint32_t>(message.techniqueOverride)
                                   : shader.GetStyleId();
    // A technique missing from the cache falls through to GetPassMask. A mask of 6 against a pass
    // mask of 2 shares bit 2, so it draws.
    if (const auto* cache = shader.passMaskCache) {
        if (const auto found = cache->find(technique); found != cache->end()) {
            return (found->second & message.passMask) != 0;
        }
    }
    return (shader.GetPassMask(technique) & message.passMask) != 0;
}
