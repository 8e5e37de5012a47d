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
// An effect whose last instance goes is kept, not destroyed (`LetGoOfEffect`): loading a mesh
// again would otherwise read and parse its file and make its programs again. The next instance
// of the same file and parameters on the same device takes it back (`TakeKeptEffect`) only when
// a read now would make the same effect: every file it read (the effect file, "Load"ed files,
// program files and their includes) is looked up again to the same path and read whole, and
// must hold the same text; the global defines and the device's program profiles must not have
// moved. Otherwise it is destroyed and the file read afresh, so a file changed on disk is seen
// at the same moment as without keeping. Only effects read cleanly are kept (every file found,
// every program made by this read from text it read); one that reported a problem is
// destroyed, so that the next load reports it again. At most `kMaxKeptEffects` are kept, the
// oldest destroyed first, and a device destroys those it owns before it goes.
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

    // The device's state serial just after this fragment last set its states, and the mirror
    // count they were set for (serial 0: not set yet). Kept only by a fragment whose states
    // come from no variable.
    uint32_t statesSerial = 0;
    int32_t statesMirror = 0;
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
    // ApplyFragment on one of this effect's passes, found already: what a draw that resolved
    // its pass once calls for each fragment.
    bool ApplyPassFragment(qzShaderPass& pass, int32_t fragment, qzShaderVarSet* set,
                           qzConstantCache& vertexCache, qzConstantCache& pixelCache,
                           qzConstantCache& stencilCache);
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

    // What the last read depended on, kept to tell whether a read now would give the same
    // effect: each file read, with the name it was looked up by (empty for the effect's own
    // file), where it was found and its text; whether anything failed or a program came from
    // another effect; the global defines and the device's profiles it was read with.
    struct SourceFile {
        qzSharedString name;
        qzSharedString path;
        std::string text;
    };
    std::vector<SourceFile> sources;
    bool keepable = true;
    std::vector<qzShaderDefine> globalDefines;
    qzSharedString vertexProfile;
    qzSharedString pixelProfile;
    int32_t pixelVersion = 0;
    // Programs the read made itself (not found already made for another effect).
    std::vector<const void*> ownPrograms;

private:
    // The render states, stencil reference and clip planes of a fragment being applied.
    void SetFragmentStates(qzShaderFragment& f, qzShaderVarSet* set, qzConstantCache& stencilCache,
                           int32_t mirrors);

    uint32_t generation_ = 0;
};

// Reads a .QZS file into the effect (also for "Load" elements, with the name looked up).
void LoadShaderFile(qzShader* effect, const qzSharedString& path,
                    const qzSharedString& lookedUp = qzSharedString());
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

// Effects whose last instance went, newest last.
constexpr size_t kMaxKeptEffects = 16;
// Keeps an effect no instance uses any longer, or destroys it when it cannot be kept.
void LetGoOfEffect(qzShader* effect);
// The kept effect of this cache key and device, out of the kept list, when a read now would
// make the same effect; null otherwise (a stale one is destroyed).
qzShader* TakeKeptEffect(const qzSharedString& key, qzD3D9Video* owner);
// Destroys the kept effects of the device (null: all of them).
void ForgetKeptEffects(qzD3D9Video* owner);
size_t KeptEffectCount();
std::map<qzSharedString, qzShader*, bool (*)(const qzSharedString&, const qzSharedString&)>&
EffectCache();
