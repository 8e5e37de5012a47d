/*
 * Records Direct3D-style state and turns it into GL calls when a draw needs it. Setters for
 * streams, shaders, textures and declarations store what they are given and raise
 * `bindingsChanged_`; sampler states and shader constants go to GL objects at once. A draw runs
 * Prepare, which compares the recorded state with what GL was last given and issues the
 * differences, or skips that walk when nothing has changed. Deletions of GL objects and device
 * resets are noticed through counters, which make the remembered state void. A GL context must be
 * current throughout.
 */
#include "platform/d3d/d3d_pipeline.h"

#include "platform/d3d/bound_objects.h"
#include "platform/d3d/d3d_texture.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace qz::platform::d3d {

namespace {

// Used by Prepare when a vertex or pixel shader is missing. It reads attribute locations 0 and 4
// and sets w to 1, so positions must arrive already in clip space.
const char* const kPassThroughVertex = R"(#version 450 core
layout(location = 0) in vec4 position;
layout(location = 4) in vec4 colour;
out vec4 vertexColour;
void main() {
    // The device's clip control already puts clip-space y = 1 on the back buffer's top row.
    gl_Position = vec4(position.xyz, 1.0);
    vertexColour = colour;
}
)";

const char* const kPassThroughFragment = R"(#version 450 core
in vec4 vertexColour;
layout(location = 0) out vec4 pixel;
void main() {
    pixel = vertexColour;
}
)";

// Returns 0 when the source does not compile, with the shader object already deleted, so the
// caller has nothing to release for a failed stage.
GLuint CompileStage(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Returns 0 if either stage or the link fails. Prepare keeps that result and does not try again.
GLuint LinkPassThrough() {
    const GLuint vertex = CompileStage(GL_VERTEX_SHADER, kPassThroughVertex);
    const GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, kPassThroughFragment);
    GLuint program = 0;
    if (vertex && fragment) {
        program = glCreateProgram();
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            glDeleteProgram(program);
            program = 0;
        }
    }
    // Reached on success and failure alike: GL ignores the name 0, and a shader still attached to
    // a program is freed only when the program goes.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return program;
}

// GL's mode for each primitive type, and the vertices that n primitives of it take
// (n * perPrimitive + extra); unknown types take none.
struct PrimitiveShape {
    GLenum mode;
    uint32_t perPrimitive;
    uint32_t extra;
};
// Indexed by the numeric value of PrimitiveType, so the order matters. Entry 0 doubles as the
// answer for unknown types. Five triangles of a strip take 5 * 1 + 2 = 7 vertices; five of a list
// take 5 * 3 + 0 = 15.
constexpr PrimitiveShape kShapes[] = {
    {GL_TRIANGLE_FAN, 0, 0}, {GL_POINTS, 1, 0},    {GL_LINES, 2, 0},
    {GL_LINE_STRIP, 1, 1},   {GL_TRIANGLES, 3, 0}, {GL_TRIANGLE_STRIP, 1, 2},
    {GL_TRIANGLE_FAN, 1, 2},
};
constexpr uint32_t kShapeCount = sizeof kShapes / sizeof kShapes[0];

// An out-of-range type falls back to entry 0, whose vertex count is 0, and the draw calls refuse a
// count of 0.
const PrimitiveShape& ShapeOf(PrimitiveType type) {
    return kShapes[static_cast<uint32_t>(type) < kShapeCount ? static_cast<uint32_t>(type) : 0];
}

GLenum GlPrimitive(PrimitiveType type) {
    return ShapeOf(type).mode;
}

// The numbers are also the offsets into a unit's block of `samplerStates_`, and the address modes
// must stay consecutive for the slot arithmetic in ApplySamplerState.
enum SamplerStateType : uint32_t {
    kSampAddressU = 1,
    kSampAddressV = 2,
    kSampAddressW = 3,
    kSampBorderColour = 4,
    kSampMagFilter = 5,
    kSampMinFilter = 6,
    kSampMipFilter = 7,
    kSampMipLodBias = 8,
    kSampMaxMipLevel = 9,
    kSampMaxAnisotropy = 10,
};

// The slots of what a GL sampler holds.
enum AppliedSlot : uint32_t {
    // The three wrap slots follow the order of the U, V and W address states, which lets
    // ApplySamplerState compute one from the other. A new slot also needs a larger array in
    // `samplerApplied_`, which holds nine per unit.
    kAppliedWrapS,
    kAppliedWrapT,
    kAppliedWrapR,
    kAppliedBorder,
    kAppliedMag,
    kAppliedMin,
    kAppliedLodBias,
    kAppliedMinLod,
    kAppliedAnisotropy,
};

// Filter values up to this one, 0 included, select nearest sampling for magnification and
// minification. For the mip filter, 0 means that no mipmaps are used.
constexpr uint32_t kFilterPoint = 1;
constexpr uint32_t kFilterAnisotropic = 3;

