// The fixed-function pipeline of the device layer: GLSL programs generated from the transforms,
// material, lights, fog and texture-stage states a caller gathers in a `FixedFunctionState`.
//
// The video device fills the state before a draw that runs without a vertex or pixel program
// of its own and asks `FixedFunction` for the generated program of the missing side; the
// pipeline then links it with the other side like any translated program (varyings sit at the
// same semantic locations, platform/d3d/hlsl_translator.h). Programs are made once per distinct
// shape of state (the key: which inputs the vertex declaration has, which stages blend how,
// which lights are on) and kept; the values themselves (matrices, colours, fog range) travel in
// one uniform buffer at binding 3 that `Upload` refreshes when they changed.
//
// Decisions taken for this layer:
// - A stage without a texture samples opaque white; an operation or argument outside the
//   Direct3D tables (the 0x7FFFFFFF the program readers store for a bad keyword) ends the
//   blending at that stage, as a disabled stage does.
// - A vertex without a diffuse colour is white, without a specular colour black.
// - Table fog is computed per vertex like vertex fog, from the camera-space depth; with fog on
//   and neither mode set, the specular alpha is the fog factor.
// - The bump-mapping operations perturb the next stage's coordinates by the bump matrix times
//   the red and green of the bump texture as stored.
// - Clip planes are taken in world space (platform/d3d/program_state.h).
#pragma once

#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/shader_program.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace qz::platform::d3d {

constexpr uint32_t kFixedStages = 8;
constexpr uint32_t kFixedLights = 8;
constexpr uint32_t kStageStateCount = 32;

enum TransformType : uint32_t {
    kTransformView = 2,
    kTransformProjection = 3,
    kTransformTexture0 = 16,
    kTransformWorld = 256,
};

enum TextureStageStateType : uint32_t {
    kTssColorOp = 1,
    kTssColorArg1 = 2,
    kTssColorArg2 = 3,
    kTssAlphaOp = 4,
    kTssAlphaArg1 = 5,
    kTssAlphaArg2 = 6,
    kTssBumpEnvMat00 = 7,
    kTssBumpEnvMat01 = 8,
    kTssBumpEnvMat10 = 9,
    kTssBumpEnvMat11 = 10,
    kTssTexCoordIndex = 11,
    kTssBumpEnvLScale = 22,
    kTssBumpEnvLOffset = 23,
    kTssTextureTransformFlags = 24,
    kTssColorArg0 = 26,
    kTssAlphaArg0 = 27,
    kTssResultArg = 28,
};

enum TextureOp : uint32_t {
    kTopDisable = 1,
    kTopSelectArg1 = 2,
    kTopSelectArg2 = 3,
    kTopModulate = 4,
    kTopModulate2x = 5,
    kTopModulate4x = 6,
    kTopAdd = 7,
    kTopAddSigned = 8,
    kTopAddSigned2x = 9,
    kTopSubtract = 10,
    kTopAddSmooth = 11,
    kTopBlendDiffuseAlpha = 12,
    kTopBlendTextureAlpha = 13,
    kTopBlendFactorAlpha = 14,
    kTopBlendTextureAlphaPm = 15,
    kTopBlendCurrentAlpha = 16,
    kTopPremodulate = 17,
    kTopModulateAlphaAddColour = 18,
    kTopModulateColourAddAlpha = 19,
    kTopModulateInvAlphaAddColour = 20,
    kTopModulateInvColourAddAlpha = 21,
    kTopBumpEnvMap = 22,
    kTopBumpEnvMapLuminance = 23,
    kTopDotProduct3 = 24,
    kTopMultiplyAdd = 25,
    kTopLerp = 26,
};

enum TextureArg : uint32_t {
    kTaDiffuse = 0,
    kTaCurrent = 1,
    kTaTexture = 2,
    kTaTFactor = 3,
    kTaSpecular = 4,
    kTaTemp = 5,
    kTaConstant = 6,
    kTaComplement = 0x10,
    kTaAlphaReplicate = 0x20,
};

// Texture-coordinate generation, in the high word of the coordinate index.
enum TexCoordGeneration : uint32_t {
    kTciCameraSpaceNormal = 0x10000,
    kTciCameraSpacePosition = 0x20000,
    kTciCameraSpaceReflection = 0x30000,
    kTciSphereMap = 0x40000,
};

