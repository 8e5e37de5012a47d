// The .QZLS reader and the fixed-function programs: the one module that sees the XML library
// for this format.
#include "video/d3d9/fixed_function_program.h"

#include "foundation/console.h"
#include "foundation/name_hash.h"
#include "platform/d3d/render_state_gl.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_compiler.h"
#include "video/shader_keywords.h"
#include "video/shader_var.h"
#include "video/shader_var_name.h"
#include "video/shader_var_set.h"
#include "video/texture.h"

#include <expat.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace d3d = qz::platform::d3d;

namespace {

// Reads XML descriptions of fixed-function shading into program objects and applies them to the
// device. The Create functions build a program and run its file through expat, whose start-tag
// handlers fill the stages, lights and variable ids. Apply later looks the ids up in the caller's
// variable set, through the caller's constant cache, and sends the values on. The vertex side
// skips values equal to those last sent, which are remembered for the whole process, so
// ResetFixedFunctionState has to run once the device no longer holds them.
constexpr uint32_t kInvalid = 0x7FFFFFFFu;
constexpr uint32_t kStageLimit = 8;

bool Is(const char* name, const char* wanted) {
    return strcasecmp(name, wanted) == 0;
}

qzSharedString Text(const char* value) {
    return qzSharedString::FromNarrow(value);
}

bool Contains(const qzSharedString& value, const char16_t* word) {
    // A miss answers the length of the text.
    return value.FindNoCase(qzSharedString(word)) < value.Length();
}

int32_t VariableId(const char* value) {
    return GetShaderVarId(Text(value));
}

// ---- The process-wide state of the vertex path ---------------------------------------------

struct Remembered {
    // What was last sent for one slot. The record is compared by address and the stamp by value; a
    // null record with the identity's stamp means the identity was sent for want of a variable.
    const qzShaderVar* record = nullptr;
    uint32_t stamp = 0;
};

// World, View, Projection, then the eight stage matrices.
constexpr uint32_t kTransformSlots = 3 + kStageLimit;
// Cache slots 0 to 2 hold World, View and Projection, 3 to 10 the stage matrices and 11 to 15 the
// material, so kCacheSize leaves room for them.
constexpr uint32_t kMaterialSlot = kTransformSlots;
constexpr uint32_t kCacheSize = 64;

// Shared by the vertex programs of the process. `current` gathers the material piece by piece,
// because a program may name variables for just some of the five parts while the device takes the
// material whole.
struct VertexPathState {
    Remembered transforms[kTransformSlots];
    Remembered material[5];
    d3d::Material current;
    // Starts true so that the first application sends a material even if no variable supplies one.
    bool materialChanged = true;
};

VertexPathState& PathState() {
    static VertexPathState state;
    return state;
}

// Hashed with the same seed and length as CurrentStamp uses for a 64-byte variable, so a variable
// that holds the identity matrix gets this very stamp.
uint32_t IdentityStamp() {
    static const uint32_t stamp = [] {
        const std::array<float, 16> identity = d3d::IdentityMatrix();
        return HashBytes(0, identity.data(), 64);
    }();
    return stamp;
}

// The variable's stamp, recomputed from its bytes when a setter left it stale.
uint32_t CurrentStamp(qzShaderVar* var) {
    // The hash is paid for once after a change; until the flag is raised again the stored stamp
    // answers. A variable without bytes gets 0.
    if (var->changed) {
        const void* bytes = var->Pointer();
        var->stamp =
            bytes && var->size > 0
                ? static_cast<int32_t>(HashBytes(0, bytes, static_cast<uint32_t>(var->size)))
                : 0;
        var->changed = false;
    }
    return static_cast<uint32_t>(var->stamp);
}

// A value of at least `bytes` bytes, or null.
const float* ValueOf(const qzShaderVar* var, int32_t bytes) {
    // The size is in bytes: a matrix asks for 64, a colour for 16 and a single float for 4. A
    // shorter value gives null, so callers do not read past its end.
    const void* pointer = var->Pointer();
    return pointer && var->size >= bytes ? static_cast<const float*>(pointer) : nullptr;
}

// Cleared records that light nothing until set: unlimited range, constant attenuation 1.
void ResetLights(std::array<d3d::Light, d3d::kFixedLights>& lights) {
    for (d3d::Light& light : lights) {
        light = {};
        // The root of the largest float, about 1.84e19, is the greatest range whose square still
        // fits in a float.
        light.range = std::sqrt(std::numeric_limits<float>::max());
        light.attenuation0 = 1.0f;
    }
}

qzTexture* TextureOf(const qzShaderVar* var) {
    // A float variable holds numbers, so its data is not read as a pointer. The result can be null
    // for the other types too.
    return var->type == kShaderVarFloat ? nullptr : static_cast<qzTexture*>(var->data.pointer);
}

// Sends one matrix if it differs from what the slot last sent. A missing variable gives the
// identity for World, View and Projection, while a stage matrix is then left alone. A variable
// shorter than 64 bytes changes nothing, neither on the device nor in the remembered slot.
void ApplyTransform(qzD3D9Video* video, qzShaderVarSet* set, qzConstantCache& cache, uint32_t slot,
                    int32_t id, uint32_t transform, bool identityWhenMissing) {
    Remembered& remembered = PathState().transforms[slot];
    qzShaderVar* var = set ? FindCachedVar(set, cache, slot, id, nullptr, true) : nullptr;
    if (!var) {
        // The stamp alone decides here: after one identity is sent, or after a variable that held
        // the identity, further misses send nothing.
        if (identityWhenMissing && remembered.stamp != IdentityStamp()) {
            const std::array<float, 16> identity = d3d::IdentityMatrix();
            video->SetTransform(transform, identity.data());
            remembered = {nullptr, IdentityStamp()};
        }
        return;
    }
    const float* value = ValueOf(var, 64);
    if (!value) {
        return;
    }
    const uint32_t stamp = CurrentStamp(var);
    // Both must match. Another variable with the same bytes is sent again, and so is the same
    // variable once its bytes change the stamp.
    if (remembered.record == var && remembered.stamp == stamp) {
        return;
    }
    remembered = {var, stamp};
    video->SetTransform(transform, value);
}

// ---- Reading --------------------------------------------------------------------------------

void OnFixedVertexElement(void* data, const char* element, const char** attributes) {
    // Expat calls this at each opening tag, with the attributes as name, value, name, value and a
    // null at the end. Nesting is not looked at, so a Stage counts wherever it stands, and unknown
    // elements and attributes are passed over.
    auto* program = static_cast<qzFixedVertexProgram*>(data);
    if (Is(element, "Root")) {
        for (const char** a = attributes; a[0] && a[1]; a += 2) {
            if (Is(a[0], "Lighting")) {
                program->lighting = Text(a[1]).ToInt() != 0;
            }
        }
    } else if (Is(element, "Stage")) {
        qzFixedVertexProgram::Stage stage;
        // Without a TexCoordSource a stage uses the coordinate set of its own position: the third
        // stage takes set 2.
        stage.texCoordIndex = static_cast<uint32_t>(program->stages.size());
        for (const char** a = attributes; a[0] && a[1]; a += 2) {
            if (Is(a[0], "TexCoordSource")) {
                stage.texCoordIndex = ParseTexCoordSource(Text(a[1]));
            } else if (Is(a[0], "TexTransform")) {
                stage.matrix = VariableId(a[1]);
            }
        }
        program->stages.push_back(stage);
    } else if (Is(element, "ClipPlane")) {
        // Added before the attributes are read, so a ClipPlane without Data still takes its place
        // in the list.
        program->clipPlanes.push_back(0);
        for (const char** a = attributes; a[0] && a[1]; a += 2) {
            if (Is(a[0], "Data")) {
                program->clipPlanes.back() = VariableId(a[1]);
            }
        }
    } else if (Is(element, "Fogging")) {
        program->fogging = true;
    } else if (Is(element, "Specular")) {
        program->specular = true;
    } else if (Is(element, "Light")) {
        qzFixedVertexProgram::LightRecord light;
        for (const char** a = attributes; a[0] && a[1]; a += 2) {
            if (Is(a[0], "Type")) {
                light.type = ParseLightType(Text(a[1]));
            } else if (Is(a[0], "Ambient")) {
                light.ambient = VariableId(a[1]);
            } else if (Is(a[0], "Diffuse")) {
                light.diffuse = VariableId(a[1]);
            } else if (Is(a[0], "Specular")) {
                light.specular = VariableId(a[1]);
            } else if (Is(a[0], "Dir")) {
                light.direction = VariableId(a[1]);
            } else if (Is(a[0], "Position")) {
                light.position = VariableId(a[1]);
            }
        }
        program->lights.push_back(light);
    } else if (Is(element, "Material")) {
        // The position of a name is its index in `material`. Apply relies on this order: 0 to 3
        // are colours and 4 is the single float of the power.
        static const char* const kNames[] = {"Emissive", "Ambient", "Diffuse", "Specular",
                                             "Shininess"};
        for (const char** a = attributes; a[0] && a[1]; a += 2) {
            for (int i = 0; i < 5; ++i) {
                if (Is(a[0], kNames[i])) {
                    program->material[i] = VariableId(a[1]);
                }
            }
        }
    }
}

void OnFixedPixelElement(void* data, const char* element, const char** attributes) {
    auto* program = static_cast<qzFixedPixelProgram*>(data);
    // Anything but a Stage is skipped, the root element included, so the root's name does not
    // matter.
    if (!Is(element, "Stage")) {
        return;
    }
    // Starts from the defaults, which stay for attributes the file leaves out. A stage without
    // Texture keeps -1, and Apply then binds none.
    qzFixedPixelProgram::Stage stage;
    for (const char** a = attributes; a[0] && a[1]; a += 2) {
        const qzSharedString value = Text(a[1]);
        if (Is(a[0], "Texture")) {
            stage.texture = GetShaderVarId(value);
        } else if (Is(a[0], "ColorOp")) {
            stage.colourOp = ParseTextureOp(value);
        } else if (Is(a[0], "AlphaOp")) {
            stage.alphaOp = ParseTextureOp(value);
        } else if (Is(a[0], "ColorArg0")) {
            stage.colourArg[0] = ParseTextureArg(value);
        } else if (Is(a[0], "ColorArg1")) {
            stage.colourArg[1] = ParseTextureArg(value);
        } else if (Is(a[0], "ColorArg2")) {
            stage.colourArg[2] = ParseTextureArg(value);
        } else if (Is(a[0], "AlphaArg0")) {
            stage.alphaArg[0] = ParseTextureArg(value);
        } else if (Is(a[0], "AlphaArg1")) {
            stage.alphaArg[1] = ParseTextureArg(value);
        } else if (Is(a[0], "AlphaArg2")) {
            stage.alphaArg[2] = ParseTextureArg(value);
        } else if (Is(a[0], "ResultArg")) {
            stage.resultArg = ParseTextureArg(value);
        }
    }
    program->stages.push_back(stage);
}

// Elements are complete at their opening tag, since the handlers read attributes alone.
void IgnoreEnd(void*, const char*) {}

// The handler fills the program while the text is being parsed, so elements read before an error
// remain in it.
bool Parse(void* program, XML_StartElementHandler start, const char* text, size_t size) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        return false;
    }
    XML_SetUserData(parser, program);
    XML_SetElementHandler(parser, start, IgnoreEnd);
    // Expat takes the length as an int, so a larger size is refused before the cast could cut it.
    // XML_TRUE marks this as the last piece, which makes an unclosed element an error.
    const bool ok = size <= static_cast<size_t>(std::numeric_limits<int>::max()) &&
                    XML_Parse(parser, text, static_cast<int>(size), XML_TRUE) != XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return ok;
}

