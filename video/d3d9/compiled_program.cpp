#include "video/d3d9/compiled_program.h"

#include "foundation/console.h"
#include "platform/d3d/render_state_gl.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_compiler.h"
#include "video/shader_var.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "video/texture.h"

#include <algorithm>

namespace d3d = qz::platform::d3d;

namespace {

bool IsTextureSampler(int32_t type) {
    return type >= static_cast<int32_t>(d3d::kParameterSampler1D) &&
           type <= static_cast<int32_t>(d3d::kParameterSamplerCube);
}

qzTexture* TextureOf(const qzShaderVar* var) {
    return var->type == kShaderVarFloat ? nullptr : static_cast<qzTexture*>(var->data.pointer);
}

// The registers and samplers are shared by every program: a constant that no variable of the
// chain holds a value for would read what the previous program left there, so it reads zero
// instead, and a sampler without its texture variable samples no texture rather than the
// previous program's. An array's elements are left to the array's own entry, which precedes
// them.
constexpr uint32_t kZeroRegisters = 256;
const float kZeros[kZeroRegisters * 4] = {};

const void* ValueOf(const qzShaderVar* var) {
    return var != nullptr && var->active ? var->Pointer() : nullptr;
}

uint32_t ZeroBytes(const qzProgramConstant& constant) {
    return static_cast<uint32_t>(std::min<int32_t>(constant.registerCount, kZeroRegisters) * 16);
}

// Feeds a program's constants and samplers from the set into the program kind's register
// file; its samplers start at `firstSampler`. The walk keeps the list, the cache and the file in
// locals: the register copies write bytes, which the compiler must otherwise assume change them.
// Each kind's Apply has its own copy of the walk, as a draw would pay for the call.
[[gnu::always_inline]] inline void FeedConstants(qzD3D9Video* video,
                                                 const std::vector<qzProgramConstant>& constants,
                                                 qzShaderVarSet* set, qzConstantCache& cache,
                                                 const char* message, uint32_t firstSampler,
                                                 qzShaderConstantFile& file) {
    const auto count = static_cast<uint32_t>(constants.size());
    if (cache.count < count) {
        cache.Resize(count);
    }
    const qzProgramConstant* const list = constants.data();
    for (uint32_t i = 0; i < count; ++i) {
        const qzProgramConstant& constant = list[i];
        qzShaderVar* var = FindCachedVar(set, cache, i, constant.id, message, true);
        const bool held = var != nullptr && var->active;
        if (IsTextureSampler(constant.type)) {
            if (held || !constant.element) {
                video->BindTexture(firstSampler + static_cast<uint32_t>(constant.registerIndex),
                                   held ? TextureOf(var) : nullptr);
            }
        } else if (const void* value = ValueOf(var)) {
            file.Set(constant.registerIndex, constant.registerCount, value,
                     static_cast<uint32_t>(var->size));
        } else if (!constant.element) {
            file.Set(constant.registerIndex, constant.registerCount, kZeros, ZeroBytes(constant));
        }
    }
}

}  // namespace

std::vector<qzProgramConstant> ReadConstantTable(const std::vector<d3d::ShaderConstant>& table) {
    std::vector<qzProgramConstant> constants;
    for (const d3d::ShaderConstant& constant : table) {
        const qzSharedString name = qzSharedString::FromNarrow(constant.name.c_str());
        constants.push_back({GetShaderVarId(name), static_cast<int32_t>(constant.registerIndex),
                             static_cast<int32_t>(constant.registerCount),
                             static_cast<int32_t>(constant.type)});
        if (constant.elements <= 1) {
            continue;
        }
        const uint32_t perElement = constant.registerCount / constant.elements;
        for (uint32_t i = 0; i < constant.elements; ++i) {
            qzSharedString element;
            element.Format(u"%ls[%d]", name.CStr(), static_cast<int>(i));
            constants.push_back({GetShaderVarId(element),
                                 static_cast<int32_t>(constant.registerIndex + i * perElement),
                                 static_cast<int32_t>(perElement),
                                 static_cast<int32_t>(constant.type), true});
        }
    }
    return constants;
}

qzShaderVar* LookUpCachedVar(qzShaderVarSet* set, qzConstantCache& cache, uint32_t index,
                             int32_t id, const char* message, bool mark) {
    qzShaderVar* found = nullptr;
    if (!set->Find(id, found) || !found) {
        if (mark) {
            cache.data[index] = kMissingShaderVar;
        }
        if (message) {
            ConsolePrintDebug(&g_Console, message, GetShaderVarName(id).CStr());
        }
        return nullptr;
    }
    cache.data[index] = found;
    return found;
}

// ---- Vertex programs -----------------------------------------------------------------------

