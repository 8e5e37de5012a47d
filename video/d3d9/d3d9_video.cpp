/*
 * Runs the Direct3D 9 device from first creation through every mode change to shutdown.
 * `SetVideoMode` creates the device the first time and resets it afterwards, and both ways end in
 * `FinishModeSet`, which brings cached state, targets and viewport back in line with the device.
 * `Present` goes through the same call when a lost device is ready to be reset. Listeners are told
 * before and after a reset so that they can drop and remake what they hold. Scenes nest through a
 * process-wide count, and only the outermost pair reaches the device.
 */
#include "video/d3d9/d3d9_video.h"

#include "app/core_commands.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "video/animated_texture.h"
#include "video/d3d9/surface_saver.h"
#include "video/fixed_function_program.h"
#include "video/shader.h"
#include "video/shader_define.h"
#include "video/shader_instance.h"

#include <algorithm>
#include <cstdlib>

namespace d3d = qz::platform::d3d;

namespace {

// Process-wide, as every device of a run shares one frame.
int32_t g_SceneNesting = 0;

d3d::Format BackBufferFormat(int32_t formatCode) {
    // Every back buffer the engine asks for is 8-bit RGB; the texture format table decides
    // other codes once textures exist.
    (void)formatCode;
    return d3d::kFormatX8R8G8B8;
}

// `ReadDisplayModes` stores this with each mode. The 16-bit format with one unused bit counts as
// 15, so the two 16-bit layouts stay distinguishable.
int32_t ModeBits(d3d::Format format) {
    switch (format) {
        case d3d::kFormatR8G8B8:
            return 24;
        case d3d::kFormatX8R8G8B8:
            return 32;
        case d3d::kFormatR5G6B5:
            return 16;
        case d3d::kFormatX1R5G5B5:
            return 15;
        case d3d::kFormatP8:
            return 8;
        default:
            return 4;
    }
}

qzSharedString Widen(const std::string& text) {
    return qzSharedString::FromNarrowBytes(text.data(), static_cast<int32_t>(text.size()));
}

bool PathLess(const qzSharedString& a, const qzSharedString& b) {
    return a.LessNoCase(b);
}

}  // namespace

qzD3D9Video::qzD3D9Video() : pathMap_(PathLess) {
    InvalidateStateCaches();
    caps &= ~static_cast<uint32_t>(kCapsVertexShaders | kCapsWireframe);
    direct3d_ = d3d::Direct3D::Create();
    presentTemplate_.multiSampleType = 0;
    presentTemplate_.multiSampleQuality = 0;
    presentTemplate_.swapEffect = 1;
    presentTemplate_.fullScreenRefreshRate = 0;
    // Read once, here: the interval goes into the template that every later mode set copies, so
    // changing the variable afterwards has no effect on this object.
    qzVariable& vsync = g_Variables.Get(u"VSync");
    if (vsync.IsDefined() && vsync.GetInt(0) != 0) {
        qzVariable& rate = g_Variables.Get(u"VSyncRate");
        presentTemplate_.presentationInterval =
            rate.IsDefined() ? static_cast<uint32_t>(rate.GetInt(1)) : d3d::kPresentIntervalOne;
    } else {
        presentTemplate_.presentationInterval = d3d::kPresentIntervalImmediate;
    }
}

qzD3D9Video::~qzD3D9Video() {
    // Files saved in the background are all written before the device goes.
    StopSurfaceSaver();
    // Instances go first: their programs still need the device's context.
    FreeLineDrawing();
    // The list is moved to a local vector first, so nothing an instance's destructor does to
    // `refreshList_` can disturb this loop.
    const std::vector<qzShaderInstance*> instances = std::move(refreshList_);
    refreshList_.clear();
    for (qzShaderInstance* instance : instances) {
        delete instance;
    }
    ForgetKeptEffects(this);
    FreeOwnTempBuffers();
    // Cached textures live on while callers hold handles; they only stop reporting to the
    // cache, which goes with the device.
    for (auto& [path, entry] : pathMap_) {
        if (entry.list) {
            entry.list->cache = nullptr;
        }
    }
    pathMap_.clear();
    keyMap_.clear();
    unkeyed_.clear();
    // Listeners may outlive the device. With `owner` null, a texture's `Device()` returns null
    // instead of a dangling pointer.
    for (qzVideoListener* listener : listeners_) {
        listener->owner = nullptr;
    }
    // What was made from the device is let go before the device, and the device before the
    // interface that created it.
    DetachDeviceObjects();
    DetachQueries();
    targets_.reset();
    device_.reset();
    direct3d_.reset();
}