// Reads the file into the program; a file that cannot be read or parsed is reported and the
// program keeps what was read.
template <typename Program>
void ReadFile(Program& program, const qzSharedString& path) {
    std::string bytes;
    if (!ReadWholeShaderFile(path, bytes) || !program.Read(bytes.data(), bytes.size())) {
        ConsolePrintf(&g_Console, "%ls contains errors", path.CStr());
    }
}

}  // namespace

// ---- Keywords -------------------------------------------------------------------------------

uint32_t ParseTexCoordSource(const qzSharedString& value) {
    // The number must start the text: a sign or blank first gives none.
    const char16_t first = value.Length() > 0 ? value.CStr()[0] : u'\0';
    uint32_t index = 0;
    if (first >= u'0' && first <= u'9') {
        index = static_cast<uint32_t>(value.ToInt());
    }
    // Direct3D keeps the generation mode in the upper half of the word and the coordinate set in
    // the lower, so adding joins the two. "1.CamSpaceReflection" gives 1 +
    // kTciCameraSpaceReflection, and a bare "1" gives 1.
    static const struct {
        const char16_t* word;
        uint32_t mode;
    } kModes[] = {
        {u".CamSpaceNormal", d3d::kTciCameraSpaceNormal},
        {u".CamSpacePosition", d3d::kTciCameraSpacePosition},
        {u".CamSpaceReflection", d3d::kTciCameraSpaceReflection},
        {u".SphereMap", d3d::kTciSphereMap},
    };
    for (const auto& entry : kModes) {
        if (Contains(value, entry.word)) {
            return index + entry.mode;
        }
    }
    return index;
}

