/*
 * Draws Direct3D 9's fixed-function pipeline with generated GLSL programs. The device state is
 * first boiled down to a small shape that holds what the program text branches on; the shape's
 * bytes are the cache key, and a shape not met before is turned into text and compiled. Values
 * that vary without changing the text, such as matrices, material, lights and fog distances, go
 * through one uniform block that Upload fills and binds. The shader lookups and Upload work from
 * the same state, so a draw needs both for the state it uses, with the GL context current.
 */
#include "platform/d3d/fixed_function.h"

#include "platform/d3d/program_state.h"
#include "platform/d3d/render_state_gl.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstring>

namespace qz::platform::d3d {

namespace {

// Marks a stage state that nobody has set; StageState swaps it for the default. Zero can't serve
// as the mark, because zero is a legal value for several stage states.
constexpr uint32_t kUnset = 0xFDFDFDFDu;

// Every entry is a mat4 or vec4, which std140 packs without gaps, so Upload can write the block as
// one run of floats in this order. Scalars ride in spare components: qz_fog is start, end,
// density; qz_target is width, height, x, y; a light position's w is its range and a light
// direction's w its falloff. A change here needs the same change in Upload and kBlockFloats.
const char* const kFixedBlock = R"(layout(std140, binding = 3) uniform qz_FixedFunction
{
    mat4 qz_world;
    mat4 qz_view;
    mat4 qz_projection;
    mat4 qz_texture[8];
    vec4 qz_materialDiffuse;
    vec4 qz_materialAmbient;
    vec4 qz_materialSpecular;
    vec4 qz_materialEmissive;
    vec4 qz_materialPower;
    vec4 qz_ambient;
    vec4 qz_fog;
    vec4 qz_fogColour;
    vec4 qz_textureFactor;
    vec4 qz_target;
    vec4 qz_bump[8];
    vec4 qz_bumpLuminance[8];
    vec4 qz_lightDiffuse[8];
    vec4 qz_lightSpecular[8];
    vec4 qz_lightAmbient[8];
    vec4 qz_lightPosition[8];
    vec4 qz_lightDirection[8];
    vec4 qz_lightAttenuation[8];
    vec4 qz_lightCone[8];
};
)";

// 11 matrices, 10 single vectors, two bump arrays of 8 vectors and seven light arrays of 8
// vectors: 176 + 40 + 64 + 224 = 504 floats, or 2016 bytes.
constexpr size_t kBlockFloats = 11 * 16 + 10 * 4 + 16 * 4 + 7 * 8 * 4;
// Must stay equal to the binding written in the block's text above.
constexpr uint32_t kFixedFunctionBinding = 3;

// Number of components a vertex element type supplies, indexed by the declaration type code. A
// code past the table gives 0, which the vertex text treats as "no such coordinate set".
uint32_t Components(uint8_t type) {
    static const uint8_t kCounts[] = {1, 2, 3, 4, 4, 4, 2, 4, 4, 2, 4, 2, 4, 3, 3, 2, 4};
    return type < sizeof(kCounts) ? kCounts[type] : 0;
}

// Render and stage states carry floats as raw bits, so the bits are copied rather than converted:
// 0x3F800000 becomes 1.0, not 1065353216.0.
float FloatOf(uint32_t bits) {
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Unpacks A8R8G8B8 into r, g, b, a order for the shader: 0x80FF0000 gives 1, 0, 0 and 128/255,
// about 0.5.
void ColourOf(uint32_t argb, float* out) {
    out[0] = static_cast<float>((argb >> 16) & 0xFF) / 255.0f;
    out[1] = static_cast<float>((argb >> 8) & 0xFF) / 255.0f;
    out[2] = static_cast<float>(argb & 0xFF) / 255.0f;
    out[3] = static_cast<float>(argb >> 24) / 255.0f;
}

// Without a render state table every state reads as 0, which turns lighting, specular and fog off.
uint32_t StateValue(const FixedFunctionState& state, uint32_t which) {
    return state.renderStates ? (*state.renderStates)[which] : 0;
}

// The stage states lie in one flat array, kStageStateCount entries per stage. A missing array and
// an unset entry both end in the stage's default.
uint32_t StageState(const FixedFunctionState& state, uint32_t stage, uint32_t type) {
    const uint32_t value =
        state.stageStates ? state.stageStates[stage * kStageStateCount + type] : kUnset;
    return value == kUnset ? DefaultStageState(stage, type) : value;
}

// Relies on the operation codes running without a break from kTopDisable to kTopLerp.
bool KnownOp(uint32_t op) {
    return op >= kTopDisable && op <= kTopLerp;
}

// The low four bits pick the source and the next two are the modifier flags that Argument applies;
// higher bits make the argument unknown. 0x12 passes (source 2 with one flag), 0x40 does not.
bool KnownArg(uint32_t arg) {
    return (arg & ~0x3Fu) == 0 && (arg & 0xF) <= kTaConstant;
}

// ---- What the programs branch on ------------------------------------------------------------

// Every field is 32 bits, so the bytes of a value-initialised shape are a key.
struct VertexShape {
    // Nonzero means the position is already in target pixels, which rules out transforms and
    // lighting.
    uint32_t positionT = 0;
    uint32_t normal = 0;
    uint32_t colour[2] = {0, 0};
    // Component count per coordinate set; 0 means the vertex doesn't have the set.
    uint32_t texCoordSize[8] = {};
    uint32_t texCoordIndex[kFixedStages] = {};
    uint32_t transformFlags[kFixedStages] = {};
    uint32_t lighting = 0;
    // Light type per slot, 0 for a slot that contributes nothing and gets no code.
    uint32_t lightTypes[kFixedLights] = {};
    uint32_t materialSource[4] = {};  // diffuse, specular, ambient, emissive
    uint32_t specular = 0;
    uint32_t normalize = 0;
    uint32_t localViewer = 0;
    // The three fog fields below stay 0 while fog is off, so leftover fog modes don't split the
    // cache.
    uint32_t fog = 0;
    uint32_t fogVertexMode = 0;
    uint32_t fogTableMode = 0;
    uint32_t rangeFog = 0;
};

// Part of PixelShape's key, so it too may hold only 32-bit fields; a smaller one could bring
// padding bytes with arbitrary contents.
struct PixelStage {
    uint32_t colourOp = 0;
    uint32_t colourArg[3] = {0, 0, 0};
    uint32_t alphaOp = 0;
    uint32_t alphaArg[3] = {0, 0, 0};
    uint32_t result = 0;
    uint32_t texture = 0;
    uint32_t transformFlags = 0;
};

struct PixelShape {
    // Only the first stageCount entries are filled; the rest stay zero and so compare equal in the
    // key.
    uint32_t stageCount = 0;
    PixelStage stages[kFixedStages] = {};
    uint32_t specular = 0;
    uint32_t fog = 0;
};

// Collects what the vertex text depends on and zeroes what it wouldn't use under lighting and fog,
// so that states differing only there share a program. With no declaration the vertex counts as
// having a plain position and nothing else.
VertexShape ShapeOfVertex(const FixedFunctionState& state) {
    VertexShape shape{};
    if (state.declaration) {
        for (const VertexElement& element : state.declaration->Elements()) {
            // Stream 0xFF is the end marker of a Direct3D declaration, and types past
            // kDeclFloat16x4 carry no data.
            if (element.stream == 0xFF || element.type > kDeclFloat16x4) {
                continue;
            }
            switch (element.usage) {
                case kDeclUsagePositionT:
                    shape.positionT = element.usageIndex == 0 ? 1 : shape.positionT;
                    break;
                case kDeclUsageNormal:
                    shape.normal = element.usageIndex == 0 ? 1 : shape.normal;
                    break;
                case kDeclUsageColour:
                    if (element.usageIndex < 2) {
                        shape.colour[element.usageIndex] = 1;
                    }
                    break;
                case kDeclUsageTexCoord:
                    if (element.usageIndex < 8) {
                        shape.texCoordSize[element.usageIndex] = Components(element.type);
                    }
                    break;
                default:
                    break;
            }
        }
    }
    for (uint32_t i = 0; i < kFixedStages; ++i) {
        shape.texCoordIndex[i] = StageState(state, i, kTssTexCoordIndex);
        shape.transformFlags[i] = StageState(state, i, kTssTextureTransformFlags);
    }
    // Pre-transformed vertices are never lit, whatever the render state says.
    shape.lighting = StateValue(state, kRsLighting) != 0 && !shape.positionT;
    if (shape.lighting) {
        for (uint32_t i = 0; i < kFixedLights; ++i) {
            const uint32_t type = state.lights[i].type;
            // A light counts only if its bit in enabledLights is set and its type is one of the
            // known ones: with enabledLights 0x5, slots 0 and 2 are considered.
            shape.lightTypes[i] = (state.enabledLights & (1u << i)) && type >= kLightPoint &&
                                          type <= kLightDirectional
                                      ? type
                                      : 0;
        }
        const bool vertexColours = StateValue(state, kRsColourVertex) != 0;
        const uint32_t sources[4] = {
            StateValue(state, kRsDiffuseMaterialSource),
            StateValue(state, kRsSpecularMaterialSource),
            StateValue(state, kRsAmbientMaterialSource),
            StateValue(state, kRsEmissiveMaterialSource),
        };
        // A source colour the vertex lacks falls back to the material.
        for (uint32_t i = 0; i < 4; ++i) {
            // Source 1 is the vertex's first colour and 2 its second, so source - 1 indexes
            // shape.colour. The range test has to come first, or a source of 0 would index before
            // the array.
            const uint32_t source = sources[i];
            shape.materialSource[i] =
                vertexColours && (source == 1 || source == 2) && shape.colour[source - 1] ? source
                                                                                          : 0;
        }
        shape.normalize = StateValue(state, kRsNormalizeNormals) != 0;
        shape.localViewer = StateValue(state, kRsLocalViewer) != 0;
    }
    shape.specular = StateValue(state, kRsSpecularEnable) != 0;
    shape.fog = StateValue(state, kRsFogEnable) != 0;
    if (shape.fog) {
        // Two bits hold the modes 0 to 3 that FogFactor and VertexText tell apart.
        shape.fogVertexMode = StateValue(state, kRsFogVertexMode) & 3;
        shape.fogTableMode = StateValue(state, kRsFogTableMode) & 3;
        shape.rangeFog = StateValue(state, kRsRangeFogEnable) != 0;
    }
    return shape;
}

// Gathers the stages up to the first one that is disabled or holds an operation or argument this
// layer doesn't know; the stages after it are ignored even if they are enabled. The kept stages
// therefore have no gaps, and entry i is device stage i, which the sampler bindings and varyings
// in PixelText depend on.
PixelShape ShapeOfPixel(const FixedFunctionState& state) {
    PixelShape shape{};
    for (uint32_t i = 0; i < kFixedStages; ++i) {
        PixelStage stage{};
        stage.colourOp = StageState(state, i, kTssColorOp);
        if (stage.colourOp == kTopDisable || !KnownOp(stage.colourOp)) {
            break;
        }
        stage.colourArg[0] = StageState(state, i, kTssColorArg0);
        stage.colourArg[1] = StageState(state, i, kTssColorArg1);
        stage.colourArg[2] = StageState(state, i, kTssColorArg2);
        stage.alphaOp = StageState(state, i, kTssAlphaOp);
        stage.alphaArg[0] = StageState(state, i, kTssAlphaArg0);
        stage.alphaArg[1] = StageState(state, i, kTssAlphaArg1);
        stage.alphaArg[2] = StageState(state, i, kTssAlphaArg2);
        // Any result argument but temp means current, so odd values don't create extra programs.
        stage.result = StageState(state, i, kTssResultArg) == kTaTemp ? kTaTemp : kTaCurrent;
        stage.texture = state.stageTextures[i];
        stage.transformFlags = StageState(state, i, kTssTextureTransformFlags);
        bool known = KnownOp(stage.alphaOp);
        for (uint32_t a = 0; a < 3; ++a) {
            known = known && KnownArg(stage.colourArg[a]) && KnownArg(stage.alphaArg[a]);
        }
        // Stopping here keeps unknown codes away from Argument and Operation, whose default
        // branches would otherwise turn them into something else.
        if (!known) {
            break;
        }
        shape.stages[shape.stageCount++] = stage;
    }
    shape.specular = StateValue(state, kRsSpecularEnable) != 0;
    shape.fog = StateValue(state, kRsFogEnable) != 0;
    return shape;
}

// Takes the raw bytes as the key, so Shape must have no padding and no pointers. Two shapes share
// a program exactly when all their bytes are equal.
template <typename Shape>
std::string KeyOf(const Shape& shape) {
    return std::string(reinterpret_cast<const char*>(&shape), sizeof(shape));
}

std::string Number(uint32_t value) {
    return std::to_string(value);
}

// ---- Vertex program text --------------------------------------------------------------------

std::string FogFactor(uint32_t mode, const std::string& distance) {
    // Gives the share of the surface colour that survives, unclamped; the caller clamps it. Mode 1
    // is exponential, 2 exponential squared, and the rest linear: with start 10, end 50 and
    // distance 20 the factor is (50 - 20) / (50 - 10) = 0.75.
    switch (mode) {
        case 1:
            return "exp(-qz_fog.z * " + distance + ")";
        case 2:
            return "exp(-(qz_fog.z * " + distance + ") * (qz_fog.z * " + distance + "))";
        default:
            return "((qz_fog.y - " + distance + ") / (qz_fog.y - qz_fog.x))";
    }
}

// The vertex colour names returned here are declared only if the vertex has that colour;
// ShapeOfVertex made sure of it by resetting the source to 0 otherwise.
std::string MaterialColour(uint32_t source, const char* material) {
    if (source == 1) {
        return "qz_colour0";
    }
    if (source == 2) {
        return "qz_colour1";
    }
    return material;
}

// A four-component input read through the packed-type fix-up of the program-state block.
std::string PackedAwareInput(uint32_t location, const std::string& name) {
    // The macro lets the rest of the text use the plain name while each use goes through
    // qz_VertexInput with its location. A #define must have a line of its own, hence the line
    // breaks around it.
    const std::string raw = "qz_input" + Number(location);
    return "layout(location = " + Number(location) + ") in vec4 " + raw + ";\n#define " + name +
           " qz_VertexInput(" + raw + ", " + Number(location) + "u)\n";
}

// Builds the program from top to bottom: blocks, inputs, position, normal, lighting, texture
// coordinates, fog, clip distances. Input locations are fixed: 0 position, 3 normal, 4 and 5
// colours, 8 to 15 coordinate sets; vertex attributes must be fed to these numbers.
std::string VertexText(const VertexShape& s) {
    std::string t = "#version 450 core\n";
    t += kProgramStateBlock;
    t += kFixedBlock;
    t += PackedAwareInput(0, "qz_position");
    if (s.normal) {
        t += "layout(location = 3) in vec3 qz_normal;\n";
    }
    for (uint32_t i = 0; i < 2; ++i) {
        if (s.colour[i]) {
            t += PackedAwareInput(4 + i, "qz_colour" + Number(i));
        }
    }
    for (uint32_t i = 0; i < 8; ++i) {
        if (s.texCoordSize[i]) {
            t += PackedAwareInput(8 + i, "qz_texCoord" + Number(i));
        }
    }
    // All eleven varyings are declared whatever the shape, and PixelText declares the same ones,
    // so any vertex program fits any pixel program. 0 is diffuse, 1 specular, 2 onwards the stage
    // coordinates and 10 the fog factor.
    for (uint32_t i = 0; i <= 10; ++i) {
        t += "layout(location = " + Number(i) + ") out vec4 qz_varying" + Number(i) + ";\n";
    }
    t += "void main()\n{\n";
    // The pixel position is scaled to clip space and then multiplied by w, which the perspective
    // divide takes out again; this keeps the interpolation of the other outputs
    // perspective-correct. On a 640 wide target at x 0, a vertex at 320 gives 320 / 640 * 2 - 1 =
    // 0. World and eye get placeholder values because later text names them.
    if (s.positionT) {
        // Pre-transformed vertices are in pixels of the target, with the reciprocal of w.
        t += "    float w = qz_position.w != 0.0 ? 1.0 / qz_position.w : 1.0;\n"
             "    vec4 world = vec4(0.0, 0.0, 0.0, 1.0);\n"
             "    vec4 eye = vec4(0.0, 0.0, 0.0, 1.0);\n"
             "    gl_Position = vec4((qz_position.x - qz_target.z) / qz_target.x * 2.0 - 1.0,\n"
             "                       1.0 - (qz_position.y - qz_target.w) / qz_target.y * 2.0,\n"
             "                       qz_position.z, 1.0) * w;\n";
    } else {
        // GLSL reads each four uploaded floats as a column, so matrices stored row by row for
        // Direct3D's row vectors work here untransposed with the vector on the right.
        t += "    vec4 world = qz_world * qz_position;\n"
             "    vec4 eye = qz_view * world;\n"
             "    gl_Position = qz_projection * eye;\n";
    }
    // The inverse transpose keeps normals perpendicular to the surface under uneven scaling. A
    // vertex without a normal gets a zero one, which makes the diffuse part of every light zero.
    t += "    mat3 normalMatrix = transpose(inverse(mat3(qz_view * qz_world)));\n";
    t += s.normal ? "    vec3 normal = normalMatrix * qz_normal;\n"
                  : "    vec3 normal = vec3(0.0, 0.0, 0.0);\n";
    // The length test avoids normalizing a zero vector, whose result is undefined.
    if (s.normalize) {
        t += "    if (dot(normal, normal) > 0.0) normal = normalize(normal);\n";
    }
    // A vertex without colours counts as opaque white diffuse and black specular with alpha 0.
    const std::string diffuseIn = s.colour[0] ? "qz_colour0" : "vec4(1.0)";
    const std::string specularIn = s.colour[1] ? "qz_colour1" : "vec4(0.0)";
    if (!s.lighting) {
        t += "    vec4 diffuse = " + diffuseIn + ";\n";
        t += "    vec4 specular = " + specularIn + ";\n";
    } else {
        t += "    vec4 matDiffuse = " + MaterialColour(s.materialSource[0], "qz_materialDiffuse") +
             ";\n";
        t +=
            "    vec4 matSpecular = " + MaterialColour(s.materialSource[1], "qz_materialSpecular") +
            ";\n";
        t += "    vec4 matAmbient = " + MaterialColour(s.materialSource[2], "qz_materialAmbient") +
             ";\n";
        t +=
            "    vec4 matEmissive = " + MaterialColour(s.materialSource[3], "qz_materialEmissive") +
            ";\n";
        // Light that needs no lamp: emission plus the global ambient. The blocks below add to lit
        // and shine.
        t += "    vec3 lit = matEmissive.rgb + qz_ambient.rgb * matAmbient.rgb;\n"
             "    vec3 shine = vec3(0.0);\n";
        // Lighting runs in camera space with the eye at the origin, so the way to the viewer is
        // -eye. Without the local viewer a constant direction along -z stands in, as for a viewer
        // infinitely far away.
        t += s.localViewer ? "    vec3 toViewer = normalize(-eye.xyz);\n"
                           : "    vec3 toViewer = vec3(0.0, 0.0, -1.0);\n";
        // The loop is unrolled into one braced block per active light; the braces let each block
        // declare the same local names again.
        for (uint32_t i = 0; i < kFixedLights; ++i) {
            const uint32_t type = s.lightTypes[i];
            if (type == 0) {
                continue;
            }
            const std::string n = Number(i);
            t += "    {\n";
            // The direction points away from the light, hence the minus, and its w of 0 keeps the
            // view's translation out. There is no attenuation or range.
            if (type == kLightDirectional) {
                t += "        vec3 toLight = normalize(-(qz_view * vec4(qz_lightDirection[" + n +
                     "].xyz, 0.0)).xyz);\n"
                     "        float strength = 1.0;\n";
            } else {
                // Strength is 0 beyond the range, otherwise 1 / (a0 + a1 * d + a2 * d * d):
                // factors 1, 0, 0.25 at distance 2 give 1 / 2. A divisor that isn't positive
                // counts as full strength, and a vertex exactly at the light gets a zero direction
                // instead of a division by zero.
                t += "        vec3 offset = (qz_view * vec4(qz_lightPosition[" + n +
                     "].xyz, 1.0)).xyz - eye.xyz;\n"
                     "        float distance = length(offset);\n"
                     "        vec3 toLight = distance > 0.0 ? offset / distance : vec3(0.0);\n"
                     "        vec4 a = qz_lightAttenuation[" +
                     n +
                     "];\n"
                     "        float divisor = a.x + a.y * distance + a.z * distance * distance;\n"
                     "        float strength = distance > qz_lightPosition[" +
                     n + "].w ? 0.0 : (divisor > 0.0 ? 1.0 / divisor : 1.0);\n";
                // rho is the cosine between the spot's axis and the ray to the vertex; Upload puts
                // the cosines of half the inner and outer angle in cone.x and cone.y. With 0.9 and
                // 0.5, a rho of 0.7 and falloff 1 give (0.7 - 0.5) / 0.4 = 0.5. The 1e-6 keeps the
                // divisor from being zero when both angles are equal.
                if (type == kLightSpot) {
                    t += "        float rho = dot(-toLight, normalize((qz_view * vec4("
                         "qz_lightDirection[" +
                         n +
                         "].xyz, 0.0)).xyz));\n"
                         "        vec4 cone = qz_lightCone[" +
                         n +
                         "];\n"
                         "        float spot = rho > cone.x ? 1.0 : (rho <= cone.y ? 0.0 :\n"
                         "            pow(clamp((rho - cone.y) / max(cone.x - cone.y, 1e-6), "
                         "0.0, 1.0), qz_lightDirection[" +
                         n +
                         "].w));\n"
                         "        strength *= spot;\n";
                }
            }
            // The light's ambient part is weakened by distance and cone but not by the facing
            // angle.
            t += "        float facing = max(dot(normal, toLight), 0.0);\n"
                 "        lit += strength * (qz_lightAmbient[" +
                 n + "].rgb * matAmbient.rgb + facing * qz_lightDiffuse[" + n +
                 "].rgb * matDiffuse.rgb);\n";
            // The facing test keeps highlights off surfaces turned away from the light, where the
            // halfway vector alone could still give one.
            if (s.specular) {
                t += "        vec3 halfway = normalize(toLight + toViewer);\n"
                     "        if (facing > 0.0) shine += strength * pow(max(dot(normal, halfway), "
                     "0.0), qz_materialPower.x) * qz_lightSpecular[" +
                     n + "].rgb * matSpecular.rgb;\n";
            }
            t += "    }\n";
        }
        // Lights never change alpha: it comes straight from the diffuse and specular material
        // sources.
        t += "    vec4 diffuse = clamp(vec4(lit, matDiffuse.a), 0.0, 1.0);\n"
             "    vec4 specular = clamp(vec4(shine, matSpecular.a), 0.0, 1.0);\n";
    }
    t += "    qz_varying0 = diffuse;\n    qz_varying1 = specular;\n";
    for (uint32_t i = 0; i < kFixedStages; ++i) {
        // The low 16 bits choose a coordinate set and the high 16 a generation mode, which wins
        // over the set. The low byte of the transform flags is the component count, and 0 switches
        // the texture matrix off.
        const uint32_t index = s.texCoordIndex[i] & 0xFFFF;
        const uint32_t generation = s.texCoordIndex[i] & 0xFFFF0000u;
        const uint32_t count = s.transformFlags[i] & 0xFF;
        const std::string out = "qz_varying" + Number(2 + i);
        std::string input;
        if (generation == kTciCameraSpaceNormal) {
            input = "vec4(normal, 1.0)";
        } else if (generation == kTciCameraSpacePosition) {
            input = "vec4(eye.xyz, 1.0)";
        } else if (generation == kTciCameraSpaceReflection) {
            input = "vec4(reflect(normalize(eye.xyz), normal), 1.0)";
        } else if (generation == kTciSphereMap) {
            input = "qz_SphereMap(reflect(normalize(eye.xyz), normal))";
        } else if (index < 8 && s.texCoordSize[index]) {
            // With a transform, a 2D coordinate (0.25, 0.5) enters as (0.25, 0.5, 1, 0). Without
            // one the input passes through as GL fills it, with 0, 0, 1 for missing y, z and w.
            const std::string name = "qz_texCoord" + Number(index);
            // A transform reads missing components the way Direct3D pads them: the one after
            // the last is 1, so a 2D coordinate takes the third row as its translation.
            switch (count ? s.texCoordSize[index] : 4) {
                case 1:
                    input = "vec4(" + name + ".x, 1.0, 0.0, 0.0)";
                    break;
                case 2:
                    input = "vec4(" + name + ".xy, 1.0, 0.0)";
                    break;
                case 3:
                    input = "vec4(" + name + ".xyz, 1.0)";
                    break;
                default:
                    input = name;
                    break;
            }
        } else {
            // The stage asks for a set the vertex doesn't have; the varying must still be written.
            input = "vec4(0.0, 0.0, 0.0, 1.0)";
        }
        // The matrix belongs to the stage, not to the coordinate set, so two stages can transform
        // one set differently.
        if (count != 0) {
            t += "    " + out + " = qz_texture[" + Number(i) + "] * " + input + ";\n";
        } else {
            t += "    " + out + " = " + input + ";\n";
        }
    }
    if (!s.fog) {
        t += "    qz_varying10 = vec4(1.0, 0.0, 0.0, 1.0);\n";
    } else {
        // Table fog takes precedence over vertex fog, and either is computed here per vertex and
        // interpolated. With fog on and both modes 0, the specular alpha is the fog factor.
        const uint32_t mode = s.fogTableMode ? s.fogTableMode : s.fogVertexMode;
        if (mode == 0) {
            t += "    qz_varying10 = vec4(specular.a, 0.0, 0.0, 1.0);\n";
        } else {
            // Range fog applies to vertex fog only. An eye position of (3, 0, 4) is at distance 5
            // by range and 4 by depth.
            const std::string distance =
                s.rangeFog && !s.fogTableMode ? "length(eye.xyz)" : "abs(eye.z)";
            t += "    qz_varying10 = vec4(clamp(" + FogFactor(mode, distance) +
                 ", 0.0, 1.0), 0.0, 0.0, 1.0);\n";
        }
    }
    // Every plane's distance is written, since an enabled plane reading an unwritten distance is
    // undefined. A negative distance clips; the constant 1.0 keeps pre-transformed vertices whole,
    // as their world position is only a placeholder.
    for (uint32_t i = 0; i < kUserClipPlanes; ++i) {
        const std::string n = Number(i);
        t += s.positionT
                 ? "    gl_ClipDistance[" + n + "] = 1.0;\n"
                 : "    gl_ClipDistance[" + n + "] = dot(world, qz_clipPlanes[" + n + "]);\n";
    }
    t += "}\n";
    // The sphere map helper goes before main.
    const std::string helper =
        "vec4 qz_SphereMap(vec3 r)\n{\n"
        "    float m = 2.0 * sqrt(r.x * r.x + r.y * r.y + (r.z - 1.0) * (r.z - 1.0));\n"
        "    return m > 0.0 ? vec4(r.x / m + 0.5, -r.y / m + 0.5, 0.0, 1.0) : vec4(0.5, 0.5, "
        "0.0, 1.0);\n}\n";
    // Inserts at the first "void main()" in the text, so neither shared block may contain that
    // string. The helper's r.z - 1.0 fits a view along +z: a reflection of (0, 0, -1) gives m = 4
    // and the map's centre (0.5, 0.5), while (0, 0, 1) gives m = 0 and takes the fallback.
    const size_t main = t.find("void main()");
    t.insert(main, helper);
    return t;
}

// ---- Pixel program text ---------------------------------------------------------------------

std::string Argument(uint32_t arg, const std::string& texel) {
    // The replicate flag must be applied before the complement, so that both together give one
    // minus alpha. Each result is a name, a constructor call or a bracketed expression, which lets
    // Operation paste it next to any operator.
    std::string value;
    switch (arg & 0xF) {
        case kTaDiffuse:
            value = "diffuse";
            break;
        case kTaCurrent:
            value = "current";
            break;
        case kTaTexture:
            value = texel;
            break;
        case kTaTFactor:
            value = "qz_textureFactor";
            break;
        case kTaSpecular:
            value = "specular";
            break;
        case kTaTemp:
            value = "temp";
            break;
        default:
            value = "vec4(1.0)";  // per-stage constants are not kept by this layer
            break;
    }
    if (arg & kTaAlphaReplicate) {
        value = "vec4((" + value + ").a)";
    }
    if (arg & kTaComplement) {
        value = "(vec4(1.0) - " + value + ")";
    }
    return value;
}

// One blending operation on vec4 arguments; the caller keeps the colour or alpha part.
std::string Operation(uint32_t op, const std::string& a0, const std::string& a1,
                      const std::string& a2, const std::string& texel) {
    // The returned text isn't bracketed as a whole, so callers must put brackets around it before
    // taking .rgb or .a. In the mix forms a factor of 1 yields the first argument and 0 the
    // second.
    switch (op) {
        case kTopSelectArg1:
            return a1;
        case kTopSelectArg2:
            return a2;
        case kTopModulate:
            return a1 + " * " + a2;
        case kTopModulate2x:
            return a1 + " * " + a2 + " * 2.0";
        case kTopModulate4x:
            return a1 + " * " + a2 + " * 4.0";
        case kTopAdd:
            return a1 + " + " + a2;
        case kTopAddSigned:
            // One half is the neutral value: 0.7 + 0.6 - 0.5 = 0.8.
            return a1 + " + " + a2 + " - vec4(0.5)";
        case kTopAddSigned2x:
            return "(" + a1 + " + " + a2 + " - vec4(0.5)) * 2.0";
        case kTopSubtract:
            return a1 + " - " + a2;
        case kTopAddSmooth:
            // Adds without passing 1 for inputs in 0..1: 0.5 and 0.5 give 0.75.
            return a1 + " + " + a2 + " * (vec4(1.0) - " + a1 + ")";
        case kTopBlendDiffuseAlpha:
            return "mix(" + a2 + ", " + a1 + ", diffuse.a)";
        case kTopBlendTextureAlpha:
            return "mix(" + a2 + ", " + a1 + ", " + texel + ".a)";
        case kTopBlendFactorAlpha:
            return "mix(" + a2 + ", " + a1 + ", qz_textureFactor.a)";
        case kTopBlendTextureAlphaPm:
            // The first argument is taken as already multiplied by the texture's alpha, so only
            // the second is scaled.
            return a1 + " + " + a2 + " * (1.0 - " + texel + ".a)";
        case kTopBlendCurrentAlpha:
            return "mix(" + a2 + ", " + a1 + ", current.a)";
        case kTopModulateAlphaAddColour:
            return a1 + " + (" + a1 + ").a * " + a2;
        case kTopModulateColourAddAlpha:
            return a1 + " * " + a2 + " + vec4((" + a1 + ").a)";
        case kTopModulateInvAlphaAddColour:
            return "(1.0 - (" + a1 + ").a) * " + a2 + " + " + a1;
        case kTopModulateInvColourAddAlpha:
            return "(vec4(1.0) - " + a1 + ") * " + a2 + " + vec4((" + a1 + ").a)";
        case kTopDotProduct3:
            // Colours stand for vectors with 0.5 as zero; (1, 0.5, 0.5) with itself gives 4 * 0.25
            // = 1. The scalar fills all four components, which is why the caller can take its
            // alpha too.
            return "vec4(clamp(4.0 * dot((" + a1 + ").rgb - vec3(0.5), (" + a2 +
                   ").rgb - vec3(0.5)), 0.0, 1.0))";
        case kTopMultiplyAdd:
            return a0 + " + " + a1 + " * " + a2;
        case kTopLerp:
            return "mix(" + a2 + ", " + a1 + ", " + a0 + ")";
        default:  // pre-modulation keeps the first argument
            return a1;
    }
}

// Writes each stage as a braced block that reads and updates current or temp, then adds specular,
// fog and the alpha test in that order. With no stages the pixel is the interpolated diffuse
// colour.
std::string PixelText(const PixelShape& s) {
    std::string t = "#version 450 core\n";
    t += kProgramStateBlock;
    t += kFixedBlock;
    for (uint32_t i = 0; i <= 10; ++i) {
        t += "layout(location = " + Number(i) + ") in vec4 qz_varying" + Number(i) + ";\n";
    }
    for (uint32_t i = 0; i < s.stageCount; ++i) {
        // Indexed by the stage's texture kind, so the order must follow those constants. A stage
        // without a texture declares no sampler and reads white below.
        static const char* const kSamplers[] = {"", "sampler2D", "samplerCube", "sampler3D"};
        if (s.stages[i].texture != kStageNoTexture) {
            t += "layout(binding = " + Number(i) + ") uniform " + kSamplers[s.stages[i].texture] +
                 " qz_stage" + Number(i) + ";\n";
        }
    }
    t += "layout(location = 0) out vec4 qz_pixel;\n";
    // These variables carry results from stage to stage. Since current starts as diffuse, the
    // first stage's "current" argument is the vertex colour.
    t += "void main()\n{\n"
         "    vec4 diffuse = qz_varying0;\n"
         "    vec4 specular = qz_varying1;\n"
         "    vec4 current = diffuse;\n"
         "    vec4 temp = vec4(0.0);\n"
         "    vec2 bump = vec2(0.0);\n"
         "    float luminance = 1.0;\n";
    for (uint32_t i = 0; i < s.stageCount; ++i) {
        const PixelStage& stage = s.stages[i];
        const std::string n = Number(i);
        const std::string texel = "texel" + n;
        t += "    {\n        vec4 coords = qz_varying" + Number(2 + i) + ";\n";
        const uint32_t count = stage.transformFlags & 0xFF;
        // Projection divides by the last component the count names: (2, 4, 2) with count 3 becomes
        // (1, 2, 1). The count test also keeps the kLast index in range, and a zero divisor is
        // replaced by 1.
        if ((stage.transformFlags & kTtffProjected) && count >= 2 && count <= 4) {
            static const char* const kLast[] = {"", "", "y", "z", "w"};
            t += "        coords /= (coords." + std::string(kLast[count]) + " != 0.0 ? coords." +
                 kLast[count] + " : 1.0);\n";
        }
        // The offset comes from a bump stage just before this one and is added after the
        // projective divide.
        t += "        coords.xy += bump;\n";
        if (stage.texture == kStage2D) {
            t += "        vec4 " + texel + " = texture(qz_stage" + n + ", coords.xy);\n";
        } else if (stage.texture != kStageNoTexture) {
            t += "        vec4 " + texel + " = texture(qz_stage" + n + ", coords.xyz);\n";
        } else {
            t += "        vec4 " + texel + " = vec4(1.0);\n";
        }
        // Both bump effects are set back once used, so they reach only the next stage.
        t += "        " + texel +
             ".rgb *= luminance;\n"
             "        bump = vec2(0.0);\n"
             "        luminance = 1.0;\n";
        // A bump stage leaves current and temp alone and only prepares the next lookup. The two
        // halves of qz_bump are matrix columns, so the offset is (m00 * u + m10 * v, m01 * u + m11
        // * v), matching the order Upload packs them in.
        if (stage.colourOp == kTopBumpEnvMap || stage.colourOp == kTopBumpEnvMapLuminance) {
            t += "        bump = mat2(qz_bump[" + n + "].xy, qz_bump[" + n + "].zw) * " + texel +
                 ".xy;\n";
            if (stage.colourOp == kTopBumpEnvMapLuminance) {
                t += "        luminance = " + texel + ".b * qz_bumpLuminance[" + n +
                     "].x + qz_bumpLuminance[" + n + "].y;\n";
            }
            t += "    }\n";
            continue;
        }
        const std::string colour = Operation(stage.colourOp, Argument(stage.colourArg[0], texel),
                                             Argument(stage.colourArg[1], texel),
                                             Argument(stage.colourArg[2], texel), texel);
        std::string alpha;
        // The dot product fills alpha as well and overrides the alpha operation. With alpha
        // disabled, current's alpha is kept even when the result goes to temp.
        if (stage.colourOp == kTopDotProduct3) {
            alpha = "(" + colour + ").a";
        } else if (stage.alphaOp == kTopDisable || stage.alphaOp == kTopBumpEnvMap ||
                   stage.alphaOp == kTopBumpEnvMapLuminance) {
            alpha = "current.a";
        } else {
            alpha = "(" +
                    Operation(stage.alphaOp, Argument(stage.alphaArg[0], texel),
                              Argument(stage.alphaArg[1], texel),
                              Argument(stage.alphaArg[2], texel), texel) +
                    ").a";
        }
        const char* target = stage.result == kTaTemp ? "temp" : "current";
        // Colour and alpha are assigned together, so the alpha expression still sees the old
        // current. The clamp after each stage matters: modulate 2x of 0.8 and 0.9 is 1.44 and the
        // next stage must see 1.
        t += "        " + std::string(target) + " = clamp(vec4((" + colour + ").rgb, " + alpha +
             "), 0.0, 1.0);\n    }\n";
    }
    // The output is taken from current; a value left in temp is dropped.
    t += "    vec4 colour = current;\n";
    if (s.specular) {
        t += "    colour.rgb = clamp(colour.rgb + specular.rgb, 0.0, 1.0);\n";
    }
    // Fog comes after specular so that highlights fade too; a factor of 1 keeps the colour and 0
    // gives pure fog colour. Alpha is untouched, so the test below sees the stages' own alpha.
    if (s.fog) {
        t += "    colour.rgb = mix(qz_fogColour.rgb, colour.rgb, clamp(qz_varying10.x, 0.0, "
             "1.0));\n";
    }
    t += "    if (!qz_AlphaPasses(colour.a)) discard;\n"
         "    qz_pixel = colour;\n}\n";
    return t;
}

// Returns the cached shader for the key or compiles and stores one. The cache keeps ownership, and
// the pointer stays good as long as its entry does, since the map holds the shader by unique_ptr.
// A failure returns null, puts the log in errors if given, and isn't remembered, so the next call
// compiles again.
Shader* Make(std::map<std::string, std::unique_ptr<Shader>>& cache, const std::string& key,
             ShaderStage stage, const std::string& text, std::string* errors) {
    const auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second.get();
    }
    TranslatedStage translated;
    translated.stage = stage;
    translated.glsl = text;
    std::string log;
    std::unique_ptr<Shader> shader = Shader::Create(translated, log);
    if (!shader) {
        if (errors) {
            *errors = log;
        }
        return nullptr;
    }
    Shader* made = shader.get();
    cache.emplace(key, std::move(shader));
    return made;
}

void Put(std::vector<float>& out, const float* values, size_t count) {
    out.insert(out.end(), values, values + count);
}

}  // namespace

