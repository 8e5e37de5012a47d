// The render states that a GL core context leaves to the programs: the alpha test and the user
// clip planes. The device keeps their values in one uniform buffer at binding 2, which every
// program of the layer declares (`kProgramStateBlock`): translated pixel programs end with the
// alpha test, translated and generated vertex programs write one clip distance per plane.
//
// Clip planes are in the space of the vertex program's position output (clip space) for
// translated programs and in world space for the generated fixed-function ones, as Direct3D
// takes them. Only the planes whose bit is set in the clip-plane mask clip; the others are
// written but ignored.
//
// Alpha: the pixel's alpha is taken to eight bits (rounded) and compared with the reference
// (0-255) by the Direct3D comparison (1 never ... 8 always); a pixel that fails is discarded.
//
// Packed vertex inputs: GL reads the 10-10-10-2 types with their top two bits as the fourth
// component, where Direct3D's three-component UDEC3 and DEC3N give 1. The block carries a mask of
// the attribute locations the current declaration feeds from such types, and vertex programs
// read every four-component input through `qz_VertexInput`, which puts the 1 back.
#pragma once

#include <array>
#include <cstdint>

namespace qz::platform::d3d {

constexpr uint32_t kUserClipPlanes = 6;
constexpr uint32_t kProgramStateBinding = 2;

// GLSL of the block and of `qz_AlphaPasses`, for programs of version 4.20 or later.
extern const char* const kProgramStateBlock;

class ProgramState {
public:
    // The context must be current for all of these.
    void Make();
    void Free();
    void SetAlphaTest(bool enabled, uint32_t function, uint32_t reference);
    // Planes past kUserClipPlanes are refused (false).
    bool SetClipPlane(uint32_t index, const float plane[4]);
    void SetClipMask(uint32_t mask);
    // Bit n set: the input at attribute location n is a packed three-component type.
    void SetPackedInputs(uint32_t mask);
    uint32_t PackedInputs() const { return packedInputs_; }
    const std::array<float, 4>& ClipPlane(uint32_t index) const { return planes_[index]; }
    uint32_t ClipMask() const { return mask_; }

private:
    void Upload();

    uint32_t buffer_ = 0;
    std::array<float, 4> alpha_{};
    std::array<std::array<float, 4>, kUserClipPlanes> planes_{};
    uint32_t mask_ = 0;
    uint32_t packedInputs_ = 0;
};

}  // namespace qz::platform::d3d
