// The constants and plain types of the Direct3D-shaped device layer (platform/d3d/), in one
// place: result codes, formats, usages, pools, lock flags, states, vertex element codes, query
// flags and the records the layer's calls fill in.
//
// The values are Direct3D 9's, because the engine's records store and compare them; the layer's
// classes (direct3d.h, d3d_buffers.h, d3d_texture.h, d3d_pipeline.h, d3d_query.h,
// d3d_render_target.h) take and return these.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qz::platform {
class NativeWindow;
}

namespace qz::platform::d3d {

using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kInvalidCall = static_cast<Result>(0x8876086Cu);
constexpr Result kNotAvailable = static_cast<Result>(0x8876086Au);
constexpr Result kDeviceLost = static_cast<Result>(0x88760868u);
constexpr Result kDeviceNotReset = static_cast<Result>(0x88760869u);

// What `GetData` answers while the result is not ready yet.
constexpr Result kNotReady = 1;

// Pixel and depth formats by their Direct3D numbers, which texture files and format tables
// store.
enum Format : uint32_t {
    kFormatUnknown = 0,
    kFormatR8G8B8 = 20,
    kFormatA8R8G8B8 = 21,
    kFormatX8R8G8B8 = 22,
    kFormatR5G6B5 = 23,
    kFormatX1R5G5B5 = 24,
    kFormatA1R5G5B5 = 25,
    kFormatA4R4G4B4 = 26,
    kFormatA8 = 28,
    kFormatA2R10G10B10 = 35,
    kFormatA16B16G16R16 = 36,
    kFormatP8 = 41,
    kFormatL8 = 50,
    kFormatA8L8 = 51,
    kFormatD32 = 71,
    kFormatD24S8 = 75,
    kFormatD24X8 = 77,
    kFormatD16 = 80,
    kFormatL16 = 81,
    kFormatR16F = 111,
    kFormatG16R16F = 112,
    kFormatA16B16G16R16F = 113,
    kFormatR32F = 114,
    kFormatG32R32F = 115,
    kFormatA32B32G32R32F = 116,
    // The block formats are named by their four-character codes.
    kFormatDXT1 = 0x31545844,  // 'DXT1'
    kFormatDXT3 = 0x33545844,
    kFormatDXT5 = 0x35545844,
    kFormatInstancing = 0x54534E49,  // the 'INST' probe
};

enum Usage : uint32_t {
    kUsageRenderTarget = 0x1,
    kUsageDepthStencil = 0x2,
    kUsageWriteOnly = 0x8,
    kUsageSoftwareProcessing = 0x10,
    kUsageDynamic = 0x200,
    kUsageQueryPostPixelShaderBlending = 0x80000,
};

enum Pool : uint32_t {
    kPoolDefault = 0,
    kPoolManaged = 1,
    kPoolSystemMemory = 2,
};

// The index sizes of index buffers (Direct3D numbers them among the formats).
enum IndexFormat : uint32_t {
    kFormatIndex16 = 101,
    kFormatIndex32 = 102,
};

enum LockFlags : uint32_t {
    kLockReadOnly = 0x10,
    kLockNoOverwrite = 0x1000,
    kLockDiscard = 0x2000,
};

enum ResourceType : uint32_t {
    kResourceSurface = 1,
    kResourceTexture = 3,
    kResourceVolumeTexture = 4,
    kResourceCubeTexture = 5,
};

enum ClearFlags : uint32_t {
    kClearTarget = 1,
    kClearZBuffer = 2,
    kClearStencil = 4,
};

enum RenderState : uint32_t {
    kStateFillMode = 8,
    kStateCullMode = 22,
    kStatePointSize = 154,
};

enum CreateFlags : uint32_t {
    kCreateFpuPreserve = 0x2,
    kCreateMultithreaded = 0x4,
    kCreateSoftwareVertexProcessing = 0x20,
    kCreateHardwareVertexProcessing = 0x40,
    kCreateMixedVertexProcessing = 0x80,
};

constexpr uint32_t kPresentIntervalDefault = 0;
constexpr uint32_t kPresentIntervalOne = 1;
constexpr uint32_t kPresentIntervalImmediate = 0x80000000u;
constexpr uint32_t kDevCapsHardwareTransformAndLight = 0x10000;
constexpr uint32_t kDevCaps2StreamOffset = 0x1;
constexpr uint32_t kTextureCapsCubeMap = 0x800;
constexpr uint32_t kTextureCapsMipCubeMap = 0x10000;

enum PrimitiveType : uint32_t {
    kPointList = 1,
    kLineList = 2,
    kLineStrip = 3,
    kTriangleList = 4,
    kTriangleStrip = 5,
    kTriangleFan = 6,
};

// Stream frequency flags.
constexpr uint32_t kStreamIndexedData = 0x40000000u;
constexpr uint32_t kStreamInstanceData = 0x80000000u;

constexpr uint32_t kStreamCount = 16;
constexpr uint32_t kSamplerCount = 20;
constexpr uint32_t kSamplerStateCount = 14;
constexpr uint32_t kVertexConstantRegisters = 256;
constexpr uint32_t kPixelConstantRegisters = 224;
// Direct3D sampler numbers of the vertex texture samplers; they use GL units 16 to 19.
constexpr uint32_t kVertexSamplerFirst = 257;
constexpr uint32_t kVertexSamplerCount = 4;

constexpr uint32_t kMaxRenderTargets = 4;

// Upper bound on one buffer's size, so a bad count fails the creation instead of exhausting
// memory.
constexpr uint32_t kMaxBufferLength = 256u << 20;

enum DeclType : uint8_t {
    kDeclFloat1 = 0,
    kDeclFloat2 = 1,
    kDeclFloat3 = 2,
    kDeclFloat4 = 3,
    kDeclColour = 4,
    kDeclUByte4 = 5,
    kDeclShort2 = 6,
    kDeclShort4 = 7,
    kDeclUByte4N = 8,
    kDeclShort2N = 9,
    kDeclShort4N = 10,
    kDeclUShort2N = 11,
    kDeclUShort4N = 12,
    kDeclUDec3 = 13,
    kDeclDec3N = 14,
    kDeclFloat16x2 = 15,
    kDeclFloat16x4 = 16,
    kDeclUnused = 17,
};

enum DeclUsage : uint8_t {
    kDeclUsagePosition = 0,
    kDeclUsageBlendWeight = 1,
    kDeclUsageBlendIndices = 2,
    kDeclUsageNormal = 3,
    kDeclUsagePointSize = 4,
    kDeclUsageTexCoord = 5,
    kDeclUsageTangent = 6,
    kDeclUsageBinormal = 7,
    kDeclUsageTessFactor = 8,
    kDeclUsagePositionT = 9,
    kDeclUsageColour = 10,
    kDeclUsageFog = 11,
    kDeclUsageDepth = 12,
    kDeclUsageSample = 13,
};

// One element of a vertex declaration; the list ends with the element whose stream is 0xFF.
struct VertexElement {
    uint16_t stream = 0;
    uint16_t offset = 0;
    uint8_t type = kDeclFloat3;
    uint8_t method = 0;
    uint8_t usage = kDeclUsagePosition;
    uint8_t usageIndex = 0;
};

enum QueryType : uint32_t {
    kQueryOcclusion = 9,
};

enum IssueFlags : uint32_t {
    kIssueEnd = 1,
    kIssueBegin = 2,
};

constexpr uint32_t kGetDataFlush = 1;

struct AdapterMode {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t refreshRate = 0;
    Format format = kFormatUnknown;
};

struct AdapterIdentifier {
    std::string driver;
    std::string description;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
};

struct Caps {
    uint32_t devCaps = 0;
    uint32_t devCaps2 = 0;
    uint32_t textureCaps = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t numSimultaneousRenderTargets = 0;
    uint32_t maxVertexShaderConst = 0;
    uint32_t maxTextureBlendStages = 0;
    uint32_t maxSimultaneousTextures = 0;
    // Major and minor shader model.
    uint32_t vertexShaderVersion[2] = {0, 0};
    uint32_t pixelShaderVersion[2] = {0, 0};
};

struct PresentParameters {
    uint32_t backBufferWidth = 0;
    uint32_t backBufferHeight = 0;
    Format backBufferFormat = kFormatUnknown;
    uint32_t backBufferCount = 0;
    uint32_t multiSampleType = 0;
    uint32_t multiSampleQuality = 0;
    uint32_t swapEffect = 0;
    NativeWindow* deviceWindow = nullptr;  // null: headless
    bool windowed = true;
    bool enableAutoDepthStencil = false;
    Format autoDepthStencilFormat = kFormatUnknown;
    uint32_t flags = 0;
    uint32_t fullScreenRefreshRate = 0;
    uint32_t presentationInterval = 0;
};

struct GammaRamp {
    std::array<uint16_t, 256> red{};
    std::array<uint16_t, 256> green{};
    std::array<uint16_t, 256> blue{};
};

struct LockedRect {
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
};

struct PipelineCalls {
    uint32_t renderStates = 0;
    uint32_t samplerStates = 0;
    uint32_t streamSources = 0;
    uint32_t streamFrequencies = 0;
    uint32_t indices = 0;
    uint32_t declarations = 0;
    uint32_t vertexConstantUploads = 0;
    uint32_t pixelConstantUploads = 0;
    uint32_t draws = 0;
    uint32_t shaders = 0;
    uint32_t textures = 0;
};

}  // namespace qz::platform::d3d