// Gives repeat wrapping, nearest filters without mipmaps, an anisotropy of 1 and zero for the
// rest. GetSamplerState also answers from here while a device reset is still to be applied.
uint32_t DefaultSamplerValue(uint32_t type) {
    switch (type) {
        case kSampAddressU:
        case kSampAddressV:
        case kSampAddressW:
        case kSampMagFilter:
        case kSampMinFilter:
        case kSampMaxAnisotropy:
            return 1;
        default:
            return 0;
    }
}

// 0 for a mode Direct3D does not have; such a set changes nothing on GL.
GLenum GlWrap(uint32_t mode) {
    switch (mode) {
        case 1:
            return GL_REPEAT;
        case 2:
            return GL_MIRRORED_REPEAT;
        case 3:
            return GL_CLAMP_TO_EDGE;
        case 4:
            return GL_CLAMP_TO_BORDER;
        case 5:
            return GL_MIRROR_CLAMP_TO_EDGE;
        default:
            return 0;
    }
}

// Sampler states travel as 32-bit integers even where they hold a float, so the bits are copied,
// not converted: 0x3F800000 becomes 1.0f.
float AsFloat(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The reverse of AsFloat, used to keep a float in the integer slots of `samplerApplied_`.
uint32_t AsBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Asked of GL once and then kept for the life of the process, so the first call needs a current
// context. A result of 1 means there is no anisotropic filtering, and ApplySamplerState then
// leaves that parameter alone.
float MaxAnisotropyOfGl() {
    static const float largest = [] {
        if (epoxy_gl_version() < 46 &&
            !epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") &&
            !epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic")) {
            return 1.0f;
        }
        GLfloat value = 1.0f;
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &value);
        return std::max(1.0f, value);
    }();
    return largest;
}

// A register is four floats, hence 4 values or 16 bytes each: 8 registers make 32 floats in 128
// bytes.
GLuint MakeConstantBuffer(uint32_t registers) {
    GLuint buffer = 0;
    glCreateBuffers(1, &buffer);
    // Zeros, as the shadow copies start: a value equal to them is never uploaded.
    const std::vector<float> zeros(static_cast<size_t>(registers) * 4, 0.0f);
    glNamedBufferData(buffer, static_cast<GLsizeiptr>(registers) * 16, zeros.data(),
                      GL_DYNAMIC_DRAW);
    return buffer;
}

}  // namespace

// The multiplication is in 32 bits and is not checked for overflow, so callers must keep the
// primitive count within range.
uint32_t VerticesForPrimitives(PrimitiveType type, uint32_t primitiveCount) {
    const PrimitiveShape& shape = ShapeOf(type);
    return primitiveCount * shape.perPrimitive + shape.extra;
}

// Creates GL objects straight away, so the context must be current by then. The pass-through
// program is left for the first draw that needs it.
Pipeline::Pipeline(Device& device)
    : device_(device),
      vertexConstants_(kVertexConstantRegisters * 4, 0.0f),
      pixelConstants_(kPixelConstantRegisters * 4, 0.0f) {
    vertexConstantBuffer_ = MakeConstantBuffer(kVertexConstantRegisters);
    pixelConstantBuffer_ = MakeConstantBuffer(kPixelConstantRegisters);
    glCreateBuffers(1, &userVertices_);
    glCreateBuffers(1, &userIndices_);
    glCreateSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
    deviceResets_ = device_.Resets();
    // Marking each slot unknown before the defaults are applied makes them all count as changes,
    // so the new GL samplers receive them.
    for (auto& applied : samplerApplied_) {
        applied.fill(kUnknown);
    }
    DefaultSamplerStates();
}

Pipeline::~Pipeline() {
    // Unbound first, because GL keeps a program alive while it is in use, even after it has been
    // deleted.
    glBindVertexArray(0);
    glUseProgram(0);
    glDeleteBuffers(1, &vertexConstantBuffer_);
    glDeleteBuffers(1, &pixelConstantBuffer_);
    glDeleteBuffers(1, &userVertices_);
    glDeleteBuffers(1, &userIndices_);
    if (passThrough_) {
        glDeleteProgram(passThrough_);
    }
    glDeleteSamplers(static_cast<GLsizei>(samplers_.size()), samplers_.data());
    // The layer's own buffers may still be attached to vertex arrays that outlive it.
    CountBoundObjectDeletion();
}

// The buffer is kept as a plain pointer and read again in Prepare, so it must stay alive until it
// is replaced, Unbind is called or an UP draw clears stream 0.
Result Pipeline::SetStreamSource(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                 uint32_t stride) {
    if (stream >= kStreamCount) {
        return kInvalidCall;
    }
    ++calls_.streamSources;
    Stream& entry = streams_[stream];
    entry.buffer = buffer;
    // Without a buffer, offset and stride become 0, so empty streams compare equal in AttachStream
    // and cost no GL call.
    entry.offset = buffer ? offset : 0;
    entry.stride = buffer ? stride : 0;
    // Raised even if the values are the same as before. The next draw then walks through Prepare,
    // where the comparisons hold back calls that would change nothing.
    bindingsChanged_ = true;
    return kOk;
}

