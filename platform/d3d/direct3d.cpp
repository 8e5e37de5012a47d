/*
 * Puts a Direct3D-9-shaped adapter and device on top of OpenGL. Direct3D answers its queries from
 * data that Probe gathers once, and CreateDevice hands the resulting caps to a Device. The Device
 * owns the GL context and an offscreen back buffer, which Present stretches onto the window and
 * swaps. Render states are kept as Direct3D values in renderStates_, beside a record in
 * issuedStates_ that goes along with each call applying them. Reset replaces the back buffer and
 * returns the states to their defaults but keeps the context, which must be current for GL work;
 * BeginScene makes it so for the whole scene.
 */
#include "platform/d3d/direct3d.h"

#include "platform/d3d/d3d_buffers.h"
#include "platform/d3d/d3d_texture.h"
#include "platform/d3d/fixed_function.h"
#include "platform/d3d/render_state_gl.h"
#include "platform/d3d/shader_program.h"
#include "platform/window/gl_context.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace qz::platform::d3d {

namespace {

// What every GL 4.5 core implementation guarantees, said in the device's terms: shader model
// 3.0, hardware transform, stream offsets, cube maps with mipmaps.
Caps GuaranteedCaps() {
    // Probe starts from these values and replaces only the two texture sizes, when a context can
    // tell the real limit. The minor shader versions keep their initial 0.
    Caps caps;
    caps.devCaps = kDevCapsHardwareTransformAndLight;
    caps.devCaps2 = kDevCaps2StreamOffset;
    caps.textureCaps = kTextureCapsCubeMap | kTextureCapsMipCubeMap;
    caps.maxTextureWidth = 16384;
    caps.maxTextureHeight = 16384;
    caps.numSimultaneousRenderTargets = 4;
    caps.maxVertexShaderConst = 256;
    caps.maxTextureBlendStages = 8;
    caps.maxSimultaneousTextures = 8;
    caps.vertexShaderVersion[0] = 3;
    caps.pixelShaderVersion[0] = 3;
    return caps;
}

bool IsDepthFormat(Format format) {
    return format == kFormatD32 || format == kFormatD24S8 || format == kFormatD24X8 ||
           format == kFormatD16;
}

// Formats without a case, D24S8 among them, get packed 24-bit depth and 8-bit stencil.
// MakeBackBuffer attaches the stencil part for D24S8 alone.
GLenum DepthStorage(Format format) {
    switch (format) {
        case kFormatD16:
            return GL_DEPTH_COMPONENT16;
        case kFormatD24X8:
            return GL_DEPTH_COMPONENT24;
        case kFormatD32:
            return GL_DEPTH_COMPONENT32F;
        default:
            return GL_DEPTH24_STENCIL8;
    }
}

// X8R8G8B8 takes the default too, so its buffer does carry an alpha channel.
GLenum ColourStorage(Format format) {
    switch (format) {
        case kFormatR5G6B5:
            return GL_RGB565;
        case kFormatX1R5G5B5:
        case kFormatA1R5G5B5:
            return GL_RGB5_A1;
        case kFormatA16B16G16R16F:
            return GL_RGBA16F;
        default:
            return GL_RGBA8;
    }
}

// Takes the eight bits at `shift` and scales them to 0 to 1: 0xFF804020 with shift 16 gives 0x80,
// 128 / 255, about 0.502.
float Channel(uint32_t colour, int shift) {
    return static_cast<float>((colour >> shift) & 0xFFu) / 255.0f;
}

}  // namespace

// Answers by really making a headless context, as Probe does and as Device::Make does when there
// is no window.
bool HeadlessRenderingAvailable(std::string* reason) {
    return CreateHeadlessContext(reason) != nullptr;
}

// ---- Direct3D ------------------------------------------------------------------------------

std::unique_ptr<Direct3D> Direct3D::Create() {
    return std::unique_ptr<Direct3D>(new Direct3D);
}

