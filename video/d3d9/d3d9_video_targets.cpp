// The device's render targets and depth-stencils: binding them through the layer's target
// bindings, the viewport that follows the colour target, and their creation.
#include "video/d3d9/d3d9_cube_texture.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/d3d9/depth_stencil.h"
#include "video/d3d9/render_target.h"
#include "video/texture_format.h"

#include <algorithm>

namespace d3d = qz::platform::d3d;

// Builds the bindings on first use, once a device exists, and hands back the same object
// afterwards. Before that it returns null, so each caller tests the result.
d3d::RenderTargetBindings* qzD3D9Video::Targets() {
    if (!targets_ && device_) {
        targets_ = std::make_unique<d3d::RenderTargetBindings>(*device_);
    }
    return targets_.get();
}

// Clears the two current pointers along with the bindings, so a later ForgetTarget compares
// against nothing stale.
void qzD3D9Video::ResetTargets() {
    currentRenderTarget_ = nullptr;
    currentDepthStencil_ = nullptr;
    if (d3d::RenderTargetBindings* targets = Targets()) {
        targets->Reset();
    }
}

// Binds one colour slot, then for slot 0 also moves the viewport and records the current target.
// The base call and the unbinding of texture stages come before the range check, so they run for
// an index that is then refused.
void qzD3D9Video::SetRenderTarget(qzTexture* texture, int32_t index) {
    qzVideo::SetRenderTarget(texture, index);
    // A texture may not be sampled while it is drawn into.
    UnbindTextureStages();
    d3d::RenderTargetBindings* targets = Targets();
    // Checked while still signed: an index of -1 cast to uint32_t would become slot 4294967295.
    if (index < 0 || index >= static_cast<int32_t>(d3d::kMaxRenderTargets)) {
        return;
    }
    const auto slot = static_cast<uint32_t>(index);
    // Without a texture the screen size stands in, since a null texture selects the back buffer.
    // Only slot 0 uses this size, for its viewport.
    qzTextureSize size{static_cast<float>(screenWidth), static_cast<float>(screenHeight)};
    if (texture) {
        size = texture->GetUsedSize();
    }
    if (targets) {
        // Kinds without a surface (and targets whose surface failed) bind nothing at all.
        const d3d::RenderTargetSurface* none = nullptr;
        // ~0u stands for a null texture, which keeps GetKind from being called through a null
        // pointer.
        switch (texture ? texture->GetKind() : ~0u) {
            case ~0u:
                targets->SetRenderTarget(slot, nullptr);
                break;
            case kTextureKind2D: {
                auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
                if (object && object->Texture()) {
                    targets->SetRenderTargetTexture(slot, *object->Texture(), 0);
                } else if (slot != 0) {
                    // Reached only for slots above 0; slot 0 makes no binding call when the 2D
                    // texture has no device texture.
                    targets->SetRenderTarget(slot, none);
                }
                break;
            }
            case kTextureKindCubeFace: {
                auto* face = static_cast<qzCubeFace*>(texture);
                if (face->owner && face->owner->Texture()) {
                    // The last argument picks the cube face to draw into; the 2D case passes 0
                    // there.
                    targets->SetRenderTargetTexture(slot, *face->owner->Texture(), face->face);
                }
                break;
            }
            case kTextureKindRenderTarget:
                if (d3d::RenderTargetSurface* surface =
                        static_cast<qzRenderTarget*>(texture)->Surface()) {
                    targets->SetRenderTarget(slot, surface);
                }
                break;
            default:
                break;
        }
    }
    // Further slots leave the viewport alone. A 512 by 256 texture in slot 0 gives a viewport of
    // 0, 0, 512, 256 with depth 0 to 1. The texture is recorded even if nothing was bound, which
    // lets ForgetTarget find it.
    if (index == 0) {
        SetViewport(nullptr, {0.0f, 0.0f, size.width, size.height}, 0.0f, 1.0f);
        currentRenderTarget_ = texture;
    }
}

// Null detaches the depth buffer, and a depth-stencil surface is bound whole, ignoring the level.
// Other kinds than these and 2D textures make no binding call, yet still become the current one.
void qzD3D9Video::SetDepthStencil(qzTexture* texture, int32_t level) {
    qzVideo::SetDepthStencil(texture, level);
    if (d3d::RenderTargetBindings* targets = Targets()) {
        if (!texture) {
            targets->SetDepthStencilSurface(nullptr);
        } else if (texture->GetKind() == kTextureKindDepthStencil) {
            if (d3d::DepthStencilSurface* surface =
                    static_cast<qzDepthStencil*>(texture)->Surface()) {
                targets->SetDepthStencilSurface(surface);
            }
        } else if (texture->GetKind() == kTextureKind2D) {
            // A depth texture: the level given is drawn into, and sampled once unbound.
            auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
            // A negative level is refused before the cast would turn it into a huge unsigned one.
            if (object && object->Texture() && level >= 0) {
                targets->SetDepthStencilTexture(*object->Texture(), static_cast<uint32_t>(level));
            }
        }
    }
    currentDepthStencil_ = texture;
}

