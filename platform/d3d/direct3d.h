// A small device layer with the shape of the Direct3D 9 interfaces the video device was written
// against, over OpenGL 4.5 core (libepoxy loads it).
//
// `Direct3D` answers the adapter questions (display mode, modes, identifier, capabilities,
// format checks) and creates a `Device` on a game window, or headless when the window is null
// (an EGL context on Mesa's surfaceless platform). Either way the device renders into a back
// buffer of its own of the presentation size: clip space has depth 0..1 and its origin at the
// top left (ARB_clip_control), so the headless and the windowed device draw the same pixels.
// `Device::Present` stretches the back buffer over the window's client area and swaps;
// headless it waits for the frame to finish. With the origin at the top, screen-clockwise
// faces are GL front faces, as in Direct3D. A full-screen device (`Make` and `Reset` of a
// device that is not windowed) puts the window full screen in the display's mode of the back
// buffer's size (exact size, 32 bits first, highest refresh); the host gives the desktop's mode
// back when the window goes. `Present` sets a viewport on the window's surface whenever its
// size changed, since the software GL driver resizes a window's surface only then.
//
// Every call that issues GL makes the device's context current first, except inside a scene:
// `BeginScene` made it current, the pipeline's draws rely on that without asking, and so do the
// render states and clears set between `BeginScene` and `EndScene` (asking the window system
// costs a system call).
//
// Only what the engine's device calls on is here. The layer's constants and plain records are
// in platform/d3d/d3d_types.h.
#pragma once

#include "platform/d3d/d3d_types.h"
#include "platform/d3d/program_state.h"
#include "platform/d3d/render_state_gl.h"
#include "platform/window/native_window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform::d3d {

class GlContext;
class BufferRecycler;
class CompiledShaderPool;

class Device {
public:
    ~Device();

    Result TestCooperativeLevel() const;
    // Like Direct3D's, a reset returns every render state to its default, made or not;
    // `Resets` counts them, so the pipeline can do the same for the sampler states.
    Result Reset(const PresentParameters& parameters);
    uint64_t Resets() const { return resets_; }
    const PresentParameters& Parameters() const { return parameters_; }
    const Caps& GetCaps() const { return caps_; }

    Result BeginScene();
    Result EndScene();
    // `colour` is A8R8G8B8.
    Result Clear(uint32_t flags, uint32_t colour, float depth, uint32_t stencil);
    Result Present();
    Result SetRenderState(RenderState state, uint32_t value);
    uint32_t GetRenderState(RenderState state) const;
    // A user clip plane (a, b, c, d); planes past kUserClipPlanes are refused.
    Result SetClipPlane(uint32_t index, const float plane[4]);
    const ProgramState& GetProgramState() const { return programState_; }
    // The attribute locations the next draws feed from packed three-component types.
    void SetPackedVertexInputs(uint32_t mask) { programState_.SetPackedInputs(mask); }
    void SetGammaRamp(const GammaRamp& ramp);
    const GammaRamp& GetGammaRamp() const { return gamma_; }

    // The back buffer's pixels, top row first, as A8R8G8B8 values.
    bool ReadBackBuffer(std::vector<uint32_t>& pixels) const;
    // The last presented picture as the window shows it, at the window's drawable size (the
    // back buffer's size when there is no window), top row first, A8R8G8B8.
    bool ReadPresentedPicture(std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) const;

    // Where draws and clears go: 0 for the back buffer, else a framebuffer of the render-target
    // bindings (platform/d3d/d3d_render_target.h). A reset returns to the back buffer.
    void SetDrawFramebuffer(uint32_t name);
    uint32_t DrawFramebuffer() const { return drawFramebuffer_ ? drawFramebuffer_ : framebuffer_; }
    // The back buffer's own renderbuffers, for bindings that mix them with other surfaces.
    uint32_t BackBufferColour() const { return colourBuffer_; }
    uint32_t BackBufferDepth() const { return depthBuffer_; }
    Result SetViewport(int32_t x, int32_t y, uint32_t width, uint32_t height, float minDepth,
                       float maxDepth);
    // The GL buffers that the layer's buffers gave up, for new buffers of the same size
    // (platform/d3d/d3d_buffers.h). Emptied when the device goes.
    const std::shared_ptr<BufferRecycler>& Recycler() const { return recycler_; }
    // The GL shader objects that shaders gave up, for shaders of the same text
    // (platform/d3d/shader_program.h). Emptied when the device goes.
    const std::shared_ptr<CompiledShaderPool>& ShaderPool() const { return shaderPool_; }

private:
    friend class Direct3D;
    Device() = default;
    bool Make(const PresentParameters& parameters, const Caps& caps);
    // Makes the device's context current, or finds it so; false when it cannot be.
    bool MakeCurrent();
    // Full screen at the back buffer's size for a device that is not windowed.
    bool ApplyDisplayMode();
    bool MakeBackBuffer();
    void FreeBackBuffer();
    // Puts every render state back to its start value and in force on GL, with the alpha test
    // and clip planes the programs read.
    void ApplyDefaultStates(bool autoDepthStencil);

    std::unique_ptr<GlContext> context_;
    PresentParameters parameters_;
    Caps caps_;
    GammaRamp gamma_;
    uint32_t framebuffer_ = 0;
    uint32_t colourBuffer_ = 0;
    uint32_t depthBuffer_ = 0;
    bool inScene_ = false;
    std::array<uint32_t, 256> renderStates_{};
    IssuedRenderStates issuedStates_;  // what GL was last given for them
    ProgramState programState_;
    uint32_t drawFramebuffer_ = 0;
    uint64_t resets_ = 0;
    // The window's drawable size the last frame was presented at.
    int32_t presentedWidth_ = 0;
    int32_t presentedHeight_ = 0;
    std::shared_ptr<BufferRecycler> recycler_;
    std::shared_ptr<CompiledShaderPool> shaderPool_;
};

class Direct3D {
public:
    // Null when the layer cannot run at all; on a machine without GL, device creation fails
    // instead.
    static std::unique_ptr<Direct3D> Create();

    Result GetAdapterDisplayMode(AdapterMode& mode) const;
    uint32_t GetAdapterModeCount(Format format) const;
    Result EnumAdapterModes(Format format, uint32_t index, AdapterMode& mode) const;
    Result GetAdapterIdentifier(AdapterIdentifier& identifier);
    Result GetDeviceCaps(Caps& caps);
    Result CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                             Format format) const;
    Result CheckDepthStencilMatch(Format adapterFormat, Format renderTarget, Format depth) const;
    // The window comes with the parameters (`deviceWindow`); null makes a headless device.
    Result CreateDevice(uint32_t behaviourFlags, const PresentParameters& parameters,
                        std::unique_ptr<Device>& device);

    // Headless adapters have no display: tests and the headless engine give them one.
    void SetHeadlessDisplay(const AdapterMode& desktop, std::vector<AdapterMode> modes);

private:
    Direct3D() = default;
    bool Probe();
    void ListModes();

    bool probed_ = false;
    bool available_ = false;
    Caps caps_;
    AdapterIdentifier identifier_;
    AdapterMode desktop_;
    std::vector<AdapterMode> modes_;
    bool headlessDisplay_ = false;
};

// True when a GL 4.5 core context with clip control can be made without a display.
bool HeadlessRenderingAvailable(std::string* reason = nullptr);

}  // namespace qz::platform::d3d
