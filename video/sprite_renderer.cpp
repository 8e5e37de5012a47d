#include "video/sprite_renderer.h"

#include "foundation/property_list.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"

#include <algorithm>
#include <cmath>

qzShaderInstance* SpriteShaderSolid = nullptr;
qzShaderInstance* SpriteShaderAlpha = nullptr;
qzShaderInstance* SpriteShaderAdd = nullptr;
qzShaderInstance* SpriteShaderAddAlpha = nullptr;

namespace {

// Live renderers, oldest first. The shared shaders take their "World" and "Tex0" from one of
// them, and go with the last.
std::vector<qzSpriteRenderer*>& LiveRenderers() {
    static std::vector<qzSpriteRenderer*> renderers;
    return renderers;
}

qzShaderInstance** const kSharedShaders[] = {&SpriteShaderSolid, &SpriteShaderAlpha,
                                             &SpriteShaderAdd, &SpriteShaderAddAlpha};
const char16_t* const kSharedShaderFiles[] = {u"qzSprite_Solid.QZS", u"qzSprite_Alpha.QZS",
                                              u"qzSprite_Add.QZS", u"qzSprite_Add_Alpha.QZS"};

bool IsSharedShader(const qzShaderInstance* shader) {
    for (qzShaderInstance** shared : kSharedShaders) {
        if (*shared == shader) {
            return shader != nullptr;
        }
    }
    return false;
}

const qzVertexElement kSpriteElements[] = {
    {0, 0, kDeclFloat2, 0, kDeclUsagePosition, 0},
    {0, 8, kDeclFloat4, 0, kDeclUsageColour, 0},
    {0, 24, kDeclFloat2, 0, kDeclUsageTexCoord, 0},
};

// Quad `q` of a locked batch: four corners, texture coordinates given.
inline void WriteQuad(qzSpriteVertex* vertices, int32_t q, const qzFloatRect& uv,
                      const qzFloatRect& screen, const qzColour& colour) {
    qzSpriteVertex* v = vertices + 4 * q;
    v[0] = {screen.x0, screen.y0, colour.r, colour.g, colour.b, colour.a, uv.x0, uv.y0};
    v[1] = {screen.x0, screen.y1, colour.r, colour.g, colour.b, colour.a, uv.x0, uv.y1};
    v[2] = {screen.x1, screen.y1, colour.r, colour.g, colour.b, colour.a, uv.x1, uv.y1};
    v[3] = {screen.x1, screen.y0, colour.r, colour.g, colour.b, colour.a, uv.x1, uv.y0};
}

// 1/size when size is a power of two whose reciprocal is a normal float, else 0.
float ExactReciprocal(float size) {
    int exponent = 0;
    const float mantissa = std::frexp(size, &exponent);
    return mantissa == 0.5f && exponent > -125 && exponent < 127 ? 1.0f / size : 0.0f;
}

}  // namespace

std::vector<qzSpriteViewport>& SpriteViewportStack() {
    static std::vector<qzSpriteViewport> stack;
    return stack;
}

// ---- rings ---------------------------------------------------------------------------------

qzDynamicBuffer::qzDynamicBuffer(qzVertexBuffer* vertexBuffer, int32_t count)
    : vertices(vertexBuffer), elementCount(count) {}

qzDynamicBuffer::qzDynamicBuffer(qzIndexBuffer* indexBuffer, int32_t count)
    : indices(indexBuffer), elementCount(count) {}

qzDynamicBuffer::~qzDynamicBuffer() {
    delete vertices;
    delete indices;
}

void* qzDynamicBuffer::LockNext(int32_t count) {
    // A batch that would reach the end starts the buffer afresh, so none straddles the end.
    if (offset + count >= elementCount) {
        offset = 0;
        lastLockMode = kLockDiscard;
    } else {
        lastLockMode = kLockNoOverwrite;
    }
    if (vertices) {
        return vertices->Lock({offset, count}, lastLockMode);
    }
    return indices ? indices->Lock({offset, count}, lastLockMode) : nullptr;
}

void qzDynamicBuffer::Unlock() {
    if (vertices) {
        vertices->Unlock();
    } else if (indices) {
        indices->Unlock();
    }
}

void qzDynamicBuffer::SetBase(int32_t first) {
    if (vertices) {
        vertices->SetBaseVertex(first);
    } else if (indices) {
        indices->SetBaseIndex(first);
    }
}

