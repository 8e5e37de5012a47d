// Translation of Direct3D 9 HLSL programs into GLSL for the layer's GL 4.5 core context.
//
// A vertex or pixel program source goes through the effect-syntax pre-pass
// (platform/d3d/hlsl_prepass.h), the compiler front end in its Direct3D 9 mode (semantics kept,
// bindings mapped automatically) into SPIR-V, the SPIR-V validator and the cross compiler back
// into GLSL. The result keeps the Direct3D contracts the video device is written against:
//
// - Float constants live in `vs_c[]` (uniform buffer binding 0) and `ps_c[]` (binding 1), one
//   vec4 per Direct3D register, exactly the files the device's constant upload fills. A global
//   takes the register its source states with register(cN); the others take, in declaration
//   order, the lowest free registers that hold them whole. Globals the program never reads take
//   no register and are left out of the constant table, as the Direct3D compiler does.
// - bool and int globals are read from the float registers as well (see the pre-pass); their
//   table entries keep types 1 and 2.
// - Samplers keep their Direct3D sampler numbers: register(sN) or the lowest free number. A
//   pixel sampler N is GL texture unit N; a vertex sampler N (Direct3D sampler 257 + N) is
//   unit 16 + N.
// - Vertex inputs sit at the attribute locations of the vertex declarations (`AttributeLocation`
//   in platform/d3d_buffers.h). Varyings are vec4 at a location fixed by their semantic, so any
//   vertex program links with any pixel program whatever component counts each declares: colours
//   0-1, texture coordinates 0-7 and fog, the outputs of programs up to model 2.0.
// - Every program declares the block of platform/d3d/program_state.h: vertex programs end by
//   writing the user clip distances from their position, pixel programs by the alpha test on
//   their first colour.
// - POSITION (vertex output), PSIZE, DEPTH, VPOS and VFACE become gl_Position, gl_PointSize,
//   gl_FragDepth, gl_FragCoord (pixel coordinates of the pixel's corner) and gl_FrontFacing
//   (+1 front, -1 back).
//
// Sources come from data files, so includes nest 16 deep at most and a define whose name is not
// an identifier is refused (it would turn the preamble into code). The front end is built
// without run-time type information, so this file compiles without the sanitizer's vptr check.
//
// Translation is pure computation and thread-safe; it needs no GL context.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qz::platform::d3d {

enum class ShaderStage : uint8_t { kVertex = 0, kPixel = 1 };

// Raised whenever a change makes earlier translations wrong; stored translations carry it.
constexpr uint32_t kTranslatorVersion = 4;

// Direct3D parameter types of the constant table.
enum ShaderParameterType : uint32_t {
    kParameterVoid = 0,
    kParameterBool = 1,
    kParameterInt = 2,
    kParameterFloat = 3,
    kParameterSampler = 10,
    kParameterSampler1D = 11,
    kParameterSampler2D = 12,
    kParameterSampler3D = 13,
    kParameterSamplerCube = 14,
};

struct ShaderMacro {
    std::string name;
    std::string value;
};

// One top-level constant. Samplers have a count of 1 per element and their sampler number as
// register index.
struct ShaderConstant {
    std::string name;
    uint32_t type = kParameterFloat;
    uint32_t registerIndex = 0;
    uint32_t registerCount = 0;
    uint32_t elements = 1;  // above 1 for arrays
};

struct TranslatedStage {
    ShaderStage stage = ShaderStage::kVertex;
    std::string glsl;
    std::vector<ShaderConstant> constants;
    // Every file the source included, with the text that was read, for cache checks.
    std::vector<std::pair<std::string, std::string>> includes;
};

// Reads an included file; false when there is none (the compile then fails).
using IncludeReader = std::function<bool(const std::string& name, std::string& text)>;

struct TranslateRequest {
    ShaderStage stage = ShaderStage::kVertex;
    std::string source;
    std::string sourceName;  // for messages
    std::vector<ShaderMacro> macros;
    std::string target;  // "vs_1_1" ... "ps_2_0": informs the program, limits nothing
    IncludeReader include;
};

// False with the compiler's own text in `errors` when the program cannot be translated.
bool TranslateHlsl(const TranslateRequest& request, TranslatedStage& out, std::string& errors);

// The location a varying of this semantic ("TEXCOORD3", "COLOR0") takes; -1 for none.
int32_t VaryingLocation(const std::string& semantic);
// The attribute location of a vertex input semantic; -1 for none.
int32_t VertexInputLocation(const std::string& semantic);

}  // namespace qz::platform::d3d
