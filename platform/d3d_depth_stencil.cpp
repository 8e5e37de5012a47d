/*
 * Creates OpenGL renderbuffers to serve as Direct3D depth-stencil surfaces, choosing the storage
 * by format, and deletes each one with its surface object.
 */
#include "platform/d3d_depth_stencil.h"

#include <epoxy/gl.h>

namespace qz::platform::d3d {

DepthStencilSurface::~DepthStencilSurface() {
    if (name_ != 0) {
        glDeleteRenderbuffers(1, &name_);
    }
}

Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                 uint32_t multiSample, uint32_t quality, bool discard,
                                 std::unique_ptr<DepthStencilSurface>& surface) {
    (void)quality, (void)discard;
    // Cleared first, so every failure below leaves the caller with a null surface and the previous
    // one released.
    surface.reset();
    GLenum internal = 0;
    switch (format) {
        case kFormatD16:
            internal = GL_DEPTH_COMPONENT16;
            break;
        case kFormatD24X8:
            internal = GL_DEPTH_COMPONENT24;
            break;
        case kFormatD24S8:
            internal = GL_DEPTH24_STENCIL8;
            break;
        case kFormatD32:
            internal = GL_DEPTH_COMPONENT32F;
            break;
        default:
            return kInvalidCall;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    if (width == 0 || height == 0 || width > static_cast<uint32_t>(maxSize) ||
        height > static_cast<uint32_t>(maxSize)) {
        return kInvalidCall;
    }
    // Drains errors left by earlier GL calls; otherwise the check after the allocation could blame
    // this surface for them.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Owned from the start, so an early return deletes the renderbuffer through the destructor.
    std::unique_ptr<DepthStencilSurface> made(new DepthStencilSurface);
    glCreateRenderbuffers(1, &made->name_);
    // A sample count of 0 gives ordinary single-sampled storage. A count the driver does not
    // support raises a GL error, caught just below.
    glNamedRenderbufferStorageMultisample(made->name_, static_cast<GLsizei>(multiSample), internal,
                                          static_cast<GLsizei>(width),
                                          static_cast<GLsizei>(height));
    if (made->name_ == 0 || glGetError() != GL_NO_ERROR) {
        return kInvalidCall;
    }
    made->width_ = width;
    made->height_ = height;
    made->samples_ = multiSample;
    made->format_ = format;
    surface = std::move(made);
    return kOk;
}

}  // namespace qz::platform::d3d