// Does its work on the first call and then repeats the stored answer, so each query can call it
// first. When no headless context can be made, the guaranteed caps and the general names stay, and
// the adapter still counts as available.
bool Direct3D::Probe() {
    if (probed_) {
        return available_;
    }
    probed_ = true;
    caps_ = GuaranteedCaps();
    identifier_.driver = "OpenGL";
    identifier_.description = "OpenGL 4.5 core";
    // The adapter's strings and limits come from a context of our own, so they can be asked
    // for before the device exists, as callers do.
    std::string reason;
    if (auto context = CreateHeadlessContext(&reason)) {
        // glGetString returns null on an error, and a std::string must not be built from null.
        auto text = [](GLenum name) {
            const auto* value = reinterpret_cast<const char*>(glGetString(name));
            return std::string(value ? value : "");
        };
        identifier_.driver = text(GL_VENDOR);
        identifier_.description = text(GL_RENDERER) + " (" + text(GL_VERSION) + ")";
        GLint size = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
        if (size > 0) {
            caps_.maxTextureWidth = caps_.maxTextureHeight = static_cast<uint32_t>(size);
        }
    }
    available_ = true;
    ListModes();
    return available_;
}

// Fills desktop_ and modes_ from the real display, or from a fixed list when DesktopSize finds
// none. Values given through SetHeadlessDisplay win whether they come before or after the first
// Probe: before, this method returns at once; after, they overwrite what it listed.
void Direct3D::ListModes() {
    if (headlessDisplay_) {
        return;
    }
    modes_.clear();
    int32_t width = 0, height = 0;
    if (DesktopSize(width, height)) {
        // DesktopSize gives only a width and a height; the refresh rate of 60 and the 32-bit
        // format are fixed values.
        desktop_ = {static_cast<uint32_t>(width), static_cast<uint32_t>(height), 60,
                    kFormatX8R8G8B8};
        for (const DisplayMode& mode : DisplayModes()) {
            Format format = kFormatUnknown;
            // The bits per pixel choose the format. A mode with another depth is still listed, as
            // kFormatUnknown, so counting or enumerating by a real format passes over it.
            switch (mode.bits) {
                case 32:
                    format = kFormatX8R8G8B8;
                    break;
                case 24:
                    format = kFormatR8G8B8;
                    break;
                case 16:
                    format = kFormatR5G6B5;
                    break;
                case 15:
                    format = kFormatX1R5G5B5;
                    break;
                case 8:
                    format = kFormatP8;
                    break;
                default:
                    break;
            }
            modes_.push_back({static_cast<uint32_t>(mode.width), static_cast<uint32_t>(mode.height),
                              static_cast<uint32_t>(mode.refreshRate), format});
        }
        return;
    }
    // Without a display the adapter offers the usual sizes of a desktop monitor.
    desktop_ = {1920, 1080, 60, kFormatX8R8G8B8};
    for (auto [w, h] : {std::pair{640u, 480u},
                        {800u, 600u},
                        {1024u, 768u},
                        {1280u, 720u},
                        {1280u, 1024u},
                        {1920u, 1080u}}) {
        modes_.push_back({w, h, 60, kFormatX8R8G8B8});
    }
}

void Direct3D::SetHeadlessDisplay(const AdapterMode& desktop, std::vector<AdapterMode> modes) {
    headlessDisplay_ = true;
    desktop_ = desktop;
    modes_ = std::move(modes);
}

Result Direct3D::GetAdapterDisplayMode(AdapterMode& mode) const {
    // The adapter data is gathered at the first question, so even a const query may have to fill
    // it in. Casting const away is defined here because Create makes the object non-const.
    const_cast<Direct3D*>(this)->Probe();
    mode = desktop_;
    return kOk;
}

uint32_t Direct3D::GetAdapterModeCount(Format format) const {
    const_cast<Direct3D*>(this)->Probe();
    return static_cast<uint32_t>(std::count_if(
        modes_.begin(), modes_.end(), [&](const AdapterMode& m) { return m.format == format; }));
}