// Stored undecoded: flag bits and a count in the low 30 bits share the value, and Prepare takes
// them apart.
Result Pipeline::SetStreamSourceFreq(uint32_t stream, uint32_t frequency) {
    if (stream >= kStreamCount) {
        return kInvalidCall;
    }
    ++calls_.streamFrequencies;
    streams_[stream].frequency = frequency;
    bindingsChanged_ = true;
    return kOk;
}

// Null is accepted and leaves no index buffer, after which DrawIndexedPrimitive refuses to draw.
// The pointer is not owned.
Result Pipeline::SetIndices(IndexBuffer* buffer) {
    ++calls_.indices;
    indices_ = buffer;
    bindingsChanged_ = true;
    return kOk;
}

// The declaration carries the GL vertex array and the record of what is attached to it. With null,
// Prepare fails and draws are refused.
Result Pipeline::SetVertexDeclaration(VertexDeclaration* declaration) {
    ++calls_.declarations;
    declaration_ = declaration;
    bindingsChanged_ = true;
    return kOk;
}

Result Pipeline::SetRenderState(RenderState state, uint32_t value) {
    ++calls_.renderStates;
    return device_.SetRenderState(state, value);
}

// Vertex samplers have numbers of their own and are moved to the units from 16 on:
// `kVertexSamplerFirst` + 1 becomes 17. A sampler that does not exist gives `kSamplerCount`, which
// callers must check before indexing.
uint32_t Pipeline::SamplerUnit(uint32_t sampler) {
    if (sampler >= kVertexSamplerFirst && sampler < kVertexSamplerFirst + kVertexSamplerCount) {
        return 16 + sampler - kVertexSamplerFirst;
    }
    return sampler < kSamplerCount ? sampler : kSamplerCount;
}

Result Pipeline::SetSamplerState(uint32_t sampler, uint32_t type, uint32_t value) {
    const uint32_t unit = SamplerUnit(sampler);
    if (unit >= kSamplerCount || type >= kSamplerStateCount) {
        return kInvalidCall;
    }
    ++calls_.samplerStates;
    // A pending reset is applied before the new value is stored. Left for later, its defaults
    // would overwrite that value at the next draw.
    if (device_.Resets() != deviceResets_) {
        deviceResets_ = device_.Resets();
        DefaultSamplerStates();
    }
    // Kept for states without a GL counterpart too, so GetSamplerState can return them.
    samplerStates_[unit * kSamplerStateCount + type] = value;
    // A sampler object's parameters take effect while it is bound, so `bindingsChanged_` stays as
    // it is and the next draw can still take the short path.
    ApplySamplerState(unit, type);
    return kOk;
}

// Being const, it cannot apply a pending reset and only answers as if that had happened. Unknown
// samplers or types read as 0.
uint32_t Pipeline::GetSamplerState(uint32_t sampler, uint32_t type) const {
    const uint32_t unit = SamplerUnit(sampler);
    if (unit >= kSamplerCount || type >= kSamplerStateCount) {
        return 0;
    }
    if (device_.Resets() != deviceResets_) {
        return DefaultSamplerValue(type);  // the reset's defaults, not issued yet
    }
    return samplerStates_[unit * kSamplerStateCount + type];
}

void Pipeline::DefaultSamplerStates() {
    // All values are stored before any is applied, since the filter case of ApplySamplerState
    // reads four states together and would otherwise mix old and new ones.
    for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
        for (uint32_t type = 0; type < kSamplerStateCount; ++type) {
            samplerStates_[unit * kSamplerStateCount + type] = DefaultSamplerValue(type);
        }
    }
    for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
        // `kSampMinFilter` stands in for the magnification, mip and anisotropy states as well,
        // because one case handles all four.
        for (uint32_t type : {kSampAddressU, kSampAddressV, kSampAddressW, kSampBorderColour,
                              kSampMinFilter, kSampMipLodBias, kSampMaxMipLevel}) {
            ApplySamplerState(unit, type);
        }
    }
}

