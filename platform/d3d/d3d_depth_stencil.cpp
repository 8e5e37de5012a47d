/*
 * Maps a depth format to GL's internal format and allocates a renderbuffer with it, passing
 * ownership to the caller once the allocation has succeeded.
 */
#include "platform/d3d/d3d_depth_stencil.h"

#include <epoxy/gl.h>

namespace qz::platform::d3d {

Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                 uint32_t multiSample, uint32_t quality, bool discard,
                                 std::unique_ptr<DepthStencilSurface>& surface) {
    (void)quality, (void)discard;
    // Emptied first, so a refused call leaves null here and not the surface the caller passed in.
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
    // Plain new, because the private constructor is open to this friend function but not to
    // make_unique.
    std::unique_ptr<DepthStencilSurface> made(new DepthStencilSurface);
    if (!made->Allocate(internal, width, height, multiSample, format)) {
        return kInvalidCall;
    }
    surface = std::move(made);
    return kOk;
}

}  // namespace qz::platform::d3d