Result Direct3D::EnumAdapterModes(Format format, uint32_t index, AdapterMode& mode) const {
    const_cast<Direct3D*>(this)->Probe();
    for (const AdapterMode& candidate : modes_) {
        // The index counts only modes of the asked format, because the decrement runs only after
        // the format has matched. With formats X8R8G8B8, R5G6B5, X8R8G8B8 and index 1, the first
        // entry lowers the index to 0, the second is passed over and the third is returned. An
        // index past the last match leaves `mode` untouched.
        if (candidate.format == format && index-- == 0) {
            mode = candidate;
            return kOk;
        }
    }
    return kInvalidCall;
}

Result Direct3D::GetAdapterIdentifier(AdapterIdentifier& identifier) {
    Probe();
    identifier = identifier_;
    return kOk;
}

Result Direct3D::GetDeviceCaps(Caps& caps) {
    Probe();
    caps = caps_;
    return kOk;
}

// Answers from fixed rules without asking GL. The formats it can accept are the ones that ToGl in
// d3d_texture.cpp has entries for, so the two lists must change together, or a reported format
// could not be created.
Result Direct3D::CheckDeviceFormat(Format adapterFormat, uint32_t usage, ResourceType type,
                                   Format format) const {
    if (adapterFormat != kFormatX8R8G8B8) {
        return kNotAvailable;
    }
    if (IsDepthFormat(format)) {
        // Depth formats are render targets of their own kind only.
        return (usage & kUsageRenderTarget) || type == kResourceVolumeTexture ? kNotAvailable : kOk;
    }
    switch (static_cast<uint32_t>(format)) {
        case kFormatA8R8G8B8:
        case kFormatX8R8G8B8:
        case kFormatR5G6B5:
        case kFormatX1R5G5B5:
        case kFormatA1R5G5B5:
        case kFormatA16B16G16R16F:
        case kFormatR32F:
            return (usage & kUsageDepthStencil) ? kNotAvailable : kOk;
        // Block formats are sampled only, and GL's are two-dimensional.
        case kFormatDXT1:
        case kFormatDXT3:
        case kFormatDXT5:
            return (usage & (kUsageDepthStencil | kUsageRenderTarget)) ||
                           type == kResourceVolumeTexture
                       ? kNotAvailable
                       : kOk;
        default:
            return kNotAvailable;  // instancing needs no probe on shader model 3.0
    }
}

// The render target's format plays no part in the answer: each depth format known here goes with
// any target.
Result Direct3D::CheckDepthStencilMatch(Format adapterFormat, Format renderTarget,
                                        Format depth) const {
    return adapterFormat == kFormatX8R8G8B8 && IsDepthFormat(depth) ? kOk : kNotAvailable;
}

// The behaviour flags have no effect. `device` is assigned only on success, so after a failure the
// caller still has what it held before. A part-made Device is destroyed here, which is why its
// destructor checks for a missing context, recycler and shader pool.
Result Direct3D::CreateDevice(uint32_t behaviourFlags, const PresentParameters& parameters,
                              std::unique_ptr<Device>& device) {
    Probe();
    std::unique_ptr<Device> made(new Device);
    if (!made->Make(parameters, caps_)) {
        return kNotAvailable;
    }
    device = std::move(made);
    return kOk;
}

// ---- Device --------------------------------------------------------------------------------

Device::~Device() {
    // GL objects can be deleted only while their context is current; if it cannot be made current,
    // they are left to go with it. The recycler and the shader pool are held by shared pointers
    // and may outlive the device, so they are emptied here, while the context still exists.
    if (context_ && context_->MakeCurrent()) {
        if (recycler_) {
            recycler_->Clear();
        }
        if (shaderPool_) {
            shaderPool_->Clear();
        }
        programState_.Free();
        FreeBackBuffer();
    }
}

