// The video device on the Direct3D-9-shaped layer of platform/d3d/direct3d.h.
//
// The start-up (program/) makes the one device of a run; the first `SetVideoMode` creates the
// layer's device on the given window (a headless window gives an offscreen device), later calls
// reset it with the new size. A reset tells the listeners first, releases and re-creates the device
// parts of every object (they come back empty), then tells the listeners again.
//
// The presentation waits for vertical blanks only when the variable VSync is set and not 0
// (VSyncRate blanks, else one); the gamma ramp follows brightness and contrast.
//
// The texture cache (d3d9_video_resources.cpp) shares one texture object per file (by path,
// letter case ignored) and per key; an animated file's frame list sits in the path map and
// leaves it with its last instance. The maps hold no use count: objects leave them when their
// last handle goes, and handles may outlive the device, which deletes no cached object (they
// stop reporting to it). A file key of 3 or less is filed as key + 4; a ".QZT" file without a
// key is rewritten through the write folder with its CRC, which becomes its key; a file that
// exists but decodes to nothing gets the shared "MISSING" texture. Image files get a full chain
// of box-filtered levels. Texture dumps take the part of a name after its last separator, so
// every dump lands in "TexDump" in the write folder; only 8-bit ARGB targets read back.
//
// `SetTexture` sets the stage's sampler from the texture object's settings whenever it binds,
// so a cached stage costs neither a switch nor a state; the stage cache trusts an entry only
// while its layer texture is the same and no layer object was deleted since (a freed address
// may come back). Depth textures (kind 0: D16, D24X8, D24S8, D32) are GL depth textures:
// `SetDepthStencil` attaches the level given, sampling reads the depth as grey, and they are
// never locked. A 2D texture destroyed while it is a target or the depth-stencil leaves the
// stacks and the bindings. A reset keeps managed textures and buffers and empties only the
// default pool.
#pragma once

#include "platform/d3d/d3d_pipeline.h"
#include "platform/d3d/d3d_query.h"
#include "platform/d3d/d3d_render_target.h"
#include "platform/d3d/direct3d.h"
#include "platform/d3d/fixed_function.h"
#include "video/shader_constant_file.h"
#include "video/vertex_format.h"
#include "video/video.h"

#include <array>
#include <map>
#include <memory>

class qzVertexDeclaration;
class qzD3D9VertexBuffer;
class qzD3D9IndexBuffer;
class qzOcclusionQuery;
class qzD3D9TextureBase;
class qzAnimatedFrameList;

class qzD3D9Video : public qzVideo {
public:
    enum DeviceFlags : uint32_t {
        kDeviceExists = 1u << 0,
        kDeviceStreamOffset = 1u << 1,
    };

    qzD3D9Video();
    ~qzD3D9Video() override;

