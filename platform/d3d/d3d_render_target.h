// Render-target surfaces of the Direct3D-9-shaped device layer, and the device's current
// colour targets and depth-stencil, bound through a GL framebuffer object.
//
// The video device makes a `RenderTargetSurface` with `CreateRenderTarget` while its GL context
// is current, and keeps one `RenderTargetBindings` per `Device`. Binding the back buffer at
// index 0 with no other targets and the device's own depth-stencil draws into the back buffer
// itself; any other combination draws into the bindings' framebuffer, which borrows the back
// buffer's renderbuffers where they are still named. Bindings hold GL names only, so a
// surface must be unbound (or the bindings reset) before it is destroyed.
#pragma once

#include "platform/d3d/d3d_depth_stencil.h"
#include "platform/d3d/d3d_renderbuffer.h"
#include "platform/d3d/direct3d.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qz::platform::d3d {

class Texture;

class RenderTargetSurface : public Renderbuffer {
private:
    friend Result CreateRenderTarget(uint32_t, uint32_t, Format, uint32_t, uint32_t, bool,
                                     std::unique_ptr<RenderTargetSurface>&);
    RenderTargetSurface() = default;
};

// `multiSample` is the sample count (0: none); the quality and lockability are accepted for
// the record. kInvalidCall for an empty size or a format that cannot be drawn into.
Result CreateRenderTarget(uint32_t width, uint32_t height, Format format, uint32_t multiSample,
                          uint32_t quality, bool lockable,
                          std::unique_ptr<RenderTargetSurface>& surface);

// The surface's pixels, top row first, as A8R8G8B8 values, or for an R32F surface as its
// 32-bit floats' bits (single-sampled surfaces only).
bool ReadRenderTarget(const RenderTargetSurface& surface, std::vector<uint32_t>& pixels);

// Rectangles are {left, top, right, bottom}; null is the whole surface.
// A render target's pixels into level 0 of a 2D texture, stretched with linear filtering.
Result StretchRect(const RenderTargetSurface& source, const int32_t* sourceRect,
                   const Texture& destination, const int32_t* destRect);
// The device's back buffer into level 0 of a 2D texture, stretched with linear filtering.
Result StretchBackBuffer(const Device& device, const int32_t* sourceRect,
                         const Texture& destination, const int32_t* destRect);
// A depth-stencil's depth (and stencil) into the device's own depth-stencil, unfiltered.
Result StretchDepth(const DepthStencilSurface& source, const int32_t* sourceRect, Device& device,
                    const int32_t* destRect);

class RenderTargetBindings {
public:
    explicit RenderTargetBindings(Device& device);
    ~RenderTargetBindings();
    RenderTargetBindings(const RenderTargetBindings&) = delete;
    RenderTargetBindings& operator=(const RenderTargetBindings&) = delete;

    // Null at index 0 is the back buffer; null elsewhere leaves the index empty.
    Result SetRenderTarget(uint32_t index, const RenderTargetSurface* surface);
    // Level 0 of a 2D texture (face 0) or of a cube face.
    Result SetRenderTargetTexture(uint32_t index, const Texture& texture, uint32_t face);
    // Null is the device's own depth-stencil.
    Result SetDepthStencilSurface(const DepthStencilSurface* surface);
    // A level of a depth texture (platform/d3d/d3d_texture.h) as the depth-stencil; a texture
    // of another format is refused.
    Result SetDepthStencilTexture(const Texture& texture, uint32_t level);
    // Back to the back buffer and the device's own depth-stencil, as after a reset.
    void Reset();

private:
    struct Attachment {
        uint32_t name = 0;
        bool texture = false;
        uint32_t face = 0;
        bool cube = false;
    };
    Result Apply();

    Device& device_;
    uint32_t framebuffer_ = 0;
    std::array<Attachment, kMaxRenderTargets> colour_{};
    bool backBufferColour_ = true;
    uint32_t depth_ = 0;  // 0: the device's own
    bool depthHasStencil_ = false;
    bool depthTexture_ = false;
    uint32_t depthLevel_ = 0;
};

}  // namespace qz::platform::d3d