constexpr uint32_t kTtffProjected = 256;

// Render states read only by the generated programs.
enum FixedRenderState : uint32_t {
    kRsSpecularEnable = 29,
    kRsFogColour = 34,
    kRsFogTableMode = 35,
    kRsFogStart = 36,
    kRsFogEnd = 37,
    kRsFogDensity = 38,
    kRsRangeFogEnable = 48,
    kRsAmbient = 139,
    kRsFogVertexMode = 140,
    kRsColourVertex = 141,
    kRsLocalViewer = 142,
    kRsNormalizeNormals = 143,
    kRsDiffuseMaterialSource = 145,
    kRsSpecularMaterialSource = 146,
    kRsAmbientMaterialSource = 147,
    kRsEmissiveMaterialSource = 148,
};

// Sets the Direct3D start values of the states above that are not 0.
void DefaultFixedFunctionStates(std::array<uint32_t, 256>& states);
// The Direct3D start value of a texture-stage state of a stage.
uint32_t DefaultStageState(uint32_t stage, uint32_t type);

struct Material {
    std::array<float, 4> diffuse{};
    std::array<float, 4> ambient{};
    std::array<float, 4> specular{};
    std::array<float, 4> emissive{};
    float power = 0.0f;
};

enum LightType : uint32_t { kLightPoint = 1, kLightSpot = 2, kLightDirectional = 3 };

struct Light {
    uint32_t type = 0;  // a light of another type gives no light
    std::array<float, 4> diffuse{};
    std::array<float, 4> specular{};
    std::array<float, 4> ambient{};
    std::array<float, 3> position{};
    std::array<float, 3> direction{};
    float range = 0.0f;
    float falloff = 0.0f;
    float attenuation0 = 0.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.0f;
    float phi = 0.0f;
};

// Texture kinds a stage samples.
enum StageTexture : uint8_t { kStageNoTexture = 0, kStage2D = 1, kStageCube = 2, kStageVolume = 3 };

struct FixedFunctionState {
    // Row-major Direct3D matrices (a row vector times the matrix).
    std::array<float, 16> world{};
    std::array<float, 16> view{};
    std::array<float, 16> projection{};
    std::array<std::array<float, 16>, kFixedStages> texture{};
    Material material;
    std::array<Light, kFixedLights> lights{};
    uint32_t enabledLights = 0;  // bit per light
    // kStageStateCount values per stage; the value 0xFDFDFDFD stands for "never set".
    const uint32_t* stageStates = nullptr;
    std::array<StageTexture, kFixedStages> stageTextures{};
    const std::array<uint32_t, 256>* renderStates = nullptr;
    const VertexDeclaration* declaration = nullptr;
    float targetX = 0.0f;  // the viewport within the target, in pixels
    float targetY = 0.0f;
    float targetWidth = 1.0f;
    float targetHeight = 1.0f;
};

// Identity matrix in the state's layout.
std::array<float, 16> IdentityMatrix();

class FixedFunction {
public:
    FixedFunction() = default;
    ~FixedFunction();
    FixedFunction(const FixedFunction&) = delete;
    FixedFunction& operator=(const FixedFunction&) = delete;

    // The generated programs for the state, made on first use; null (with GL's log in
    // `errors`) when GL refuses the text, which is a fault of this layer.
    Shader* VertexShader(const FixedFunctionState& state, std::string* errors = nullptr);
    Shader* PixelShader(const FixedFunctionState& state, std::string* errors = nullptr);
    // The values of the state into the uniform buffer at binding 3; the context must be
    // current.
    void Upload(const FixedFunctionState& state);

    // The text of the programs for a state, for tests and diagnostics.
    static std::string VertexSource(const FixedFunctionState& state);
    static std::string PixelSource(const FixedFunctionState& state);
    size_t ProgramCount() const { return vertex_.size() + pixel_.size(); }

private:
    std::map<std::string, std::unique_ptr<Shader>> vertex_;
    std::map<std::string, std::unique_ptr<Shader>> pixel_;
    uint32_t buffer_ = 0;
    std::vector<float> uploaded_;
};

}  // namespace qz::platform::d3d