// Sets just the states whose default isn't zero here and leaves the other entries as the caller
// had them. Floats are stored as raw bits, which Upload reads back through FloatOf.
void DefaultFixedFunctionStates(std::array<uint32_t, 256>& states) {
    states[kRsFogEnd] = 0x3F800000u;      // 1.0
    states[kRsFogDensity] = 0x3F800000u;  // 1.0
    states[kRsColourVertex] = 1;
    states[kRsLocalViewer] = 1;
    states[kRsDiffuseMaterialSource] = 1;
    states[kRsSpecularMaterialSource] = 2;
}

// Out of the box stage 0 multiplies the texture by the diffuse colour and takes the texture's
// alpha, and the later stages are off. The 0 for the other types also reads as 0.0 for the bump
// values.
uint32_t DefaultStageState(uint32_t stage, uint32_t type) {
    switch (type) {
        case kTssColorOp:
            return stage == 0 ? kTopModulate : kTopDisable;
        case kTssAlphaOp:
            return stage == 0 ? kTopSelectArg1 : kTopDisable;
        case kTssColorArg1:
        case kTssAlphaArg1:
            return kTaTexture;
        case kTssColorArg2:
        case kTssAlphaArg2:
        case kTssColorArg0:
        case kTssAlphaArg0:
        case kTssResultArg:
            return kTaCurrent;
        case kTssTexCoordIndex:
            return stage;
        default:
            return 0;
    }
}