// Passes one recorded state on to the unit's GL sampler, unless the sampler already has that
// value. The state must be in `samplerStates_` before the call.
void Pipeline::ApplySamplerState(uint32_t unit, uint32_t type) {
    const uint32_t* states = &samplerStates_[unit * kSamplerStateCount];
    std::array<uint32_t, 9>& applied = samplerApplied_[unit];
    const GLuint sampler = samplers_[unit];
    // Records the value as it compares, so a true result obliges the caller to make the GL call.
    // Other conditions must be tested before it, or a value would be noted that GL never received.
    auto changed = [&](AppliedSlot slot, uint32_t value) {
        if (applied[slot] == value) {
            return false;
        }
        applied[slot] = value;
        ++samplerParameterCalls_;
        return true;
    };
    switch (type) {
        case kSampAddressU:
        case kSampAddressV:
        case kSampAddressW: {
            const GLenum wrap = GlWrap(states[type]);
            static constexpr GLenum kCoordinate[] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T,
                                                     GL_TEXTURE_WRAP_R};
            // For the V address this is `kAppliedWrapS` + 2 - 1, which is `kAppliedWrapT`.
            const auto slot = static_cast<AppliedSlot>(kAppliedWrapS + type - kSampAddressU);
            if (wrap && changed(slot, wrap)) {
                glSamplerParameteri(sampler, kCoordinate[type - kSampAddressU],
                                    static_cast<GLint>(wrap));
            }
            break;
        }
        case kSampBorderColour: {
            const uint32_t colour = states[kSampBorderColour];
            if (!changed(kAppliedBorder, colour)) {
                break;
            }
            // The colour is packed as alpha, red, green, blue from the top byte down, while GL
            // wants red first: 0x80FF0000 gives {1, 0, 0, 128/255}.
            const GLfloat rgba[4] = {static_cast<float>((colour >> 16) & 0xFF) / 255.0f,
                                     static_cast<float>((colour >> 8) & 0xFF) / 255.0f,
                                     static_cast<float>(colour & 0xFF) / 255.0f,
                                     static_cast<float>(colour >> 24) / 255.0f};
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, rgba);
            break;
        }
        case kSampMagFilter:
        case kSampMinFilter:
        case kSampMipFilter:
        case kSampMaxAnisotropy: {
            // GL folds the minification and mip filters into one parameter, and anisotropy depends
            // on both filters, so a change to any of the four works out all of them again.
            const uint32_t magFilter = states[kSampMagFilter];
            const uint32_t minFilter = states[kSampMinFilter];
            const uint32_t mipFilter = states[kSampMipFilter];
            const GLenum mag = magFilter <= kFilterPoint ? GL_NEAREST : GL_LINEAR;
            const bool minNearest = minFilter <= kFilterPoint;
            GLenum min = minNearest ? GL_NEAREST : GL_LINEAR;
            // A minification filter of 2 gives GL_LINEAR with mip filter 0,
            // GL_LINEAR_MIPMAP_NEAREST with 1 and GL_LINEAR_MIPMAP_LINEAR with 2.
            if (mipFilter == kFilterPoint) {
                min = minNearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_NEAREST;
            } else if (mipFilter > kFilterPoint) {
                min = minNearest ? GL_NEAREST_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_LINEAR;
            }
            if (changed(kAppliedMag, mag)) {
                glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(mag));
            }
            if (changed(kAppliedMin, min)) {
                glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min));
            }
            // The recorded maximum counts only while a filter asks for anisotropy; otherwise the
            // sampler goes back to 1. A maximum of 16 where GL allows 8 becomes 8, and 0 becomes
            // 1.
            float anisotropy = 1.0f;
            if (magFilter == kFilterAnisotropic || minFilter == kFilterAnisotropic) {
                anisotropy = std::clamp(static_cast<float>(states[kSampMaxAnisotropy]), 1.0f,
                                        MaxAnisotropyOfGl());
            }
            if (MaxAnisotropyOfGl() > 1.0f && changed(kAppliedAnisotropy, AsBits(anisotropy))) {
                glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
            }
            break;
        }
        case kSampMipLodBias:
            // Compared as raw bits and turned into a float only for GL.
            if (changed(kAppliedLodBias, states[kSampMipLodBias])) {
                glSamplerParameterf(sampler, GL_TEXTURE_LOD_BIAS, AsFloat(states[kSampMipLodBias]));
            }
            break;
        case kSampMaxMipLevel:
            // The most detailed level used. GL's minimum level of detail keeps the same levels
            // out, but a minimum of 0 would also end magnification, so 0 keeps GL's own.
            if (changed(kAppliedMinLod, states[kSampMaxMipLevel])) {
                glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD,
                                    states[kSampMaxMipLevel] == 0
                                        ? -1000.0f
                                        : static_cast<float>(states[kSampMaxMipLevel]));
            }
            break;
        default:
            break;  // no GL sampler state (sRGB reads, element index, displacement offset)
    }
}

// Writes the same registers to the shadow copy and the GL buffer, so the two stay equal. A refused
// range touches neither.
Result Pipeline::UploadConstants(uint32_t buffer, std::vector<float>& shadow, uint32_t registers,
                                 uint32_t first, const float* data, uint32_t count) {
    // Subtracting keeps the test free of overflow, which first + count could hit. With 256
    // registers and first = 250, a count of 10 exceeds the 6 left and is refused.
    if (!data || first > registers || count > registers - first) {
        return kInvalidCall;
    }
    // One matrix, the upload of most draws, is copied with a fixed size.
    float* target = shadow.data() + static_cast<size_t>(first) * 4;
    if (count == 4) {
        std::memcpy(target, data, 64);
    } else {
        std::memcpy(target, data, static_cast<size_t>(count) * 16);
    }
    // The buffer keeps its name, so nothing needs binding again. GL runs commands in order, so
    // draws already issued still see the old values.
    glNamedBufferSubData(buffer, static_cast<GLintptr>(first) * 16,
                         static_cast<GLsizeiptr>(count) * 16, data);
    return kOk;
}