qzCompiledVertexProgram::qzCompiledVertexProgram(qzD3D9Video* video, const qzSharedString& path,
                                                 std::unique_ptr<d3d::Shader> shader)
    : video_(video), shader_(std::move(shader)) {
    name = path;
    constants_ = ReadConstantTable(shader_->Translation().constants);
}

qzCompiledVertexProgram::~qzCompiledVertexProgram() {
    if (video_->CurrentVertexShader() == shader_.get()) {
        video_->SetCurrentVertexShader(nullptr);
    }
}

namespace {

bool TranslationIncludesUnchanged(const d3d::Shader& shader) {
    for (const auto& [name, text] : shader.Translation().includes) {
        if (!IncludeUnchanged(name, text)) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool qzCompiledVertexProgram::IncludesUnchanged() const {
    return TranslationIncludesUnchanged(*shader_);
}

bool qzCompiledPixelProgram::IncludesUnchanged() const {
    return TranslationIncludesUnchanged(*shader_);
}

void qzCompiledVertexProgram::Apply(qzShaderVarSet* set, qzConstantCache& cache) {
    video_->SetCurrentVertexShader(shader_.get());
    if (!video_->HardwareVertexProcessing()) {
        if (video_->softwareVertexProcessing != 1) {
            video_->softwareVertexProcessing = 1;
            video_->MakeBoundBuffersSoftware();
        }
    } else if (video_->softwareVertexProcessing != 0) {
        video_->softwareVertexProcessing = 0;
    }
    if (set) {
        FeedConstants(video_, constants_, set, cache, "VertexShader Constant %ls not found",
                      d3d::kVertexSamplerFirst, video_->VertexConstantFile());
    }
    if (video_->programStatesSerial == video_->StateSerial()) {
        return;
    }
    if (video_->CachedRenderState(d3d::kRsFogEnable) == 1) {
        video_->SetRenderStateCached(d3d::kRsFogEnable, 0);
    }
    for (uint32_t stage = 0; stage < 8; ++stage) {
        video_->SetTextureStageStateCached(stage, qzD3D9Video::kTextureStageTexCoordIndex, stage);
    }
    video_->programStatesSerial = video_->StateSerial();
}

void qzCompiledVertexProgram::Describe(qzShaderVarSet*) {
    ConsolePrintf(&g_Console, "VShader = %ls", name.CStr());
}

// ---- Pixel programs ------------------------------------------------------------------------

qzCompiledPixelProgram::qzCompiledPixelProgram(qzD3D9Video* video, const qzSharedString& path,
                                               std::unique_ptr<d3d::Shader> shader)
    : video_(video), shader_(std::move(shader)) {
    name = path;
    constants_ = ReadConstantTable(shader_->Translation().constants);
}

qzCompiledPixelProgram::~qzCompiledPixelProgram() {
    if (video_->CurrentPixelShader() == shader_.get()) {
        video_->SetCurrentPixelShader(nullptr);
    }
}

void qzCompiledPixelProgram::Apply(qzShaderVarSet* set, qzConstantCache& cache) {
    video_->SetCurrentPixelShader(shader_.get());
    if (!set) {
        return;
    }
    FeedConstants(video_, constants_, set, cache, "PixelShader Constant %ls not found", 0,
                  video_->PixelConstantFile());
}

void qzCompiledPixelProgram::Preload(qzShaderVarSet* set, qzConstantCache& cache) {
    if (!set) {
        return;
    }
    const auto count = static_cast<uint32_t>(constants_.size());
    if (cache.count < count) {
        cache.Resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const qzProgramConstant& constant = constants_[i];
        qzShaderVar* var =
            FindCachedVar(set, cache, i, constant.id, "PixelShader Constant %ls not found", false);
        // The layer keeps textures resident: asking is all a preload does.
        if (var && var->active && IsTextureSampler(constant.type) && TextureOf(var)) {
            TextureOf(var)->GetTexture();
        }
    }
}

void qzCompiledPixelProgram::Describe(qzShaderVarSet* set) {
    ConsolePrintf(&g_Console, "PShader = %ls", name.CStr());
    if (!set) {
        return;
    }
    for (const qzProgramConstant& constant : constants_) {
        if (!IsTextureSampler(constant.type)) {
            continue;
        }
        qzShaderVar* var = nullptr;
        if (!set->Find(constant.id, var) || !var) {
            ConsolePrintf(&g_Console, "PixelShader Constant %ls not found",
                          GetShaderVarName(constant.id).CStr());
            continue;
        }
        if (var->active && TextureOf(var)) {
            ConsolePrintf(&g_Console, "Using %ls", TextureOf(var)->GetName().CStr());
        }
    }
}