// A null `window` keeps the one from an earlier call, which is how `Present` asks for a reset.
// Without any window nothing happens.
void qzD3D9Video::SetVideoMode(qzWindow* window, qzSize size, int32_t formatCode) {
    if (window) {
        window_ = window;
    }
    if (!window_) {
        return;
    }
    // Full screen takes a size the display lists. The list is read before the first choice
    // too: the first mode set is the configured one, and must not fall back for want of it.
    if (window_->IsFullScreen()) {
        if (modes.empty()) {
            ReadDisplayModes();
        }
        size = ChooseFullScreenSize(
            modes, size,
            {static_cast<int32_t>(displayMode_.width), static_cast<int32_t>(displayMode_.height)});
    }
    d3d::PresentParameters parameters = presentTemplate_;
    parameters.backBufferWidth = static_cast<uint32_t>(std::max(size.width, 0));
    parameters.backBufferHeight = static_cast<uint32_t>(std::max(size.height, 0));
    parameters.backBufferFormat = BackBufferFormat(formatCode);
    parameters.backBufferCount = 1;
    parameters.deviceWindow = window_->GetHandle();
    parameters.windowed = !window_->IsFullScreen();
    parameters.enableAutoDepthStencil = true;
    parameters.autoDepthStencilFormat = d3d::kFormatD24S8;
    parameters.flags = 0;

    // The flag is set only in `FinishModeSet`, so after a failed creation the next call tries to
    // create again instead of resetting a device that is not there.
    if (!(deviceFlags_ & kDeviceExists)) {
        if (!CreateDevice(parameters)) {
            return;
        }
        screenWidth = size.width;
        screenHeight = size.height;
        MakeLineDrawing();
        resourceLevel = 0;
        brightness_ = 0.0f;
        contrast_ = 0.0f;
        // With both values at 0 the ramp is a straight line, entry i being i * 256, and these
        // calls send it to the new device.
        SetBrightness(0.0f);
        SetContrast(0.0f);
    } else {
        // An empty size cannot be a back buffer, and a device that is still lost cannot be reset
        // yet. Returning here leaves the old mode's fields as they were; `Present` asks again once
        // the device is ready.
        if (size.width == 0 || size.height == 0 ||
            device_->TestCooperativeLevel() == d3d::kDeviceLost) {
            return;
        }
        ResetDevice(parameters, size);
    }
    FinishModeSet(size);
}

