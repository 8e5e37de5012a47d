/*
 * Turns pieces described in XML into framed artwork on a rectangle, and answers bounds and pointer
 * queries about them. Parsing appends a piece and loads its image, effect and mask; drawing,
 * bounds and hit tests then walk the same list and work out the corners from the rectangle they
 * are given, so nothing needs updating when the owner moves or resizes. Bounds and hit tests use
 * unrounded corners while drawing truncates them, so the two can differ by a few pixels. Masks sit
 * in a shared cache and are not owned by the pieces.
 */
#include "menu/border.h"

#include "foundation/console.h"
#include "foundation/containers.h"
#include "foundation/file_system.h"
#include "menu/menu_item.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "video/shader_instance.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

// Fractions scale with the rectangle and offsets do not: on a rectangle from x 100 to 300,
// fraction 1 with offset -16 gives 100 + 200 - 16 = 284, which stays 16 pixels from the right edge
// at any width.
qzFloatRect qzBorderElement::Place(const qzFloatRect& r) const {
    float w = r.x1 - r.x0;
    float h = r.y1 - r.y0;
    return {r.x0 + w * fraction[0] + offset[0], r.y0 + h * fraction[1] + offset[1],
            r.x0 + w * fraction[2] + offset[2], r.y0 + h * fraction[3] + offset[3]};
}

qzBorder::qzBorder() = default;
// The pieces have no destructor of their own, so the vector can relocate them without freeing
// anything and the release happens here. Masks are left alone because the cache owns them.
qzBorder::~qzBorder() {
    for (qzBorderElement& piece : elements) {
        delete piece.texture;
        delete piece.shader;
    }
}

// Attributes are name and value pointers in turn, ended by a null name; a null list is accepted
// too. False tells the caller that the element was not handled here.
bool qzBorder::ParseElement(qzMenuLoadContext&, const char* name, const char** attributes) {
    if (AsciiEqualsNoCase(name, "Element")) {
        qzBorderElement& piece = elements.emplace_back();
        static const char* const kCoords[8] = {"CoordPercX0", "CoordPercY0", "CoordPercX1",
                                               "CoordPercY1", "CoordX0",     "CoordY0",
                                               "CoordX1",     "CoordY1"};
        for (const char** a = attributes; a && a[0]; a += 2) {
            qzSharedString value = MenuAttributeText(a[1]);
            bool coordinate = false;
            for (int i = 0; i < 8; ++i) {
                // The first four names fill fraction and the last four offset: "CoordX1" is index
                // 6 and lands in offset[2].
                if (AsciiEqualsNoCase(a[0], kCoords[i])) {
                    (i < 4 ? piece.fraction[i] : piece.offset[i - 4]) = value.ToFloat();
                    coordinate = true;
                }
            }
            if (coordinate) {
                continue;
            }
            if (AsciiEqualsNoCase(a[0], "Image")) {
                piece.imageName = value;
            } else if (AsciiEqualsNoCase(a[0], "ImagePosX")) {
                piece.source.x0 = value.ToFloat();
            } else if (AsciiEqualsNoCase(a[0], "ImagePosY")) {
                piece.source.y0 = value.ToFloat();
            } else if (AsciiEqualsNoCase(a[0], "ImageSizeX")) {
                // The size is added to the position read so far, so ImagePosX must stand before
                // ImageSizeX: 32 and then 16 gives x1 = 48, while in the other order the 32 is not
                // counted.
                piece.source.x1 = piece.source.x0 + value.ToFloat();
            } else if (AsciiEqualsNoCase(a[0], "ImageSizeY")) {
                piece.source.y1 = piece.source.y0 + value.ToFloat();
            } else if (AsciiEqualsNoCase(a[0], "Shader")) {
                piece.shaderName = value;
            } else if (AsciiEqualsNoCase(a[0], "MaskImage")) {
                piece.mask = LoadMenuMask(value);
            } else if (AsciiEqualsNoCase(a[0], "Clipping")) {
                // The attribute's presence sets the flag; its value is not read.
                piece.clipping = 1;
            } else if (AsciiEqualsNoCase(a[0], "Name")) {
                piece.name = value;
            }
        }
        // Loading waits until the attributes are read, since the names may come in any order or
        // keep their defaults. Without a renderer both pointers stay null.
        if (MenuSpriteRenderer()) {
            piece.texture = LoadMenuTexture(piece.imageName);
            piece.shader = LoadMenuShader(piece.shaderName);
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "ElementSelection")) {
        elementSelection = 1;
        return true;
    }
    return false;
}