// ---- renderer ------------------------------------------------------------------------------

namespace {

// Two triangles over the four corners of every quad a batch can hold, counted from the
// batch's first vertex.
void WriteQuadIndices(qzIndexBuffer* buffer) {
    auto* index =
        static_cast<uint16_t*>(buffer != nullptr && buffer->Is16Bit()
                                   ? buffer->Lock({0, qzSpriteRenderer::kRingIndices}, kLockDiscard)
                                   : nullptr);
    if (index == nullptr) {
        return;
    }
    for (int32_t q = 0; q < qzSpriteRenderer::kRingIndices / 6; ++q, index += 6) {
        const auto first = static_cast<uint16_t>(4 * q);
        index[0] = first;
        index[1] = static_cast<uint16_t>(first + 2);
        index[2] = static_cast<uint16_t>(first + 1);
        index[3] = first;
        index[4] = static_cast<uint16_t>(first + 3);
        index[5] = static_cast<uint16_t>(first + 2);
    }
    buffer->Unlock();
}

void PaintWhiteTexture(qzTexture* texture) {
    uint32_t white[16];
    std::fill(std::begin(white), std::end(white), 0xFFFFFFFFu);
    texture->LoadFromMemory({0, 0, 4, 4}, 0, {white, 16}, kTextureA8R8G8B8);
}

}  // namespace

qzSpriteRenderer::qzSpriteRenderer(qzVideo* video) : video_(video) {
    vertexRing_ = new qzDynamicBuffer(
        video->CreateVertexBuffer(sizeof(qzSpriteVertex), kRingVertices, true, true),
        kRingVertices);
    quadIndices_ = video->CreateIndexBuffer(kRingIndices, kRingVertices, false, true);
    WriteQuadIndices(quadIndices_);
    vertexFormat_ = video->CreateVertexFormat(kSpriteElements, 3);
    worldId_ = Declare(u"World", kShaderVarMatrix, false, false);
    texId_ = Declare(u"Tex0", kShaderVarObject, false, false);
    // The sprite program reads these two; undeclared, they would keep whatever an earlier
    // program left in their registers and shift every quad.
    SetValue(Declare(u"OffsetX", kShaderVarFloat, false, false), 0.0f);
    SetValue(Declare(u"OffsetY", kShaderVarFloat, false, false), 0.0f);
    // Read by the effects and never set: they stay 0. Every renderer declares them, so they
    // outlive whichever renderer came first.
    Declare(u"OffsetX", kShaderVarFloat, false, false);
    Declare(u"OffsetY", kShaderVarFloat, false, false);
    SetMatrix(worldId_, world_.m);
    // Until the first batch measures the viewport, visibility tests use the device's.
    halfWidth_ = (video->viewport.x1 - video->viewport.x0) * 0.5f;
    halfHeight_ = (video->viewport.y1 - video->viewport.y0) * 0.5f;

    if (LiveRenderers().empty()) {
        for (size_t i = 0; i < std::size(kSharedShaders); ++i) {
            qzShaderInstance* shader = video->LoadShader(kSharedShaderFiles[i], qzPropertyList());
            if (shader) {
                shader->SetParent(this);
            }
            *kSharedShaders[i] = shader;
        }
    }
    LiveRenderers().push_back(this);

    qzTextureDesc desc;
    desc.format = kTextureA8R8G8B8;
    desc.usedWidth = desc.width = 4;
    desc.usedHeight = desc.height = 4;
    desc.mipLevels = 1;
    whiteTexture_ = video->CreateTexture(desc, 0);
    if (whiteTexture_) {
        PaintWhiteTexture(whiteTexture_);
        whiteTexture_->SetName(u"SpriteRenderer_White");
    }
    // After the texture and the indices, so that a reset has remade them before they are
    // filled again.
    deviceKeeper_.renderer = this;
    video->AddListener(&deviceKeeper_);
}

void qzSpriteRenderer::DeviceKeeper::OnDeviceReset(qzVideo*) {
    if (renderer == nullptr) {
        return;
    }
    if (renderer->whiteTexture_) {
        PaintWhiteTexture(renderer->whiteTexture_);
    }
    WriteQuadIndices(renderer->quadIndices_);
}

