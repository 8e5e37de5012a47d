// Direct3D 9 render states carried out on GL: blending, depth, culling, colour writes, stencil
// and depth bias. The device keeps the value of every state; after a change, the GL state of
// the group the state belongs to is worked out again from the stored values, so states that GL
// sets together (a blend function and its factors) never disagree.
//
// GL calls cost more than comparing values, so the device also keeps what it last issued to GL
// for each of these GL states (`IssuedRenderStates`), and only a GL state whose value differs
// is issued. Everything of the layer that touches these GL states goes through here, the
// clear's opened write masks included; code that changes them behind this file's back must
// call `Forget` on the device's record.
//
// Alpha testing, fog, lighting and clip planes have no GL state of their own in a core context:
// those values are only stored, for the programs to use.
#pragma once

#include <array>
#include <cstdint>

namespace qz::platform::d3d {

enum RenderStateCode : uint32_t {
    kRsZEnable = 7,
    kRsFillMode = 8,
    kRsZWriteEnable = 14,
    kRsAlphaTestEnable = 15,
    kRsSrcBlend = 19,
    kRsDestBlend = 20,
    kRsCullMode = 22,
    kRsZFunc = 23,
    kRsAlphaRef = 24,
    kRsAlphaFunc = 25,
    kRsAlphaBlendEnable = 27,
    kRsFogEnable = 28,
    kRsStencilEnable = 52,
    kRsStencilFail = 53,
    kRsStencilZFail = 54,
    kRsStencilPass = 55,
    kRsStencilFunc = 56,
    kRsStencilRef = 57,
    kRsStencilMask = 58,
    kRsStencilWriteMask = 59,
    kRsTextureFactor = 60,
    kRsLighting = 137,
    kRsClipPlaneEnable = 152,
    kRsColorWriteEnable = 168,
    kRsBlendOp = 171,
    kRsSlopeScaleDepthBias = 175,
    kRsTwoSidedStencilMode = 185,
    kRsCcwStencilFail = 186,
    kRsCcwStencilZFail = 187,
    kRsCcwStencilPass = 188,
    kRsCcwStencilFunc = 189,
    kRsDepthBias = 195,
    kRsSeparateAlphaBlendEnable = 206,
    kRsSrcBlendAlpha = 207,
    kRsDestBlendAlpha = 208,
    kRsBlendOpAlpha = 209,
};

using RenderStateValues = std::array<uint32_t, 256>;

// What the device last issued to GL for each GL state the render states map to; a new record
// knows nothing, so the first apply issues everything.
class IssuedRenderStates {
public:
    void Forget() { known_ = 0; }
    // True (and the value kept) when `value` differs from what GL was last given for `item`.
    bool Changed(uint32_t item, uint64_t value) {
        const uint32_t bit = 1u << item;
        if ((known_ & bit) && values_[item] == value) {
            return false;
        }
        known_ |= bit;
        values_[item] = value;
        return true;
    }

private:
    uint32_t known_ = 0;  // a bit per item
    std::array<uint64_t, 32> values_{};
};

// The values a new device starts with, as Direct3D documents them.
void DefaultRenderStates(RenderStateValues& states, bool depthBuffer);
// Sets GL's state for the group of `state` from `states`, issuing only what differs from
// `issued`; the context must be current.
void ApplyRenderState(const RenderStateValues& states, uint32_t state, IssuedRenderStates& issued);
// Sets every group (a new context, or the device's defaults again).
void ApplyAllRenderStates(const RenderStateValues& states, IssuedRenderStates& issued);
// Opens the chosen write masks for a clear; applying the states of the colour-write, depth and
// stencil groups afterwards closes them again as the states say.
void OpenWriteMasks(bool colour, bool depth, bool stencil, IssuedRenderStates& issued);

}  // namespace qz::platform::d3d