// Counted before the range check, so the counter includes refused uploads.
Result Pipeline::SetVertexShaderConstantF(uint32_t first, const float* data, uint32_t count) {
    ++calls_.vertexConstantUploads;
    return UploadConstants(vertexConstantBuffer_, vertexConstants_, kVertexConstantRegisters, first,
                           data, count);
}

Result Pipeline::SetPixelShaderConstantF(uint32_t first, const float* data, uint32_t count) {
    ++calls_.pixelConstantUploads;
    return UploadConstants(pixelConstantBuffer_, pixelConstants_, kPixelConstantRegisters, first,
                           data, count);
}

// A shader of the wrong stage is refused and the current one stays. Null is allowed and makes
// Prepare use the pass-through program.
Result Pipeline::SetVertexShader(Shader* shader) {
    if (shader && shader->Stage() != ShaderStage::kVertex) {
        return kInvalidCall;
    }
    ++calls_.shaders;
    vertexShader_ = shader;
    bindingsChanged_ = true;
    return kOk;
}

Result Pipeline::SetPixelShader(Shader* shader) {
    if (shader && shader->Stage() != ShaderStage::kPixel) {
        return kInvalidCall;
    }
    ++calls_.shaders;
    pixelShader_ = shader;
    bindingsChanged_ = true;
    return kOk;
}

// Stores the texture's GL name and not the pointer, so a texture that goes away must be taken out
// with ForgetTexture. Null stores 0, which unbinds the unit at the next draw.
Result Pipeline::SetTexture(uint32_t sampler, Texture* texture) {
    uint32_t unit = sampler;
    if (sampler >= kVertexSamplerFirst && sampler < kVertexSamplerFirst + kVertexSamplerCount) {
        unit = 16 + sampler - kVertexSamplerFirst;
    } else if (sampler >= 16) {
        return kInvalidCall;
    }
    ++calls_.textures;
    textureUnits_[unit] = texture ? texture->Name() : 0;
    bindingsChanged_ = true;
    return kOk;
}

// Goes through all units, as one texture may sit on several.
void Pipeline::ForgetTexture(const Texture& texture) {
    for (uint32_t& unit : textureUnits_) {
        // The test for 0 keeps empty units from matching a texture whose name is 0, which would
        // raise `bindingsChanged_` for nothing.
        if (unit != 0 && unit == texture.Name()) {
            unit = 0;
            bindingsChanged_ = true;
        }
    }
}

// GL drops a deleted object from its bindings and may give the name to a new one, so a remembered
// name could match an object that is not bound. Any deletion since the last check therefore voids
// the whole record, and this must run before the record is compared.
void Pipeline::CheckDeletions() {
    const uint64_t deletions = BoundObjectDeletions();
    if (bound_.deletions == deletions) {
        return;
    }
    bound_.deletions = deletions;
    bindingsChanged_ = true;
    bound_.vertexArray = kUnknown;
    bound_.program = kUnknown;
    bound_.textures.fill(kUnknown);
    bound_.samplers.fill(kUnknown);
    bound_.constantBuffers.fill(kUnknown);
    // A deleted shader's pair is gone from the program cache; a new shader may take its address.
    linkedVertex_ = nullptr;
    linkedPixel_ = nullptr;
    linkedProgram_ = 0;
}

// Remembers the last pair of shaders together with the clip setting, so the program cache is asked
// only when one of the three differs.
uint32_t Pipeline::LinkedProgram() {
    if (vertexShader_ != linkedVertex_ || pixelShader_ != linkedPixel_ ||
        clipDistances_ != linkedClipDistances_) {
        std::string errors;
        linkedProgram_ = programs_.Get(vertexShader_, pixelShader_, clipDistances_, &errors);
        if (!linkedProgram_ && vertexShader_ && pixelShader_) {
            // Programs compile at their first draw, so this is where a refused one shows; the
            // cache keeps the failure, so each pair says it once.
            std::fprintf(stderr, "qz: a vertex and pixel program pair did not link: %s\n",
                         errors.empty() ? "no reason given" : errors.c_str());
        }
        // Remembered after a failure as well, so a pair that does not link keeps answering 0
        // without another lookup.
        linkedVertex_ = vertexShader_;
        linkedPixel_ = pixelShader_;
        linkedClipDistances_ = clipDistances_;
    }
    return linkedProgram_;
}

// What is attached belongs to the vertex array and not to the context, so the record lives in the
// declaration. Returning to an earlier declaration with the same streams then costs no calls here.
// The vertex array need not be bound.
void Pipeline::AttachStream(VertexDeclaration& declaration, uint32_t stream, uint32_t buffer,
                            uint32_t offset, uint32_t stride) {
    VertexDeclaration::Attached& attached = declaration.attached_;
    if (attached.buffers[stream] != buffer || attached.offsets[stream] != offset ||
        attached.strides[stream] != stride) {
        glVertexArrayVertexBuffer(declaration.vertexArray_, stream, buffer, offset,
                                  static_cast<GLsizei>(stride));
        attached.buffers[stream] = buffer;
        attached.offsets[stream] = offset;
        attached.strides[stream] = stride;
        ++bindingCalls_;
    }
}

