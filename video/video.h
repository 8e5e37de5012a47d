// The render device through which all drawing passes.
//
// Exactly one `qzVideo` exists while the engine runs with devices (held by `g_Engine` as its
// frame device, app/engine_interfaces.h; null headless). Subsystems reach it as `EngineVideo()`,
// never by casting the engine's frame device, and no code outside start-up and video/d3d9/ casts
// to the driver: effects and shader instances are made through this interface. Start-up (program/)
// creates it, calls `SetVideoMode` with the main window before anything else, and then every frame
// the engine runs `BeginScene`, the drawing, `EndScene` and `Present`. Other subsystems read its
// public state (screen size, viewport, capability flags, shader models, limits) directly.
//
// Objects whose device parts must be rebuilt when the device is reset register a
// `qzVideoListener`: every listener hears `OnDeviceLost` before anything is released and
// `OnDeviceReset` after everything is made again, in registration order.
#pragma once

#include "app/engine_interfaces.h"
#include "foundation/array.h"
#include "foundation/math/rect.h"
#include "foundation/shared_string.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class qzVideo;
class qzWindow;
class qzTexture;
class qzConsole;
class qzVertexFormat;
class qzVertexBuffer;
class qzIndexBuffer;
class qzShaderInstanceBase;
class qzShaderInstance;
class qzPropertyList;
class qzShaderVarSet;
class qzOcclusionQuery;
struct qzTextureDesc;
struct qzVertexElement;
struct qzVector3;

struct qzSize {
    int32_t width = 0;
    int32_t height = 0;
};

struct qzRange {
    int32_t first = 0;
    int32_t count = 0;
};

// What a render pass asks of the device before it draws: its target (null: the back buffer)
// and, when the flags (qzClearFlags) are not 0, a clear with these values.
struct qzRenderSetup {
    qzTexture* target = nullptr;
    uint32_t clearFlags = 0;
    qzColour clearColour;
    float clearDepth = 1.0f;
    uint8_t clearStencil = 0;
};

// Each channel is the low byte of trunc(channel x 255), packed as A8R8G8B8.
uint32_t PackColour(const qzColour& colour);

class qzVideoListener {
public:
    virtual ~qzVideoListener();
    virtual void OnDeviceLost(qzVideo* video) = 0;
    virtual void OnDeviceReset(qzVideo* video) = 0;

    qzVideo* owner = nullptr;  // null when not registered
};

enum qzVideoCaps : uint32_t {
    kCapsVertexShaders = 1u << 0,
    kCapsHardwareTransform = 1u << 1,
    kCapsInstancing = 1u << 2,
    kCapsPixelShader20 = 1u << 3,
    kCapsDepthTextures = 1u << 4,
    kCapsFloat16Targets = 1u << 5,
    kCapsFloat16Blending = 1u << 6,
    kCapsWireframe = 1u << 7,
};

enum qzPrimitiveType : int32_t {
    kPrimitivePoints = 1,
    kPrimitiveLines = 2,
    kPrimitiveLineStrip = 3,
    kPrimitiveTriangles = 4,
    kPrimitiveTriangleStrip = 5,
    kPrimitiveTriangleFan = 6,
};

// Primitives that n vertices (or indices) make; 0 for unknown types. Inline: every draw asks.
inline int32_t PrimitiveCount(int32_t type, int32_t n) {
    switch (type) {
        case kPrimitivePoints:
            return n;
        case kPrimitiveLines:
            return n / 2;
        case kPrimitiveLineStrip:
            return n - 1;
        case kPrimitiveTriangles:
            return n / 3;
        case kPrimitiveTriangleStrip:
        case kPrimitiveTriangleFan:
            return n - 2;
        default:
            return 0;
    }
}

// One indexed draw with everything it binds, for `qzVideo::DrawIndexedBound`: the vertex
// buffers go to streams 0 onward, then the index buffer, the format and the shader instance
// with its pass key and style id.
struct qzIndexedDraw {
    const std::unique_ptr<qzVertexBuffer>* streams = nullptr;
    size_t streamCount = 0;
    qzIndexBuffer* indexBuffer = nullptr;
    qzVertexFormat* format = nullptr;
    qzShaderInstanceBase* shader = nullptr;
    int32_t passKey = 0;
    uint32_t styleId = 0;
    qzRange indices;
    qzRange vertices;
    int32_t type = 0;
};