// The order matters: GL calls need the context, and both the display mode and the back buffer read
// parameters_. A false return leaves a part-made device, which CreateDevice throws away.
bool Device::Make(const PresentParameters& parameters, const Caps& caps) {
    std::string reason;
    context_ = parameters.deviceWindow ? CreateWindowContext(*parameters.deviceWindow, &reason)
                                       : CreateHeadlessContext(&reason);
    if (!context_) {
        return false;
    }
    caps_ = caps;
    parameters_ = parameters;
    recycler_ = std::make_shared<BufferRecycler>();
    shaderPool_ = std::make_shared<CompiledShaderPool>();
    if (!ApplyDisplayMode()) {
        return false;
    }
    // Gives GL Direct3D's clip space: the first framebuffer row is the top of the picture, and
    // depth runs from 0 to 1 instead of -1 to 1. Present, SetViewport and the read-backs all count
    // on the top row coming first.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // With the origin at the top, window winding is screen winding: clockwise faces the viewer,
    // as in Direct3D (culling and VFACE rely on it).
    glFrontFace(GL_CW);
    programState_.Make();
    ApplyDefaultStates(parameters.enableAutoDepthStencil);
    for (uint32_t i = 0; i < 256; ++i) {
        // Multiplying by 257 spreads 8 bits evenly over 16, which makes an identity ramp: 0 stays
        // 0, 128 becomes 32896 and 255 becomes 65535.
        gamma_.red[i] = gamma_.green[i] = gamma_.blue[i] = static_cast<uint16_t>(i * 257);
    }
    return MakeBackBuffer();
}

// Makes the offscreen framebuffer that parameters_ describes, binds it and sets the viewport to
// all of it. The old names are overwritten, so FreeBackBuffer has to run first when a back buffer
// exists, as in Reset.
bool Device::MakeBackBuffer() {
    // A size of 0 is raised to 1, because a framebuffer with an empty attachment is never
    // complete.
    const auto width = static_cast<GLsizei>(std::max(1u, parameters_.backBufferWidth));
    const auto height = static_cast<GLsizei>(std::max(1u, parameters_.backBufferHeight));
    glCreateFramebuffers(1, &framebuffer_);
    glCreateRenderbuffers(1, &colourBuffer_);
    glNamedRenderbufferStorage(colourBuffer_, ColourStorage(parameters_.backBufferFormat), width,
                               height);
    glNamedFramebufferRenderbuffer(framebuffer_, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   colourBuffer_);
    if (parameters_.enableAutoDepthStencil) {
        const Format format = parameters_.autoDepthStencilFormat;
        glCreateRenderbuffers(1, &depthBuffer_);
        glNamedRenderbufferStorage(depthBuffer_, DepthStorage(format), width, height);
        // Only D24S8 may go to the combined attachment point: a buffer without stencil bits there
        // would leave the framebuffer incomplete.
        const bool stencil = format == kFormatD24S8;
        glNamedFramebufferRenderbuffer(framebuffer_,
                                       stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                                       GL_RENDERBUFFER, depthBuffer_);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, width, height);
    // Immediate swaps without waiting and the default waits for one refresh; other values are
    // passed on as the number of refreshes. Immediate is 0x80000000, so it must be caught before
    // the cast to int.
    context_->SetSwapInterval(parameters_.presentationInterval == kPresentIntervalImmediate ? 0
                              : parameters_.presentationInterval == kPresentIntervalDefault
                                  ? 1
                                  : static_cast<int>(parameters_.presentationInterval));
    return glCheckNamedFramebufferStatus(framebuffer_, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// GL ignores deletes of name 0, so this may also run when no back buffer was ever made.
// drawFramebuffer_ is zeroed as well, so a draw framebuffer set before a reset is not carried over
// it.
void Device::FreeBackBuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colourBuffer_);
    if (depthBuffer_) {
        glDeleteRenderbuffers(1, &depthBuffer_);
    }
    framebuffer_ = colourBuffer_ = depthBuffer_ = drawFramebuffer_ = 0;
}