bool qzD3D9Video::CreateDevice(const d3d::PresentParameters& parameters) {
    d3d::AdapterMode desktop;
    direct3d_->GetAdapterDisplayMode(desktop);
    desktopWidth = static_cast<int32_t>(desktop.width);
    desktopHeight = static_cast<int32_t>(desktop.height);
    direct3d_->GetDeviceCaps(deviceCaps_);
    d3d::AdapterIdentifier identifier;
    direct3d_->GetAdapterIdentifier(identifier);
    driverName = Widen(identifier.driver);
    adapterDescription = Widen(identifier.description);
    vendorId = identifier.vendorId;
    deviceId = identifier.deviceId;

    // Vertex shaders in hardware choose hardware processing, transform and lighting alone choose
    // mixed, and neither chooses software. The caps bits are set alongside, and the vertex profile
    // further down depends on them.
    uint32_t vertexProcessing;
    if (deviceCaps_.vertexShaderVersion[0] != 0) {
        caps |= kCapsVertexShaders | kCapsHardwareTransform;
        vertexProcessing = d3d::kCreateHardwareVertexProcessing;
    } else if (deviceCaps_.devCaps & d3d::kDevCapsHardwareTransformAndLight) {
        caps = (caps & ~static_cast<uint32_t>(kCapsVertexShaders)) | kCapsHardwareTransform;
        vertexProcessing = d3d::kCreateMixedVertexProcessing;
    } else {
        caps &= ~static_cast<uint32_t>(kCapsVertexShaders | kCapsHardwareTransform);
        vertexProcessing = d3d::kCreateSoftwareVertexProcessing;
    }
    maxTextureWidth = static_cast<int32_t>(deviceCaps_.maxTextureWidth);
    maxRenderTargets = static_cast<int32_t>(deviceCaps_.numSimultaneousRenderTargets);

    if (direct3d_->CreateDevice(
            vertexProcessing | d3d::kCreateFpuPreserve | d3d::kCreateMultithreaded, parameters,
            device_) != d3d::kOk) {
        ConsolePrintf(&g_Console, "D3D9Video: Cannot create renderer.");
        return false;
    }
    LogPrintfVerbose(&g_Console, "D3D9Video: Created renderer.");
    // The adapter's caps were needed to choose the processing mode; from here on the created
    // device's own caps count.
    deviceCaps_ = device_->GetCaps();
    deviceFlags_ = (deviceFlags_ & ~static_cast<uint32_t>(kDeviceStreamOffset)) |
                   ((deviceCaps_.devCaps2 & d3d::kDevCaps2StreamOffset)
                        ? static_cast<uint32_t>(kDeviceStreamOffset)
                        : 0u);

    // Versions are kept as major * 10 + minor and capped by the configured limit: a 3.0 device
    // with a limit of 20 gives 20 and the profile `ps_2_0`.
    pixelShaderVersion = std::min(static_cast<int32_t>(deviceCaps_.pixelShaderVersion[0] * 10 +
                                                       deviceCaps_.pixelShaderVersion[1]),
                                  g_PixelShaderModelLimit);
    vertexShaderVersion = std::min(static_cast<int32_t>(deviceCaps_.vertexShaderVersion[0] * 10 +
                                                        deviceCaps_.vertexShaderVersion[1]),
                                   g_VertexShaderModelLimit);
    pixelProfile_ = FormatString(u"ps_%d_%d", pixelShaderVersion / 10, pixelShaderVersion % 10);
    vertexProfile_ = FormatString(u"vs_%d_%d", vertexShaderVersion / 10, vertexShaderVersion % 10);
    if (pixelShaderVersion < 20) {
        maxRenderTargets = 1;
    }
    // Version 13 defines `PS11`, version 14 defines `PS14`, and 20 or more defines neither.
    if (pixelShaderVersion < 14) {
        SetShaderDefine(u"PS11", u"1");
    } else if (pixelShaderVersion < 20) {
        SetShaderDefine(u"PS14", u"1");
    }
    // Replaces the version worked out above when the hardware runs no vertex shaders. It must come
    // before the instancing test, which then sees 11 and takes the path for older shader models.
    if (!(caps & kCapsVertexShaders)) {
        vertexProfile_ = u"vs_1_1";
        vertexShaderVersion = 11;
    }

    const bool allowInstancing = (g_Variables.Get(u"AllowInstancing").GetInt(1) & 1) != 0;
    bool instancing = allowInstancing;
    // With both shader versions at 30 or more, the `AllowInstancing` variable alone decides. Below
    // that, the device must accept a marker format, and writing the same value to the point-size
    // state turns instancing on; `BeginScene` writes it again for each outermost scene.
    if (vertexShaderVersion < 30 || pixelShaderVersion < 30) {
        if (direct3d_->CheckDeviceFormat(d3d::kFormatX8R8G8B8, 0, d3d::kResourceSurface,
                                         d3d::kFormatInstancing) == d3d::kOk) {
            device_->SetRenderState(d3d::kStatePointSize, d3d::kFormatInstancing);
        } else {
            instancing = false;
        }
    }
    auto setCap = [this](uint32_t bit, bool on) { caps = on ? caps | bit : caps & ~bit; };
    setCap(kCapsInstancing, instancing);
    setCap(kCapsPixelShader20, pixelShaderVersion >= 20);
    // One usable depth format out of the four is enough, so the search stops at the first.
    bool depthTextures = false;
    for (d3d::Format format :
         {d3d::kFormatD32, d3d::kFormatD24S8, d3d::kFormatD24X8, d3d::kFormatD16}) {
        if (direct3d_->CheckDeviceFormat(d3d::kFormatX8R8G8B8, 0, d3d::kResourceTexture, format) ==
            d3d::kOk) {
            depthTextures = true;
            break;
        }
    }
    setCap(kCapsDepthTextures, depthTextures);
    setCap(kCapsFloat16Targets,
           pixelShaderVersion >= 20 &&
               direct3d_->CheckDeviceFormat(d3d::kFormatX8R8G8B8, d3d::kUsageRenderTarget,
                                            d3d::kResourceTexture,
                                            d3d::kFormatA16B16G16R16F) == d3d::kOk);
    setCap(kCapsFloat16Blending,
           pixelShaderVersion >= 20 &&
               direct3d_->CheckDeviceFormat(
                   d3d::kFormatX8R8G8B8,
                   d3d::kUsageRenderTarget | d3d::kUsageQueryPostPixelShaderBlending,
                   d3d::kResourceTexture, d3d::kFormatA16B16G16R16F) == d3d::kOk);
    if (caps & kCapsFloat16Blending) {
        ConsolePrintf(&g_Console, "Support for FP blending");
    }
    LogPrintfVerbose(&g_Console, "D3D9Video: PixelShaderVersion = %ls", pixelProfile_.CStr());
    LogPrintfVerbose(&g_Console, "D3D9Video: VertexShaderVersion = %ls", vertexProfile_.CStr());
    return true;
}

