// What the draw path asks of a shader instance: a material binding an effect to its own
// variables, drawn once per fragment (pass) of the technique chosen for a pass key and style.
//
// `qzVideo::SetShader` makes an instance current; `qzVideo::Draw` and `qzVideo::DrawIndexed`
// begin its technique, ask for the fragment count and apply each fragment before drawing.
//
// Only what the draw path calls is here. Until shader variables exist, `SetVSConstants` and
// `SetPSConstants` take the variable as an identity with its data CRC, data and size, and the
// debug draws stand in for the line shader with one fragment.
#pragma once

#include <cstdint>

class qzShaderInstance {
public:
    virtual ~qzShaderInstance() = default;
    // The index of the effect's style with this id (HashResourceName of its name).
    virtual int32_t FindStyleIndex(uint32_t styleId) = 0;
    virtual int32_t CurrentStyleIndex() const = 0;
    virtual void BeginTechnique(int32_t passKey, int32_t styleIndex) = 0;
    virtual int32_t GetFragmentCount(int32_t passKey, int32_t styleIndex) = 0;
    virtual void ApplyFragment(int32_t passKey, int32_t fragment, int32_t styleIndex) = 0;
};
