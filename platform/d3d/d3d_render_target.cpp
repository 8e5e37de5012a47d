/*
 * Creates colour surfaces, copies them to memory, to textures or to the device's depth-stencil,
 * and decides which framebuffer the device draws into. The copies work on temporary framebuffers
 * that are deleted before returning. `RenderTargetBindings` works differently: its setters only
 * record GL names and flags, then `Apply` rebuilds the attachments of one long-lived framebuffer
 * from that record, or selects framebuffer 0 when nothing but the device's own surfaces is wanted.
 */
#include "platform/d3d/d3d_render_target.h"

#include "platform/d3d/d3d_texture.h"

#include <epoxy/gl.h>

namespace qz::platform::d3d {

namespace {

// The X formats share storage with their alpha counterparts, so their surfaces hold an alpha
// channel too. 0 stands for a format with no drawable storage here.
GLenum TargetStorage(Format format) {
    switch (format) {
        case kFormatA8R8G8B8:
        case kFormatX8R8G8B8:
            return GL_RGBA8;
        case kFormatR5G6B5:
            return GL_RGB565;
        case kFormatA1R5G5B5:
        case kFormatX1R5G5B5:
            return GL_RGB5_A1;
        case kFormatA16B16G16R16F:
            return GL_RGBA16F;
        case kFormatR32F:
            return GL_R32F;
        case kFormatG16R16F:
            return GL_RG16F;
        case kFormatR16F:
            return GL_R16F;
        case kFormatA32B32G32R32F:
            return GL_RGBA32F;
        default:
            return 0;
    }
}

}  // namespace

Result CreateRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                          uint32_t quality, bool lockable,
                          std::unique_ptr<RenderTargetSurface>& surface) {
    (void)quality, (void)lockable;
    // The caller's old surface is released before the new one is allocated, and on failure the
    // pointer stays null.
    surface.reset();
    std::unique_ptr<RenderTargetSurface> made(new RenderTargetSurface);
    if (!made->Allocate(TargetStorage(format), width, height, multiSample, format)) {
        return kInvalidCall;
    }
    surface = std::move(made);
    return kOk;
}

