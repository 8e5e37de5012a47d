// Effect objects: technique choice and validation, fragment application, reloading, and the
// global effect cache with its detail level.
#include "video/shader.h"
#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/math/matrix.h"
#include "foundation/math/plane.h"
#include "foundation/property_list.h"
#include "platform/d3d/render_state_gl.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_compiler.h"
#include "video/shader_var.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>

namespace d3d = qz::platform::d3d;

namespace {

// The process-wide level. Each effect works from its own copy, which SetEffectDetailLevel and
// TakeKeptEffect refresh.
int32_t g_detailLevel = 0;

bool LessNoCase(const qzSharedString& a, const qzSharedString& b) {
    return a.LessNoCase(b);
}

// Render states take 32-bit integers, so a float travels as its bit pattern: 1.0f becomes
// 0x3F800000, not 1.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Gives null for an index out of range on either side, including the -1 that a failed Validate
// leaves as the technique.
qzShaderTechnique* TechniqueAt(qzShader& effect, int32_t style, int32_t technique) {
    if (style < 0 || static_cast<size_t>(style) >= effect.styles.size()) {
        return nullptr;
    }
    auto& techniques = effect.styles[static_cast<size_t>(style)].techniques;
    if (technique < 0 || static_cast<size_t>(technique) >= techniques.size()) {
        return nullptr;
    }
    return &techniques[static_cast<size_t>(technique)];
}

// Never destroyed, as the effect cache further down: a device held in a static of its own lets
// go of its effects while the program's statics are going, whichever of them went first.
std::vector<qzShader*>& KeptEffects() {
    static auto* kept = new std::vector<qzShader*>;
    return *kept;
}

// Counts (or stops counting) the effect's program uses as held by a kept effect.
void MarkProgramsKept(qzShader& effect, int32_t change) {
    // Counts by fragment, so a program shared by two fragments moves by two. The +1 on entering
    // the kept list must be matched by one -1 on leaving it, with the styles unchanged in between.
    for (qzShaderStyle& style : effect.styles) {
        for (qzShaderTechnique& technique : style.techniques) {
            for (qzShaderPass& pass : technique.passes) {
                for (auto& fragment : pass.fragments) {
                    if (fragment->vertexProgram) {
                        fragment->vertexProgram->keptUses += change;
                    }
                    if (fragment->pixelProgram) {
                        fragment->pixelProgram->keptUses += change;
                    }
                }
            }
        }
    }
}

void DestroyKept(qzShader* effect) {
    // The uses are uncounted while the fragments still point at their programs; a program shared
    // with another effect can outlive this one and must not keep a stale count.
    MarkProgramsKept(*effect, -1);
    delete effect;
}

// True when reading the effect's files now would make the effect as it stands.
bool ReadsTheSame(qzShader& effect) {
    // These are the inputs to compilation that are not files. The owner can be used without a
    // check because LetGoOfEffect keeps only effects that have one.
    if (!SameDefines(effect.globalDefines, ShaderDefines()) ||
        effect.vertexProfile.View() != effect.owner->VertexShaderProfile().View() ||
        effect.pixelProfile.View() != effect.owner->PixelShaderProfile().View() ||
        effect.pixelVersion != effect.owner->pixelShaderVersion) {
        return false;
    }
    std::string now;
    for (const qzShader::SourceFile& file : effect.sources) {
        qzSharedString found;
        // A named file must still resolve to the same path, as a new file earlier in the search
        // could take its place. The outermost file has an empty name, since it was opened by path,
        // and skips this lookup.
        if (!file.name.IsEmpty() && (!g_ShaderFactory.FindFile(found, file.name, false) ||
                                     found.View() != file.path.View())) {
            return false;
        }
        if (!ReadWholeShaderFile(file.path, now) || now != file.text) {
            return false;
        }
    }
    for (qzShaderStyle& style : effect.styles) {
        for (qzShaderTechnique& technique : style.techniques) {
            for (qzShaderPass& pass : technique.passes) {
                for (auto& fragment : pass.fragments) {
                    // The sources hold the effect files and program files but not what the
                    // programs include, so each program checks its own includes.
                    if ((fragment->vertexProgram &&
                         !fragment->vertexProgram->IncludesUnchanged()) ||
                        (fragment->pixelProgram && !fragment->pixelProgram->IncludesUnchanged())) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

}  // namespace

// Takes over the effect: the caller must not use the pointer afterwards, as the effect is either
// deleted here or parked for TakeKeptEffect to hand out again.
void LetGoOfEffect(qzShader* effect) {
    if (!effect->owner || !effect->keepable || effect->sources.empty()) {
        delete effect;
        return;
    }
    std::vector<qzShader*>& kept = KeptEffects();
    // Effects are appended as they are let go, so the front one has waited longest and makes room
    // for the new one.
    if (kept.size() >= kMaxKeptEffects) {
        DestroyKept(kept.front());
        kept.erase(kept.begin());
    }
    MarkProgramsKept(*effect, 1);
    kept.push_back(effect);
}

// Hands a parked effect back to the caller, who then owns it. Null means nothing usable was parked
// and the effect has to be loaded from its files.
qzShader* TakeKeptEffect(const qzSharedString& key, qzD3D9Video* owner) {
    std::vector<qzShader*>& kept = KeptEffects();
    auto found = std::find_if(kept.begin(), kept.end(), [&](const qzShader* effect) {
        return effect->owner == owner && effect->cacheKey.EqualsNoCase(key);
    });
    if (found == kept.end()) {
        return nullptr;
    }
    qzShader* effect = *found;
    // The effect leaves the list and the kept counts before it is checked, so both outcomes below,
    // deletion and return, start from consistent books.
    kept.erase(found);
    MarkProgramsKept(*effect, -1);
    if (!owner || !ReadsTheSame(*effect)) {
        delete effect;
        return nullptr;
    }
    // As a new effect: validated afresh at the current detail level.
    effect->detailLevel = EffectDetailLevel();
    // Must be set before ResetValidation, which clears the pass flags only under strict
    // validation; otherwise passes would keep their old results.
    effect->strictValidation = 1;
    effect->ResetValidation();
    for (qzShaderStyle& style : effect->styles) {
        // A failed Validate leaves -1 here, so the choice goes back to the first technique.
        style.chosenTechnique = 0;
    }
    return effect;
}

// Deletes the parked effects of one device, or those of every device when owner is null.
void ForgetKeptEffects(qzD3D9Video* owner) {
    std::vector<qzShader*>& kept = KeptEffects();
    std::vector<qzShader*> remaining;
    for (qzShader* effect : kept) {
        if (!owner || effect->owner == owner) {
            DestroyKept(effect);
        } else {
            remaining.push_back(effect);
        }
    }
    kept = std::move(remaining);
}

size_t KeptEffectCount() {
    return KeptEffects().size();
}

// Keys compare without regard to case, so two spellings of a path that differ only in case share
// one entry.
std::map<qzSharedString, qzShader*, bool (*)(const qzSharedString&, const qzSharedString&)>&
EffectCache() {
    static auto* cache =
        new std::map<qzSharedString, qzShader*,
                     bool (*)(const qzSharedString&, const qzSharedString&)>(LessNoCase);
    return *cache;
}

qzShaderFragment::~qzShaderFragment() {
    ReleasePixelProgram(pixelProgram);
    ReleaseVertexProgram(vertexProgram);
}

qzShaderPass* qzShaderTechnique::FindPass(int32_t key) {
    for (qzShaderPass& pass : passes) {
        if (pass.index == key) {
            return &pass;
        }
    }
    return nullptr;
}

// Applying and counting fragments fall back to the first pass: asked for key 3, a technique with
// passes 0 and 1 gives pass 0. Validate uses FindPass instead, because there a missing pass has a
// meaning of its own.
qzShaderPass* qzShaderTechnique::FindPassOrFirst(int32_t key) {
    qzShaderPass* pass = FindPass(key);
    return pass ? pass : (passes.empty() ? nullptr : &passes.front());
}

// A pass without fragments cannot make the technique invalid, and a technique with no passes at
// all comes out valid.
void qzShaderTechnique::UpdateValid() {
    valid = 1;
    for (const qzShaderPass& pass : passes) {
        if (!pass.valid && !pass.fragments.empty()) {
            valid = 0;
        }
    }
}

qzShader::qzShader(qzD3D9Video* ownerVideo, const qzSharedString& path,
                   const qzPropertyList& parameters)
    : owner(ownerVideo), fileName(path) {
    // A parameter without a value still becomes a define, with empty text. The list must be filled
    // before LoadShaderFile, which compiles programs with it while reading.
    parameters.ForEach([this](const qzSharedString& name, const qzVariable& variable) {
        defines.push_back({name, variable.IsDefined() ? variable.Text() : qzSharedString(u"")});
    });
    LoadShaderFile(this, path);
    LogPrintfVerbose(&g_Console, "D3D9Video: %ls created", path.CStr());
}

qzShader::~qzShader() = default;

// Sets one bit for each pass index: passes 0 and 2 give 5. Indexes wrap at 32, so pass 33 shares
// bit 1 with pass 1.
uint32_t qzShader::GetPassMask(int32_t style, int32_t technique) {
    qzShaderTechnique* t = TechniqueAt(*this, style, technique);
    uint32_t mask = 0;
    if (t) {
        for (const qzShaderPass& pass : t->passes) {
            mask |= 1u << (static_cast<uint32_t>(pass.index) & 31);
        }
    }
    return mask;
}

int32_t qzShader::GetFragmentCount(int32_t style, int32_t technique, int32_t passKey) {
    qzShaderTechnique* t = TechniqueAt(*this, style, technique);
    qzShaderPass* pass = t ? t->FindPassOrFirst(passKey) : nullptr;
    return pass ? static_cast<int32_t>(pass->fragments.size()) : 0;
}

// Makes the next Validate choose again. Without strict validation the pass flags survive, so a
// pass accepted earlier is still taken at once.
void qzShader::ResetValidation() {
    for (qzShaderStyle& style : styles) {
        for (qzShaderTechnique& technique : style.techniques) {
            technique.valid = 0;
            if (strictValidation) {
                for (qzShaderPass& pass : technique.passes) {
                    pass.valid = 0;
                }
            }
        }
    }
    // Both caches hold results that follow from validation, so they go with the flags.
    techniqueCache.clear();
    passMaskCache.clear();
}

// Finds a technique whose pass works on this device and writes its index to technique. The indexes
// are tried from the detail level's choice towards the end of the list; if strict validation
// rejects the last one, technique becomes -1.
bool qzShader::Validate(int32_t style, int32_t& technique, int32_t passKey, qzShaderVarSet* set) {
    if (style < 0 || static_cast<size_t>(style) >= styles.size()) {
        return false;
    }
    qzShaderStyle& s = styles[static_cast<size_t>(style)];
    // The usual path on repeated draws: the current technique is accepted if it is valid as a
    // whole or if just the wanted pass is.
    if (qzShaderTechnique* current = TechniqueAt(*this, style, technique)) {
        qzShaderPass* pass = current->FindPass(passKey);
        if (current->valid || (pass && pass->valid)) {
            return true;
        }
    }
    if (technique < 0) {
        return false;  // no technique validated: the style draws nothing until a reload
    }
    // The test below applies real state, so it needs a working device. While the device is lost
    // this returns false but leaves technique alone, so a later call can try again.
    d3d::Device* device = owner ? owner->Device() : nullptr;
    if (!device || device->TestCooperativeLevel() != d3d::kOk) {
        return false;
    }
    if (s.techniques.empty()) {
        return false;
    }
    // Downward from the detail level: the last technique of the highest DetailID not above it.
    int32_t t = 0;
    // With DetailIDs 1, 2, 2, 4 and level 3, level 3 finds nothing and level 2 ends on index 2,
    // the later of the two. At level 0 or below the loop does not run and the search starts at
    // index 0.
    for (int32_t level = detailLevel; level >= 1; --level) {
        int32_t found = -1;
        for (size_t i = 0; i < s.techniques.size(); ++i) {
            if (s.techniques[i].detailId == level) {
                found = static_cast<int32_t>(i);
            }
        }
        if (found >= 0) {
            t = found;
            break;
        }
    }
    for (;;) {
        qzShaderTechnique& current = s.techniques[static_cast<size_t>(t)];
        qzShaderPass* pass = current.FindPass(passKey);
        // A technique without the wanted pass ends the search as a success, with nothing to test.
        if (!pass || pass->valid) {
            break;
        }
        // Assumed good until a fragment fails; a pass without fragments therefore stays valid.
        pass->valid = 1;
        for (size_t i = 0; i < pass->fragments.size(); ++i) {
            // Fresh caches for each fragment keep the trial from touching those the callers draw
            // with.
            qzConstantCache vertexCache, pixelCache, stencilCache;
            // The layer validates any state the fragment sets: applying it is the test.
            if (!ApplyFragment(style, t, passKey, static_cast<int32_t>(i), set, vertexCache,
                               pixelCache, stencilCache)) {
                pass->valid = 0;
                break;
            }
        }
        if (pass->valid) {
            break;
        }
        if (static_cast<size_t>(t) + 1 < s.techniques.size()) {
            ++t;
            continue;
        }
        // Without strict validation the last technique's pass is accepted even though it failed,
        // so the style still gets a technique.
        if (!strictValidation) {
            pass->valid = 1;
            break;
        }
        ConsolePrintf(&g_Console, "Shader '%ls', style '%ls' failed to validate", fileName.CStr(),
                      s.name.CStr());
        // The -1 lasts: the next call with it stops at the check for a negative technique and does
        // not repeat the search or the message.
        technique = -1;
        s.chosenTechnique = -1;
        return false;
    }
    technique = t;
    qzShaderTechnique& chosen = s.techniques[static_cast<size_t>(t)];
    chosen.UpdateValid();
    // The mask is stored only once the whole technique is valid. An entry already there for the
    // style is kept until ResetValidation clears the cache.
    if (chosen.valid) {
        passMaskCache.emplace(s.id, GetPassMask(style, t));
    }
    return true;
}

bool qzShader::ApplyFragment(int32_t style, int32_t technique, int32_t passKey, int32_t fragment,
                             qzShaderVarSet* set, qzConstantCache& vertexCache,
                             qzConstantCache& pixelCache, qzConstantCache& stencilCache) {
    qzShaderTechnique* t = TechniqueAt(*this, style, technique);
    qzShaderPass* pass = t ? t->FindPassOrFirst(passKey) : nullptr;
    return pass && ApplyPassFragment(*pass, fragment, set, vertexCache, pixelCache, stencilCache);
}

// Sets programs and constants, then the fixed states. A fragment lacking either program is
// refused, which is how a shader that failed to compile makes its pass fail in Validate.
bool qzShader::ApplyPassFragment(qzShaderPass& pass, int32_t fragment, qzShaderVarSet* set,
                                 qzConstantCache& vertexCache, qzConstantCache& pixelCache,
                                 qzConstantCache& stencilCache) {
    if (fragment < 0 || static_cast<size_t>(fragment) >= pass.fragments.size()) {
        return false;
    }
    qzShaderFragment& f = *pass.fragments[static_cast<size_t>(fragment)];
    if (!f.vertexProgram || !f.pixelProgram || !owner) {
        return false;
    }
    f.vertexProgram->Apply(set, vertexCache);
    f.pixelProgram->Apply(set, pixelCache);
    // Both programs have put in their constants by now, so one flush sends them together.
    owner->FlushShaderConstants();
    // Applied again with nothing changed on the device since it set its states, the fragment
    // finds them all in place.
    const int32_t mirrors = MirrorCount();
    // States that read variables can change from draw to draw without the device noticing, so such
    // fragments are set afresh each time. The mirror count matters because it decides the cull
    // mode.
    const bool fixedStates = f.stencilReferenceVar == -1 && f.clipPlaneVars.empty();
    if (!fixedStates || f.statesSerial != owner->StateSerial() || f.statesMirror != mirrors) {
        SetFragmentStates(f, set, stencilCache, mirrors);
    }
    return true;
}

void qzShader::SetFragmentStates(qzShaderFragment& f, qzShaderVarSet* set,
                                 qzConstantCache& stencilCache, int32_t mirrors) {
    uint32_t reference = f.stencilReference;
    // A variable overrides the fixed reference only if it is found, active and has a value;
    // otherwise the fragment's own number stands. The single slot of stencilCache remembers the
    // lookup.
    if (f.stencilReferenceVar != -1 && set) {
        if (stencilCache.count == 0) {
            stencilCache.Resize(1);
        }
        qzShaderVar* var = FindCachedVar(set, stencilCache, 0, f.stencilReferenceVar,
                                         "Shader Constant %ls not found", true);
        if (var && var->active) {
            // A float variable holds its value in place, while the other types point to theirs, of
            // which the first float is read.
            const float* value = var->type == kShaderVarFloat
                                     ? &var->data.value
                                     : static_cast<const float*>(var->data.pointer);
            if (value) {
                // Going through a signed integer drops the fraction and gives negatives a defined
                // result: 2.9 becomes 2 and -1.0 becomes 0xFFFFFFFF.
                reference = static_cast<uint32_t>(static_cast<int32_t>(*value));
            }
        }
    }
    qzD3D9Video& v = *owner;
    const bool fixedStates = f.stencilReferenceVar == -1 && f.clipPlaneVars.empty();
    uint32_t cull = f.cullMode;
    // Each mirroring reverses the winding of triangles, so an odd count swaps modes 2 and 3 and an
    // even count cancels out. Other modes do not depend on winding and stay.
    if (mirrors % 2 != 0 && (cull == 2 || cull == 3)) {
        cull = cull == 2 ? 3 : 2;
    }
    v.SetRenderStateCached(d3d::kRsCullMode, cull);
    v.SetRenderStateCached(d3d::kRsDepthBias, FloatBits(f.depthBias));
    v.SetRenderStateCached(d3d::kRsSlopeScaleDepthBias, FloatBits(f.slopeDepthBias));
    v.SetRenderStateCached(d3d::kRsZWriteEnable, f.depthWrite);
    v.SetRenderStateCached(d3d::kRsZFunc, f.depthTest);
    v.SetRenderStateCached(d3d::kRsColorWriteEnable, f.colourWriteMask);
    // A compare function of 8 turns the alpha test off; the function and reference then keep their
    // previous values, which are written again when a fragment next enables the test.
    if (f.alphaTest != 8) {
        v.SetRenderStateCached(d3d::kRsAlphaTestEnable, 1);
        v.SetRenderStateCached(d3d::kRsAlphaFunc, f.alphaTest);
        v.SetRenderStateCached(d3d::kRsAlphaRef, f.alphaReference);
    } else {
        v.SetRenderStateCached(d3d::kRsAlphaTestEnable, 0);
    }
    if (f.stencilEnable) {
        v.SetRenderStateCached(d3d::kRsStencilEnable, 1);
        v.SetRenderStateCached(d3d::kRsStencilFail, f.stencilFail);
        v.SetRenderStateCached(d3d::kRsStencilZFail, f.stencilDepthFail);
        v.SetRenderStateCached(d3d::kRsStencilPass, f.stencilPass);
        v.SetRenderStateCached(d3d::kRsStencilFunc, f.stencilTest);
        // The second set of operations is written only in two-sided mode, while the reference and
        // both masks further down serve both cases.
        if (f.twoSidedStencil) {
            v.SetRenderStateCached(d3d::kRsTwoSidedStencilMode, 1);
            v.SetRenderStateCached(d3d::kRsCcwStencilFail, f.backStencilFail);
            v.SetRenderStateCached(d3d::kRsCcwStencilZFail, f.backStencilDepthFail);
            v.SetRenderStateCached(d3d::kRsCcwStencilPass, f.backStencilPass);
            v.SetRenderStateCached(d3d::kRsCcwStencilFunc, f.backStencilTest);
        } else {
            v.SetRenderStateCached(d3d::kRsTwoSidedStencilMode, 0);
        }
        v.SetRenderStateCached(d3d::kRsStencilRef, reference);
        v.SetRenderStateCached(d3d::kRsStencilMask, f.stencilReadMask);
        v.SetRenderStateCached(d3d::kRsStencilWriteMask, f.stencilWriteMask);
    } else {
        v.SetRenderStateCached(d3d::kRsStencilEnable, 0);
    }
    if (f.alphaBlend) {
        v.SetRenderStateCached(d3d::kRsAlphaBlendEnable, 1);
        v.SetRenderStateCached(d3d::kRsSrcBlend, f.sourceBlend);
        v.SetRenderStateCached(d3d::kRsDestBlend, f.destinationBlend);
    } else {
        v.SetRenderStateCached(d3d::kRsAlphaBlendEnable, 0);
    }
    // The layer always blends alpha separately when asked.
    if (f.separateAlphaBlend) {
        v.SetRenderStateCached(d3d::kRsSeparateAlphaBlendEnable, 1);
        v.SetRenderStateCached(d3d::kRsSrcBlendAlpha, f.alphaSourceBlend);
        v.SetRenderStateCached(d3d::kRsDestBlendAlpha, f.alphaDestinationBlend);
        v.SetRenderStateCached(d3d::kRsBlendOpAlpha, f.alphaBlendOp);
    } else {
        v.SetRenderStateCached(d3d::kRsSeparateAlphaBlendEnable, 0);
    }
    v.SetRenderStateCached(d3d::kRsBlendOp, f.blendOp);
    // All four stages are written, so flags from the previous fragment do not linger on a stage.
    for (uint32_t stage = 0; stage < 4; ++stage) {
        v.SetTextureStageStateCached(stage, 24, f.stageTransformFlags[stage]);
    }
    // Clip planes count only with a plane value and a "ViewProj" to carry it into clip space.
    static const int32_t kViewProj = GetShaderVarId(u"ViewProj");
    uint32_t mask = 0;
    // Plane i keeps slot i even if another is skipped: with planes 0 and 2 usable and 1 not found,
    // the mask is 5. The limit of 32 matches the bits of the mask.
    for (size_t i = 0; i < f.clipPlaneVars.size() && i < 32 && set; ++i) {
        qzShaderVar* plane = nullptr;
        qzShaderVar* viewProj = nullptr;
        if (set->Find(f.clipPlaneVars[i], plane) && plane && plane->data.pointer &&
            set->Find(kViewProj, viewProj) && viewProj) {
            // Values shorter than a plane or a matrix are not read past their end.
            const auto* value = static_cast<const float*>(plane->data.pointer);
            const auto* matrix = static_cast<const float*>(viewProj->Pointer());
            if (plane->size < 16 || !matrix || viewProj->size < 64) {
                continue;
            }
            qzMatrix transform;
            std::memcpy(transform.m, matrix, 64);
            const qzPlane moved =
                TransformPlane(qzPlane(value[0], value[1], value[2], value[3]), transform);
            const float device[4] = {moved.a, moved.b, moved.c, moved.d};
            v.SetClipPlane(static_cast<uint32_t>(i), device);
            mask |= 1u << i;
        }
    }
    // Written even when zero, which switches off planes that an earlier fragment enabled.
    v.SetRenderStateCached(d3d::kRsClipPlaneEnable, mask);
    // The serial is read after the last state is set, so changes made by this very call do not
    // make the fragment look out of date next time.
    if (fixedStates) {
        f.statesSerial = v.StateSerial();
        f.statesMirror = mirrors;
    }
}

// Reads the same path again with the defines given at construction. LoadShaderFile appends to the
// styles, so they must be emptied first or they would double. Pointers to techniques, passes or
// fragments taken before this call are invalid after it.
void qzShader::Reload() {
    // Dropping the styles releases their programs through the fragments.
    styles.clear();
    styleIndexMap.clear();
    ResetValidation();
    LoadShaderFile(this, fileName);
    // The count moves on with each reload, so a caller holding an earlier value can tell that the
    // styles were rebuilt.
    ++generation_;
}

// Covers the effects in the cache; parked ones get the new level from TakeKeptEffect when they
// come back.
void SetEffectDetailLevel(int32_t level) {
    g_detailLevel = level;
    for (auto& [key, effect] : EffectCache()) {
        effect->ResetValidation();
        effect->detailLevel = level;
    }
}

int32_t EffectDetailLevel() {
    return g_detailLevel;
}

// Parked effects need no reload here, because TakeKeptEffect compares them with the files before
// reusing them.
void ReloadAllShaders() {
    for (auto& [key, effect] : EffectCache()) {
        effect->Reload();
    }
}
