// The 2D renderer: screen quads, sprites and text in the engine's fonts.
//
// Everything flat on the screen (menus, HUD, console, loading screens) draws through the one
// `qzSpriteRenderer` that start-up makes once a video device exists. A draw is a batch:
//
//     renderer.Begin(count, texture, SpriteShaderAlpha);   // locks room for `count` quads
//     renderer.AddQuad(texels, screen, colour);            // as many times as promised
//     renderer.Flush(count, true);                         // one indexed draw
//
// or one of the one-quad helpers (`DrawSprite`, `FillRect`) and the text operations, which
// make one batch and one draw of each run of glyphs on one page. Positions are pixels from
// the top-left corner of the current 2D viewport, x to the right and y downwards; with a virtual
// resolution they are virtual pixels scaled to the screen. Texel rectangles are in texels of the
// batch texture: texture coordinates hit texel centres, so one texel lands on one pixel. The
// sprite effects sample at uv - (ddx(uv) + ddy(uv)) / 2, because the device samples a pixel at
// its centre where the coordinates assume its corner; moving the geometry half a pixel instead
// would put quad edges on pixel centres, where ties break the wrong way.
//
// Quads go into a vertex buffer used as a ring (`qzDynamicBuffer`): a batch is appended behind
// the last one while it fits, else the buffer is discarded and refilled from its start, so a
// batch never straddles the end and nothing is read back. Every quad is the same two triangles
// over its four corners, so the indices are written once (again after a device reset) into a
// buffer of their own, counted from a batch's first vertex: a batch locks the vertices alone.
//
// The 2D viewports form one process-wide stack. `PushClippedViewport` opens a child viewport
// given relative to the current one and clipped to it; the part cut off on the left or top is
// kept as an origin offset, so the child's coordinates stay where they were and only the
// visible part is drawn. An empty viewport disables drawing until the next non-empty one.
//
// The four sprite effects ("qzSprite_Solid.QZS", "qzSprite_Alpha.QZS", "qzSprite_Add.QZS",
// "qzSprite_Add_Alpha.QZS") are shared by every renderer and read "World" (the pixel to clip
// space matrix) and "Tex0" (the batch texture) from the renderer's variables; they go with the
// last renderer, and follow a live one when theirs goes. `Begin` refuses more quads than the
// ring holds (4096); `AddQuad` past the count given to `Begin` is ignored. Text is laid out 128
// glyphs at a time, and each run of them on one page is one ring lock, one setting of the
// variables and device state and one draw: a one-pass effect blends the quads of one draw in
// their order, so the picture is the one that a draw per glyph makes. With an effect of several
// passes each glyph is drawn on its own, every pass of it before the next glyph.
//
// Text carries colour codes: "^0" to "^7" pick black, red, green, yellow, blue, cyan, magenta
// and white (the colour at the start of every text), "^^" draws "^", and "^" with any other
// character changes nothing and draws nothing. In boxed text U+2026 forces a line break.
//
// Main (render) thread only; the shared shaders and the viewport stack take no lock.
#pragma once

#include "foundation/math/colour.h"
#include "foundation/math/matrix.h"
#include "foundation/math/rect.h"
#include "foundation/shared_string.h"
#include "video/shader_var_set.h"
#include "video/video.h"

#include <cstdint>
#include <vector>

class qzFont;
class qzIndexBuffer;
class qzShaderInstance;
class qzTexture;
class qzVertexBuffer;
class qzVertexFormat;

// One corner of a sprite quad, 32 bytes: pixels, colour, texture coordinates.
struct qzSpriteVertex {
    float x, y;
    float r, g, b, a;
    float u, v;
};
static_assert(sizeof(qzSpriteVertex) == 32);