// The numbers are Direct3D's light types: 1 point, 2 spot, 3 directional. Other words give
// kInvalid, the value a LightRecord starts with.
uint32_t ParseLightType(const qzSharedString& value) {
    if (value.EqualsNoCase(u"Directional")) {
        return 3;
    }
    if (value.EqualsNoCase(u"Positional")) {
        return 1;
    }
    if (value.EqualsNoCase(u"Spot")) {
        return 2;
    }
    return kInvalid;
}

// ---- Vertex programs ------------------------------------------------------------------------

qzFixedVertexProgram::qzFixedVertexProgram(qzD3D9Video* owner, const qzSharedString& path)
    : video(owner) {
    name = path;
}

bool qzFixedVertexProgram::Read(const char* text, size_t size) {
    return Parse(this, OnFixedVertexElement, text, size);
}

// Sends the program's values in the order transforms, stage indices, material, lighting state. A
// null set still works: the three main transforms fall back to the identity, and the material
// keeps what earlier programs gave it.
void qzFixedVertexProgram::Apply(qzShaderVarSet* set, qzConstantCache& cache) {
    static const int32_t kWorld = GetShaderVarId(u"World");
    static const int32_t kView = GetShaderVarId(u"View");
    static const int32_t kProj = GetShaderVarId(u"Proj");
    video->UseFixedVertexProgram();
    // Without vertex processing in hardware the flag goes up and the bound buffers are converted,
    // once at the change rather than at each application. With it, the flag is just lowered.
    if (!video->HardwareVertexProcessing()) {
        if (video->softwareVertexProcessing != 1) {
            video->softwareVertexProcessing = 1;
            video->MakeBoundBuffersSoftware();
        }
    } else if (video->softwareVertexProcessing != 0) {
        video->softwareVertexProcessing = 0;
    }
    // Done before the first lookup, because the slots used below run up to 15.
    if (cache.count < kCacheSize) {
        cache.Resize(kCacheSize);
    }
    ApplyTransform(video, set, cache, 0, kWorld, d3d::kTransformWorld, true);
    ApplyTransform(video, set, cache, 1, kView, d3d::kTransformView, true);
    ApplyTransform(video, set, cache, 2, kProj, d3d::kTransformProjection, true);
    // Stage i uses slot 3 + i, so stage 2 looks in slot 5. The coordinate index is sent even for a
    // stage without a matrix.
    for (uint32_t i = 0; i < stages.size() && i < kStageLimit; ++i) {
        if (stages[i].matrix != -1) {
            ApplyTransform(video, set, cache, 3 + i, stages[i].matrix, d3d::kTransformTexture0 + i,
                           false);
        }
        video->SetTextureStageStateCached(i, d3d::kTssTexCoordIndex, stages[i].texCoordIndex);
    }
    VertexPathState& path = PathState();
    for (uint32_t m = 0; m < 5; ++m) {
        // A part without a variable keeps its value in path.current, which may come from an
        // earlier program.
        if (material[m] == -1 || !set) {
            continue;
        }
        qzShaderVar* var = FindCachedVar(set, cache, kMaterialSlot + m, material[m], nullptr, true);
        // The power is one float of 4 bytes; the colours are four floats, 16 bytes.
        const float* value = var ? ValueOf(var, m == 4 ? 4 : 16) : nullptr;
        if (!value) {
            continue;
        }
        const uint32_t stamp = CurrentStamp(var);
        if (path.material[m].record == var && path.material[m].stamp == stamp) {
            continue;
        }
        path.material[m] = {var, stamp};
        // Four entries for indices 0 to 3. Index 4 is the power and must not reach this array.
        std::array<float, 4>* colours[4] = {&path.current.emissive, &path.current.ambient,
                                            &path.current.diffuse, &path.current.specular};
        if (m == 4) {
            path.current.power = value[0];
        } else {
            std::memcpy(colours[m]->data(), value, 16);
        }
        path.materialChanged = true;
    }
    // After the loop, so several changed parts cost one SetMaterial, and after a reset the
    // material goes out even if none changed.
    if (path.materialChanged) {
        video->SetMaterial(path.current);
        path.materialChanged = false;
    }
    // After a mode set the cache knows nothing, while the device starts with lighting on.
    if (video->CachedRenderState(d3d::kRsLighting) != 0) {
        video->SetRenderStateCached(d3d::kRsLighting, 0);
    }
}

