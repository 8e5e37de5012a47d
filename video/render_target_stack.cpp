// The render-target and depth-stencil stacks every device shares; devices bind the surfaces.
#include "video/texture.h"
#include "video/video.h"

// Replaces the top entry and leaves the depth alone, so the stack must already hold an entry.
void qzVideo::SetRenderTarget(qzTexture* texture, int32_t) {
    renderTargetStack.back() = {texture, 0};
}

void qzVideo::SetDepthStencil(qzTexture* texture, int32_t) {
    depthStencilStack.back() = {texture, 0};
}

void qzVideo::PushRenderTarget(qzTexture* texture, int32_t index) {
    renderTargetStack.push_back({texture, index});
    SetRenderTarget(texture, index);
}

// The bottom entry stays: with one entry left, nothing is removed and that target is set again and
// returned. Otherwise the target below the removed one is set and returned.
qzTexture* qzVideo::PopRenderTarget() {
    if (renderTargetStack.size() > 1) {
        renderTargetStack.pop_back();
    }
    const TargetEntry top = renderTargetStack.back();
    SetRenderTarget(top.texture, top.index);
    return top.texture;
}

void qzVideo::PushDepthStencil(qzTexture* depthStencil, int32_t index) {
    depthStencilStack.push_back({depthStencil, index});
    SetDepthStencil(depthStencil, index);
}

// Follows the same rule as `PopRenderTarget`, on its own stack, so the two can be pushed and
// popped independently.
qzTexture* qzVideo::PopDepthStencil() {
    if (depthStencilStack.size() > 1) {
        depthStencilStack.pop_back();
    }
    const TargetEntry top = depthStencilStack.back();
    SetDepthStencil(top.texture, top.index);
    return top.texture;
}

// Copies the whole used area onto the whole used area, so differing sizes scale the picture. A
// null on either side does nothing.
void qzVideo::CopySurface(qzTexture* destination, qzTexture* source) {
    if (!destination || !source) {
        return;
    }
    const qzTextureSize to = destination->GetUsedSize();
    const qzTextureSize from = source->GetUsedSize();
    StretchRect(destination,
                {0, 0, static_cast<int32_t>(to.width), static_cast<int32_t>(to.height)}, source,
                {0, 0, static_cast<int32_t>(from.width), static_cast<int32_t>(from.height)});
}