std::array<float, 16> IdentityMatrix() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// A zero name means Upload never ran, so no GL call is made; otherwise the context must be current
// here.
FixedFunction::~FixedFunction() {
    if (buffer_) {
        glDeleteBuffers(1, &buffer_);
    }
}

// Gives the text alone, without compiling, caching or any GL call.
std::string FixedFunction::VertexSource(const FixedFunctionState& state) {
    return VertexText(ShapeOfVertex(state));
}

std::string FixedFunction::PixelSource(const FixedFunctionState& state) {
    return PixelText(ShapeOfPixel(state));
}

Shader* FixedFunction::VertexShader(const FixedFunctionState& state, std::string* errors) {
    const VertexShape shape = ShapeOfVertex(state);
    const std::string key = KeyOf(shape);
    // Looking in the cache first avoids building the program text on a hit, as the text passed to
    // Make is built before Make can search.
    if (vertex_.count(key)) {
        return vertex_[key].get();
    }
    return Make(vertex_, key, ShaderStage::kVertex, VertexText(shape), errors);
}

Shader* FixedFunction::PixelShader(const FixedFunctionState& state, std::string* errors) {
    const PixelShape shape = ShapeOfPixel(state);
    const std::string key = KeyOf(shape);
    // Same early lookup as for vertex programs, in a cache of its own; the returned shader stays
    // owned by that cache.
    if (pixel_.count(key)) {
        return pixel_[key].get();
    }
    return Make(pixel_, key, ShaderStage::kPixel, PixelText(shape), errors);
}

