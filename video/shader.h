// Effects: everything needed to draw one kind of material, read from a .QZS file.
//
// An effect (`qzShader`) holds named styles; a style holds techniques for different detail
// levels; a technique holds passes, each identified by a pass key that the render pipeline asks
// for; a pass holds fragments, each a complete device set-up (a vertex program, a pixel
// program and a block of render states) drawn once per draw call. Effects are shared between
// the shader instances of one file and parameter set (video/shader_instance.h), which hold the
// per-material variables and ask the effect to validate, count and apply fragments.
//
// The .QZS file is XML; only start tags matter, and elements attach by reading order: a Pass
// goes to the last Technique of the last Style read, whatever element encloses it. The reader
// (video/d3d9/shader_file.cpp) is the only code that sees the XML library. Files loaded by
// "Load" elements nest 16 deep at most. `Reload` rebuilds the styles and releases the programs
// of the dropped ones; instances see the effect's `Generation` move, rebuild their fragment
// caches and fall back to the first style when theirs is gone.
//
// Main (render) thread only.
#pragma once

#include "foundation/shared_string.h"
#include "video/shader_compiler.h"
#include "video/shader_define.h"
#include "video/shader_program.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qzD3D9Video;
class qzPropertyList;
class qzShaderVarSet;

struct qzShaderFragment {
    qzShaderFragment() = default;
    qzShaderFragment(const qzShaderFragment&) = delete;
    qzShaderFragment& operator=(const qzShaderFragment&) = delete;
    ~qzShaderFragment();

    std::vector<qzShaderDefine> defines;
    qzVertexProgram* vertexProgram = nullptr;  // one use held
    qzPixelProgram* pixelProgram = nullptr;    // one use held
    uint32_t cullMode = 3;
    float depthBias = 0.0f;
    float slopeDepthBias = 0.0f;
    uint32_t colourWriteMask = 15;
    uint8_t depthWrite = 1;
    uint32_t depthTest = 4;
    uint32_t alphaTest = 8;
    uint8_t alphaReference = 255;
    uint8_t stencilEnable = 0;
    uint32_t stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;
    uint32_t stencilTest = 8;
    uint8_t twoSidedStencil = 0;
    uint32_t backStencilFail = 1, backStencilDepthFail = 1, backStencilPass = 1;
    uint32_t backStencilTest = 8;
    uint8_t stencilReference = 255;
    uint8_t stencilReadMask = 255;
    uint8_t stencilWriteMask = 255;
    int32_t stencilReferenceVar = -1;
    uint8_t alphaBlend = 0;
    uint32_t sourceBlend = 5, destinationBlend = 6;
    uint8_t separateAlphaBlend = 0;
    uint32_t alphaSourceBlend = 2, alphaDestinationBlend = 1;
    uint32_t alphaBlendOp = 1;
    uint32_t blendOp = 1;
    std::array<uint32_t, 4> stageTransformFlags{};
    std::vector<int32_t> clipPlaneVars;
};

struct qzShaderPass {
    int32_t index = 0;  // the pass key
    uint8_t valid = 0;
    std::vector<std::unique_ptr<qzShaderFragment>> fragments;
};

struct qzShaderTechnique {
    int32_t detailId = -1;
    uint8_t valid = 0;
    std::vector<qzShaderDefine> defines;
    std::vector<qzShaderPass> passes;

    // The first pass with the key; null when none has it.
    qzShaderPass* FindPass(int32_t key);
    // As FindPass, else the first pass; null for a technique without passes.
    qzShaderPass* FindPassOrFirst(int32_t key);
    // A pass not yet valid counts only when it has no fragments.
    void UpdateValid();
};

struct qzShaderStyle {
    qzSharedString name;
    uint32_t id = 0;  // HashResourceName of the name
    std::vector<qzShaderTechnique> techniques;
    int32_t chosenTechnique = 0;  // -1 once no technique validates
};

class qzShader {
public:
    qzShader(qzD3D9Video* owner, const qzSharedString& path, const qzPropertyList& parameters);
    ~qzShader();
    qzShader(const qzShader&) = delete;
    qzShader& operator=(const qzShader&) = delete;

    bool Validate(int32_t style, int32_t& technique, int32_t passKey, qzShaderVarSet* set);
    int32_t GetFragmentCount(int32_t style, int32_t technique, int32_t passKey);
    bool ApplyFragment(int32_t style, int32_t technique, int32_t passKey, int32_t fragment,
                       qzShaderVarSet* set, qzConstantCache& vertexCache,
                       qzConstantCache& pixelCache, qzConstantCache& stencilCache);
    uint32_t GetPassMask(int32_t style, int32_t technique);
    void ResetValidation();
    // Reads the file again. The styles are rebuilt, and with them the style index map, so that
    // no instance keeps an index into styles that are gone (`Generation` tells instances).
    void Reload();

    qzD3D9Video* owner;
    qzSharedString fileName;
    int32_t useCount = 0;
    std::vector<qzShaderStyle> styles;
    int32_t detailLevel = 0;
    std::vector<qzShaderDefine> defines;
    std::map<uint32_t, int32_t> techniqueCache;
    std::map<uint32_t, uint32_t> passMaskCache;
    std::map<uint32_t, int32_t> styleIndexMap;
    qzSharedString cacheKey;
    uint8_t strictValidation = 1;
    // Raised by every reload: caches built against the old styles are stale.
    uint32_t Generation() const { return generation_; }

    // The reader's state while a file is read into the effect: how deep "Load" elements nest,
    // and the program files its fragments named so far, with where they were found (empty when
    // missing) and their text once read, so the many fragments that name one file look it up
    // and read it once per read of the effect.
    struct ProgramFile {
        qzSharedString name;
        qzSharedString path;
        qzProgramSource source;
    };
    int32_t loadDepth = 0;
    std::vector<ProgramFile> programFiles;

private:
    uint32_t generation_ = 0;
};

// Reads a .QZS file into the effect (also for "Load" elements).
void LoadShaderFile(qzShader* effect, const qzSharedString& path);
// Reads .QZS text already in memory; false when the XML is malformed (what came before the
// error stays in the effect). The fuzz target drives the reader through this.
bool ParseShaderText(qzShader* effect, const char* text, size_t size);
// The parser's start-element handler: one element with its attribute pairs (name, value, ...,
// null).
void OnShaderElement(qzShader* effect, const char* element, const char** attributes);

// The global detail level and the effects every instance shares, keyed by path and
// parameters (compared without regard to case).
void SetEffectDetailLevel(int32_t level);
int32_t EffectDetailLevel();
void ReloadAllShaders();
std::map<qzSharedString, qzShader*, bool (*)(const qzSharedString&, const qzSharedString&)>&
EffectCache();