// A ring over one dynamic buffer (vertices or 16-bit indices; exactly one of the two is set).
// `LockNext` locks the next elements, starting again at 0 with the discard mode when they would
// reach the end; the owner advances `offset` after drawing them.
class qzDynamicBuffer {
public:
    qzDynamicBuffer(qzVertexBuffer* vertexBuffer, int32_t count);
    qzDynamicBuffer(qzIndexBuffer* indexBuffer, int32_t count);
    ~qzDynamicBuffer();
    qzDynamicBuffer(const qzDynamicBuffer&) = delete;
    qzDynamicBuffer& operator=(const qzDynamicBuffer&) = delete;

    // Null when the buffer cannot be locked (no device part).
    void* LockNext(int32_t count);
    void Unlock();
    // Makes element `offset` the first one the next draw reads.
    void SetBase(int32_t offset);

    qzVertexBuffer* vertices = nullptr;  // owned
    qzIndexBuffer* indices = nullptr;    // owned
    int32_t elementCount = 0;
    int32_t offset = 0;
    int32_t start = 0;          // where the last flushed batch began
    uint32_t lastLockMode = 0;  // kLockDiscard or kLockNoOverwrite
};

// Alignment flags: of a quad about its position, and of a position in the viewport.
enum qzAlignFlags : uint32_t {
    kAlignCentreY = 0x02,  // quad: up by half its height; screen: down by half the viewport
    kAlignBottom = 0x04,   // quad: up by its height; screen: down by the viewport (without 0x02)
    kAlignCentreX = 0x10,  // quad: left by half its width; screen: right by half the viewport
    kAlignRight = 0x20,    // quad: left by its width; screen: right by the viewport (without 0x10)
};

// Modes of `DrawTextInBox`; any other value centres.
enum qzTextBoxMode : int32_t {
    kTextBoxLeft = 0,
    kTextBoxRight = 1,
    kTextBoxJustified = 3,
};

// One entry of the process-wide 2D viewport stack.
struct qzSpriteViewport {
    int32_t target = 0;
    qzFloatRect rect;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    qzPoint2 originOffset;
    qzPoint2 savedDrawingOffset;
};

// The shared sprite effects, made by the first renderer; null before it and after the last one.
extern qzShaderInstance* SpriteShaderSolid;
extern qzShaderInstance* SpriteShaderAlpha;
extern qzShaderInstance* SpriteShaderAdd;
extern qzShaderInstance* SpriteShaderAddAlpha;

// The process-wide viewport stack; its back is the current 2D viewport.
std::vector<qzSpriteViewport>& SpriteViewportStack();

// Text colour of code '0' to '7'.
const qzColour& TextColour(int32_t code);

class qzSpriteRenderer : public qzShaderVarSet {
public:
    static constexpr int32_t kRingVertices = 16384;
    static constexpr int32_t kRingIndices = 24576;

    explicit qzSpriteRenderer(qzVideo* video);
    ~qzSpriteRenderer() override;

    // Applied to every quad's pixel positions before anything else.
    void SetTransform(const qzMatrix& matrix);
    // Both sizes at least 1.
    void SetVirtualResolution(float width, float height);
    void ResetVirtualResolution();

    // Batches. Begin does nothing while drawing is disabled or without a texture or shader,
    // and AddQuad and Flush then do nothing either.
    void Begin(int32_t count, qzTexture* texture, qzShaderInstance* shader);
    void AddQuad(const qzFloatRect& texels, const qzFloatRect& screen, const qzColour& colour);
    // One pixel per texel from the position.
    void AddQuadAt(const qzFloatRect& texels, qzPoint2 position, const qzColour& colour);
    void AddAlignedQuad(const qzFloatRect& texels, uint32_t quadFlags, qzPoint2 position,
                        uint32_t screenFlags, const qzColour& colour);
    // draw false only advances the vertex ring.
    void Flush(int32_t count, bool draw, int32_t unused = 0);