// A divisor of 0 advances the stream per vertex; n advances it once every n instances.
void Pipeline::AttachDivisor(VertexDeclaration& declaration, uint32_t stream, uint32_t divisor) {
    VertexDeclaration::Attached& attached = declaration.attached_;
    if (attached.divisors[stream] != divisor) {
        glVertexArrayBindingDivisor(declaration.vertexArray_, stream, divisor);
        attached.divisors[stream] = divisor;
        ++bindingCalls_;
    }
}

void Pipeline::AttachElements(VertexDeclaration& declaration, uint32_t buffer) {
    VertexDeclaration::Attached& attached = declaration.attached_;
    if (attached.elements != buffer) {
        glVertexArrayElementBuffer(declaration.vertexArray_, buffer);
        attached.elements = buffer;
        ++bindingCalls_;
    }
}

void Pipeline::BindVertexArray(uint32_t vertexArray) {
    if (bound_.vertexArray != vertexArray) {
        glBindVertexArray(vertexArray);
        bound_.vertexArray = vertexArray;
        ++bindingCalls_;
    }
}

// Brings GL in line with the recorded state and returns false if no draw is possible. `instances`
// is meaningful only after true. Deletions, resets and clip planes are checked first, since they
// change without a setter of this class being called and may raise `bindingsChanged_`.
bool Pipeline::Prepare(uint32_t& instances) {
    CheckDeletions();
    if (device_.Resets() != deviceResets_) {
        deviceResets_ = device_.Resets();
        DefaultSamplerStates();
    }
    // Programs write their clip distances only while a user clip plane is on.
    const bool clipDistances = device_.GetProgramState().ClipMask() != 0;
    if (clipDistances != clipDistances_) {
        clipDistances_ = clipDistances;
        bindingsChanged_ = true;
    }
    if (!bindingsChanged_) {
        // Everything is bound as the last draw left it.
        instances = preparedInstances_;
        // Repeats a failure too: without a declaration or program, further draws are refused
        // cheaply until something changes.
        return prepared_;
    }
    // Cleared before the work, with the results set to failure, so the early return below leaves a
    // consistent answer for the next draw.
    bindingsChanged_ = false;
    prepared_ = false;
    singleDrawReady_ = false;
    GLuint program = 0;
    // Both shaders are needed for a program of their own; with just one set, the pass-through
    // program replaces the pair.
    if (vertexShader_ && pixelShader_) {
        program = LinkedProgram();
    } else {
        // Linked on first use: most frames draw only through programs of their own.
        if (!passThroughLinked_) {
            // Set before linking, so a failed link is not tried again at each draw.
            passThroughLinked_ = true;
            passThrough_ = LinkPassThrough();
        }
        program = passThrough_;
    }
    if (!declaration_ || !program) {
        return false;
    }
    VertexDeclaration& declaration = *declaration_;
    VertexDeclaration::Attached& attached = declaration.attached_;
    // Each declaration catches up by itself when it is next used, since its vertex array may still
    // refer to buffers deleted while another declaration was in use.
    if (attached.deletions != bound_.deletions) {
        attached.deletions = bound_.deletions;
        attached.buffers.fill(VertexDeclaration::kUnknown);
        attached.offsets.fill(VertexDeclaration::kUnknown);
        attached.strides.fill(VertexDeclaration::kUnknown);
        attached.divisors.fill(VertexDeclaration::kUnknown);
        attached.elements = VertexDeclaration::kUnknown;
    }
    instances = 1;
    // Stream 0 alone decides the instance count, in its low 30 bits: a count of 100 there draws
    // 100 instances, and 0 is raised to 1.
    if (streams_[0].frequency & kStreamIndexedData) {
        instances = std::max(1u, streams_[0].frequency & 0x3FFFFFFFu);
    }
    // Streams without a buffer are walked too, with the name 0, so a buffer left from an earlier
    // draw is detached.
    for (uint32_t i = 0; i < kStreamCount; ++i) {
        const Stream& stream = streams_[i];
        AttachStream(declaration, i, stream.buffer ? stream.buffer->Name() : 0, stream.offset,
                     stream.stride);
        AttachDivisor(
            declaration, i,
            (stream.frequency & kStreamInstanceData) ? stream.frequency & 0x3FFFFFFFu : 0);
    }
    AttachElements(declaration, indices_ ? indices_->Name() : 0);
    BindVertexArray(declaration.vertexArray_);
    device_.SetPackedVertexInputs(declaration.packedInputs_);
    if (bound_.program != program) {
        glUseProgram(program);
        bound_.program = program;
        ++bindingCalls_;
    }
    for (uint32_t unit = 0; unit < kSamplerCount; ++unit) {
        if (bound_.textures[unit] != textureUnits_[unit]) {
            glBindTextureUnit(unit, textureUnits_[unit]);
            bound_.textures[unit] = textureUnits_[unit];
            ++bindingCalls_;
        }
        if (bound_.samplers[unit] != samplers_[unit]) {
            glBindSampler(unit, samplers_[unit]);
            bound_.samplers[unit] = samplers_[unit];
            ++bindingCalls_;
        }
    }
    // The place in this array is the uniform binding point: 0 for the vertex constants and 1 for
    // the pixel constants.
    const uint32_t constantBuffers[2] = {vertexConstantBuffer_, pixelConstantBuffer_};
    for (uint32_t binding = 0; binding < 2; ++binding) {
        if (bound_.constantBuffers[binding] != constantBuffers[binding]) {
            glBindBufferBase(GL_UNIFORM_BUFFER, binding, constantBuffers[binding]);
            bound_.constantBuffers[binding] = constantBuffers[binding];
            ++bindingCalls_;
        }
    }
    preparedInstances_ = instances;
    prepared_ = true;
    // Lets the next draw take the short path, which issues plain draws and so cannot serve several
    // instances.
    singleDrawReady_ = instances == 1;
    return true;
}

