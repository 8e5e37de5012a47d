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
//
// GL's bindings cost a draw more than the draw itself, so the pipeline remembers what it bound
// (vertex array, program, textures, constant buffers, and per vertex array its streams,
// divisors and index buffer) and a draw issues only what differs. Nothing else of the layer
// binds these; a deletion of one of the layer's objects, which unbinds it inside GL, makes the
// next draw bind everything again (platform/d3d/bound_objects.h). A draw of one instance that
// follows a successful one, with no binding set, no deletion, no device reset and the same use
// of clip planes in between, issues the GL draw alone: most draws of a frame are such.
//
// Sampler states are carried out by one GL sampler object per unit, bound beside the unit's
// texture, so a texture's own parameters never decide how it is read. A new pipeline and a device
// reset start from Direct3D's defaults (wrap, point, no mip filter, anisotropy 1); a set issues
// the GL parameters of that state only when the value differs from what the sampler holds. The
// minification filter and the mip filter are one GL parameter; the maximum mip level is GL's
// minimum level of detail; the maximum anisotropy counts only while a filter is anisotropic.
// sRGB reads, element index and displacement offset are kept but have no GL sampler state.
// Units 16-19 stand for the vertex samplers 257-260, which either number reaches.
//
// Constants sit in uniform buffers at bindings 0 (vertex) and 1 (pixel), bound once; each set
// goes to its buffer at once with glNamedBufferSubData (the video device already sends one set
// per file and draw, of the changed registers only). Two other ways were measured on llvmpipe
// and dropped: a ring of constants whose range is bound per draw (glBindBufferRange),
// persistently mapped or written, made a draw several times dearer, the driver copying at each
// new range; keeping the sets in the shadow copy and uploading the changed span at the draw
// cost a few percent more than uploading at the set.
//
// A buffer deleted while bound leaves the stream table and the index binding; indexed draws
// without an index buffer or past its end draw nothing; constant ranges outside the register
// file or of count 0 change nothing; render states past the cache go straight through.
#pragma once

#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/shader_program.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qz::platform::d3d {

class Texture;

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
    // Unbinds a texture about to be destroyed from every sampler that holds it: its GL name
    // must not be bound again by a later draw.
    void ForgetTexture(const Texture& texture);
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
    // GL binding calls issued since the pipeline was made.
    uint64_t BindingCalls() const { return bindingCalls_; }
    // GL sampler parameter calls issued since the pipeline was made.
    uint64_t SamplerParameterCalls() const { return samplerParameterCalls_; }

private:
    struct Stream {
        VertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t stride = 0;
        uint32_t frequency = 1;
    };
    bool Prepare(uint32_t& instances);
    // True while nothing a draw binds changed since the last preparation: no binding set, no
    // bound object deleted, no device reset, the same clip-plane use.
    bool BoundAsLastDraw() const;
    // The draw of `count` vertices after a full preparation; kept out of DrawPrimitive, whose
    // common case then saves no registers.
    [[gnu::noinline]] Result PrepareAndDraw(PrimitiveType type, uint32_t startVertex,
                                            uint32_t count);
    // The same for DrawIndexedPrimitive: its checks of the index range and its draw after a
    // full preparation (`count` indices, not 0, with an index buffer bound).
    [[gnu::noinline]] Result PrepareAndDrawIndexed(PrimitiveType type, int32_t baseVertex,
                                                   uint32_t startIndex, uint32_t count);
    // The GL draw of `count` indices from `startIndex`, when they lie inside the index buffer.
    Result DrawElements(uint32_t mode, int32_t baseVertex, uint32_t startIndex, uint32_t count,
                        uint32_t instances);
    // The linked program of the current shaders; the last pair's answer is kept.
    uint32_t LinkedProgram();
    // Forgets what is bound when a deletion may have changed it behind the pipeline's back.
    void CheckDeletions();
    void AttachStream(VertexDeclaration& declaration, uint32_t stream, uint32_t buffer,
                      uint32_t offset, uint32_t stride);
    void AttachDivisor(VertexDeclaration& declaration, uint32_t stream, uint32_t divisor);
    void AttachElements(VertexDeclaration& declaration, uint32_t buffer);
    void BindVertexArray(uint32_t vertexArray);
    // Back to Direct3D's sampler defaults, issuing what the GL samplers hold otherwise.
    void DefaultSamplerStates();
    // Sets GL's sampler parameters that follow from `type` on `unit` from the stored values.
    void ApplySamplerState(uint32_t unit, uint32_t type);
    // The unit of a Direct3D sampler number; kSamplerCount for none.
    static uint32_t SamplerUnit(uint32_t sampler);
    Result UploadConstants(uint32_t buffer, std::vector<float>& shadow, uint32_t registers,
                           uint32_t first, const float* data, uint32_t count);

    Device& device_;
    std::array<Stream, kStreamCount> streams_{};
    IndexBuffer* indices_ = nullptr;
    VertexDeclaration* declaration_ = nullptr;
    std::array<uint32_t, kSamplerCount * kSamplerStateCount> samplerStates_{};
    // What each GL sampler holds, as GL values (filters, wraps...); kUnknown before the first set.
    std::array<std::array<uint32_t, 9>, kSamplerCount> samplerApplied_{};
    std::array<uint32_t, kSamplerCount> samplers_{};
    uint64_t deviceResets_ = 0;
    uint64_t samplerParameterCalls_ = 0;
    std::vector<float> vertexConstants_;
    std::vector<float> pixelConstants_;
    uint32_t vertexConstantBuffer_ = 0;
    uint32_t pixelConstantBuffer_ = 0;
    uint32_t passThrough_ = 0;
    bool passThroughLinked_ = false;
    Shader* vertexShader_ = nullptr;
    Shader* pixelShader_ = nullptr;
    ProgramCache programs_;
    // GL texture names by unit: names, not objects, so a texture deleted while bound is
    // never touched again.
    std::array<uint32_t, kSamplerCount> textureUnits_{};
    uint32_t userVertices_ = 0;
    uint32_t userIndices_ = 0;
    PipelineCalls calls_;

    // What GL has bound, as far as this pipeline set it; kUnknown where it is not known.
    static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
    struct Bound {
        uint64_t deletions = UINT64_MAX;  // the deletion count the values were set under
        uint32_t vertexArray = kUnknown;
        uint32_t program = kUnknown;
        std::array<uint32_t, kSamplerCount> textures;
        std::array<uint32_t, kSamplerCount> samplers;
        std::array<uint32_t, 2> constantBuffers;
    };
    Bound bound_;
    Shader* linkedVertex_ = nullptr;
    Shader* linkedPixel_ = nullptr;
    uint32_t linkedProgram_ = 0;
    bool linkedClipDistances_ = true;
    bool clipDistances_ = true;  // whether a user clip plane was on at the last draw
    uint64_t bindingCalls_ = 0;
    // Set by every change of what a draw binds; while clear, a draw binds nothing.
    bool bindingsChanged_ = true;
    bool prepared_ = false;  // the last preparation's answer, and its instance count
    uint32_t preparedInstances_ = 1;
    // The last preparation succeeded for one instance: while BoundAsLastDraw holds, a plain draw
    // needs nothing but the GL draw call.
    bool singleDrawReady_ = false;
};

// Vertices (or indices) that `primitiveCount` primitives of a type take; 0 for unknown types.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t primitiveCount);

}  // namespace qz::platform::d3d
