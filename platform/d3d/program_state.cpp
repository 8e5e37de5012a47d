/*
 * Keeps the alpha test, the user clip planes and the packed-input mask on the CPU and mirrors them
 * into one std140 uniform buffer that the GLSL block reads. Make creates, fills and binds the
 * buffer; the setters change the kept values and call Upload, which rewrites the whole block.
 * Values set before Make stay in the members, and the Upload inside Make sends them.
 */
#include "platform/d3d/program_state.h"

#include <epoxy/gl.h>

#include <cstring>

namespace qz::platform::d3d {

// qz_alphaTest holds enabled, function and reference in x, y and z. An alpha of 0.5 becomes
// floor(127.5 + 0.5) = 128, so function 7 with reference 128 passes it. The order and sizes of the
// members must match the offsets Upload writes.
const char* const kProgramStateBlock = R"(layout(std140, binding = 2) uniform qz_ProgramState
{
    vec4 qz_alphaTest;
    vec4 qz_clipPlanes[6];
    uvec4 qz_packedInputs;
};
vec4 qz_VertexInput(vec4 value, uint location)
{
    return ((qz_packedInputs.x >> location) & 1u) != 0u ? vec4(value.xyz, 1.0) : value;
}
bool qz_AlphaPasses(float alpha)
{
    float value = floor(clamp(alpha, 0.0, 1.0) * 255.0 + 0.5);
    float reference = qz_alphaTest.z;
    int function = int(qz_alphaTest.y);
    if (qz_alphaTest.x == 0.0) return true;
    if (function == 1) return false;
    if (function == 2) return value < reference;
    if (function == 3) return value == reference;
    if (function == 4) return value <= reference;
    if (function == 5) return value > reference;
    if (function == 6) return value != reference;
    if (function == 7) return value >= reference;
    return true;
}
)";

void ProgramState::Make() {
    glCreateBuffers(1, &buffer_);
    // Eight vec4, 128 bytes: the alpha test, six planes and the packed inputs. The storage starts
    // undefined, so Upload follows before the buffer is bound.
    glNamedBufferData(buffer_, (2 + kUserClipPlanes) * 16, nullptr, GL_DYNAMIC_DRAW);
    Upload();
    // Nothing else uses this binding: it stays for the life of the context.
    glBindBufferBase(GL_UNIFORM_BUFFER, kProgramStateBinding, buffer_);
}

void ProgramState::Free() {
    if (buffer_) {
        glDeleteBuffers(1, &buffer_);
        buffer_ = 0;
    }
}

void ProgramState::SetAlphaTest(bool enabled, uint32_t function, uint32_t reference) {
    // Direct3D compares against the low byte of the reference.
    const std::array<float, 4> alpha = {enabled ? 1.0f : 0.0f, static_cast<float>(function & 0xF),
                                        static_cast<float>(reference & 0xFF), 0.0f};
    if (alpha != alpha_) {
        alpha_ = alpha;
        Upload();
    }
}

bool ProgramState::SetClipPlane(uint32_t index, const float plane[4]) {
    if (index >= kUserClipPlanes || !plane) {
        return false;
    }
    std::memcpy(planes_[index].data(), plane, 16);
    Upload();
    return true;
}

void ProgramState::SetClipMask(uint32_t mask) {
    if (mask == mask_) {
        return;
    }
    // Only bits that differ reach GL, so mask_ has to agree with GL's enables; both start with the
    // planes off.
    for (uint32_t i = 0; i < kUserClipPlanes; ++i) {
        const uint32_t bit = 1u << i;
        if ((mask & bit) != (mask_ & bit)) {
            if (mask & bit) {
                glEnable(GL_CLIP_DISTANCE0 + i);
            } else {
                glDisable(GL_CLIP_DISTANCE0 + i);
            }
        }
    }
    mask_ = mask;
    Upload();
}

void ProgramState::SetPackedInputs(uint32_t mask) {
    if (mask != packedInputs_) {
        packedInputs_ = mask;
        Upload();
    }
}

void ProgramState::Upload() {
    if (!buffer_) {
        return;
    }
    float data[(2 + kUserClipPlanes) * 4] = {};
    std::memcpy(data, alpha_.data(), 16);
    // A plane that is off reads as 0 everywhere, which clips nothing: llvmpipe has been seen
    // to keep clipping with a distance after it was disabled.
    for (uint32_t i = 0; i < kUserClipPlanes; ++i) {
        if (mask_ & (1u << i)) {
            std::memcpy(data + 4 + i * 4, planes_[i].data(), 16);
        } else {
            std::memset(data + 4 + i * 4, 0, 16);
        }
    }
    // Copied as raw bits because the shader reads this slot as uvec4; a conversion to float would
    // change the mask. It lands at float 28, byte 112.
    std::memcpy(data + (1 + kUserClipPlanes) * 4, &packedInputs_, 4);
    glNamedBufferSubData(buffer_, 0, sizeof(data), data);
}

}  // namespace qz::platform::d3d