void qzD3D9Video::ResetDevice(const d3d::PresentParameters& parameters, qzSize size) {
    // Pooled objects are made again on demand, each with its creation message.
    FreeTempBuffers(true);
    // Direct3D 9 refuses a reset while default-pool resources exist, so listeners release theirs
    // first, then the stages are unbound and the device's own objects go. The loop walks
    // `listeners_` directly: a callback must not add or remove listeners.
    for (qzVideoListener* listener : listeners_) {
        listener->OnDeviceLost(this);
    }
    UnbindTextureStages();
    ReleaseDeviceObjects(kDefaultPoolObjects);
    ReleaseQueries();
    if (device_->Reset(parameters) != d3d::kOk) {
        ConsolePrintfLevel1(&g_Console, "D3D9Video: Reset failed!");
    }
    RecreateDeviceObjects();
    RecreateQueries();
    screenWidth = size.width;
    screenHeight = size.height;
    // Some drivers ignore a ramp equal to the one they hold; a changed one first forces it.
    d3d::GammaRamp nudged = ramp_;
    // The first entry always changes, because x = 255 - x has no whole solution, even after
    // wrapping to 16 bits. An entry of 0 becomes 255, and 65535 becomes 256.
    nudged.red[0] = static_cast<uint16_t>(255 - nudged.red[0]);
    device_->SetGammaRamp(nudged);
    device_->SetGammaRamp(ramp_);
    // Told last, when the device's own objects are back and the screen size is the new one, so a
    // listener can rely on both while remaking its resources.
    for (qzVideoListener* listener : listeners_) {
        listener->OnDeviceReset(this);
    }
}

// Both a new and a reset device start from default state. The caches are therefore invalidated
// before anything is set; otherwise a value that matched the old cache could be skipped and never
// reach the device.
void qzD3D9Video::FinishModeSet(qzSize size) {
    deviceFlags_ |= kDeviceExists;
    InvalidateStateCaches();
    ResetFixedFunctionState();
    ResetTargets();
    SetViewport(nullptr,
                {0.0f, 0.0f, static_cast<float>(size.width), static_cast<float>(size.height)}, 0.0f,
                1.0f);
    formatChecks_.clear();
    ReadDisplayModes();
}

void qzD3D9Video::ReadDisplayModes() {
    direct3d_->GetAdapterDisplayMode(displayMode_);
    modes.clear();
    const uint32_t count = direct3d_->GetAdapterModeCount(d3d::kFormatX8R8G8B8);
    for (uint32_t i = 0; i < count; ++i) {
        d3d::AdapterMode mode;
        if (direct3d_->EnumAdapterModes(d3d::kFormatX8R8G8B8, i, mode) == d3d::kOk) {
            modes.push_back({static_cast<int32_t>(mode.width), static_cast<int32_t>(mode.height),
                             ModeBits(mode.format)});
        }
    }
}

// There is no check for duplicates: a listener added twice would be called twice per reset, and
// one removal would leave the other entry behind.
void qzD3D9Video::AddListener(qzVideoListener* listener) {
    listeners_.push_back(listener);
    listener->owner = this;
}