// Lays the values out in exactly the order of kFixedBlock, sends them if they differ from the last
// upload, and binds the buffer. The total must come to kBlockFloats, the size the buffer is
// created with.
void FixedFunction::Upload(const FixedFunctionState& state) {
    std::vector<float> data;
    data.reserve(kBlockFloats);
    Put(data, state.world.data(), 16);
    Put(data, state.view.data(), 16);
    Put(data, state.projection.data(), 16);
    for (const auto& matrix : state.texture) {
        Put(data, matrix.data(), 16);
    }
    Put(data, state.material.diffuse.data(), 4);
    Put(data, state.material.ambient.data(), 4);
    Put(data, state.material.specular.data(), 4);
    Put(data, state.material.emissive.data(), 4);
    const float power[4] = {state.material.power, 0, 0, 0};
    Put(data, power, 4);
    float colour[4];
    ColourOf(StateValue(state, kRsAmbient), colour);
    Put(data, colour, 4);
    const float fog[4] = {FloatOf(StateValue(state, kRsFogStart)),
                          FloatOf(StateValue(state, kRsFogEnd)),
                          FloatOf(StateValue(state, kRsFogDensity)), 0.0f};
    Put(data, fog, 4);
    ColourOf(StateValue(state, kRsFogColour), colour);
    Put(data, colour, 4);
    ColourOf(StateValue(state, kRsTextureFactor), colour);
    Put(data, colour, 4);
    const float target[4] = {state.targetWidth, state.targetHeight, state.targetX, state.targetY};
    Put(data, target, 4);
    for (uint32_t i = 0; i < kFixedStages; ++i) {
        // The order 00, 01, 10, 11 makes the xy and zw halves the matrix columns that PixelText
        // builds.
        const float bump[4] = {FloatOf(StageState(state, i, kTssBumpEnvMat00)),
                               FloatOf(StageState(state, i, kTssBumpEnvMat01)),
                               FloatOf(StageState(state, i, kTssBumpEnvMat10)),
                               FloatOf(StageState(state, i, kTssBumpEnvMat11))};
        Put(data, bump, 4);
    }
    for (uint32_t i = 0; i < kFixedStages; ++i) {
        const float luminance[4] = {FloatOf(StageState(state, i, kTssBumpEnvLScale)),
                                    FloatOf(StageState(state, i, kTssBumpEnvLOffset)), 0, 0};
        Put(data, luminance, 4);
    }
    // The block holds one array per light property, not one record per light, so each property
    // needs its own pass over all the lights. Disabled lights are written as well, to keep the
    // array positions fixed.
    for (const Light& light : state.lights) {
        Put(data, light.diffuse.data(), 4);
    }
    for (const Light& light : state.lights) {
        Put(data, light.specular.data(), 4);
    }
    for (const Light& light : state.lights) {
        Put(data, light.ambient.data(), 4);
    }
    for (const Light& light : state.lights) {
        const float position[4] = {light.position[0], light.position[1], light.position[2],
                                   light.range};
        Put(data, position, 4);
    }
    for (const Light& light : state.lights) {
        const float direction[4] = {light.direction[0], light.direction[1], light.direction[2],
                                    light.falloff};
        Put(data, direction, 4);
    }
    for (const Light& light : state.lights) {
        const float attenuation[4] = {light.attenuation0, light.attenuation1, light.attenuation2,
                                      0.0f};
        Put(data, attenuation, 4);
    }
    for (const Light& light : state.lights) {
        // The angles are full cone angles in radians; half of each is measured from the axis, and
        // cosines can be compared directly with the shader's dot product.
        const float cone[4] = {std::cos(light.theta * 0.5f), std::cos(light.phi * 0.5f), 0, 0};
        Put(data, cone, 4);
    }
    // The storage is made on first use and never resized; later uploads overwrite it in place.
    if (!buffer_) {
        glCreateBuffers(1, &buffer_);
        glNamedBufferData(buffer_, static_cast<GLsizeiptr>(kBlockFloats * 4), nullptr,
                          GL_DYNAMIC_DRAW);
    }
    // uploaded_ starts empty, so the first call always sends. After the move data is empty and
    // must not be read again.
    if (data != uploaded_) {
        glNamedBufferSubData(buffer_, 0, static_cast<GLsizeiptr>(data.size() * 4), data.data());
        uploaded_ = std::move(data);
    }
    // Bound even when nothing was sent, because the binding point belongs to the context and other
    // code may have changed it since.
    glBindBufferBase(GL_UNIFORM_BUFFER, kFixedFunctionBinding, buffer_);
}

}  // namespace qz::platform::d3d