// Makes the same tests as the start of Prepare but changes nothing. A new reason to prepare again
// must be added in both places, or the short path would draw with stale state.
bool Pipeline::BoundAsLastDraw() const {
    return !bindingsChanged_ && bound_.deletions == BoundObjectDeletions() &&
           deviceResets_ == device_.Resets() &&
           clipDistances_ == (device_.GetProgramState().ClipMask() != 0);
}

Result Pipeline::DrawPrimitive(PrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) {
    // Most draws follow one that bound the same: they issue the draw alone, without walking
    // what Prepare checks (which would find nothing to do).
    const PrimitiveShape& shape = ShapeOf(type);
    const uint32_t count = primitiveCount * shape.perPrimitive + shape.extra;
    // A count of 0 goes on to PrepareAndDraw, which refuses it.
    if (singleDrawReady_ && count != 0 && BoundAsLastDraw()) {
        ++calls_.draws;
        glDrawArrays(shape.mode, static_cast<GLint>(startVertex), static_cast<GLsizei>(count));
        return kOk;
    }
    return PrepareAndDraw(type, startVertex, count);
}

// The count is tested before Prepare, so a refused empty draw leaves bindings and flags untouched.
Result Pipeline::PrepareAndDraw(PrimitiveType type, uint32_t startVertex, uint32_t count) {
    uint32_t instances = 1;
    if (count == 0 || !Prepare(instances)) {
        return kInvalidCall;
    }
    ++calls_.draws;
    // A single instance goes through the plain entry point, the one a GL program calls.
    if (instances == 1) {
        glDrawArrays(GlPrimitive(type), static_cast<GLint>(startVertex),
                     static_cast<GLsizei>(count));
    } else {
        glDrawArraysInstanced(GlPrimitive(type), static_cast<GLint>(startVertex),
                              static_cast<GLsizei>(count), static_cast<GLsizei>(instances));
    }
    return kOk;
}

// Needs `indices_` to be set and the declaration's vertex array bound with that buffer attached,
// which a successful Prepare ensures.
inline Result Pipeline::DrawElements(uint32_t mode, int32_t baseVertex, uint32_t startIndex,
                                     uint32_t count, uint32_t instances) {
    const bool wide = indices_->Format() == kFormatIndex32;
    const uint32_t width = wide ? 4 : 2;
    // Indices past the buffer's end would make GL read outside it.
    const uint32_t length = indices_->Length() >> (wide ? 2 : 1);
    if (startIndex > length || count > length - startIndex) {
        return kInvalidCall;
    }
    ++calls_.draws;
    const GLenum indexType = width == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    // With an element buffer attached, GL reads this pointer as a byte offset: index 6 at 2 bytes
    // each is offset 12.
    const void* firstIndex =
        reinterpret_cast<const void*>(static_cast<uintptr_t>(startIndex) * width);
    if (instances == 1 && baseVertex == 0) {
        glDrawElements(mode, static_cast<GLsizei>(count), indexType, firstIndex);
    } else if (instances == 1) {
        glDrawElementsBaseVertex(mode, static_cast<GLsizei>(count), indexType, firstIndex,
                                 baseVertex);
    } else {
        glDrawElementsInstancedBaseVertex(mode, static_cast<GLsizei>(count), indexType, firstIndex,
                                          static_cast<GLsizei>(instances), baseVertex);
    }
    return kOk;
}

// The two unnamed parameters are not used; the GL calls made here take no vertex range.
Result Pipeline::DrawIndexedPrimitive(PrimitiveType type, int32_t baseVertex, uint32_t, uint32_t,
                                      uint32_t startIndex, uint32_t primitiveCount) {
    // As DrawPrimitive: a draw bound as the last one issues the draw alone.
    const PrimitiveShape& shape = ShapeOf(type);
    const uint32_t count = primitiveCount * shape.perPrimitive + shape.extra;
    // Tested before either path, since DrawElements reads `indices_` without checking it.
    if (count == 0 || !indices_) {
        return kInvalidCall;
    }
    if (singleDrawReady_ && BoundAsLastDraw()) {
        return DrawElements(shape.mode, baseVertex, startIndex, count, 1);
    }
    return PrepareAndDrawIndexed(type, baseVertex, startIndex, count);
}