namespace {

// Looks at both corners of the piece on each side, because offsets can push x1 left of x0 or y1
// above y0.
void Extend(qzFloatRect& box, const qzFloatRect& piece) {
    box.x0 = std::min({box.x0, piece.x0, piece.x1});
    box.y0 = std::min({box.y0, piece.y0, piece.y1});
    box.x1 = std::max({box.x1, piece.x0, piece.x1});
    box.y1 = std::max({box.y1, piece.y0, piece.y1});
}

// Starting value for Extend: the first piece replaces all four sides. With no matching piece it is
// returned as it is, with x0 greater than x1, and callers must expect that.
constexpr qzFloatRect kInvertedBox{1e9f, 1e9f, -1e9f, -1e9f};

// Rounds toward zero, so -3.7 becomes -3. The value must fit an int32_t, as the cast is undefined
// beyond it.
float Truncated(float value) {
    return static_cast<float>(static_cast<int32_t>(value));
}

}  // namespace

qzFloatRect qzBorder::GetBounds(const qzFloatRect& r) const {
    qzFloatRect box = kInvertedBox;
    for (const qzBorderElement& piece : elements) {
        Extend(box, piece.Place(r));
    }
    return box;
}

// The name is matched as a prefix without regard to case, so "title" also takes in a piece called
// "Title_Left".
qzFloatRect qzBorder::GetNamedBounds(const qzFloatRect& r, const qzSharedString& name) const {
    qzFloatRect box = kInvertedBox;
    for (const qzBorderElement& piece : elements) {
        if (piece.name.StartsWithNoCase(name)) {
            Extend(box, piece.Place(r));
        }
    }
    return box;
}

// Without element selection any point passes, even one outside r.
bool qzBorder::HitTest(const qzFloatRect& r, int32_t px, int32_t py) const {
    if (!elementSelection) {
        return true;
    }
    float x = static_cast<float>(px);
    float y = static_cast<float>(py);
    for (const qzBorderElement& piece : elements) {
        qzFloatRect c = piece.Place(r);
        // The right and bottom edges are excluded, so a point on an edge shared by two pieces
        // belongs to one of them. Passing this test also means that the width and height divided
        // by below are above zero.
        if (!(c.x0 <= x && x < c.x1 && c.y0 <= y && y < c.y1)) {
            continue;
        }
        if (!piece.mask) {
            return true;
        }
        // Maps the point to a texel of the source rectangle: on a piece from x 100 to 300 with
        // source 0 to 100, x = 150 gives u = 0.25 and texel 25.
        float u = (x - std::trunc(c.x0)) / (c.x1 - c.x0);
        float v = (y - std::trunc(c.y0)) / (c.y1 - c.y0);
        double texelX = piece.source.x0 + (piece.source.x1 - piece.source.x0) * u;
        double texelY = piece.source.y0 + (piece.source.y1 - piece.source.y0) * v;
        const qzMenuMask& mask = *piece.mask;
        // A texel left or right of the mask is outside it, not in the row next to it.
        if (texelX < 0.0 || texelY < 0.0 || std::trunc(texelX) >= mask.width) {
            continue;
        }
        // Texel 25 of row 2 in a mask 128 wide is byte 281. The product is kept in double so that
        // a far-off row cannot overflow, and the size check then rejects rows below the mask.
        double index = static_cast<double>(mask.width) * std::trunc(texelY) + std::trunc(texelX);
        if (index < static_cast<double>(mask.bytes.size()) &&
            mask.bytes[static_cast<size_t>(index)] != 0) {
            return true;
        }
    }
    return false;
}