void Device::SetDrawFramebuffer(uint32_t name) {
    drawFramebuffer_ = name;
    glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebuffer());
}

Result Device::SetViewport(int32_t x, int32_t y, uint32_t width, uint32_t height, float minDepth,
                           float maxDepth) {
    // The y goes to GL unflipped, because the clip control set in Make has already put the first
    // row at the top.
    glViewport(x, y, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glDepthRangef(minDepth, maxDepth);
    return kOk;
}

Result Device::TestCooperativeLevel() const {
    // A GL context is never taken away from us the way an exclusive display is.
    return kOk;
}

// Refused inside a scene or without the context. The render states return to their defaults, so
// callers have to set their own again. After a failure the new parameters stay in force and the
// reset is still counted.
Result Device::Reset(const PresentParameters& parameters) {
    if (!context_->MakeCurrent() || inScene_) {
        return kInvalidCall;
    }
    FreeBackBuffer();
    // Buffers made again after a reset start empty, as in Direct3D: kept storage goes.
    if (recycler_) {
        recycler_->Clear();
    }
    parameters_ = parameters;
    ++resets_;
    const bool shown = ApplyDisplayMode();
    // MakeBackBuffer stands first so that it runs even when the display mode failed. With the
    // operands swapped, the device would be left without a framebuffer.
    const bool made = MakeBackBuffer() && shown;
    ApplyDefaultStates(parameters.enableAutoDepthStencil);
    return made ? kOk : kInvalidCall;
}

bool Device::ApplyDisplayMode() {
    // A full-screen device owns the display at its back buffer's size, as an exclusive
    // device does; a windowed one leaves the display alone.
    if (parameters_.windowed || !parameters_.deviceWindow) {
        return true;
    }
    return parameters_.deviceWindow->EnterFullScreen(
        static_cast<int32_t>(parameters_.backBufferWidth),
        static_cast<int32_t>(parameters_.backBufferHeight));
}

void Device::ApplyDefaultStates(bool autoDepthStencil) {
    // GL's own start values differ from Direct3D's (depth testing, culling, the stencil ops):
    // the defaults are in force from the first draw, not from the first set.
    DefaultRenderStates(renderStates_, autoDepthStencil);
    DefaultFixedFunctionStates(renderStates_);
    ApplyAllRenderStates(renderStates_, issuedStates_);
    // Core GL has no alpha test, so its states are handed to programState_, along with the clip
    // plane mask. SetRenderState does the same whenever one of them changes.
    programState_.SetAlphaTest(renderStates_[kRsAlphaTestEnable] != 0, renderStates_[kRsAlphaFunc],
                               renderStates_[kRsAlphaRef]);
    programState_.SetClipMask(renderStates_[kRsClipPlaneEnable]);
}

// Scenes do not nest. Once inScene_ is set, MakeCurrent no longer asks the context, so nothing may
// make another context current on this thread before EndScene.
Result Device::BeginScene() {
    if (inScene_ || !context_->MakeCurrent()) {
        return kInvalidCall;
    }
    inScene_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    return kOk;
}

Result Device::EndScene() {
    if (!inScene_) {
        return kInvalidCall;
    }
    inScene_ = false;
    return kOk;
}

bool Device::MakeCurrent() {
    // Asking the window system which context is current costs a system call: inside a scene the
    // answer is known, since the scene made it current and every draw already relies on it.
    return inScene_ || context_->MakeCurrent();
}

Result Device::Clear(uint32_t flags, uint32_t colour, float depthValue, uint32_t stencilValue) {
    if (!MakeCurrent()) {
        return kInvalidCall;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebuffer());
    GLbitfield mask = 0;
    const bool depth = (flags & kClearZBuffer) && depthBuffer_;
    const bool stencil = (flags & kClearStencil) && depthBuffer_;
    // glClear obeys the write masks: with depth writes switched off by a render state, the old
    // depth would otherwise survive the clear.
    OpenWriteMasks((flags & kClearTarget) != 0, depth, stencil, issuedStates_);
    if (flags & kClearTarget) {
        // The colour is an A8R8G8B8 word, with red at bit 16, green at 8, blue at 0 and alpha at
        // 24, while GL takes red first.
        glClearColor(Channel(colour, 16), Channel(colour, 8), Channel(colour, 0),
                     Channel(colour, 24));
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (depth) {
        glClearDepthf(depthValue);
        mask |= GL_DEPTH_BUFFER_BIT;
    }
    if (stencil) {
        // Only the low byte counts, as the stencil is 8 bits deep: 0x1FF clears to 255.
        glClearStencil(static_cast<GLint>(stencilValue & 0xFF));
        mask |= GL_STENCIL_BUFFER_BIT;
    }
    glClear(mask);
    // The clear opened the write masks; the draws keep the ones their states give.
    ApplyRenderState(renderStates_, kRsColorWriteEnable, issuedStates_);
    ApplyRenderState(renderStates_, kRsZWriteEnable, issuedStates_);
    ApplyRenderState(renderStates_, kRsStencilWriteMask, issuedStates_);
    return kOk;
}

// Copies the back buffer to the window and swaps; a headless context has no window to fill and
// goes straight to the swap. The back buffer is only read, so its content is still there for the
// next frame or a read-back.
Result Device::Present() {
    if (!context_->MakeCurrent()) {
        return kInvalidCall;
    }
    if (!context_->Headless()) {
        int32_t width = 0, height = 0;
        context_->DrawableSize(width, height);
        if (width != presentedWidth_ || height != presentedHeight_) {
            // Some drivers take the new size of a window's surface only from a viewport set on
            // it; without one a grown window shows the old size's corner.
            GLint viewport[4];
            // The viewport belongs to the context, not to a framebuffer, so the one the draws use
            // is saved here and put back once the window's size has been set.
            glGetIntegerv(GL_VIEWPORT, viewport);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glViewport(0, 0, width, height);
            glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
            presentedWidth_ = width;
            presentedHeight_ = height;
        }
        // At equal sizes each pixel lands on exactly one pixel, so nearest filtering copies
        // unchanged; any other window size gets a smoothed stretch.
        const auto bufferWidth = static_cast<GLint>(parameters_.backBufferWidth);
        const auto bufferHeight = static_cast<GLint>(parameters_.backBufferHeight);
        // The back buffer's first row is the top of the picture; the window's is the bottom.
        glBlitNamedFramebuffer(
            framebuffer_, 0, 0, 0, bufferWidth, bufferHeight, 0, height, width, 0,
            GL_COLOR_BUFFER_BIT,
            width == bufferWidth && height == bufferHeight ? GL_NEAREST : GL_LINEAR);
    }
    context_->Swap();
    // After a change of size the window's framebuffer is still bound for drawing, and the next
    // draws would go there instead of the device's target.
    glBindFramebuffer(GL_FRAMEBUFFER, DrawFramebuffer());
    return kOk;
}

Result Device::SetRenderState(RenderState state, uint32_t value) {
    if (state >= renderStates_.size()) {
        return kInvalidCall;
    }
    // The value is stored before GL is involved, so GetRenderState returns it even if the context
    // cannot be made current.
    renderStates_[state] = value;
    if (MakeCurrent()) {
        ApplyRenderState(renderStates_, state, issuedStates_);
        const uint32_t code = state;
        // The alpha test is set from three states together, so a change to one of them sends all
        // three again, read from the table just updated.
        if (code == kRsAlphaTestEnable || code == kRsAlphaFunc || code == kRsAlphaRef) {
            programState_.SetAlphaTest(renderStates_[kRsAlphaTestEnable] != 0,
                                       renderStates_[kRsAlphaFunc], renderStates_[kRsAlphaRef]);
        } else if (code == kRsClipPlaneEnable) {
            programState_.SetClipMask(value);
        }
    }
    return kOk;
}

Result Device::SetClipPlane(uint32_t index, const float plane[4]) {
    if (!context_->MakeCurrent()) {
        return kInvalidCall;
    }
    return programState_.SetClipPlane(index, plane) ? kOk : kInvalidCall;
}

// A state number past the end of the table, which SetRenderState refuses, reads as 0.
uint32_t Device::GetRenderState(RenderState state) const {
    return state < renderStates_.size() ? renderStates_[state] : 0;
}

void Device::SetGammaRamp(const GammaRamp& ramp) {
    gamma_ = ramp;
    // The ramp belongs to the display; a headless device only keeps it.
    if (parameters_.deviceWindow) {
        parameters_.deviceWindow->SetGammaRamp(ramp.red.data(), ramp.green.data(),
                                               ramp.blue.data());
    }
}

namespace {

// The colour of a framebuffer, top row first as the device draws it, as A8R8G8B8 values.
bool ReadFramebufferPixels(GLuint framebuffer, GLsizei width, GLsizei height,
                           std::vector<uint32_t>& pixels) {
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // Each pixel is 4 bytes, so a row always ends on this alignment and no padding appears between
    // rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    // Reading pixels works on the bound read framebuffer and has no variant that takes a name. The
    // binding is left in place, so a caller that deletes the framebuffer has to move it.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // GL is told the size of the vector and raises an error instead of writing past it.
    glReadnPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                  static_cast<GLsizei>(pixels.size() * sizeof(uint32_t)), pixels.data());
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

bool Device::ReadBackBuffer(std::vector<uint32_t>& pixels) const {
    if (!context_->MakeCurrent()) {
        return false;
    }
    return ReadFramebufferPixels(framebuffer_, static_cast<GLsizei>(parameters_.backBufferWidth),
                                 static_cast<GLsizei>(parameters_.backBufferHeight), pixels);
}

// Gives the picture as Present shows it, at the window's size, or at the back buffer's size when
// headless. `width` and `height` are set even when the read fails. Equal sizes need no stretch and
// read the back buffer directly.
bool Device::ReadPresentedPicture(std::vector<uint32_t>& pixels, int32_t& width,
                                  int32_t& height) const {
    const auto bufferWidth = static_cast<GLint>(parameters_.backBufferWidth);
    const auto bufferHeight = static_cast<GLint>(parameters_.backBufferHeight);
    width = bufferWidth;
    height = bufferHeight;
    if (!context_->MakeCurrent()) {
        return false;
    }
    if (!context_->Headless()) {
        context_->DrawableSize(width, height);
    }
    // A window without drawable area shows no picture, and no complete framebuffer could be made
    // at that size.
    if (width <= 0 || height <= 0) {
        return false;
    }
    if (width == bufferWidth && height == bufferHeight) {
        return ReadBackBuffer(pixels);
    }
    // The window shows the back buffer stretched to its size: the same blit into a buffer of
    // the window's size gives the same picture, rows still top first.
    GLuint colour = 0;
    GLuint framebuffer = 0;
    glCreateRenderbuffers(1, &colour);
    glNamedRenderbufferStorage(colour, GL_RGBA8, width, height);
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glBlitNamedFramebuffer(framebuffer_, framebuffer, 0, 0, bufferWidth, bufferHeight, 0, 0, width,
                           height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    const bool read = ReadFramebufferPixels(framebuffer, width, height, pixels);
    // The temporary framebuffer is still bound for reading. The binding moves back to the device's
    // own before the delete, which would otherwise reset it to framebuffer 0.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, DrawFramebuffer());
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colour);
    return read;
}

}  // namespace qz::platform::d3d
