// Direct3D 9 render states carried out on GL: blending, depth, culling, colour writes, stencil
// and depth bias. The device keeps the value of every state; after a change, the GL state of
// the group the state belongs to is set again from the stored values, so states that GL sets
// together (a blend function and its factors) never disagree.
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

// The values a new device starts with, as Direct3D documents them.
void DefaultRenderStates(RenderStateValues& states, bool depthBuffer);
// Sets GL's state for the group of `state` from `states`; the context must be current.
void ApplyRenderState(const RenderStateValues& states, uint32_t state);
// Sets every group (a new context, or after a clear changed the write masks).
void ApplyAllRenderStates(const RenderStateValues& states);

}  // namespace qz::platform::d3d
