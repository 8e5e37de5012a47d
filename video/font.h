// The engine's bitmap fonts: glyphs on page textures, the font registry read from the font
// list, and the measuring of text.
//
// A font maps characters to glyphs; each glyph is a rectangle (in texels, outline margin
// included) on one of the font's page textures and an advance in pixels. Pages are made by
// the concrete font (`qzCachedFont`, video/glyph_page.h) for a list of characters at a time:
// the first page of every font holds the 256 standard characters, and a character asked for
// later that no page holds gets a page of its own on first use.
//
// `LoadFonts` (the console command "InitFonts") reads "Fonts\Fonts.qzFont" and registers one
// font per "Font" element under its name; elements that describe the same look share one font
// object. `FindFont` answers a registered name without regard to letter case, else the default
// font ("DefaultFont"). Fonts live until `ReleaseFonts`, which the engine runs before its video
// device goes, since the pages are the device's textures.
//
// Text may carry colour codes: "^" and one character; "^^" stands for "^". Measuring skips the
// codes. U+2026 is a forced line break in wrapped text.
#pragma once

#include "foundation/array.h"
#include "foundation/shared_string.h"
#include "video/video.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class qzTexture;

using qzCharArray = qzArray<char16_t>;

struct qzGlyph {
    qzTexture* page = nullptr;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float advance = 0.0f;
};

// Width and height in pixels.
struct qzTextExtent {
    float width = 0.0f;
    float height = 0.0f;
};

class qzFont {
public:
    explicit qzFont(int32_t pixelSize) : size(pixelSize) {}
    virtual ~qzFont();
    qzFont(const qzFont&) = delete;
    qzFont& operator=(const qzFont&) = delete;

    // Puts glyphs for the characters on one new page.
    virtual void CreateGlyphs(const qzCharArray& characters) = 0;

    // Creates a missing glyph first; leaves the outputs as they are when there is still none.
    bool GetGlyph(char16_t character, qzFloatRect& rect, float& advance, qzTexture*& page) {
        const qzGlyph* glyph = character < firstGlyphs_.size() && firstGlyphs_[character]
                                   ? firstGlyphs_[character]
                                   : FindGlyph(character);
        if (!glyph) {
            return false;
        }
        rect = {glyph->left, glyph->top, glyph->right, glyph->bottom};
        advance = glyph->advance;
        page = glyph->page;
        return true;
    }
    // 0 when the character has no glyph even after creating one.
    float GetCharAdvance(char16_t character);
    // Returns as soon as the width passes `limit`, so the result may exceed it.
    float MeasureTextRange(const qzSharedString& text, qzRange range, float limit);
    float MeasureText(const qzSharedString& text, float limit);
    // The text word-wrapped into the box: the widest line (truncated) and the lines' heights
    // (at most the box's).
    qzTextExtent MeasureWrapped(const qzSharedString& text, qzTextExtent box);
    // Keeps a glyph the map already has.
    void InsertGlyph(char16_t character, const qzGlyph& glyph) { glyphs.emplace(character, glyph); }

    // Glyphs are only ever added: the look-up table below points into the map.
    std::map<char16_t, qzGlyph> glyphs;
    qzSharedString name;
    qzSharedString face;
    int32_t size = 0;
    int32_t lineSpacing = 0;
    bool bold = false;
    // The outline margin around every glyph rectangle; text positions are moved back by it.
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    std::vector<qzTexture*> pages;  // owned, in creation order; a failed page is null

private:
    // The glyph of the character, created first when missing; null when there is still none.
    const qzGlyph* FindGlyph(char16_t character);

    // The glyphs of the first 256 characters once looked up: text draws one glyph at a time.
    std::array<const qzGlyph*, 256> firstGlyphs_{};
};

// What one "Font" element of the font list describes; the registry's value.
struct qzFontDesc {
    qzSharedString face = u"Arial";
    int32_t size = 10;
    int32_t lineSpacing = 12;  // the size rule's result for the default size
    bool bold = false;
    float blur = 0.0f;
    float outline = 0.0f;
    qzColour colour1{1.0f, 1.0f, 1.0f, 1.0f};
    qzColour colour2{0.0f, 0.0f, 0.0f, 1.0f};
    qzFont* font = nullptr;

    // Face (without regard to case), size, bold, blur, outline and colours; not line spacing.
    static bool Equals(const qzFontDesc& a, const qzFontDesc& b);
};

bool ColoursDiffer(const qzColour& a, const qzColour& b);

// Character sets by flag bit: 1 'a'-'z', 2 'A'-'Z', 4 '0'-'9', 8 the ASCII punctuation and
// blank, 16 U+007F-U+011F. Any other value gives an empty array.
qzCharArray BuildCharacterSet(uint32_t bit);
void ResizeCharArray(qzCharArray& array, uint32_t count, char16_t fill);
void AppendCharArray(qzCharArray& array, const qzCharArray& other);

qzFont* CreateCachedFont(qzVideo* video, const qzSharedString& name, const qzCharArray& characters,
                         const qzSharedString& face, int32_t size, bool bold, float blur,
                         float outline, const qzColour& colour1, const qzColour& colour2);
// The sets of every bit of `bits`, in the order 1, 2, 4, 8, 16, on the font's first page.
qzFont* CreateFontWithCharsets(qzVideo* video, const qzSharedString& name, uint32_t bits,
                               const qzFontDesc& desc);

// Reads the font list and registers its fonts; pages are made on `video`.
void LoadFonts(qzVideo* video);

// One <Font> of the font list: its name and what it looks like.
struct qzFontListEntry {
    qzSharedString name;
    qzFontDesc desc;
};
// The entries of a font list's text, their values held to sane ranges (a size of 1 to 256, at
// most 8 blur passes, an outline of 0 to 16) and at most 1,024 of them; false for damaged XML,
// with the entries before the damage.
bool ReadFontList(const char* text, size_t size, std::vector<qzFontListEntry>& entries);
qzFont* FindFont(const qzSharedString& name);
// Moves whenever the registry changes (a list read, the fonts released): what FindFont answered
// under one value stays the answer while the value holds.
uint32_t FontRegistryGeneration();
qzFont* FindFontByCString(const char16_t* name);
// Null until a font list with a "DefaultFont" has been read.
qzFont* DefaultFont();
// Deletes every font (a shared one once) and empties the registry.
void ReleaseFonts();

// Makes a font file's faces available to the glyph renderer (engine path); true on success.
bool AddFontFile(const qzSharedString& path);
bool RemoveFontFile(const qzSharedString& path);
