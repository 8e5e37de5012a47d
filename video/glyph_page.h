// Glyph pages: the font whose pages are rendered once and cached in files, and the `.QZF`
// glyph cache file.
//
// `qzCachedFont::CreateGlyphs` makes one page for a character list: read from the cache file
// "Fonts\Cache\<font name> - <checksum>.QZF" in the write folder when it exists, else rendered
// through the platform's glyph renderer into a work bitmap of `FontSize` × `FontSize` pixels
// (default 1024), blurred ("AA") and outlined, uploaded as a DXT3 page and written to the cache
// file for the next run. Rendering also writes an uncompressed twin of the page ("…QZFwii")
// for the second platform's tools unless `WriteWiiFonts` is 0; `WriteFontFiles` 0 writes
// neither file.
//
// The cache file, little-endian: "QZ2", u32 0, u32 8 (the only version read), u32 1, page
// width W, page height H, row pitch P (4 × W), P × H / 4 bytes of DXT3 blocks (the twin holds h
// rows of uncompressed pixels instead), glyph count N, then N records of character (u16), left,
// top, right, bottom and advance (floats). Every count is checked against the bytes left before it
// is used; a short, foreign or damaged file gives no page.
#pragma once

#include "video/font.h"

#include <vector>

class qzInputStream;
struct qzTextureDesc;

class qzCachedFont : public qzFont {
public:
    qzCachedFont(qzVideo* video, const qzSharedString& fontName, const qzSharedString& faceName,
                 int32_t pixelSize, bool isBold);

    void CreateGlyphs(const qzCharArray& characters) override;

    qzVideo* video = nullptr;  // where the pages are made; none means no pages
    float blur = 0.0f;
    float outline = 0.0f;
    qzColour colour1{1.0f, 1.0f, 1.0f, 1.0f};
    qzColour colour2{0.0f, 0.0f, 0.0f, 1.0f};
};

// The cache file's name for a character list, relative to the write folder.
qzSharedString GlyphCacheName(const qzSharedString& fontName, const qzCharArray& characters);

qzTexture* ReadGlyphCache(qzCachedFont& font, const qzSharedString& path);
// The same from an open stream; `path` names the page and the messages.
qzTexture* ReadGlyphCacheFrom(qzCachedFont& font, qzInputStream& stream,
                              const qzSharedString& path);
qzTexture* RenderGlyphPage(qzCachedFont& font, const qzCharArray& characters,
                           const qzSharedString& path);
void WriteGlyphCache(qzCachedFont& font, qzTexture* page, const qzTextureDesc& desc,
                     const std::vector<qzGlyph>& glyphs, const qzCharArray& characters,
                     const qzSharedString& path);

// The rows of the uncompressed twin page: every row up to the last one with ink, at least 4,
// rounded up to a multiple of 4.
uint32_t GlyphTwinHeight(bool ink, uint32_t lastInkRow);

// One blur pass over the alpha bytes of a B, G, R, A buffer, in place, with neighbour weight k.
void BlurPass(uint8_t* pixels, int32_t width, int32_t height, float k);