// Multisampled surfaces are refused because GL cannot read pixels directly from a multisampled
// framebuffer. On that early return `pixels` is left as it was.
bool ReadRenderTarget(const RenderTargetSurface& surface, std::vector<uint32_t>& pixels) {
    if (surface.Name() == 0 || surface.Samples() > 1) {
        return false;
    }
    GLint previous = 0;
    // glReadnPixels reads from the bound read framebuffer and has no form that takes a framebuffer
    // name, so the caller's binding is saved here and put back after the read.
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    glNamedFramebufferRenderbuffer(framebuffer, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                   surface.Name());
    glNamedFramebufferReadBuffer(framebuffer, GL_COLOR_ATTACHMENT0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // One 32-bit value per pixel: a row of 3 pixels takes 12 bytes, already a multiple of the pack
    // alignment of 4, so GL adds no padding and the rows fill the vector exactly.
    pixels.assign(static_cast<size_t>(surface.Width()) * surface.Height(), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // GL_BGRA with the reversed packed type puts alpha in the top byte and blue in the lowest, so
    // opaque red reads as 0xFFFF0000. An R32F pixel of 1.0 arrives as its float bits, 0x3F800000.
    const bool floats = surface.GetFormat() == kFormatR32F;
    glReadnPixels(0, 0, static_cast<GLsizei>(surface.Width()),
                  static_cast<GLsizei>(surface.Height()), floats ? GL_RED : GL_BGRA,
                  floats ? GL_FLOAT : GL_UNSIGNED_INT_8_8_8_8_REV,
                  static_cast<GLsizei>(pixels.size() * sizeof(uint32_t)), pixels.data());
    const bool read = glGetError() == GL_NO_ERROR;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    return read;
}

namespace {

// A blit between two framebuffers made for the copy alone, so that no binding changes.
Result Blit(const std::array<GLint, 4>& from, const std::array<GLint, 4>& to,
            void (*attachSource)(GLuint, const void*), const void* source,
            void (*attachDest)(GLuint, const void*), const void* dest, GLbitfield mask,
            GLenum filter) {
    // The attach functions are lambdas without captures, passed as plain function pointers. Each
    // must cast its `const void*` back to exactly the type whose address the caller passed beside
    // it.
    GLuint framebuffers[2] = {0, 0};
    glCreateFramebuffers(2, framebuffers);
    attachSource(framebuffers[0], source);
    attachDest(framebuffers[1], dest);
    glBlitNamedFramebuffer(framebuffers[0], framebuffers[1], from[0], from[1], from[2], from[3],
                           to[0], to[1], to[2], to[3], mask, filter);
    const bool done = glGetError() == GL_NO_ERROR;
    glDeleteFramebuffers(2, framebuffers);
    return done ? kOk : kInvalidCall;
}

// The result is two corners, not a corner and a size, in the order the GL blit takes them: a null
// rectangle on a 640 by 480 surface gives {0, 0, 640, 480}.
std::array<GLint, 4> Rect(const int32_t* rect, uint32_t width, uint32_t height) {
    if (!rect) {
        return {0, 0, static_cast<GLint>(width), static_cast<GLint>(height)};
    }
    return {rect[0], rect[1], rect[2], rect[3]};
}

}  // namespace

Result StretchRect(const RenderTargetSurface& source, const int32_t* sourceRect,
                   const Texture& destination, const int32_t* destRect) {
    // Cube and volume textures are refused: attaching one whole would make a layered attachment
    // instead of the single 2D image the blit is meant to fill.
    if (source.Name() == 0 || destination.Name() == 0 || destination.FaceCount() != 1 ||
        destination.Depth() != 1) {
        return kInvalidCall;
    }
    return Blit(
        Rect(sourceRect, source.Width(), source.Height()),
        Rect(destRect, destination.Width(), destination.Height()),
        [](GLuint fb, const void* s) {
            glNamedFramebufferRenderbuffer(fb, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                           static_cast<const RenderTargetSurface*>(s)->Name());
        },
        &source,
        [](GLuint fb, const void* d) {
            glNamedFramebufferTexture(fb, GL_COLOR_ATTACHMENT0,
                                      static_cast<const Texture*>(d)->Name(), 0);
        },
        &destination, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

Result StretchBackBuffer(const Device& device, const int32_t* sourceRect,
                         const Texture& destination, const int32_t* destRect) {
    // The name is kept in a local because the attach lambda receives its address. `Blit` calls the
    // lambda before it returns, so the pointer does not outlive the variable.
    const uint32_t colour = device.BackBufferColour();
    if (colour == 0 || destination.Name() == 0 || destination.FaceCount() != 1 ||
        destination.Depth() != 1) {
        return kInvalidCall;
    }
    const PresentParameters& p = device.Parameters();
    return Blit(
        Rect(sourceRect, p.backBufferWidth, p.backBufferHeight),
        Rect(destRect, destination.Width(), destination.Height()),
        [](GLuint fb, const void* s) {
            glNamedFramebufferRenderbuffer(fb, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                           *static_cast<const uint32_t*>(s));
        },
        &colour,
        [](GLuint fb, const void* d) {
            glNamedFramebufferTexture(fb, GL_COLOR_ATTACHMENT0,
                                      static_cast<const Texture*>(d)->Name(), 0);
        },
        &destination, GL_COLOR_BUFFER_BIT, GL_LINEAR);
}

Result StretchDepth(const DepthStencilSurface& source, const int32_t* sourceRect, Device& device,
                    const int32_t* destRect) {
    if (source.Name() == 0 || device.BackBufferDepth() == 0) {
        return kInvalidCall;
    }
    // Stencil is copied only when both sides have it. With a D24S8 source and a depth-only device
    // format, the mask is left with the depth bit alone.
    const bool stencil = source.GetFormat() == kFormatD24S8 &&
                         device.Parameters().autoDepthStencilFormat == kFormatD24S8;
    const PresentParameters& p = device.Parameters();
    return Blit(
        Rect(sourceRect, source.Width(), source.Height()),
        Rect(destRect, p.backBufferWidth, p.backBufferHeight),
        [](GLuint fb, const void* s) {
            const auto* surface = static_cast<const DepthStencilSurface*>(s);
            glNamedFramebufferRenderbuffer(fb,
                                           surface->GetFormat() == kFormatD24S8
                                               ? GL_DEPTH_STENCIL_ATTACHMENT
                                               : GL_DEPTH_ATTACHMENT,
                                           GL_RENDERBUFFER, surface->Name());
        },
        &source,
        [](GLuint fb, const void* d) {
            const auto* target = static_cast<const Device*>(d);
            glNamedFramebufferRenderbuffer(
                fb,
                target->Parameters().autoDepthStencilFormat == kFormatD24S8
                    ? GL_DEPTH_STENCIL_ATTACHMENT
                    : GL_DEPTH_ATTACHMENT,
                GL_RENDERBUFFER, target->BackBufferDepth());
        },
        &device, GL_DEPTH_BUFFER_BIT | (stencil ? GL_STENCIL_BUFFER_BIT : 0), GL_NEAREST);
}

RenderTargetBindings::RenderTargetBindings(Device& device) : device_(device) {
    glCreateFramebuffers(1, &framebuffer_);
}

RenderTargetBindings::~RenderTargetBindings() {
    // The device must not go on drawing into a name that is about to be deleted, so it is sent
    // back to framebuffer 0 first. This also means the device has to outlive the bindings.
    if (device_.DrawFramebuffer() == framebuffer_) {
        device_.SetDrawFramebuffer(0);
    }
    glDeleteFramebuffers(1, &framebuffer_);
}

Result RenderTargetBindings::SetRenderTarget(uint32_t index, const RenderTargetSurface* surface) {
    if (index >= kMaxRenderTargets) {
        return kInvalidCall;
    }
    // A name of 0 means an empty slot at the other indices, so index 0 needs this separate flag to
    // tell the back buffer apart from no target.
    if (index == 0) {
        backBufferColour_ = surface == nullptr;
    }
    colour_[index] = {surface ? surface->Name() : 0u, false, 0, false};
    return Apply();
}

Result RenderTargetBindings::SetRenderTargetTexture(uint32_t index, const Texture& texture,
                                                    uint32_t face) {
    if (index >= kMaxRenderTargets || face >= texture.FaceCount()) {
        return kInvalidCall;
    }
    if (index == 0) {
        backBufferColour_ = false;
    }
    // Six faces mark a cube map, whose face `Apply` must attach as a layer. For a 2D texture the
    // check above leaves 0 as the only possible face.
    colour_[index] = {texture.Name(), true, face, texture.FaceCount() == 6};
    return Apply();
}

Result RenderTargetBindings::SetDepthStencilSurface(const DepthStencilSurface* surface) {
    depth_ = surface ? surface->Name() : 0u;
    depthHasStencil_ = surface && surface->GetFormat() == kFormatD24S8;
    depthTexture_ = false;
    depthLevel_ = 0;
    return Apply();
}

Result RenderTargetBindings::SetDepthStencilTexture(const Texture& texture, uint32_t level) {
    // The checks come before any field is written, so a refused texture leaves the current depth
    // binding in force.
    if (!texture.IsDepth() || level >= texture.LevelCount() || texture.FaceCount() != 1) {
        return kInvalidCall;
    }
    depth_ = texture.Name();
    depthHasStencil_ = texture.GetFormat() == kFormatD24S8;
    depthTexture_ = true;
    depthLevel_ = level;
    return Apply();
}

// With these values `Apply` takes its early exit and selects framebuffer 0. The attachments of the
// bindings' own framebuffer are not touched until the next combination that needs it.
void RenderTargetBindings::Reset() {
    colour_ = {};
    backBufferColour_ = true;
    depth_ = 0;
    depthHasStencil_ = false;
    depthTexture_ = false;
    depthLevel_ = 0;
    Apply();
}

// Every slot is written on each call, including the empty ones, so nothing from an earlier
// combination stays attached.
Result RenderTargetBindings::Apply() {
    bool others = false;
    for (uint32_t i = 1; i < kMaxRenderTargets; ++i) {
        others = others || colour_[i].name != 0;
    }
    if (backBufferColour_ && !others && depth_ == 0) {
        device_.SetDrawFramebuffer(0);
        return kOk;
    }
    std::array<GLenum, kMaxRenderTargets> drawBuffers{};
    for (uint32_t i = 0; i < kMaxRenderTargets; ++i) {
        const GLenum point = GL_COLOR_ATTACHMENT0 + i;
        const Attachment& a = colour_[i];
        if (i == 0 && backBufferColour_) {
            glNamedFramebufferRenderbuffer(framebuffer_, point, GL_RENDERBUFFER,
                                           device_.BackBufferColour());
        } else if (a.name == 0) {
            glNamedFramebufferRenderbuffer(framebuffer_, point, GL_RENDERBUFFER, 0);
        } else if (!a.texture) {
            glNamedFramebufferRenderbuffer(framebuffer_, point, GL_RENDERBUFFER, a.name);
        } else if (a.cube) {
            // A cube face is addressed as a layer of level 0. Attaching the cube without a layer
            // would bind all six faces at once.
            glNamedFramebufferTextureLayer(framebuffer_, point, a.name, 0,
                                           static_cast<GLint>(a.face));
        } else {
            glNamedFramebufferTexture(framebuffer_, point, a.name, 0);
        }
        // Draw buffer i stays paired with attachment i, and gaps become GL_NONE rather than
        // closing up. The back buffer plus a target at index 1 gives attachments 0 and 1, with
        // GL_NONE for the rest.
        const bool bound = (i == 0 && backBufferColour_) || a.name != 0;
        drawBuffers[i] = bound ? point : GL_NONE;
    }
    glNamedFramebufferDrawBuffers(framebuffer_, kMaxRenderTargets, drawBuffers.data());
    // Detach both depth points first: a stencil-less surface must not leave an old stencil.
    glNamedFramebufferRenderbuffer(framebuffer_, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    // Without a depth binding of its own, the framebuffer borrows the device's depth-stencil, and
    // the stencil choice then follows the device's format. If the device has none either, no depth
    // is attached.
    const uint32_t depth = depth_ ? depth_ : device_.BackBufferDepth();
    const bool stencil =
        depth_ ? depthHasStencil_ : device_.Parameters().autoDepthStencilFormat == kFormatD24S8;
    const GLenum point = stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    if (depth_ != 0 && depthTexture_) {
        glNamedFramebufferTexture(framebuffer_, point, depth_, static_cast<GLint>(depthLevel_));
    } else if (depth != 0) {
        glNamedFramebufferRenderbuffer(framebuffer_, point, GL_RENDERBUFFER, depth);
    }
    // The framebuffer is selected before its completeness is checked, so on kInvalidCall the new
    // bindings are still recorded and current. Attachments with differing sample counts are one
    // way to get there, and a later setter that makes them agree returns kOk.
    device_.SetDrawFramebuffer(framebuffer_);
    return glCheckNamedFramebufferStatus(framebuffer_, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE
               ? kOk
               : kInvalidCall;
}

}  // namespace qz::platform::d3d