// ---- Pixel programs -------------------------------------------------------------------------

qzFixedPixelProgram::qzFixedPixelProgram(qzD3D9Video* owner, const qzSharedString& path)
    : video(owner) {
    name = path;
}

bool qzFixedPixelProgram::Read(const char* text, size_t size) {
    return Parse(this, OnFixedPixelElement, text, size);
}

// The stage count must stay below the blend limit: with a limit of 8, seven stages pass and eight
// fail. Only the last textured stage is tested against the texture limit, since earlier ones have
// lower indices. With textures on stages 0 and 2 and a limit of 2, index 2 is too high and the
// program is refused.
bool qzFixedPixelProgram::Valid(uint32_t maxBlendStages, uint32_t maxSimultaneousTextures) const {
    if (stages.size() >= maxBlendStages) {
        return false;
    }
    // The test comes before the decrement takes effect, so the unsigned index runs from the last
    // stage down to 0 without wrapping. An empty list goes straight to true.
    for (size_t i = stages.size(); i-- > 0;) {
        if (stages[i].texture != -1) {
            return i < maxSimultaneousTextures;
        }
    }
    return true;
}

void qzFixedPixelProgram::Apply(qzShaderVarSet* set, qzConstantCache& cache) {
    video->UseFixedPixelProgram();
    // All ones is opaque white, so a stage that multiplies by the texture factor leaves its other
    // argument unchanged.
    if (video->CachedRenderState(d3d::kRsTextureFactor) != 0xFFFFFFFFu) {
        video->SetRenderStateCached(d3d::kRsTextureFactor, 0xFFFFFFFFu);
    }
    const auto count = static_cast<uint32_t>(std::min<size_t>(stages.size(), kStageLimit));
    // Slots are numbered by stage here, unlike in a vertex program.
    if (cache.count < count) {
        cache.Resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Stage& stage = stages[i];
        video->SetTextureStageStateCached(i, d3d::kTssColorOp, stage.colourOp);
        video->SetTextureStageStateCached(i, d3d::kTssColorArg0, stage.colourArg[0]);
        video->SetTextureStageStateCached(i, d3d::kTssColorArg1, stage.colourArg[1]);
        video->SetTextureStageStateCached(i, d3d::kTssColorArg2, stage.colourArg[2]);
        video->SetTextureStageStateCached(i, d3d::kTssAlphaOp, stage.alphaOp);
        video->SetTextureStageStateCached(i, d3d::kTssAlphaArg0, stage.alphaArg[0]);
        video->SetTextureStageStateCached(i, d3d::kTssAlphaArg1, stage.alphaArg[1]);
        video->SetTextureStageStateCached(i, d3d::kTssAlphaArg2, stage.alphaArg[2]);
        video->SetTextureStageStateCached(i, d3d::kTssResultArg, stage.resultArg);
        if (stage.texture == -1) {
            video->BindTexture(i, nullptr);
            continue;
        }
        if (!set) {
            continue;
        }
        // A stage whose texture variable holds nothing samples no texture, never the one the
        // previous program left bound.
        qzShaderVar* var =
            FindCachedVar(set, cache, i, stage.texture, "PixelShader Constant %ls not found", true);
        video->BindTexture(i, var && var->active ? TextureOf(var) : nullptr);
    }
    // Clears what a longer program left behind: after two stages, stages 2 to 7 are disabled and
    // unbound.
    for (uint32_t i = count; i < kStageLimit; ++i) {
        video->SetTextureStageStateCached(i, d3d::kTssColorOp, d3d::kTopDisable);
        video->SetTextureStageStateCached(i, d3d::kTssAlphaOp, d3d::kTopDisable);
        video->BindTexture(i, nullptr);
    }
}