// Called by a texture that is being destroyed, such as from the qzDepthStencil destructor, so the
// pointer is only compared and never followed.
void qzD3D9Video::ForgetTarget(qzTexture* texture) {
    bool current = false;
    // Entries are nulled in place, not removed, so the stack keeps its length: A, B, A becomes
    // null, B, null when A is forgotten.
    for (TargetEntry& entry : renderTargetStack) {
        if (entry.texture == texture) {
            entry.texture = nullptr;
        }
    }
    for (TargetEntry& entry : depthStencilStack) {
        if (entry.texture == texture) {
            entry.texture = nullptr;
        }
    }
    current = currentRenderTarget_ == texture || currentDepthStencil_ == texture;
    if (current) {
        // The bindings hold the dying surface's GL name: rebuild them from the stacks' tops.
        ResetTargets();
        // Safe to follow the tops only because the loops above have already nulled the dying
        // texture in both stacks. Each stack must hold at least one entry here. Depth level 0 and
        // colour slot 0 are what gets bound again.
        SetDepthStencil(depthStencilStack.back().texture, 0);
        SetRenderTarget(renderTargetStack.back().texture, 0);
    }
}

qzTexture* qzD3D9Video::CreateTexture(const qzTextureDesc& desc, uint32_t key) {
    return CreateD3D9Texture(*this, desc, key);
}

qzTexture* qzD3D9Video::CreateRenderTarget(const qzTextureDesc& desc, uint32_t multiSampleType,
                                           uint32_t multiSampleQuality) {
    return new qzRenderTarget(this, desc.usedWidth, desc.usedHeight, desc.format, desc.dynamic != 0,
                              multiSampleType, multiSampleQuality);
}

// Returns null without a device or with an empty size. Otherwise an object comes back even if its
// surface could not be made, so callers must test Surface().
qzTexture* qzD3D9Video::CreateDepthStencil(qzSize size, uint32_t formatCode, bool discard,
                                           qzTexture* match, uint32_t multiSampleType,
                                           uint32_t multiSampleQuality) {
    if (!device_ || size.width <= 0 || size.height <= 0) {
        return nullptr;
    }
    // The depth format has to suit the colour target it is used with; without a texture to match,
    // that is the back buffer.
    const d3d::Format matchFormat =
        match ? TextureFormatToD3D(match->GetFormat()) : presentTemplate_.backBufferFormat;
    d3d::Direct3D& adapter = *direct3d_;
    // The lambda holds the adapter by reference, which is fine as it is only called during
    // ChooseDepthFormat. The adapter format is fixed at X8R8G8B8; only the target and depth
    // formats vary.
    const d3d::Format format = ChooseDepthFormat(
        matchFormat, TextureFormatToD3D(formatCode), [&adapter](d3d::Format rt, d3d::Format ds) {
            return adapter.CheckDepthStencilMatch(d3d::kFormatX8R8G8B8, rt, ds) == d3d::kOk;
        });
    // The layer offers one quality level per sample count.
    (void)multiSampleQuality;
    return new qzDepthStencil(this, static_cast<uint32_t>(size.width),
                              static_cast<uint32_t>(size.height), format, discard, multiSampleType,
                              0);
}

// The source decides the path: null copies from the back buffer, a render target from its surface,
// a depth-stencil from its depth surface. Other kinds do nothing, and missing objects end the call
// silently.
void qzD3D9Video::StretchRect(qzTexture* destination, const qzIntRect& destRect, qzTexture* source,
                              const qzIntRect& sourceRect) {
    if (!device_) {
        return;
    }
    // Both rectangles are passed on as corners, not sizes: left 10, top 20, right 110, bottom 70
    // covers 100 by 50 pixels.
    const int32_t from[4] = {sourceRect.left, sourceRect.top, sourceRect.right, sourceRect.bottom};
    const int32_t to[4] = {destRect.left, destRect.top, destRect.right, destRect.bottom};
    if (!source) {
        qzTexture* texture = destination ? destination->GetTexture() : nullptr;
        if (!texture || texture->GetKind() != kTextureKind2D) {
            return;
        }
        auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
        if (object && object->Texture()) {
            d3d::StretchBackBuffer(*device_, from, *object->Texture(), to);
        }
    } else if (source->GetKind() == kTextureKindRenderTarget) {
        d3d::RenderTargetSurface* surface = static_cast<qzRenderTarget*>(source)->Surface();
        qzTexture* texture = destination ? destination->GetTexture() : nullptr;
        if (!surface || !texture || texture->GetKind() != kTextureKind2D) {
            return;
        }
        auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
        if (object && object->Texture()) {
            d3d::StretchRect(*surface, from, *object->Texture(), to);
        }
    } else if (source->GetKind() == kTextureKindDepthStencil) {
        // The depth copy goes to the device itself, so the destination texture is not read here
        // and may be null.
        if (d3d::DepthStencilSurface* surface = static_cast<qzDepthStencil*>(source)->Surface()) {
            d3d::StretchDepth(*surface, from, *device_, to);
        }
    }
}