void qzD3D9Video::RemoveListener(qzVideoListener* listener) {
    auto found = std::find(listeners_.begin(), listeners_.end(), listener);
    if (found != listeners_.end()) {
        listeners_.erase(found);
    }
    listener->owner = nullptr;
}

// Contrast flattens m entries at each end and brightness raises the starting value. With
// brightness 0 and contrast 0.25, m is 64: entries 0 to 63 are 0, entries 64 to 191 climb in steps
// of 512 up to 65024, and entries 192 to 255 are 65535.
void qzD3D9Video::RebuildGammaRamp() {
    const auto base = static_cast<int32_t>(brightness_ * 65535.0f);
    const auto flat = static_cast<int32_t>(contrast_ * 256.0f);
    // Contrast outside 0..1 has no ramp; the nearest one that exists is used.
    const int32_t m = std::clamp(flat, 0, 128);
    std::array<uint16_t, 256> entries{};
    for (int32_t i = 0; i < m; ++i) {
        entries[i] = static_cast<uint16_t>(base & 0xFFFF);
    }
    // At m = 128 the two flat ends meet and `span` would be 0; the test skips the slope and with
    // it the division by zero.
    if (m < 256 - m) {
        const int32_t span = 256 - 2 * m;
        for (int32_t j = 0; j <= 255 - 2 * m; ++j) {
            const int64_t value =
                static_cast<int64_t>(base) + static_cast<int64_t>(j) * 65536 / span;
            entries[m + j] = static_cast<uint16_t>(std::min<int64_t>(value, 65535));
        }
    }
    for (int32_t i = 256 - m; i < 256; ++i) {
        entries[i] = 65535;
    }
    // The ramp is kept even without a device, and `ResetDevice` sends this stored copy again after
    // a reset.
    ramp_.red = ramp_.green = ramp_.blue = entries;
    if (device_) {
        device_->SetGammaRamp(ramp_);
    }
}

void qzD3D9Video::SetBrightness(float value) {
    brightness_ = value;
    RebuildGammaRamp();
}

void qzD3D9Video::SetContrast(float value) {
    contrast_ = value;
    RebuildGammaRamp();
}

void qzD3D9Video::SetGamma(float value) {
    gamma_ = value;
    RebuildGammaRamp();
}

// The fields are updated even when there is no device. Edges are cut to whole pixels separately
// from the size: x from 0.5 to 100.2 gives a left edge of 0 and a width of 99. Only the size
// handed to the device is held at 0 or above.
void qzD3D9Video::SetViewport(qzShaderVarSet* variables, const qzFloatRect& rect, float minDepth,
                              float maxDepth) {
    SetLineViewVariables(variables);
    if (device_) {
        const auto width = static_cast<int32_t>(rect.x1 - rect.x0);
        const auto height = static_cast<int32_t>(rect.y1 - rect.y0);
        device_->SetViewport(static_cast<int32_t>(rect.x0), static_cast<int32_t>(rect.y0),
                             static_cast<uint32_t>(std::max(width, 0)),
                             static_cast<uint32_t>(std::max(height, 0)), minDepth, maxDepth);
    }
    viewport = rect;
    viewportWidth = static_cast<int32_t>(rect.x1 - rect.x0);
    viewportHeight = static_cast<int32_t>(rect.y1 - rect.y0);
}

void qzD3D9Video::BeginScene() {
    aspect = screenHeight != 0 ? static_cast<float>(screenWidth) / static_cast<float>(screenHeight)
                               : 1.0f;
    if (g_SceneNesting == 0 && device_) {
        // The scene first: states set inside it find the device's context current already.
        device_->BeginScene();
        device_->SetRenderState(d3d::kStateCullMode, 1);
        device_->SetRenderState(d3d::kStatePointSize, d3d::kFormatInstancing);
        shaderVarChanges = shaderVarSkipped1 = shaderVarSkipped2 = 0;
        drawCalls = primitives = vertices = textureSwitches = 0;
        device_->SetRenderState(d3d::kStateFillMode, (caps & kCapsWireframe) ? 2 : 3);
    }
    // Counted even without a device, so every call needs its `EndScene`. Only the step from 0
    // starts a scene and clears the statistics; nested calls add to the same totals.
    ++g_SceneNesting;
}

bool qzD3D9Video::CaptureFrontBuffer(std::vector<uint32_t>& pixels, int32_t& width,
                                     int32_t& height) {
    // What the window's client area shows, at its size, whatever the back buffer's size.
    return device_ && device_->ReadPresentedPicture(pixels, width, height);
}

