// Borders: the framed pieces that panels and scroll bars draw on their rectangle.
//
// A `qzBorder` is a list of pieces read from "Element" children of its owner's XML element.
// Each piece is placed on the owner's rectangle by fractions of its width and height plus pixel
// offsets, cut from a source rectangle of its image, optionally clipped to the rectangle, and
// optionally given a mask: a grey image whose non-zero bytes are the only places where the
// piece answers the pointer (with "ElementSelection" set; without it the whole border answers).
//
// Masks are TGA files in "Menu\Images\", read once into a process-wide cache. Only uncompressed
// true-colour or grey images of 8, 16, 24 or 32 bits whose pixels fit in the file are taken;
// the mask keeps the first byte of each pixel, rows from the top (the header's origin bit says
// in which order the file stores them).
//
// A border draws through the menu sprite renderer (menu/menu_resources.h): each piece's image
// and effect are loaded once, when the piece is read, and released with the border. Piece
// corners are truncated to whole pixels, so pieces that share an edge meet without a seam. Anything
// else is reported once and leaves the piece without a mask, sensitive everywhere. Main thread
// only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/colour.h"
#include "foundation/math/rect.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

class qzShaderInstance;
class qzTexture;
struct qzMenuLoadContext;

// A mask's bytes, row by row from the top, and its width.
struct qzMenuMask {
    std::vector<uint8_t> bytes;
    int32_t width = 0;
};

struct qzBorderElement {
    float fraction[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x0, y0, x1, y1 of the rectangle's size
    float offset[4] = {0.0f, 0.0f, 0.0f, 0.0f};    // pixels
    qzSharedString imageName{u"Border.QZT"};
    qzFloatRect source;  // texels
    qzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
    qzSharedString shaderName{u"qzSprite_Alpha.QZS"};
    const qzMenuMask* mask = nullptr;  // in the cache, not owned
    uint8_t clipping = 0;
    qzSharedString name;
    // Loaded when the piece is read and a renderer exists; owned by the border.
    qzTexture* texture = nullptr;
    qzShaderInstance* shader = nullptr;

    // The piece's corners on the rectangle, unrounded.
    qzFloatRect Place(const qzFloatRect& r) const;
};

class qzBorder : public qzEntity {
    QZ_CLASS(qzBorder, qzEntity)
public:
    qzBorder();
    ~qzBorder() override;
    qzBorder(const qzBorder&) = delete;
    qzBorder& operator=(const qzBorder&) = delete;

    virtual bool ParseElement(qzMenuLoadContext& context, const char* name,
                              const char** attributes);
    void Init() {}
    // Every piece on the rectangle, tinted by the colour, through the menu sprite renderer.
    void Draw(const qzFloatRect& r, const qzColour& colour) const;
    qzFloatRect GetBounds(const qzFloatRect& r) const;
    qzFloatRect GetNamedBounds(const qzFloatRect& r, const qzSharedString& name) const;
    bool HitTest(const qzFloatRect& r, int32_t x, int32_t y) const;

    std::vector<qzBorderElement> elements;
    uint8_t elementSelection = 0;
};

// The cached mask of "Menu\Images\<name>", or null when the file is missing or refused.
const qzMenuMask* LoadMenuMask(const qzSharedString& imageName);
// Decodes TGA bytes into a mask; false for anything but the accepted layouts.
bool DecodeMenuMask(const uint8_t* bytes, size_t size, qzMenuMask& mask);