    // One quad, one draw.
    void DrawSprite(qzTexture* texture, const qzFloatRect& texels, const qzFloatRect& screen,
                    const qzColour& colour, qzShaderInstance* shader);
    void DrawSpriteAt(qzTexture* texture, const qzFloatRect& texels, qzPoint2 position,
                      const qzColour& colour, qzShaderInstance* shader);
    void DrawSpriteAligned(qzTexture* texture, const qzFloatRect& texels, uint32_t quadFlags,
                           qzPoint2 position, uint32_t screenFlags, const qzColour& colour,
                           qzShaderInstance* shader);
    void FillRect(const qzFloatRect& screen, const qzColour& colour, qzShaderInstance* shader);
    void FillRectAt(const qzFloatRect& screen, const qzColour& colour, qzShaderInstance* shader,
                    int32_t unused);
    // Whether centre ± half size overlaps the current viewport.
    bool IsRectVisible(qzPoint2 centre, qzPoint2 halfSize) const;

    // The viewport stack. Rectangles of PushClippedViewport are relative to the current
    // viewport; PopViewport needs an entry to pop.
    void SetViewport(int32_t target, const qzFloatRect& rect, float minDepth, float maxDepth);
    void PushClippedViewport(int32_t target, const qzFloatRect& rect, float minDepth,
                             float maxDepth);
    void PopViewport();
    void ReapplyViewport();
    void ApplyViewport(int32_t target, const qzFloatRect& rect, float minDepth, float maxDepth);

    // Text, one draw per run of glyphs on a page; the drawn colour is `colour` times the code's
    // colour.
    void DrawText(const qzSharedString& text, qzFont* font, qzPoint2 position,
                  const qzColour& colour, qzShaderInstance* shader);
    // Blanks advance by `extraBlankWidth` more.
    void DrawTextRange(const qzSharedString& text, qzRange range, qzFont* font, qzPoint2 position,
                       const qzColour& colour, qzShaderInstance* shader, float extraBlankWidth);
    // Widens the blanks so the range fills `width`; a range without blanks or wider than
    // `width` is drawn as it is.
    void DrawTextJustifiedRange(const qzSharedString& text, qzRange range, qzFont* font,
                                qzPoint2 position, const qzColour& colour, qzShaderInstance* shader,
                                float width);
    // Glyphs placed by the screen flags; the text itself is not measured.
    void DrawTextAligned(const qzSharedString& text, qzFont* font, int32_t unused,
                         qzPoint2 position, uint32_t screenFlags, const qzColour& colour,
                         qzShaderInstance* shader);
    void DrawTextAlignedRange(const qzSharedString& text, qzRange range, qzFont* font,
                              int32_t unused, qzPoint2 position, uint32_t screenFlags,
                              const qzColour& colour, qzShaderInstance* shader);
    // Word-wrapped lines from the box's top, one line spacing apart (not clipped at the
    // bottom); a word wider than the box is broken where it reaches the edge.
    void DrawTextInBox(const qzSharedString& text, qzFont* font, const qzFloatRect& box,
                       int32_t mode, const qzColour& colour, qzShaderInstance* shader);

    qzVideo* GetVideo() const { return video_; }
    qzDynamicBuffer* VertexRing() const { return vertexRing_; }
    qzIndexBuffer* QuadIndices() const { return quadIndices_; }
    qzTexture* WhiteTexture() const { return whiteTexture_; }
    bool IsEnabled() const { return enabled_; }
    bool IsVirtual() const { return virtual_; }
    qzPoint2 HalfSize() const { return {halfWidth_, halfHeight_}; }