    void SetVideoMode(qzWindow* window, qzSize size, int32_t formatCode) override;
    void AddListener(qzVideoListener* listener) override;
    void RemoveListener(qzVideoListener* listener) override;
    void SetBrightness(float value) override;
    float GetBrightness() const override { return brightness_; }
    void SetContrast(float value) override;
    float GetContrast() const override { return contrast_; }
    void SetGamma(float value) override;
    float GetGamma() const override { return gamma_; }
    void SetViewport(qzShaderVarSet* variables, const qzFloatRect& rect, float minDepth,
                     float maxDepth) override;
    void BeginScene() override;
    void Clear(uint32_t flags, const qzColour& colour, float depth, uint32_t stencil) override;
    void EndScene() override;
    void Present() override;
    void SetScreenSize(qzSize size) override;
    // The layer draws into its own back buffer and shows it by a copy, so the buffer still
    // holds the picture last presented (until the next frame draws): that is what is read,
    // the window's client area in a window, the whole picture headless.
    bool CaptureFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width,
                            int32_t& height) override;

    // The texture cache and the device's texture lists: objects made with a key are found in
    // the key map, files loaded through the cache in the path map (names compared without
    // regard to case), objects without a key in the unkeyed list. The lists hold no use: an
    // object leaves them when its last handle goes. Keys of 3 or less are never file keys (2
    // is the fallback's), so a file whose key would be one is filed under the key + 4.
    qzTexture* LoadTexture(const qzSharedString& name) override;
    void ReleaseTexture(const qzSharedString& path, uint32_t key, const void* entry) override;
    void SetResourceLevel(int32_t level) override;
    void RegisterTexture(qzD3D9TextureBase* object);
    void ForgetTexture(qzD3D9TextureBase* object);
    // Null when the map holds nothing under the key (or only an animated frame list).
    qzD3D9TextureBase* KeyedTexture(uint32_t key) const;
    size_t KeyedTextureCount() const { return keyMap_.size(); }
    size_t CachedPathCount() const { return pathMap_.size(); }
    const std::vector<qzD3D9TextureBase*>& UnkeyedTextures() const { return unkeyed_; }

    // Read-back, the hardware cursor and the resource report. Dump file names take the part of
    // a texture's name after its last slash or backslash, so every dump lands in "TexDump".
    bool ReadRenderTarget(qzTexture* texture, void* destination, uint32_t byteCount) override;
    void PrintResourceStats(uint32_t flags) override;
    void ShowCursor(bool show) override;
    void SetCursorPosition(int32_t x, int32_t y) override;
    void SetCursorTexture(qzTexture* texture) override;

    // Occlusion queries: layer queries of released objects wait in a spare list for reuse.
    int32_t CreateOcclusionQuery(qzOcclusionQuery* query) override;
    void ReleaseOcclusionQuery(qzOcclusionQuery* query) override;
    void BeginOcclusionQuery(qzOcclusionQuery* query, int32_t value) override;
    void EndOcclusionQuery(qzOcclusionQuery* query, int32_t value) override;
    void PollOcclusionQueries(bool flush) override;
    const std::vector<qzOcclusionQuery*>& OcclusionQueries() const { return occlusionQueries_; }
    size_t SpareQueryCount() const { return spareQueries_.size(); }
    // Layer queries made so far, reused ones not counted.
    uint32_t QueriesCreated() const { return queriesCreated_; }

    // Render targets and depth-stencils (video/d3d9/render_target.h, video/d3d9/depth_stencil.h).
    void SetRenderTarget(qzTexture* texture, int32_t index) override;
    qzTexture* GetRenderTarget() const override { return currentRenderTarget_; }
    void SetDepthStencil(qzTexture* texture, int32_t level) override;
    qzTexture* GetDepthStencil() const override { return currentDepthStencil_; }
    qzTexture* CreateTexture(const qzTextureDesc& desc, uint32_t key) override;
    qzTexture* CreateRenderTarget(const qzTextureDesc& desc, uint32_t multiSampleType,
                                  uint32_t multiSampleQuality) override;
    qzTexture* CreateDepthStencil(qzSize size, uint32_t formatCode, bool discard, qzTexture* match,
                                  uint32_t multiSampleType, uint32_t multiSampleQuality) override;
    void StretchRect(qzTexture* destination, const qzIntRect& destRect, qzTexture* source,
                     const qzIntRect& sourceRect) override;
    // A target going away leaves the stacks and the bindings: they must not name it later.
    void ForgetTarget(qzTexture* texture);

    // The adapter's answer whether a format can be made for a usage and resource type, asked
    // once per question between two mode sets.
    qz::platform::d3d::Result CheckFormatCached(uint32_t usage,
                                                qz::platform::d3d::ResourceType type,
                                                qz::platform::d3d::Format format);
    size_t CachedFormatChecks() const { return formatChecks_.size(); }

    uint32_t DeviceFlagBits() const { return deviceFlags_; }
    const qzSharedString& PixelShaderProfile() const { return pixelProfile_; }
    const qzSharedString& VertexShaderProfile() const { return vertexProfile_; }
    uint32_t PresentationInterval() const { return presentTemplate_.presentationInterval; }
    const qz::platform::d3d::GammaRamp& GammaRamp() const { return ramp_; }
    const std::vector<qzVideoListener*>& Listeners() const { return listeners_; }

    // The layer underneath, for read-back and for giving a headless adapter its display.
    qz::platform::d3d::Direct3D& Direct3D() { return *direct3d_; }
    qz::platform::d3d::Device* Device() { return device_.get(); }

    // Geometry and drawing.
    qzVertexFormat* CreateVertexFormat(const qzVertexElement* elements, int32_t count) override;
    qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool dynamic,
                                       bool hardware) override;
    qzIndexBuffer* CreateIndexBuffer(int32_t indexCount, int32_t vertexCount, bool dynamic,
                                     bool hardware) override;
    void SetStreamSource(int32_t stream, qzVertexBuffer* buffer) override;
    void SetIndexBuffer(qzIndexBuffer* buffer) override;
    void SetVertexFormat(qzVertexFormat* format) override;
    void SetShader(qzShaderInstanceBase* instance, int32_t passKey, uint32_t styleId) override;
    qzShaderInstance* LoadShader(const qzSharedString& name,
                                 const qzPropertyList& parameters) override;
    qzShaderInstance* CreateShaderInstance(const qzSharedString& name,
                                           const qzPropertyList& parameters) override;
    void ForgetShaderInstance(qzShaderInstance* instance) override;
    void ReloadShaders() override;
    void RefreshShaderInstances() override;
    void SetShaderDetailLevel(int32_t level) override;
    const std::vector<qzShaderInstance*>& RefreshList() const { return refreshList_; }
    // The debug draws' shader instance; null before the device exists.
    qzShaderInstance* LineShader() const { return lineShader_; }
    void Draw(qzRange vertices, int32_t type) override;
    void DrawIndexed(qzRange indices, qzRange vertices, int32_t type) override;
    // The binding calls and the draw without a virtual call between them.
    void DrawIndexedBound(const qzIndexedDraw& draw) override;
    void DrawUserPrimitives(const qzVector3* positions, qzRange range, const qzColour& colour,
                            int32_t type) override;
    void DrawUserPrimitivesColours(const qzVector3* positions, const qzColour* colours,
                                   qzRange range, int32_t type) override;
    void DrawIndexedUserPrimitives(const uint32_t* indices, qzRange indexRange,
                                   const qzVector3* positions, qzRange vertexRange,
                                   const qzColour& colour, int32_t type) override;
    void DrawIndexedUserPrimitivesColours(const uint32_t* indices, qzRange indexRange,
                                          const qzVector3* positions, const qzColour* colours,
                                          qzRange vertexRange, int32_t type) override;
    // Repeated values of a state cost no call into the layer; the test is inline, as every
    // draw repeats a few dozen of them.
    void SetRenderStateCached(uint32_t state, uint32_t value) {
        if (state < kRenderStateCount && renderStates_[state] == value) {
            return;
        }
        ChangeRenderState(state, value);
    }
    void SetSamplerStateCached(uint32_t sampler, uint32_t type, uint32_t value);
    // Copies every bound buffer that lacks software processing into system memory and binds
    // the copy, for programs that must run with software vertex processing.
    void MakeBoundBuffersSoftware();

    // Shader constants: a variable's data into registers, collected until
    // `FlushShaderConstants` uploads each file in one call; data the registers hold already
    // costs no upload.
    void SetVSConstants(qzRange registers, const void* data, uint32_t size) {
        vertexConstants_.Set(registers, data, size);
    }
    void SetPSConstants(qzRange registers, const void* data, uint32_t size) {
        pixelConstants_.Set(registers, data, size);
    }
    void FlushShaderConstants();
    const qzShaderConstantFile& VertexConstants() const { return vertexConstants_; }
    const qzShaderConstantFile& PixelConstants() const { return pixelConstants_; }
    // The files themselves, for the compiled programs to set several constants in a row.
    qzShaderConstantFile& VertexConstantFile() { return vertexConstants_; }
    qzShaderConstantFile& PixelConstantFile() { return pixelConstants_; }

    // Called by the objects themselves as they go.
    void Unregister(qzVertexDeclaration* declaration);
    void Unregister(qzD3D9VertexBuffer* buffer);
    void Unregister(qzD3D9IndexBuffer* buffer);
    const std::vector<qzVertexDeclaration*>& Declarations() const { return declarations_; }
    // Null until the device exists.
    qz::platform::d3d::Pipeline* Pipeline() { return pipeline_ ? pipeline_.get() : MakePipeline(); }

    struct StreamEntry {
        qzD3D9VertexBuffer* buffer = nullptr;
        uint32_t offset = 0;
        uint32_t frequency = 1;
    };
    const std::vector<StreamEntry>& Streams() const { return streams_; }

    // Programs (video/shader_program.h): the layer shaders made current, set only when they
    // change; null runs the layer's pass-through program.
    // Making a shader current again, as every draw of a run does, costs three comparisons.
    void SetCurrentVertexShader(qz::platform::d3d::Shader* shader) {
        if (currentVertexShader_ != shader || fixedVertex_ || !pipeline_ ||
            pipeline_->GetVertexShader() != shader) {
            ChangeVertexShader(shader);
        }
    }
    void SetCurrentPixelShader(qz::platform::d3d::Shader* shader) {
        if (currentPixelShader_ != shader || fixedPixel_ || !pipeline_ ||
            pipeline_->GetPixelShader() != shader) {
            ChangePixelShader(shader);
        }
    }
    qz::platform::d3d::Shader* CurrentVertexShader() const { return currentVertexShader_; }
    qz::platform::d3d::Shader* CurrentPixelShader() const { return currentPixelShader_; }
    // Binds a texture (an animated texture's current frame) to a stage: 0-15 for pixel
    // programs, 257-260 for vertex programs; null unbinds. A stage below 16 that holds the
    // texture already costs nothing; every other call counts a texture switch and sets the
    // stage's sampler from the settings the texture object carries (address modes, filters,
    // mip bias, anisotropy), through the sampler-state cache.
    void SetTexture(uint32_t stage, qzTexture* texture);
    void BindTexture(uint32_t sampler, qzTexture* texture) { SetTexture(sampler, texture); }
    // Unbinds the 16 stages; each that held a texture counts a switch. Done on every target
    // change and before a reset.
    void UnbindTextureStages();
    static constexpr uint32_t kTextureStages = 16;
    uint32_t CachedRenderState(uint32_t state) const {
        return state < kRenderStateCount ? renderStates_[state] : kUnknownState;
    }
    // The layer has no fixed-function stages: the generated programs read the values here.
    void SetTextureStageStateCached(uint32_t stage, uint32_t type, uint32_t value) {
        if (stage < 8 && type < 32 && textureStageStates[stage * 32 + type] != value) {
            textureStageStates[stage * 32 + type] = value;
            ++stateSerial_;
        }
    }
    // Counts the changes of render states, texture stage states, clip planes and current
    // programs: while it stands still, states set earlier are still on the device, so an
    // effect's fragment applied twice in a row sets its states once (video/d3d9/shader.cpp).
    uint32_t StateSerial() const { return stateSerial_; }
    // The serial at which a compiled vertex program last made sure of the states every such
    // program wants (fog off, each stage reading its own coordinates): while the serial stands
    // they still hold, and the next program skips them.
    uint32_t programStatesSerial = 0;
    // False when the device was made for mixed or software vertex processing.
    bool HardwareVertexProcessing() const { return (caps & kCapsVertexShaders) != 0; }

    // The fixed-function side (video/d3d9/device_fixed_function.cpp). A fixed-function program
    // makes no program of its own current and marks its side as fixed; before each draw the
    // device hands the layer the generated program of every marked side with a missing
    // program. Making a program current ends the mark of its side.
    void UseFixedVertexProgram();
    void UseFixedPixelProgram();
    bool FixedVertexProgramInUse() const { return fixedVertex_; }
    bool FixedPixelProgramInUse() const { return fixedPixel_; }
    // Transforms are row-major 4x4 (`qz::platform::d3d::TransformType`).
    void SetTransform(uint32_t type, const float* matrix);
    void SetMaterial(const qz::platform::d3d::Material& material);
    // A user clip plane (a, b, c, d) for plane `index` (0-5; others are refused).
    void SetClipPlane(uint32_t index, const float plane[4]);
    const qz::platform::d3d::FixedFunctionState& FixedState() const { return fixedState_; }
    qz::platform::d3d::FixedFunction* FixedFunction() { return fixedFunction_.get(); }
    uint32_t TextureBlendStages() const { return deviceCaps_.maxTextureBlendStages; }
    uint32_t SimultaneousTextures() const { return deviceCaps_.maxSimultaneousTextures; }
    // Calls that reached the fixed-function state, for the caches' tests.
    uint32_t transformSets = 0;
    uint32_t materialSets = 0;

    // Filled by the fixed-function programs: 8 stages of 32 states, and whether vertices are
    // processed in software. Both hold kUnknownState after a mode set.
    std::array<uint32_t, 8 * 32> textureStageStates;
    uint32_t softwareVertexProcessing = 0;

    static constexpr uint32_t kRenderStateCount = 210;
    static constexpr uint32_t kTextureStageTexCoordIndex = 11;
    static constexpr uint32_t kCachedSamplers = 17;
    static constexpr uint32_t kSamplerStateTypes = 13;
    // What every cached state holds after a mode set: no value the device can have.
    static constexpr uint32_t kUnknownState = 0xFDFDFDFDu;

