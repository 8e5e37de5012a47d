// The drawing surface of the mission editor's graph: what the boxes, their titles, description
// lines and links are drawn on.
//
// The graph model is free of any window toolkit, so it draws through this small interface; the
// editor's window module implements it over the toolkit's device context, and tests record the
// calls. It holds only what the graph draws: a saved and restored drawing state (pen, brush,
// font, text colour, background mode and clip), solid pens of a colour and width, solid brushes,
// the editor's one font description, text, lines and rectangles:
//
//     surface.Save();
//     surface.IntersectClip(rect);
//     surface.SelectBrush(0xFFFF00);
//     surface.Rectangle(rect);          // outlined with the current pen, filled with the brush
//     surface.Restore();
//
// Colours are 0xRRGGBB. Coordinates are the graph's integer units; rectangles are left, top,
// right, bottom with the right and bottom edges outside, as the toolkit's rectangles are. A
// fresh surface (and every Restore of the first Save) has a black pen 1 pixel wide, a white
// brush, black text drawn on an opaque background and no clip.
#pragma once

#include "foundation/math/rect.h"
#include "foundation/shared_string.h"

#include <cstdint>

// 0xRRGGBB.
using qzGraphColour = uint32_t;

struct qzGraphPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend constexpr bool operator==(const qzGraphPoint&, const qzGraphPoint&) = default;
};

// A font as the editor asks for it; the implementation picks the nearest the toolkit has.
struct qzGraphFont {
    const char16_t* face = u"Arial";
    int32_t height = 16;   // character cell height in graph units
    int32_t weight = 700;  // 400 normal, 700 bold
    bool proofQuality = true;
    bool variablePitch = true;
    bool romanFamily = true;
    friend constexpr bool operator==(const qzGraphFont&, const qzGraphFont&) = default;
};

class qzGraphSurface {
public:
    virtual ~qzGraphSurface() = default;

    // Pushes and pops the whole drawing state; Restore without a Save does nothing.
    virtual void Save() = 0;
    virtual void Restore() = 0;
    // Narrows the clip to its intersection with the rectangle.
    virtual void IntersectClip(const qzIntRect& rect) = 0;

    virtual void SelectFont(const qzGraphFont& font) = 0;
    // The height of a line of text in the selected font (its text metrics).
    virtual int32_t TextHeight() = 0;
    // A solid pen.
    virtual void SelectPen(qzGraphColour colour, int32_t width) = 0;
    // A solid brush.
    virtual void SelectBrush(qzGraphColour colour) = 0;
    virtual void SetTextColour(qzGraphColour colour) = 0;
    // Text is drawn without filling the cell behind it.
    virtual void SetTransparentBackground() = 0;

    // Outlined with the pen and filled with the brush.
    virtual void Rectangle(const qzIntRect& rect) = 0;
    // Filled with the colour, no outline.
    virtual void FillRect(const qzIntRect& rect, qzGraphColour colour) = 0;
    // The text's cell has its top-left corner at (x, y).
    virtual void TextOut(int32_t x, int32_t y, const qzSharedString& text) = 0;
    // With the pen, the last point not drawn.
    virtual void Line(qzGraphPoint from, qzGraphPoint to) = 0;
};