// The mask is written only after the checks have passed, so a refused image leaves it unchanged. A
// width or height of zero is accepted and gives a mask without bytes.
bool DecodeMenuMask(const uint8_t* bytes, size_t size, qzMenuMask& mask) {
    constexpr size_t kHeader = 18;
    if (size < kHeader) {
        return false;
    }
    size_t idLength = bytes[0];
    uint8_t colourMapType = bytes[1];
    uint8_t imageType = bytes[2];
    // 2: true colour, 3: grey, both uncompressed and without a colour map.
    if (colourMapType != 0 || (imageType != 2 && imageType != 3)) {
        return false;
    }
    // Sizes are stored low byte first: 0x40 0x01 is 320.
    uint32_t width = bytes[12] | (bytes[13] << 8);
    uint32_t height = bytes[14] | (bytes[15] << 8);
    uint32_t bits = bytes[16];
    bool topFirst = (bytes[17] & 0x20) != 0;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return false;
    }
    size_t pixelBytes = bits / 8;
    size_t start = kHeader + idLength;
    size_t pixels = static_cast<size_t>(width) * height;
    // The first test keeps size - start from wrapping below zero, and dividing the remaining bytes
    // avoids an overflow in pixels * pixelBytes.
    if (start > size || pixels > (size - start) / pixelBytes) {
        return false;
    }
    mask.width = static_cast<int32_t>(width);
    mask.bytes.assign(pixels, 0);
    for (size_t row = 0; row < height; ++row) {
        // In a bottom-first file of height 4, mask row 0 comes from file row 3.
        size_t fileRow = topFirst ? row : height - 1 - row;
        const uint8_t* in = bytes + start + fileRow * width * pixelBytes;
        uint8_t* out = mask.bytes.data() + row * width;
        for (size_t column = 0; column < width; ++column) {
            out[column] = in[column * pixelBytes];
        }
    }
    return true;
}

const qzMenuMask* LoadMenuMask(const qzSharedString& imageName) {
    // Refused and missing files are remembered too, so each is read and reported once.
    static std::map<qzSharedString, std::unique_ptr<qzMenuMask>, qzNameLess> cache;
    auto found = cache.find(imageName);
    if (found != cache.end()) {
        return found->second.get();
    }
    // Creates the null entry before the file is opened, so the early returns below leave the
    // failure in the cache. The reference stays valid because map nodes do not move.
    std::unique_ptr<qzMenuMask>& entry = cache[imageName];
    qzSharedString path;
    path.Format(u"Menu\\Images\\%ls", imageName.CStr());
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    if (in->Size() < 0) {
        return nullptr;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(in->Size()));
    int32_t read = bytes.empty() ? 0 : in->Read(bytes.data(), in->Size());
    // Keeps just the bytes that were really read, so a short read is judged by its true length.
    bytes.resize(read > 0 ? static_cast<size_t>(read) : 0);
    auto mask = std::make_unique<qzMenuMask>();
    if (!DecodeMenuMask(bytes.data(), bytes.size(), *mask)) {
        ConsolePrintf(&g_Console,
                      "Menu mask %ls is not an uncompressed 8, 16, 24 or 32-bit TGA image; "
                      "it is not used",
                      path.CStr());
        return nullptr;
    }
    entry = std::move(mask);
    return entry.get();
}

void qzBorder::Draw(const qzFloatRect& r, const qzColour& colour) const {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (!renderer) {
        return;
    }
    const float w = r.x1 - r.x0;
    const float h = r.y1 - r.y0;
    for (const qzBorderElement& piece : elements) {
        // A piece that would come out fully transparent is not drawn at all, as the buttons
        // skip theirs: a hidden panel (a pause banner waiting for its pause) costs nothing.
        if (piece.colour.a * colour.a == 0.0f) {
            continue;
        }
        float originX = 0.0f;
        float originY = 0.0f;
        // A clipped piece is placed relative to the viewport pushed for r, so its origin stays 0;
        // otherwise the origin is r's own corner. The viewport is popped after the sprite.
        if (piece.clipping) {
            renderer->PushClippedViewport(0, r, 0.0f, 1.0f);
        } else {
            originX = Truncated(r.x0);
            originY = Truncated(r.y0);
        }
        // Each term is truncated on its own, so pieces with the same fraction and offset get the
        // same edge. With r.x0 = 10.6 and w * fraction = 50.5 the edge is 10 + 50 = 60, where
        // Place gives 61.1.
        const qzFloatRect screen{
            originX + Truncated(w * piece.fraction[0]) + Truncated(piece.offset[0]),
            originY + Truncated(h * piece.fraction[1]) + Truncated(piece.offset[1]),
            originX + Truncated(w * piece.fraction[2]) + Truncated(piece.offset[2]),
            originY + Truncated(h * piece.fraction[3]) + Truncated(piece.offset[3])};
        const qzColour tint{piece.colour.r * colour.r, piece.colour.g * colour.g,
                            piece.colour.b * colour.b, piece.colour.a * colour.a};
        renderer->DrawSprite(piece.texture, piece.source, screen, tint, piece.shader);
        if (piece.clipping) {
            renderer->PopViewport();
        }
    }
}