Result Pipeline::PrepareAndDrawIndexed(PrimitiveType type, int32_t baseVertex, uint32_t startIndex,
                                       uint32_t count) {
    uint32_t instances = 1;
    if (!Prepare(instances)) {
        return kInvalidCall;
    }
    return DrawElements(GlPrimitive(type), baseVertex, startIndex, count, instances);
}

// Draws from the caller's memory by copying it into `userVertices_`. Stream 0 and the index buffer
// are cleared on the way, so the caller must set them again for later draws.
Result Pipeline::DrawPrimitiveUP(PrimitiveType type, uint32_t primitiveCount, const void* vertices,
                                 uint32_t stride) {
    const uint32_t count = VerticesForPrimitives(type, primitiveCount);
    uint32_t instances = 1;
    if (count == 0 || !vertices || stride == 0 || !declaration_) {
        return kInvalidCall;
    }
    // Each draw gets fresh storage, so no earlier draw still reading the old one waits.
    glNamedBufferData(userVertices_, static_cast<GLsizeiptr>(count) * stride, vertices,
                      GL_STREAM_DRAW);
    // Prepare sees stream 0 without a buffer, because `userVertices_` is a bare GL name and not a
    // VertexBuffer. Replacing the entry also removes any instancing set on that stream.
    streams_[0] = {nullptr, 0, stride, 1};
    indices_ = nullptr;
    bindingsChanged_ = true;
    if (!Prepare(instances)) {
        streams_[0] = {};
        bindingsChanged_ = true;
        return kInvalidCall;
    }
    // Has to follow Prepare, which has just attached the name 0 to this stream.
    AttachStream(*declaration_, 0, userVertices_, 0, stride);
    ++calls_.draws;
    glDrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(count));
    streams_[0] = {};
    // Makes the next draw go through Prepare, which takes the user buffer off the vertex array
    // again.
    bindingsChanged_ = true;
    return kOk;
}

// The indexed form of DrawPrimitiveUP. `vertices` points at vertex 0, but only the range from
// `minVertex` on is read from it.
Result Pipeline::DrawIndexedPrimitiveUP(PrimitiveType type, uint32_t minVertex,
                                        uint32_t vertexCount, uint32_t primitiveCount,
                                        const void* indices, IndexFormat indexFormat,
                                        const void* vertices, uint32_t stride) {
    const uint32_t count = VerticesForPrimitives(type, primitiveCount);
    uint32_t instances = 1;
    if (count == 0 || !vertices || !indices || stride == 0 || vertexCount == 0 || !declaration_) {
        return kInvalidCall;
    }
    const uint32_t width = indexFormat == kFormatIndex32 ? 4 : 2;
    // Room is made from vertex 0 so the indices work unchanged, while only the used range is
    // filled. With `minVertex` 10, 4 vertices and a stride of 20, the buffer has 280 bytes and 80
    // are written at offset 200.
    glNamedBufferData(userVertices_, static_cast<GLsizeiptr>(minVertex + vertexCount) * stride,
                      nullptr, GL_STREAM_DRAW);
    glNamedBufferSubData(
        userVertices_, static_cast<GLintptr>(minVertex) * stride,
        static_cast<GLsizeiptr>(vertexCount) * stride,
        static_cast<const uint8_t*>(vertices) + static_cast<size_t>(minVertex) * stride);
    glNamedBufferData(userIndices_, static_cast<GLsizeiptr>(count) * width, indices,
                      GL_STREAM_DRAW);
    streams_[0] = {nullptr, 0, stride, 1};
    indices_ = nullptr;
    bindingsChanged_ = true;
    if (!Prepare(instances)) {
        streams_[0] = {};
        bindingsChanged_ = true;
        return kInvalidCall;
    }
    AttachStream(*declaration_, 0, userVertices_, 0, stride);
    // Prepare attached no index buffer, as `indices_` is null by now, so the user's indices go on
    // afterwards.
    AttachElements(*declaration_, userIndices_);
    ++calls_.draws;
    glDrawElements(GlPrimitive(type), static_cast<GLsizei>(count),
                   width == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
    streams_[0] = {};
    bindingsChanged_ = true;
    return kOk;
}

// Lets go of the buffer and declaration pointers and the texture names, but keeps shaders,
// constants and sampler states. Textures leave their GL units at the next successful Prepare.
void Pipeline::Unbind() {
    textureUnits_ = {};
    streams_ = {};
    indices_ = nullptr;
    declaration_ = nullptr;
    bindingsChanged_ = true;
    // Run before the bind below, so that a remembered vertex array name that a deletion has made
    // void cannot suppress the call.
    CheckDeletions();
    BindVertexArray(0);
}

}  // namespace qz::platform::d3d