qzSpriteRenderer::~qzSpriteRenderer() {
    std::vector<qzSpriteRenderer*>& live = LiveRenderers();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
    // The shared shaders belong to the device the renderers draw on: they go with the last
    // renderer rather than outlive the device, and never keep a parent that is gone.
    for (qzShaderInstance** shared : kSharedShaders) {
        if (!*shared) {
            continue;
        }
        if (live.empty()) {
            delete *shared;
            *shared = nullptr;
        } else if ((*shared)->Parent() == this) {
            (*shared)->SetParent(live.front());
        }
    }
    if (deviceKeeper_.owner) {
        deviceKeeper_.owner->RemoveListener(&deviceKeeper_);
    }
    delete whiteTexture_;
    delete vertexFormat_;
    delete quadIndices_;
    delete vertexRing_;
}

void qzSpriteRenderer::SetTransform(const qzMatrix& matrix) {
    transform_ = matrix;
    worldValid_ = false;
}

void qzSpriteRenderer::SetVirtualResolution(float width, float height) {
    virtualWidth_ = std::max(width, 1.0f);
    virtualHeight_ = std::max(height, 1.0f);
    virtual_ = true;
    scaleX = static_cast<float>(video_->screenWidth / static_cast<int32_t>(virtualWidth_));
    scaleY = static_cast<float>(video_->screenHeight / static_cast<int32_t>(virtualHeight_));
}

void qzSpriteRenderer::ResetVirtualResolution() {
    virtual_ = false;
    scaleX = scaleY = 1.0f;
}

void qzSpriteRenderer::Begin(int32_t count, qzTexture* texture, qzShaderInstance* shader) {
    batchOpen_ = false;
    // A batch holds what the rings hold; more would be locked outside them.
    if (!enabled_ || !texture || !shader || count <= 0 || count > kRingVertices / 4) {
        return;
    }
    texture_ = texture->GetTexture();
    if (!texture_) {
        return;
    }
    textureWidth_ = texture_->GetWidth();
    textureHeight_ = texture_->GetHeight();
    texelScaleU_ = ExactReciprocal(textureWidth_);
    texelScaleV_ = ExactReciprocal(textureHeight_);
    shader_ = shader;
    const qzPoint2 half = ViewportHalfSize();
    halfWidth_ = half.x;
    halfHeight_ = half.y;
    if (!quadIndices_ || !quadIndices_->Is16Bit()) {
        return;
    }
    lockedVertices_ = static_cast<qzSpriteVertex*>(vertexRing_->LockNext(count * 4));
    if (!lockedVertices_) {
        return;
    }
    quadCount_ = 0;
    batchCount_ = count;
    batchOpen_ = true;
}

void qzSpriteRenderer::AddQuad(const qzFloatRect& texels, const qzFloatRect& screen,
                               const qzColour& colour) {
    // Quads beyond the count given to Begin would land outside the locked part of the rings.
    if (!enabled_ || !batchOpen_ || quadCount_ >= batchCount_) {
        return;
    }
    // Half a texel in: texel centres meet pixel centres.
    WriteQuad(lockedVertices_, quadCount_,
              {TexelToU(texels.x0), TexelToV(texels.y0), TexelToU(texels.x1), TexelToV(texels.y1)},
              screen, colour);
    ++quadCount_;
}

void qzSpriteRenderer::AddQuadAt(const qzFloatRect& texels, qzPoint2 position,
                                 const qzColour& colour) {
    AddQuad(texels,
            {position.x, position.y, position.x + (texels.x1 - texels.x0),
             position.y + (texels.y1 - texels.y0)},
            colour);
}

void qzSpriteRenderer::AddAlignedQuad(const qzFloatRect& texels, uint32_t quadFlags,
                                      qzPoint2 position, uint32_t screenFlags,
                                      const qzColour& colour) {
    const float width = texels.x1 - texels.x0;
    const float height = texels.y1 - texels.y0;
    if (quadFlags & kAlignCentreY) {
        position.y -= height * 0.5f;
    } else if (quadFlags & kAlignBottom) {
        position.y -= height;
    }
    if (quadFlags & kAlignCentreX) {
        position.x -= width * 0.5f;
    } else if (quadFlags & kAlignRight) {
        position.x -= width;
    }
    if (screenFlags & kAlignCentreY) {
        position.y += halfHeight_;
    } else if (screenFlags & kAlignBottom) {
        position.y += halfHeight_ * 2.0f;
    }
    if (screenFlags & kAlignCentreX) {
        position.x += halfWidth_;
    } else if (screenFlags & kAlignRight) {
        position.x += halfWidth_ * 2.0f;
    }
    AddQuadAt(texels, position, colour);
}

