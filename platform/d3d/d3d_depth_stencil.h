// Depth-stencil surfaces of the Direct3D-9-shaped device layer, held in GL renderbuffers.
//
// The video device makes one with `CreateDepthStencilSurface` while its GL context is current
// (as for textures, platform/d3d/d3d_texture.h) and attaches it to render targets by its GL name.
#pragma once

#include "platform/d3d/d3d_renderbuffer.h"
#include "platform/d3d/direct3d.h"

#include <cstdint>
#include <memory>

namespace qz::platform::d3d {

class DepthStencilSurface : public Renderbuffer {
private:
    friend Result CreateDepthStencilSurface(uint32_t, uint32_t, Format, uint32_t, uint32_t, bool,
                                            std::unique_ptr<DepthStencilSurface>&);
    DepthStencilSurface() = default;
};

// Formats D16, D24X8, D24S8 and D32; `multiSample` is the sample count (0: none). The quality
// and the discard flag are accepted for the record: GL has no use for them.
Result CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                 uint32_t multiSample, uint32_t quality, bool discard,
                                 std::unique_ptr<DepthStencilSurface>& surface);

}  // namespace qz::platform::d3d