// BeginScene, Clear, EndScene and Present are the frame device's.
class qzVideo : public qzFrameDevice {
public:
    struct TargetEntry {
        qzTexture* texture = nullptr;  // null: the back buffer, or the device's own depth
        int32_t index = 0;
    };
    struct Mode {
        int32_t width = 0;
        int32_t height = 0;
        int32_t bits = 0;
    };

    qzVideo();
    ~qzVideo() override;
    qzVideo(const qzVideo&) = delete;
    qzVideo& operator=(const qzVideo&) = delete;

    // Creates the device on the first call, resets it on later ones. A null window keeps the
    // current one.
    virtual void SetVideoMode(qzWindow* window, qzSize size, int32_t formatCode) = 0;
    virtual void AddListener(qzVideoListener* listener) = 0;
    virtual void RemoveListener(qzVideoListener* listener) = 0;
    virtual void SetBrightness(float value) = 0;
    virtual float GetBrightness() const = 0;
    virtual void SetContrast(float value) = 0;
    virtual float GetContrast() const = 0;
    virtual void SetGamma(float value) = 0;
    virtual float GetGamma() const = 0;
    // A variable set (or null to keep the last one) becomes the parent of the debug draws'
    // line shader, so they draw in the caller's view.
    virtual void SetViewport(qzShaderVarSet* variables, const qzFloatRect& rect, float minDepth,
                             float maxDepth) = 0;
    // Tells the listeners around a change of the screen size; the device itself is untouched.
    virtual void SetScreenSize(qzSize size) = 0;
    // The wireframe flag is caps bit 7: the outermost BeginScene draws in lines while it is set.
    bool IsWireframe() const override { return (caps & kCapsWireframe) != 0; }
    void SetWireframe(bool on) override {
        caps = on ? caps | kCapsWireframe : caps & ~static_cast<uint32_t>(kCapsWireframe);
    }

    // The texture cache. A file loads once: later loads of the same file (by its path, or by
    // its key when found under another path) hand out a new handle on the same texture object.
    // A name no folder of the "TextureFactory" holds gives the shared fallback "MISSING".
    // Devices without textures hand out nothing.
    virtual qzTexture* LoadTexture(const qzSharedString& name) {
        (void)name;
        return nullptr;
    }
    // Forgets a cache entry (a texture object, or an animated frame list) under its path and
    // key; entries the cache holds for other objects stay.
    virtual void ReleaseTexture(const qzSharedString& path, uint32_t key, const void* entry) {
        (void)path, (void)key, (void)entry;
    }
    // The most detailed mip level that managed textures use from now on.
    virtual void SetResourceLevel(int32_t level) { (void)level; }
    int32_t ResourceLevel() const { return resourceLevel; }
    void ApplyRenderSetup(const qzRenderSetup& setup);

    // Copies the pixels of a render target, or of level 0 of a texture, into memory: rows of
    // the used width, top row first, packed without padding, at most byteCount bytes (a
    // shorter copy stops at the end of the surface). False when nothing could be read.
    virtual bool ReadRenderTarget(qzTexture* texture, void* destination, uint32_t byteCount) {
        (void)texture, (void)destination, (void)byteCount;
        return false;
    }
    // The hardware mouse cursor. Positions are in the client area of the device's window.
    virtual void ShowCursor(bool show) { (void)show; }
    virtual void SetCursorPosition(int32_t x, int32_t y) { (void)x, (void)y; }
    // The cursor's picture from level 0 of the texture, hot spot at its top left; reports
    // "Success" or "Failed".
    virtual void SetCursorTexture(qzTexture* texture) { (void)texture; }