void qzSpriteRenderer::Flush(int32_t count, bool draw, int32_t) {
    if (!enabled_ || !batchOpen_) {
        return;
    }
    count = CloseBatch(count);
    if (draw && count > 0) {
        DrawQuads(0, count);
    }
}

int32_t qzSpriteRenderer::CloseBatch(int32_t count) {
    batchOpen_ = false;
    // Only what Begin locked can be drawn.
    count = std::clamp(count, 0, batchCount_);
    vertexRing_->Unlock();
    vertexRing_->start = vertexRing_->offset;
    vertexRing_->SetBase(vertexRing_->offset);
    vertexRing_->offset += count * 4;

    // The variables change only when their values do: a text draws many batches on one page,
    // and a changed matrix is hashed again before its upload.
    if (texture_ != boundTexture_) {
        SetPointer(texId_, texture_);
        boundTexture_ = texture_;
    }
    const qzPoint2 shift{std::trunc(drawingOffset.x + originOffset.x),
                         std::trunc(drawingOffset.y + originOffset.y)};
    if (!worldValid_ || shift.x != worldShift_.x || shift.y != worldShift_.y ||
        halfWidth_ != worldHalf_.x || halfHeight_ != worldHalf_.y) {
        // Pixels to clip space.
        world_ = transform_;
        world_.PreTranslate({shift.x, shift.y, 0.0f});
        world_.PreScale({1.0f / halfWidth_, -1.0f / halfHeight_, 1.0f});
        world_.PreTranslate({-1.0f, 1.0f, 0.0f});
        SetMatrix(worldId_, world_.m);
        worldValid_ = true;
        worldShift_ = shift;
        worldHalf_ = {halfWidth_, halfHeight_};
    }

    // A shared shader whose renderer went reads this one's variables from now on.
    if (IsSharedShader(shader_) && shader_->Parent() != this) {
        shader_->SetParent(this);
    }
    video_->SetStreamSource(0, vertexRing_->vertices);
    video_->SetIndexBuffer(quadIndices_);
    video_->SetVertexFormat(vertexFormat_);
    shader_->SetStrictValidation(false);
    video_->SetShader(shader_, 0, 0);
    return count;
}

bool qzSpriteRenderer::DrawQuads(int32_t first, int32_t count) {
    const uint32_t before = video_->drawCalls;
    video_->DrawIndexed({first * 6, count * 6}, {first * 4, count * 4}, kPrimitiveTriangles);
    // An effect that drew nothing (no valid technique here) is replaced by the plain one.
    if (video_->drawCalls == before && SpriteShaderAlpha && shader_ != SpriteShaderAlpha) {
        video_->SetShader(SpriteShaderAlpha, 0, 0);
        video_->DrawIndexed({first * 6, count * 6}, {first * 4, count * 4}, kPrimitiveTriangles);
        return true;
    }
    return false;
}