void qzFixedPixelProgram::Preload(qzShaderVarSet* set, qzConstantCache& cache) {
    if (!set) {
        return;
    }
    // Uses the slot numbers of Apply, one for each stage. Stages are not drawn with here, so the
    // count is not cut to kStageLimit.
    const auto count = static_cast<uint32_t>(stages.size());
    if (cache.count < count) {
        cache.Resize(count);
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (stages[i].texture == -1) {
            continue;
        }
        qzShaderVar* var = FindCachedVar(set, cache, i, stages[i].texture,
                                         "PixelShader Constant %ls not found", false);
        // The layer keeps textures resident: asking is all a preload does.
        if (var && var->active && TextureOf(var)) {
            TextureOf(var)->GetTexture();
        }
    }
}

// ---- The compiler's entry points ------------------------------------------------------------

qzVertexProgram* CreateFixedVertexProgram(qzD3D9Video* video, const qzSharedString& path) {
    auto* program = new qzFixedVertexProgram(video, path);
    // A file with errors is reported, yet the program is still returned with what was read from
    // it.
    ReadFile(*program, path);
    return program;
}

qzPixelProgram* CreateFixedPixelProgram(qzD3D9Video* video, const qzSharedString& path) {
    auto* program = new qzFixedPixelProgram(video, path);
    ReadFile(*program, path);
    // Checked after reading, as the limits depend on the stages found. The refused program has not
    // been given to anyone yet, so it is deleted here.
    if (!program->Valid(video->TextureBlendStages(), video->SimultaneousTextures())) {
        delete program;
        return nullptr;
    }
    return program;
}

// One array for the whole process, reset on first use. PrepareFixedFunction reads the same records
// through this reference and enables those with a valid type.
std::array<d3d::Light, d3d::kFixedLights>& FixedFunctionLights() {
    static std::array<d3d::Light, d3d::kFixedLights> lights = [] {
        std::array<d3d::Light, d3d::kFixedLights> made{};
        ResetLights(made);
        return made;
    }();
    return lights;
}

// Forgets what was sent, so the next application does not skip a value the device has lost. The
// colours in path.current are kept and go out again because materialChanged is raised.
void ResetFixedFunctionState() {
    VertexPathState& path = PathState();
    for (Remembered& remembered : path.transforms) {
        remembered = {};
    }
    for (Remembered& remembered : path.material) {
        remembered = {};
    }
    path.materialChanged = true;
    ResetLights(FixedFunctionLights());
}
