// Typefaces by family name and the drawing of single characters into 32-bit work bitmaps: what
// the engine's glyph pages need of a system text renderer.
//
// Font files are made known to the process with `AddFontFile` (and forgotten with
// `RemoveFontFile`); `GlyphFace::Create` then looks a family up among those files first and
// among the system's faces second. A family nobody has is substituted by the system's best
// match, so a face is made whenever the system has any font at all. Sizes are character
// heights in pixels (the em square), measures are whole pixels: the width a character
// advances the pen by and the height of the face's cell (ascent plus descent).
//
// Drawing is white on an opaque black cell, antialiased: the coverage lands in the blue, green
// and red bytes of the bitmap's pixels (blue, green, red, alpha in memory order, rows top
// down). Whatever falls outside the bitmap is clipped.
//
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace qz::platform {

// Host paths. False when the file holds no face this renderer can read.
bool AddFontFile(const std::string& path);
// False when the file was not added.
bool RemoveFontFile(const std::string& path);

struct GlyphExtent {
    int32_t width = 0;
    int32_t height = 0;
};

struct GlyphBitmap {
    uint8_t* pixels = nullptr;  // 4 bytes a pixel
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;  // bytes from one row to the next
};

class GlyphFace {
public:
    // Null only when no face at all can be found for the family.
    static std::unique_ptr<GlyphFace> Create(const std::u16string& family, int32_t pixelHeight,
                                             bool bold);
    virtual ~GlyphFace() = default;

    virtual GlyphExtent Measure(char16_t character) = 0;
    // (x, y) is the top left corner of the character's cell.
    virtual void Draw(char16_t character, int32_t x, int32_t y, const GlyphBitmap& target) = 0;
    // The file the face was read from, for messages and tests.
    virtual const std::string& FilePath() const = 0;
};

}  // namespace qz::platform