void qzSpriteRenderer::DrawPlacedGlyphs(const PlacedGlyph* glyphs, int32_t count,
                                        qzShaderInstance* shader, bool aligned,
                                        uint32_t screenFlags) {
    for (int32_t start = 0; start < count;) {
        qzTexture* page = glyphs[start].page;
        int32_t run = 1;
        while (start + run < count && glyphs[start + run].page == page) {
            ++run;
        }
        Begin(run, page, shader);
        if (batchOpen_) {
            if (aligned) {
                for (int32_t k = start; k < start + run; ++k) {
                    AddAlignedQuad(glyphs[k].rect, 9, glyphs[k].position, screenFlags,
                                   glyphs[k].colour);
                }
            } else {
                // The batch was begun with room for exactly these quads. Members are read
                // once: the vertex stores could otherwise alias them.
                qzSpriteVertex* const vertices = lockedVertices_;
                const float scaleU = texelScaleU_;
                const float scaleV = texelScaleV_;
                const float width = textureWidth_;
                const float height = textureHeight_;
                const auto place = [&](auto toU, auto toV) {
                    for (int32_t q = 0; q < run; ++q) {
                        const PlacedGlyph& glyph = glyphs[start + q];
                        const qzFloatRect& rect = glyph.rect;
                        const qzPoint2 at = glyph.position;
                        WriteQuad(
                            vertices, q, {toU(rect.x0), toV(rect.y0), toU(rect.x1), toV(rect.y1)},
                            {at.x, at.y, at.x + (rect.x1 - rect.x0), at.y + (rect.y1 - rect.y0)},
                            glyph.colour);
                    }
                };
                if (scaleU != 0.0f && scaleV != 0.0f) {
                    place([=](float x) { return (x + 0.5f) * scaleU; },
                          [=](float y) { return (y + 0.5f) * scaleV; });
                } else {
                    place([=](float x) { return (x + 0.5f) / width; },
                          [=](float y) { return (y + 0.5f) / height; });
                }
                quadCount_ = run;
            }
            const int32_t drawn = CloseBatch(run);
            if (drawn > 0 && shader_->GetFragmentCount(0, shader_->CurrentStyleIndex()) <= 1) {
                // One pass draws the quads in their order, overlaps blended as one draw per
                // glyph would: the run is one draw.
                DrawQuads(0, drawn);
            } else {
                // Several passes would draw every glyph's first pass before any second one:
                // each glyph is drawn whole before the next.
                for (int32_t q = 0; q < drawn; ++q) {
                    // After the plain effect stood in, the next glyph tries the text's own.
                    if (DrawQuads(q, 1) && q + 1 < drawn) {
                        video_->SetShader(shader_, 0, 0);
                    }
                }
            }
        }
        start += run;
    }
}

void qzSpriteRenderer::DrawSprite(qzTexture* texture, const qzFloatRect& texels,
                                  const qzFloatRect& screen, const qzColour& colour,
                                  qzShaderInstance* shader) {
    Begin(1, texture, shader);
    AddQuad(texels, screen, colour);
    Flush(1, true);
}

void qzSpriteRenderer::DrawSpriteAt(qzTexture* texture, const qzFloatRect& texels,
                                    qzPoint2 position, const qzColour& colour,
                                    qzShaderInstance* shader) {
    Begin(1, texture, shader);
    AddQuadAt(texels, position, colour);
    Flush(1, true);
}

void qzSpriteRenderer::DrawSpriteAligned(qzTexture* texture, const qzFloatRect& texels,
                                         uint32_t quadFlags, qzPoint2 position,
                                         uint32_t screenFlags, const qzColour& colour,
                                         qzShaderInstance* shader) {
    Begin(1, texture, shader);
    AddAlignedQuad(texels, quadFlags, position, screenFlags, colour);
    Flush(1, true);
}

void qzSpriteRenderer::FillRect(const qzFloatRect& screen, const qzColour& colour,
                                qzShaderInstance* shader) {
    if (!whiteTexture_) {
        return;
    }
    const qzTextureSize size = whiteTexture_->GetUsedSize();
    DrawSprite(whiteTexture_, {0.0f, 0.0f, size.width, size.height}, screen, colour, shader);
}

void qzSpriteRenderer::FillRectAt(const qzFloatRect& screen, const qzColour& colour,
                                  qzShaderInstance* shader, int32_t) {
    FillRect(screen, colour, shader);
}

qzPoint2 qzSpriteRenderer::ViewportHalfSize() const {
    const qzFloatRect& viewport = video_->viewport;
    if (virtual_ && video_->screenWidth > 0 && video_->screenHeight > 0) {
        return {(virtualWidth_ / static_cast<float>(video_->screenWidth)) *
                    (viewport.x1 - viewport.x0) * 0.5f,
                (viewport.y1 - viewport.y0) *
                    (virtualHeight_ / static_cast<float>(video_->screenHeight)) * 0.5f};
    }
    return {(viewport.x1 - viewport.x0) * 0.5f, (viewport.y1 - viewport.y0) * 0.5f};
}