    // Whole-number screen-to-virtual factors (1 without a virtual resolution), for callers.
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Added to every quad: the clipped part of the current viewport's left and top.
    qzPoint2 originOffset;
    // A further shift callers set; the viewport stack saves it on a push and restores it.
    qzPoint2 drawingOffset;

private:
    // Half the current viewport's size in the units positions are given in.
    qzPoint2 ViewportHalfSize() const;
    // Laid out and drawn by run; aligned places each glyph with AddAlignedQuad and the screen
    // flags.
    void DrawGlyphs(const qzSharedString& text, qzRange range, qzFont* font, qzPoint2 position,
                    const qzColour& colour, qzShaderInstance* shader, float extraBlankWidth,
                    bool aligned, uint32_t screenFlags);
    // Ends the open batch: unlocks and advances the vertex ring, sets the variables and the
    // device's state for its draws. Returns how many of its quads can be drawn.
    int32_t CloseBatch(int32_t count);
    // One draw of quads of the closed batch; true when the batch's effect drew nothing and
    // the plain one stood in (the device's shader is then the plain one).
    bool DrawQuads(int32_t first, int32_t count);
    // AddQuad's texture coordinate: a texel edge plus half a texel, over the texture's size.
    float TexelToU(float texel) const {
        return texelScaleU_ != 0.0f ? (texel + 0.5f) * texelScaleU_
                                    : (texel + 0.5f) / textureWidth_;
    }
    float TexelToV(float texel) const {
        return texelScaleV_ != 0.0f ? (texel + 0.5f) * texelScaleV_
                                    : (texel + 0.5f) / textureHeight_;
    }
    // Glyphs laid out and looked up, drawn in runs that share a page: one batch and one draw
    // per run (one draw per glyph with an effect of several passes).
    struct PlacedGlyph {
        qzFloatRect rect;  // texels, whole numbers
        qzPoint2 position;
        qzColour colour;
        qzTexture* page;
    };
    void DrawPlacedGlyphs(const PlacedGlyph* glyphs, int32_t count, qzShaderInstance* shader,
                          bool aligned, uint32_t screenFlags);
    // One line of boxed text at the line's top; `width` is its measured width.
    void DrawBoxLine(const qzSharedString& text, qzRange range, qzFont* font,
                     const qzFloatRect& box, float top, int32_t mode, bool justify, float width,
                     const qzColour& colour, qzShaderInstance* shader);

    qzVideo* video_;
    qzDynamicBuffer* vertexRing_ = nullptr;
    qzIndexBuffer* quadIndices_ = nullptr;  // owned
    qzVertexFormat* vertexFormat_ = nullptr;
    qzMatrix transform_ = kIdentityMatrix;
    qzSpriteVertex* lockedVertices_ = nullptr;
    int32_t quadCount_ = 0;
    qzTexture* texture_ = nullptr;
    qzShaderInstance* shader_ = nullptr;
    float textureWidth_ = 1.0f;
    float textureHeight_ = 1.0f;
    // The reciprocals of a texture size that is a power of two (0 for other sizes): the
    // product is then exactly the quotient, and costs far less.
    float texelScaleU_ = 0.0f;
    float texelScaleV_ = 0.0f;
    float halfWidth_ = 0.0f;
    float halfHeight_ = 0.0f;
    int32_t worldId_ = 0;
    int32_t texId_ = 0;
    qzTexture* whiteTexture_ = nullptr;
    // A device reset leaves textures empty: the white texture is painted again after each.
    // Paints the white texture and writes the quad indices again after a device reset.
    struct DeviceKeeper final : qzVideoListener {
        void OnDeviceLost(qzVideo*) override {}
        void OnDeviceReset(qzVideo*) override;
        qzSpriteRenderer* renderer = nullptr;
    } deviceKeeper_;
    float virtualWidth_ = 0.0f;
    float virtualHeight_ = 0.0f;
    bool virtual_ = false;
    bool enabled_ = true;
    bool batchOpen_ = false;
    int32_t batchCount_ = 0;
    qzMatrix world_ = kIdentityMatrix;
    // What the variables were last set from.
    qzTexture* boundTexture_ = nullptr;
    bool worldValid_ = false;
    qzPoint2 worldShift_;
    qzPoint2 worldHalf_;
};