    // Geometry. Devices without drawing hand out nothing and draw nothing.
    virtual qzVertexFormat* CreateVertexFormat(const qzVertexElement* elements, int32_t count) {
        return nullptr;
    }
    virtual qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic,
                                               bool hardware) {
        return nullptr;
    }
    // 32-bit indices when vertexCount is above 0x10000.
    virtual qzIndexBuffer* CreateIndexBuffer(int32_t indexCount, int32_t vertexCount, bool dynamic,
                                             bool hardware) {
        return nullptr;
    }
    virtual void SetStreamSource(int32_t stream, qzVertexBuffer* buffer) {}
    virtual void SetIndexBuffer(qzIndexBuffer* buffer) {}
    virtual void SetVertexFormat(qzVertexFormat* format) {}
    virtual void SetShader(qzShaderInstanceBase* instance, int32_t passKey, uint32_t styleId) {}
    // A new shader instance of the effect file with the parameters (video/shader_instance.h),
    // returned whether or not the file gave an effect. Instances with an effect stay in the
    // device's refresh list until they are destroyed; the device deletes those still listed
    // when it goes.
    virtual qzShaderInstance* LoadShader(const qzSharedString& name,
                                         const qzPropertyList& parameters) {
        return nullptr;
    }
    // A new shader instance that the caller owns and deletes, kept out of the refresh list; null
    // on a device without effect files.
    virtual qzShaderInstance* CreateShaderInstance(const qzSharedString& name,
                                                   const qzPropertyList& parameters) {
        return nullptr;
    }
    // Called by an instance that goes: the device forgets it (drops it from its refresh list).
    virtual void ForgetShaderInstance(qzShaderInstance* instance) {}
    // Reads every loaded effect file again, then refreshes the listed instances.
    virtual void ReloadShaders() {}
    // Makes every listed instance look its variables up again.
    virtual void RefreshShaderInstances() {}
    virtual void SetShaderDetailLevel(int32_t level) {}
    virtual void Draw(qzRange vertices, int32_t type) {}
    virtual void DrawIndexed(qzRange indices, qzRange vertices, int32_t type) {}
    // SetStreamSource for each stream, SetIndexBuffer, SetVertexFormat, SetShader and
    // DrawIndexed, in that order, as one call: a device may take the whole draw at once.
    virtual void DrawIndexedBound(const qzIndexedDraw& draw);
    // Debug draws from memory, in one colour or a colour per position (range's first onward).
    // The indexed forms read indexRange.count 32-bit indices from the start of `indices`,
    // relative to the first vertex of the range.
    virtual void DrawUserPrimitives(const qzVector3* positions, qzRange range,
                                    const qzColour& colour, int32_t type) {}
    virtual void DrawUserPrimitivesColours(const qzVector3* positions, const qzColour* colours,
                                           qzRange range, int32_t type) {}
    virtual void DrawIndexedUserPrimitives(const uint32_t* indices, qzRange indexRange,
                                           const qzVector3* positions, qzRange vertexRange,
                                           const qzColour& colour, int32_t type) {}
    virtual void DrawIndexedUserPrimitivesColours(const uint32_t* indices, qzRange indexRange,
                                                  const qzVector3* positions,
                                                  const qzColour* colours, qzRange vertexRange,
                                                  int32_t type) {}
    void DrawPoint(const qzVector3& p, const qzColour& colour);
    void DrawLine(const qzVector3& a, const qzVector3& b, const qzColour& colour);
    void DrawTriangle(const qzVector3& a, const qzVector3& b, const qzVector3& c,
                      const qzColour& colour);
    // Mirrored views raise it by 1 before and lower it after; odd swaps the culling order.
    virtual int32_t AddMirrorCount(int32_t n);

    // Occlusion queries (video/occlusion_query.h). Creation registers the query and returns
    // the layer's error (negative) when no query can be made; the query then stays registered
    // without a layer query and is never polled. Devices without queries register nothing.
    virtual int32_t CreateOcclusionQuery(qzOcclusionQuery* query) { return -1; }
    virtual void ReleaseOcclusionQuery(qzOcclusionQuery* query) {}
    virtual void BeginOcclusionQuery(qzOcclusionQuery* query, int32_t value) {}
    virtual void EndOcclusionQuery(qzOcclusionQuery* query, int32_t value) {}
    // Delivers every finished result; flush sends pending commands so results finish sooner.
    virtual void PollOcclusionQueries(bool flush) {}

    // Render targets (kind 5 textures, or 2D textures and cube faces) and depth-stencils (kind
    // 6, or level `level` of a 2D depth texture); null is the back buffer, resp. the device's
    // own depth-stencil. Setting overwrites the top entry of its stack, always with index 0.
    // Index 0 makes the target current and moves the viewport onto it; other indices only bind.
    virtual void SetRenderTarget(qzTexture* texture, int32_t index);
    virtual qzTexture* GetRenderTarget() const { return nullptr; }
    virtual void SetDepthStencil(qzTexture* texture, int32_t level);
    virtual qzTexture* GetDepthStencil() const { return nullptr; }
    // A pass pushes its target and depth-stencil, draws and pops both. A pop never removes the
    // bottom entry and returns what is current after it.
    void PushRenderTarget(qzTexture* texture, int32_t index);
    qzTexture* PopRenderTarget();
    void PushDepthStencil(qzTexture* depthStencil, int32_t index);
    qzTexture* PopDepthStencil();
    // Devices without targets make none.
    virtual qzTexture* CreateTexture(const qzTextureDesc& desc, uint32_t key) { return nullptr; }
    virtual qzTexture* CreateRenderTarget(const qzTextureDesc& desc, uint32_t multiSampleType,
                                          uint32_t multiSampleQuality) {
        return nullptr;
    }
    // The depth format suits `match`'s format, or the back buffer's without one.
    virtual qzTexture* CreateDepthStencil(qzSize size, uint32_t formatCode, bool discard,
                                          qzTexture* match, uint32_t multiSampleType,
                                          uint32_t multiSampleQuality) {
        return nullptr;
    }

    // Copies a render target's rectangle (or the back buffer's, for a null source) into level 0
    // of the destination's texture (linear filtering), or a depth-stencil's into the device's
    // own depth-stencil (the destination texture is then unused). Other sources copy nothing.
    virtual void StretchRect(qzTexture* destination, const qzIntRect& destRect, qzTexture* source,
                             const qzIntRect& sourceRect) {}
    // The whole used sizes of both.
    void CopySurface(qzTexture* destination, qzTexture* source);

    // Scratch textures, render targets and depth-stencils of recurring shapes, shared by the
    // process (video/temp_buffer_pools.cpp). An acquired object stays in use until released
    // and belongs to the pool; a miss creates (and logs) a new one, which may be null.
    qzTexture* AcquireTempTexture(const qzTextureDesc& desc);
    qzTexture* AcquireTempRenderTarget(const qzTextureDesc& desc, uint32_t multiSampleType,
                                       uint32_t multiSampleQuality);
    qzTexture* AcquireTempDepthStencil(qzSize size, uint32_t formatCode, bool discard,
                                       uint32_t multiSampleType, uint32_t multiSampleQuality);
    void ReleaseTempBuffer(qzTexture* texture);
    // all: deletes every pooled object; else only the free ones.
    void FreeTempBuffers(bool all);
    // Deletes the pooled objects this device made, in use or not: they cannot outlive it.
    void FreeOwnTempBuffers();

    std::vector<TargetEntry> renderTargetStack;
    std::vector<TargetEntry> depthStencilStack;
    qzSharedString driverName;
    qzSharedString adapterDescription;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    std::vector<Mode> modes;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    qzFloatRect viewport;
    int32_t viewportWidth = 0;
    int32_t viewportHeight = 0;
    float aspect = 1.0f;
    // Zeroed by the outermost BeginScene.
    uint32_t shaderVarChanges = 0;
    uint32_t shaderVarSkipped1 = 0;
    uint32_t shaderVarSkipped2 = 0;
    uint32_t drawCalls = 0;
    uint32_t primitives = 0;
    uint32_t vertices = 0;
    uint32_t textureSwitches = 0;
    uint32_t caps = 0;
    int32_t pixelShaderVersion = 0;  // major x 10 + minor
    int32_t vertexShaderVersion = 0;
    uint32_t vendorId = 0;
    uint32_t deviceId = 0;
    int32_t maxRenderTargets = 1;
    int32_t maxTextureWidth = 0;

protected:
    int32_t resourceLevel = 0;
};

// The id of named entries of the effect system: HashBytes from seed 0 over the name's UTF-16LE
// bytes; 0 for an empty name.
uint32_t HashResourceName(const qzSharedString& name);

// The process-wide count that AddMirrorCount changes.
int32_t MirrorCount();

// Success messages of the device: level 3, nothing when the hub's level is 1 or lower.
void LogPrintfVerbose(qzConsole* console, const char* format, ...);

// The engine's video device, or null when the engine runs headless or drives a frame device
// that is not a video device.
qzVideo* EngineVideo();