bool qzSpriteRenderer::IsRectVisible(qzPoint2 centre, qzPoint2 halfSize) const {
    // The viewport of now, not the one the last batch was drawn in: a test made right after a
    // viewport change must see the new one.
    const qzPoint2 half = ViewportHalfSize();
    const float px = centre.x + originOffset.x + drawingOffset.x;
    const float py = centre.y + originOffset.y + drawingOffset.y;
    const float left = (px - halfSize.x) / half.x - 1.0f;
    const float right = (px + halfSize.x) / half.x - 1.0f;
    const float top = 1.0f - (py - halfSize.y) / half.y;
    const float bottom = 1.0f - (py + halfSize.y) / half.y;
    return !(left > 1.0f || top < -1.0f || right < -1.0f || bottom > 1.0f);
}

// ---- viewports -----------------------------------------------------------------------------

void qzSpriteRenderer::SetViewport(int32_t target, const qzFloatRect& rect, float minDepth,
                                   float maxDepth) {
    std::vector<qzSpriteViewport>& stack = SpriteViewportStack();
    if (stack.empty()) {
        stack.emplace_back();
    }
    qzSpriteViewport& top = stack.back();
    top.target = target;
    top.rect = rect;
    top.minDepth = minDepth;
    top.maxDepth = maxDepth;
    ApplyViewport(target, rect, minDepth, maxDepth);
}

void qzSpriteRenderer::PushClippedViewport(int32_t target, const qzFloatRect& rect, float minDepth,
                                           float maxDepth) {
    std::vector<qzSpriteViewport>& stack = SpriteViewportStack();
    qzSpriteViewport entry{target, rect, minDepth, maxDepth, {0.0f, 0.0f}, drawingOffset};
    drawingOffset = {0.0f, 0.0f};
    if (!stack.empty()) {
        const qzSpriteViewport& top = stack.back();
        const qzFloatRect parent = RectTranslate(top.rect, top.savedDrawingOffset);
        qzFloatRect child =
            RectTranslate(rect, {parent.x0 + originOffset.x, parent.y0 + originOffset.y});
        // What is cut off on the left and top stays as an offset, so the child's own
        // coordinates do not move with the clipping.
        originOffset.x = child.x0 < parent.x0 ? child.x0 - parent.x0 : 0.0f;
        originOffset.y = child.y0 < parent.y0 ? child.y0 - parent.y0 : 0.0f;
        entry.originOffset = originOffset;
        child.x0 = std::clamp(child.x0, parent.x0, std::max(parent.x0, parent.x1));
        child.x1 = std::clamp(child.x1, parent.x0, std::max(parent.x0, parent.x1));
        child.y0 = std::clamp(child.y0, parent.y0, std::max(parent.y0, parent.y1));
        child.y1 = std::clamp(child.y1, parent.y0, std::max(parent.y0, parent.y1));
        entry.rect = child;
    }
    stack.push_back(entry);
    ReapplyViewport();
}

void qzSpriteRenderer::PopViewport() {
    std::vector<qzSpriteViewport>& stack = SpriteViewportStack();
    if (stack.empty()) {
        return;  // nothing to return to
    }
    drawingOffset = stack.back().savedDrawingOffset;
    stack.pop_back();
    ReapplyViewport();
}

void qzSpriteRenderer::ReapplyViewport() {
    const std::vector<qzSpriteViewport>& stack = SpriteViewportStack();
    if (stack.empty()) {
        return;
    }
    const qzSpriteViewport& top = stack.back();
    originOffset = top.originOffset;
    ApplyViewport(top.target, RectTranslate(top.rect, top.savedDrawingOffset), top.minDepth,
                  top.maxDepth);
}

void qzSpriteRenderer::ApplyViewport(int32_t target, const qzFloatRect& rect, float minDepth,
                                     float maxDepth) {
    // The device's viewport follows its current render target; the index is kept in the
    // stack for callers.
    (void)target;
    qzFloatRect applied = rect;
    if (virtual_) {
        const float sx = static_cast<float>(video_->screenWidth) / virtualWidth_;
        const float sy = static_cast<float>(video_->screenHeight) / virtualHeight_;
        applied = {std::trunc(rect.x0 * sx), std::trunc(rect.y0 * sy), std::trunc(rect.x1 * sx),
                   std::trunc(rect.y1 * sy)};
    }
    // A viewport without area (or turned inside out) shows nothing: drawing stops until the
    // next one that has area.
    if (!(applied.x1 - applied.x0 > 0.0f) || !(applied.y1 - applied.y0 > 0.0f)) {
        enabled_ = false;
        return;
    }
    enabled_ = true;
    video_->SetViewport(nullptr, applied, minDepth, maxDepth);
}