void qzD3D9Video::EndScene() {
    if (--g_SceneNesting == 0 && device_) {
        device_->EndScene();
    }
}

void qzD3D9Video::Clear(uint32_t flags, const qzColour& colour, float depth, uint32_t stencil) {
    if (!device_) {
        return;
    }
    uint32_t layerFlags = 0;
    if (flags & kClearColour) {
        layerFlags |= d3d::kClearTarget;
    }
    if (flags & kClearDepth) {
        layerFlags |= d3d::kClearZBuffer;
    }
    // The device's own depth-stencil is D24S8; other depth-stencils join with their targets.
    if (flags & kClearStencil) {
        layerFlags |= d3d::kClearStencil;
    }
    device_->Clear(layerFlags, PackColour(colour), depth, stencil);
}

// Shows a picture only when the device is ready. A device waiting for a reset gets one at the
// current size, and the next call presents; one that is still lost is only logged, and the
// following call tests it again.
void qzD3D9Video::Present() {
    if (!device_) {
        return;
    }
    const d3d::Result level = device_->TestCooperativeLevel();
    if (level == d3d::kOk) {
        if (device_->Present() == d3d::kOk) {
            PollOcclusionQueries(false);
        }
    } else if (level == d3d::kDeviceNotReset) {
        SetVideoMode(nullptr, {screenWidth, screenHeight}, 1);
    } else {
        ConsolePrintf(&g_Console, "D3D9Video: Device is lost");
    }
}

// Changes the recorded size without resetting the device. Listeners still go through loss and
// reset, with the size changed in between, so whatever they remake sees the new one.
void qzD3D9Video::SetScreenSize(qzSize size) {
    for (qzVideoListener* listener : listeners_) {
        listener->OnDeviceLost(this);
    }
    screenWidth = size.width;
    screenHeight = size.height;
    for (qzVideoListener* listener : listeners_) {
        listener->OnDeviceReset(this);
    }
}

// Tries the request, then 800x600, then the desktop. If 1000x700 and 800x600 are both unlisted on
// a 1920x1080 desktop, the result is 1920x1080; with no desktop size known it stays 800x600.
qzSize ChooseFullScreenSize(const std::vector<qzVideo::Mode>& modes, qzSize requested,
                            qzSize desktop) {
    auto listed = [&modes](qzSize size) {
        return std::any_of(modes.begin(), modes.end(), [size](const qzVideo::Mode& mode) {
            return mode.width == size.width && mode.height == size.height;
        });
    };
    if (listed(requested)) {
        return requested;
    }
    const qzSize fallback{800, 600};
    if (listed(fallback) || desktop.width <= 0 || desktop.height <= 0) {
        return fallback;
    }
    return desktop;
}

bool ParseVideoMode(const qzSharedString& text, int32_t& width, int32_t& height, int32_t& bits) {
    std::string narrow;
    for (char16_t ch : text.View()) {
        if (ch > 0x7F) {
            return false;
        }
        narrow += static_cast<char>(ch);
    }
    int w = 0, h = 0, b = 0, used = 0;
    // `%n` stores how many characters were read and is not counted in the result of 3.
    // `1024x768@32` reads all 11 characters and passes; one more character at the end makes the
    // lengths differ and fails.
    if (std::sscanf(narrow.c_str(), "%dx%d@%d%n", &w, &h, &b, &used) != 3 ||
        used != static_cast<int>(narrow.size())) {
        return false;
    }
    // The outputs are written only on success, so a malformed `VideoMode` leaves
    // `ApplyConfiguredVideoMode` with its 800x600 default.
    width = w;
    height = h;
    bits = b;
    return true;
}

bool ApplyConfiguredVideoMode(qzD3D9Video& video, qzWindow* window) {
    qzVariable& variable = g_Variables.Get(u"VideoMode");
    int32_t width = 800, height = 600, bits = 32;
    if (variable.IsDefined()) {
        ParseVideoMode(variable.Text(), width, height, bits);
    }
    video.SetVideoMode(window, {width, height}, 1);
    // Tells whether a device exists, not whether the requested size was the one taken.
    return (video.DeviceFlagBits() & qzD3D9Video::kDeviceExists) != 0;
}