private:
    void ChangeRenderState(uint32_t state, uint32_t value);
    uint32_t stateSerial_ = 1;  // fragments that never set their states hold 0
    qz::platform::d3d::Pipeline* MakePipeline();
    void ChangeVertexShader(qz::platform::d3d::Shader* shader);
    void ChangePixelShader(qz::platform::d3d::Shader* shader);
    void PrepareFixedFunction();
    std::unique_ptr<qz::platform::d3d::FixedFunction> fixedFunction_;
    qz::platform::d3d::FixedFunctionState fixedState_;
    std::array<qz::platform::d3d::StageTexture, qz::platform::d3d::kFixedStages> stageTextures_{};
    bool fixedVertex_ = false;
    bool fixedPixel_ = false;

    void InvalidateStateCaches();
    void ApplySamplerSettings(uint32_t stage, const qzD3D9TextureBase& object);
    // Empties the stage cache without a call into the layer, whose bindings went already.
    void ForgetTextureStages();
    struct StageEntry {
        qzTexture* texture = nullptr;
        const qz::platform::d3d::Texture* native = nullptr;
        uint64_t deletions = 0;
    };
    std::array<StageEntry, kTextureStages> stageCache_{};
    enum DeviceObjects { kDefaultPoolObjects, kAllObjects };
    void ReleaseDeviceObjects(DeviceObjects which);
    void RecreateDeviceObjects();
    void DetachDeviceObjects();
    int32_t DrawBaseVertex() const;
    // DrawIndexed's body, inline in the draw path's two entries.
    void DrawIndexedCurrent(qzRange indices, qzRange vertexRange, int32_t type);
    // SetStreamSource and SetVertexFormat past their checks that the device holds the same
    // already: kept out of line, so that the calls a draw repeats cost a compare and save no
    // registers.
    [[gnu::noinline]] void BindStream(int32_t stream, qzD3D9VertexBuffer* buffer);
    [[gnu::noinline]] void BindDeclaration(qzVertexDeclaration* shared);
    // The stream offset of a buffer: its base vertex on a device that offsets streams, else 0.
    uint32_t StreamOffset(const qzD3D9VertexBuffer& buffer) const;
    // The line vertex format, the line shader and the identity view it starts with.
    void MakeLineDrawing();
    void FreeLineDrawing();
    void SetLineViewVariables(qzShaderVarSet* variables);
    void DrawFromMemory(const uint32_t* indices, int32_t indexCount, const qzVector3* positions,
                        const qzColour* colours, const qzColour& colour, qzRange vertexRange,
                        int32_t type);

    std::unique_ptr<qz::platform::d3d::Pipeline> pipeline_;
    std::unique_ptr<qzVertexFormat> lineFormat_;
    std::unique_ptr<qzShaderVarSet> lineView_;
    qzShaderInstance* lineShader_ = nullptr;
    // The set last given with a viewport, for a line shader made after it was given.
    qzShaderVarSet* lineParent_ = nullptr;
    std::vector<qzVertexDeclaration*> declarations_;
    std::vector<qzShaderInstance*> refreshList_;
    std::vector<qzD3D9VertexBuffer*> vertexBuffers_;
    std::vector<qzD3D9IndexBuffer*> indexBuffers_;
    std::vector<StreamEntry> streams_;
    qzD3D9IndexBuffer* indexBuffer_ = nullptr;
    qzVertexDeclaration* declaration_ = nullptr;
    qzShaderInstanceBase* shader_ = nullptr;
    qz::platform::d3d::Shader* currentVertexShader_ = nullptr;
    qz::platform::d3d::Shader* currentPixelShader_ = nullptr;
    int32_t passKey_ = 0;
    int32_t styleIndex_ = 0;
    qzShaderConstantFile vertexConstants_{256};
    qzShaderConstantFile pixelConstants_{128};
    std::array<uint32_t, kRenderStateCount> renderStates_;
    std::array<uint32_t, kCachedSamplers * kSamplerStateTypes + kSamplerStateTypes> samplerStates_;

    bool CreateDevice(const qz::platform::d3d::PresentParameters& parameters);
    void ResetDevice(const qz::platform::d3d::PresentParameters& parameters, qzSize size);
    void FinishModeSet(qzSize size);
    // The display's 8-bit RGB modes into `modes`, and the desktop's mode.
    void ReadDisplayModes();
    void RebuildGammaRamp();

    std::unique_ptr<qz::platform::d3d::Direct3D> direct3d_;
    std::unique_ptr<qz::platform::d3d::Device> device_;
    qz::platform::d3d::PresentParameters presentTemplate_;
    qz::platform::d3d::AdapterMode displayMode_;
    qz::platform::d3d::Caps deviceCaps_;
    qzWindow* window_ = nullptr;
    float brightness_ = 0.0f;
    float contrast_ = 0.0f;
    float gamma_ = 0.0f;
    qz::platform::d3d::GammaRamp ramp_;
    struct CacheEntry {
        qzD3D9TextureBase* object = nullptr;
        qzAnimatedFrameList* list = nullptr;
        const void* Pointer() const {
            return object ? static_cast<const void*>(object) : static_cast<const void*>(list);
        }
    };
    qzTexture* HandleOf(const CacheEntry& entry);
    std::map<uint32_t, CacheEntry> keyMap_;
    std::map<qzSharedString, CacheEntry, bool (*)(const qzSharedString&, const qzSharedString&)>
        pathMap_;
    std::vector<qzD3D9TextureBase*> unkeyed_;
    struct FormatCheck {
        uint32_t usage;
        qz::platform::d3d::ResourceType type;
        qz::platform::d3d::Format format;
        qz::platform::d3d::Result result;
    };
    std::vector<FormatCheck> formatChecks_;
    qzSharedString pixelProfile_;
    qzSharedString vertexProfile_;
    uint32_t deviceFlags_ = 0;
    std::vector<qzVideoListener*> listeners_;

    void ReleaseQueries();
    void RecreateQueries();
    void DetachQueries();
    std::vector<qzOcclusionQuery*> occlusionQueries_;
    std::vector<std::unique_ptr<qz::platform::d3d::Query>> spareQueries_;
    std::vector<qzOcclusionQuery*> queriesToRecreate_;
    uint32_t queriesCreated_ = 0;

    qz::platform::d3d::RenderTargetBindings* Targets();
    void ResetTargets();
    std::unique_ptr<qz::platform::d3d::RenderTargetBindings> targets_;
    qzTexture* currentRenderTarget_ = nullptr;
    qzTexture* currentDepthStencil_ = nullptr;
};

// Stores the CRC of a texture file's bytes after its first 16 at byte 7 and writes the file
// back; returns the CRC, 0 when the file cannot be read.
uint32_t WriteTextureCRC(const qzSharedString& path);
// Applies "VideoMode" ("800x600@32" when unset) on the window; false when the device could not
// be made.
bool ApplyConfiguredVideoMode(qzD3D9Video& video, qzWindow* window);
// The size a full-screen device takes for `requested`: that size when the display lists it,
// else 800 x 600 when listed, else the desktop's own size (a mode every display has).
qzSize ChooseFullScreenSize(const std::vector<qzVideo::Mode>& modes, qzSize requested,
                            qzSize desktop);
// Splits "<width>x<height>@<bits>"; false when the text is not of that form.
bool ParseVideoMode(const qzSharedString& text, int32_t& width, int32_t& height, int32_t& bits);
