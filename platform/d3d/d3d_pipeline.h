// The input and draw state of a device of platform/d3d/direct3d.h: vertex streams, index buffer,
// vertex declaration, sampler states, shader constant registers and the draw calls.
//
// The video device makes one `Pipeline` on its `Device` once the device exists and routes every
// binding and draw through it, with the device's context current. Bindings are only recorded
// here; a draw attaches the streams and the index buffer to the declaration's vertex array.
// A draw runs the linked program of the current vertex and pixel shaders
// (platform/d3d/shader_program.h); while either is missing it runs the layer's own pass-through
// program: positions are clip-space (x right, y up, depth 0..1) and the first colour is the
// vertex's colour. A pair that does not link draws nothing.
//
// `Calls()` counts what reached the layer, so the video device's caches can be checked.
#pragma once

#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/shader_program.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qz::platform::d3d {

class Texture;

enum PrimitiveType : uint32_t {
    kPointList = 1,
    kLineList = 2,
    kLineStrip = 3,
    kTriangleList = 4,
    kTriangleStrip = 5,
    kTriangleFan = 6,
};

// Stream frequency flags.
constexpr uint32_t kStreamIndexedData = 0x40000000u;
constexpr uint32_t kStreamInstanceData = 0x80000000u;

constexpr uint32_t kStreamCount = 16;
constexpr uint32_t kSamplerCount = 20;
constexpr uint32_t kSamplerStateCount = 14;
constexpr uint32_t kVertexConstantRegisters = 256;
constexpr uint32_t kPixelConstantRegisters = 224;
// Direct3D sampler numbers of the vertex texture samplers; they use GL units 16 to 19.
constexpr uint32_t kVertexSamplerFirst = 257;
constexpr uint32_t kVertexSamplerCount = 4;

struct PipelineCalls {
    uint32_t renderStates = 0;
    uint32_t samplerStates = 0;
    uint32_t streamSources = 0;
    uint32_t streamFrequencies = 0;
    uint32_t indices = 0;
    uint32_t declarations = 0;
    uint32_t vertexConstantUploads = 0;
    uint32_t pixelConstantUploads = 0;
    uint32_t draws = 0;
    uint32_t shaders = 0;
    uint32_t textures = 0;
};

class Pipeline {
public:
    explicit Pipeline(Device& device);
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    Result SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset, uint32_t stride);
    Result SetStreamSourceFreq(uint32_t stream, uint32_t frequency);
    Result SetIndices(IndexBuffer* buffer);
    Result SetVertexDeclaration(VertexDeclaration* declaration);
    Result SetRenderState(RenderState state, uint32_t value);
    Result SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value);
    uint32_t GetSamplerState(uint32_t sampler, uint32_t type) const;
    // Registers of four floats, kept in uniform buffers at binding 0 (vertex) and 1 (pixel).
    Result SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count);
    Result SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count);
    const float* VertexConstants() const { return vertexConstants_.data(); }
    const float* PixelConstants() const { return pixelConstants_.data(); }

    // Null goes back to the pass-through program.
    Result SetVertexShader(Shader* shader);
    Result SetPixelShader(Shader* shader);
    Shader* GetVertexShader() const { return vertexShader_; }
    Shader* GetPixelShader() const { return pixelShader_; }
    // Samplers 0-15 and 257-260; null unbinds.
    Result SetTexture(uint32_t sampler, Texture* texture);
    ProgramCache& Programs() { return programs_; }

    Result DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount);
    Result DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t minVertex,
                                uint32_t vertexCount, uint32_t startIndex, uint32_t primitiveCount);

    // Draws from caller memory through the layer's own stream. Stream 0 and the index buffer
    // are unbound afterwards. Indices are relative to the first of the vertices given.
    Result DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                           uint32_t stride);
    Result DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minVertex, uint32_t vertexCount,
                                  uint32_t primitiveCount, const void* indices,
                                  IndexFormat indexFormat, const void* vertices, uint32_t stride);

    // Forgets every binding but the shaders; objects about to be released must not stay
    // attached.
    void Unbind();

    const PipelineCalls& Calls() const { return calls_; }

private:
    struct Stream {
        VertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
        uint32_t frequency = 1;
    };
    bool Prepare(uint32_t& instances);
    Result UploadConstants(uint32_t buffer, std::vector<float>& shadow, uint32_t registers,
                           uint32_t first, const float* data, uint32_t count);

    Device& device_;
    std::array<Stream, kStreamCount> streams_{};
    IndexBuffer* indices_ = nullptr;
    VertexDeclaration* declaration_ = nullptr;
    std::array<uint32_t, kSamplerCount * kSamplerStateCount> samplerStates_{};
    std::vector<float> vertexConstants_;
    std::vector<float> pixelConstants_;
    uint32_t vertexConstantBuffer_ = 0;
    uint32_t pixelConstantBuffer_ = 0;
    uint32_t passThrough_ = 0;
    Shader* vertexShader_ = nullptr;
    Shader* pixelShader_ = nullptr;
    ProgramCache programs_;
    // GL texture names by unit: names, not objects, so a texture deleted while bound is
    // never touched again.
    std::array<uint32_t, kSamplerCount> textureUnits_{};
    uint32_t userVertices_ = 0;
    uint32_t userIndices_ = 0;
    PipelineCalls calls_;
};

// Vertices (or indices) that `primitiveCount` primitives of a type take; 0 for unknown types.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t primitiveCount);

}  // namespace qz::platform::d3d
