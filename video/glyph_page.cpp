/*
 * Makes the texture page of a font's glyphs, either by drawing them or by reading back a page
 * saved earlier. `CreateCachedFont` sets the font's look and calls `CreateGlyphs`, which derives a
 * file name and picks `ReadGlyphCache` or `RenderGlyphPage`. Rendering draws coverage into a work
 * bitmap, blurs and outlines it, loads it into a DXT3 texture, and has `WriteGlyphCache` save the
 * texture's own blocks with the glyph rectangles. Reader and writer share one byte layout and must
 * change together. The work bitmap is static, so two pages must not be rendered at the same time.
 */
#include "video/glyph_page.h"

#include "foundation/console.h"
#include "foundation/directory_fs.h"
#include "foundation/input_stream.h"
#include "foundation/name_hash.h"
#include "foundation/output_stream.h"
#include "foundation/property_list.h"
#include "platform/font/glyph_face.h"
#include "video/texture.h"
#include "video/texture_format.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Stamped by `WriteGlyphCache`; the reader turns down a file with any other number.
constexpr uint32_t kCacheVersion = 8;
// A 2-byte character and five 4-byte floats.
constexpr uint32_t kGlyphRecordBytes = 22;
// Far beyond any work bitmap; bounds what a damaged file can make us allocate.
constexpr uint32_t kMaxPageEdge = 16384;

// The cache files live in the write folder, where they are written, whatever is mounted.
qzDirectoryFS WriteFolder() {
    return qzDirectoryFS(g_Variables.Get(u"WritePath").Text());
}

// A variable that is not defined does not count as off, so what it guards runs by default.
bool FlagOff(const char16_t* name) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() && variable.GetInt(1) == 0;
}

// Estimates 1 / sqrt(squared) from the float's bits, sharpens it with two Newton steps and inverts
// it: 4 gives about 2. The result is close but not exact, so `std::sqrt` in its place could move
// an outline pixel by a step.
float FastDistance(float squared) {
    float y = std::bit_cast<float>(0x5F375A86u - (std::bit_cast<uint32_t>(squared) >> 1));
    y = y * (1.5f - 0.5f * squared * y * y);
    y = y * (1.5f - 0.5f * squared * y * y);
    return 1.0f / y;
}

// 0 and 1 come back unchanged and the result stops at 2048, so it can be smaller than the value: 5
// gives 8, 3000 gives 2048.
uint32_t RaiseToPowerOfTwo(uint32_t value) {
    if (value <= 1) {
        return value;
    }
    uint32_t result = 2;
    while (result < value && result < 2048) {
        result *= 2;
    }
    return result;
}

uint8_t Channel(float value) {
    return static_cast<uint8_t>(static_cast<int32_t>(255.0f * value));
}

// Recolours covered pixels by their coverage and spreads the edge colour into empty pixels up to
// `margin` away. Pixels are four bytes in the order blue, green, red, alpha.
void Outline(std::vector<uint8_t>& pixels, int32_t width, int32_t height, float margin,
             const qzColour& fill, const qzColour& edge) {
    // Indexed by coverage: 0 is the pure edge colour, 255 the pure fill, so soft glyph borders
    // blend from one to the other.
    uint8_t gradient[256][4];
    for (int i = 0; i < 256; ++i) {
        const float t = static_cast<float>(i) / 255.0f;
        gradient[i][0] = Channel(edge.b + (fill.b - edge.b) * t);
        gradient[i][1] = Channel(edge.g + (fill.g - edge.g) * t);
        gradient[i][2] = Channel(edge.r + (fill.r - edge.r) * t);
        gradient[i][3] = Channel(edge.a + (fill.a - edge.a) * t);
    }
    const uint8_t edgeColour[3] = {Channel(edge.b), Channel(edge.g), Channel(edge.r)};
    const float edgeAlpha = 255.0f * edge.a;
    // Written apart from `pixels`, whose alpha must stay the original coverage during the scan. In
    // place, fresh outline pixels would count as glyph and grow outlines of their own.
    std::vector<uint8_t> result(pixels.size(), 0);
    const auto at = [width](int32_t x, int32_t y) {
        return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    };
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const uint8_t alpha = pixels[at(x, y) + 3];
            if (alpha == 0) {
                continue;
            }
            std::memcpy(&result[at(x, y)], gradient[alpha], 4);
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            const auto x0 = static_cast<int32_t>(std::max(fx - margin, 0.0f));
            const auto x1 =
                static_cast<int32_t>(std::min(fx + margin, static_cast<float>(width - 1)));
            const auto y0 = static_cast<int32_t>(std::max(fy - margin, 0.0f));
            const auto y1 =
                static_cast<int32_t>(std::min(fy + margin, static_cast<float>(height - 1)));
            for (int32_t ny = y0; ny <= y1; ++ny) {
                for (int32_t nx = x0; nx <= x1; ++nx) {
                    const size_t target = at(nx, ny);
                    // Covered pixels keep their gradient colour, and 255 cannot be raised further.
                    // The test also skips the centre pixel, so `FastDistance` is never asked for a
                    // distance of 0.
                    if (pixels[target + 3] != 0 || result[target + 3] == 255) {
                        continue;
                    }
                    const auto dx = static_cast<float>(nx - x);
                    const auto dy = static_cast<float>(ny - y);
                    const float squared = dx * dx + dy * dy;
                    if (squared > margin * margin) {
                        continue;
                    }
                    // Full strength up to `margin` - 1, then fading to nothing at `margin`. With a
                    // margin of 3, a pixel 2 across and 2 down is 2.83 away and gets a weight of
                    // 0.17; for an opaque edge and full coverage that is an alpha of 43.
                    const float weight = std::clamp(margin - FastDistance(squared), 0.0f, 1.0f);
                    std::memcpy(&result[target], edgeColour, 3);
                    const int32_t faded = static_cast<int32_t>(edgeAlpha * weight) * alpha / 255;
                    // Many glyph pixels can reach the same target. Keeping the strongest makes the
                    // result independent of scan order and stops overlaps from adding up.
                    result[target + 3] =
                        static_cast<uint8_t>(std::max<int32_t>(result[target + 3], faded));
                }
            }
        }
    }
    pixels.swap(result);
}

void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void AppendFloat(std::vector<uint8_t>& bytes, float value) {
    AppendU32(bytes, std::bit_cast<uint32_t>(value));
}

}  // namespace

qzCachedFont::qzCachedFont(qzVideo* device, const qzSharedString& fontName,
                           const qzSharedString& faceName, int32_t pixelSize, bool isBold)
    : qzFont(pixelSize), video(device) {
    name = fontName;
    face = faceName;
    bold = isBold;
}

// The name depends on the font name and on the characters in their order, not on size, weight,
// blur, outline or colours. Fonts that look different therefore need different names, or they
// share a file.
qzSharedString GlyphCacheName(const qzSharedString& fontName, const qzCharArray& characters) {
    std::vector<uint8_t> bytes;
    bytes.reserve(characters.count * 2);
    for (char16_t c : characters) {
        // Split by hand, low byte first, so the checksum does not depend on the machine's byte
        // order.
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    const auto checksum =
        static_cast<int32_t>(HashBytes(0, bytes.data(), static_cast<uint32_t>(bytes.size())));
    qzSharedString path;
    // The checksum is printed signed, so a name may hold a second minus: "Title - -1.QZF".
    path.Format(u"Fonts\\Cache\\%ls - %d.QZF", fontName.CStr(), checksum);
    return path;
}

void qzCachedFont::CreateGlyphs(const qzCharArray& characters) {
    const qzSharedString path = GlyphCacheName(name, characters);
    qzTexture* page = WriteFolder().IsFile(path) ? ReadGlyphCache(*this, path)
                                                 : RenderGlyphPage(*this, characters, path);
    // A null page is stored too, as for a font without a device.
    pages.push_back(page);
}

qzFont* CreateCachedFont(qzVideo* video, const qzSharedString& name, const qzCharArray& characters,
                         const qzSharedString& face, int32_t size, bool bold, float blur,
                         float outline, const qzColour& colour1, const qzColour& colour2) {
    auto* font = new qzCachedFont(video, name, face, size, bold);
    // The look must be complete before `CreateGlyphs`: rendering uses all of it, and reading a
    // saved page still takes the offsets from `outline`.
    font->blur = blur;
    font->outline = outline;
    font->colour1 = colour1;
    font->colour2 = colour2;
    font->CreateGlyphs(characters);
    return font;
}

qzTexture* ReadGlyphCache(qzCachedFont& font, const qzSharedString& path) {
    std::unique_ptr<qzInputStream> stream(WriteFolder().OpenRead(path));
    return stream ? ReadGlyphCacheFrom(font, *stream, path) : nullptr;
}

qzTexture* ReadGlyphCacheFrom(qzCachedFont& font, qzInputStream& file, const qzSharedString& path) {
    qzInputStream* stream = &file;
    // Too short a file or a wrong magic gives null without a message; later failures are reported
    // on the console.
    if (stream->Size() <= 9) {
        return nullptr;
    }
    char magic[3] = {};
    stream->ReadBytes(magic, 3);
    if (std::memcmp(magic, "QZ2", 3) != 0) {
        return nullptr;
    }
    stream->ReadU32();
    const uint32_t version = stream->ReadU32();
    stream->ReadU32();
    if (stream->Failed() || version != kCacheVersion) {
        ConsolePrintf(&g_Console, "%ls is not a font", path.CStr());
        return nullptr;
    }
    const uint32_t width = stream->ReadU32();
    const uint32_t height = stream->ReadU32();
    const uint32_t pitch = stream->ReadU32();
    // The pitch spans a row of 4 x 4 blocks, so there are height / 4 rows. A 1024 x 256 page has a
    // pitch of 4096 and 4096 x 64 = 262144 bytes. The extra 4 in the check below is the glyph
    // count that follows the blocks.
    const uint64_t blockBytes = static_cast<uint64_t>(pitch) * height / 4;
    const int64_t left = static_cast<int64_t>(stream->Size()) - stream->Tell();
    // A DXT3 row of blocks holds four bytes a pixel column, so the page is never larger
    // than the bytes the file holds for it.
    if (stream->Failed() || width == 0 || height == 0 || width > kMaxPageEdge ||
        height > kMaxPageEdge || pitch != width * 4 ||
        static_cast<int64_t>(blockBytes) + 4 > left) {
        ConsolePrintf(&g_Console, "%ls is damaged", path.CStr());
        return nullptr;
    }
    std::vector<uint8_t> blocks(blockBytes);
    stream->ReadBytes(blocks.data(), static_cast<int32_t>(blocks.size()));
    const uint32_t count = stream->ReadU32();
    const int64_t glyphBytesLeft = static_cast<int64_t>(stream->Size()) - stream->Tell();
    // Bounds the loop below by what the file can hold, multiplied in 64 bits so a huge count
    // cannot wrap.
    if (stream->Failed() || static_cast<int64_t>(count) * kGlyphRecordBytes > glyphBytesLeft) {
        ConsolePrintf(&g_Console, "%ls is damaged", path.CStr());
        return nullptr;
    }

    qzTexture* page = nullptr;
    if (font.video) {
        qzTextureDesc desc;
        desc.format = kTextureDXT3;
        desc.width = width;
        desc.height = height;
        desc.mipLevels = 1;
        page = font.video->CreateTexture(desc, 0);
    }
    // Without a page the glyphs are still inserted, with a null page, so their measures remain
    // usable.
    if (page) {
        page->SetName(path);
        page->LoadFromMemory({0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)}, 0,
                             {blocks.data(), static_cast<int32_t>(pitch)}, kTextureDXT3);
    }
    qzStreamCursor records(*stream);
    for (uint32_t i = 0; i < count; ++i) {
        const char16_t character = records.ReadU16();
        qzGlyph glyph;
        glyph.page = page;
        glyph.left = records.ReadFloat();
        glyph.top = records.ReadFloat();
        glyph.right = records.ReadFloat();
        glyph.bottom = records.ReadFloat();
        glyph.advance = records.ReadFloat();
        font.InsertGlyph(character, glyph);
    }
    // The file does not store the offsets; they are set as `RenderGlyphPage` sets them.
    font.offsetX = font.outline;
    font.offsetY = font.outline;
    return page;
}

// Rows down to the last ink, rounded up to a multiple of 4 and at least 4: last ink row 9 means 10
// rows and gives 12; a blank page gives 4.
uint32_t GlyphTwinHeight(bool ink, uint32_t lastInkRow) {
    const uint32_t rows = std::max<uint32_t>(ink ? lastInkRow + 1 : 0, 4);
    return (rows + 3) / 4 * 4;
}

// Mixes each alpha with its four neighbours, weighted by `k`, and leaves the colour bytes alone.
// It works in place, so the left and upper neighbours are already blurred while the right and
// lower are not. With `k` 1, a lone 255 inside the page first turns those two into 51 and then
// becomes (255 + 51 + 51) / 5 = 71. A second buffer would change the look.
void BlurPass(uint8_t* pixels, int32_t width, int32_t height, float k) {
    const auto alpha = [&](int32_t x, int32_t y) -> uint8_t& {
        return pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                       static_cast<size_t>(x)) *
                          4 +
                      3];
    };
    // Dividing by the sum of the weights keeps the result within 0..255.
    const float divisor = 1.0f + 4.0f * k;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            const int32_t self = alpha(x, y);
            // At the border the pixel itself stands in for the missing neighbour.
            const int32_t sum = alpha(x + 1 < width ? x + 1 : x, y) + alpha(x > 0 ? x - 1 : x, y) +
                                alpha(x, y + 1 < height ? y + 1 : y) + alpha(x, y > 0 ? y - 1 : y);
            const auto raised =
                static_cast<int32_t>(k * static_cast<float>(sum) + static_cast<float>(self));
            alpha(x, y) =
                static_cast<uint8_t>(static_cast<int32_t>(static_cast<float>(raised) / divisor));
        }
    }
}

qzTexture* RenderGlyphPage(qzCachedFont& font, const qzCharArray& characters,
                           const qzSharedString& path) {
    // The page's width and its largest height. The lower bound is one block, the upper the largest
    // edge the cache reader accepts.
    const int32_t side = std::clamp(g_Variables.Get(u"FontSize").GetInt(1024), 4,
                                    static_cast<int32_t>(kMaxPageEdge));
    const float margin = font.outline;
    static std::vector<uint8_t> work;  // the work bitmap, kept for the run
    // Cleared each time, or ink of the page rendered before would show through.
    work.assign(static_cast<size_t>(side) * static_cast<size_t>(side) * 4, 0);
    const qz::platform::GlyphBitmap bitmap{work.data(), side, side, side * 4};
    std::unique_ptr<qz::platform::GlyphFace> face =
        qz::platform::GlyphFace::Create(std::u16string(font.face.View()), font.size, font.bold);

    font.offsetX = margin;
    font.offsetY = margin;
    std::vector<qzGlyph> glyphs;
    glyphs.reserve(characters.count);
    // Starting one margin in keeps the outline of the first glyph on the page.
    float x = margin;
    float y = margin;
    for (char16_t c : characters) {
        const qz::platform::GlyphExtent extent =
            face ? face->Measure(c) : qz::platform::GlyphExtent{};
        const auto cx = static_cast<float>(extent.width);
        const auto cy = static_cast<float>(extent.height);
        // Starts a new row when the glyph, its outline and 2 spare pixels do not fit: with a side
        // of 1024, a margin of 2 and a width of 20, when x is above 1000. The step down uses the
        // height of the glyph that opens the new row.
        if (x + cx + margin + 2.0f > static_cast<float>(side)) {
            x = margin;
            y = y + margin + cy + 4.0f;
        }
        // Rows below the bitmap are clipped by the renderer; their glyphs lie off the page.
        if (face) {
            face->Draw(c, static_cast<int32_t>(x), static_cast<int32_t>(y), bitmap);
        }
        // The rectangle includes the outline on all sides, the advance does not. With a margin of
        // 2, a 20 x 30 glyph at (2, 2) gets the rectangle 0, 0, 24, 34 and an advance of 20. The
        // next starts at x = 30, its rectangle at 28, so 4 pixels lie between them.
        glyphs.push_back({nullptr, x - margin, y - margin, x + cx + margin, y + cy + margin, cx});
        x = x + cx + 2.0f * margin + 4.0f;
    }

    int32_t pageHeight = side;
    // Halves the page while the half still reaches below the last row. With a side of 1024, y 100,
    // margin 2 and size 30 the limit is 132: 512 and 256 pass, 128 does not, so the height is 256.
    while (static_cast<float>(pageHeight / 2) > y + margin + static_cast<float>(font.size)) {
        pageHeight /= 2;
    }

    std::vector<uint8_t> pixels(static_cast<size_t>(side) * static_cast<size_t>(pageHeight) * 4);
    const uint8_t fill[3] = {Channel(font.colour1.b), Channel(font.colour1.g),
                             Channel(font.colour1.r)};
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // Empty pixels get the fill colour as well, because the blur raises alpha only and would
        // otherwise bring up black. Both bitmaps are `side` wide, so one index fits both.
        std::memcpy(&pixels[i], fill, 3);
        pixels[i + 3] = work[i];  // the coverage the renderer left in the blue byte
    }

    // Every page of a font is blurred alike, so glyphs made later match the first page.
    float blurLeft = font.blur;
    // Whole steps first, then the remainder: a blur of 1.5 makes two passes, with `k` 1 and 0.5. A
    // blur of 0 makes none.
    const auto passes = static_cast<int32_t>(font.blur + 0.99f);
    for (int32_t pass = 0; pass < passes; ++pass) {
        const float k = std::min(1.0f, blurLeft);
        BlurPass(pixels.data(), side, pageHeight, k);
        blurLeft -= k;
    }
    // Runs after the blur, since it takes the blurred alpha as coverage for its gradient and edge.
    if (margin != 0.0f) {
        Outline(pixels, side, pageHeight, margin, font.colour1, font.colour2);
    }

    uint32_t maxX = 0;
    uint32_t maxY = 0;
    bool ink = false;
    for (int32_t row = 0; row < pageHeight; ++row) {
        for (int32_t column = 0; column < side; ++column) {
            if (pixels[(static_cast<size_t>(row) * side + column) * 4 + 3] != 0) {
                maxX = std::max(maxX, static_cast<uint32_t>(column));
                // Rows are scanned downwards, so the last one seen is the largest.
                maxY = static_cast<uint32_t>(row);
                ink = true;
            }
        }
    }

    qzTextureDesc desc;
    desc.format = kTextureDXT3;
    desc.width = static_cast<uint32_t>(side);
    desc.height = static_cast<uint32_t>(pageHeight);
    desc.mipLevels = 1;

    // Saves a second, uncompressed copy of the page, cut to its ink, under the same name with
    // "wii" added. `WriteGlyphCache` reads its pixels back from a texture, so one is made for that
    // call and deleted right after it.
    if (!FlagOff(u"WriteWiiFonts") && font.video) {
        const uint32_t twinHeight = GlyphTwinHeight(ink, maxY);
        std::vector<uint8_t> twinPixels(pixels);
        twinPixels.resize(static_cast<size_t>(side) * twinHeight * 4, 0);
        qzTextureDesc twinDesc = desc;
        twinDesc.format = kTextureA8R8G8B8;
        twinDesc.usedHeight = twinHeight;
        twinDesc.height = twinHeight;
        if (qzTexture* twin = font.video->CreateTexture(twinDesc, 0)) {
            twin->LoadFromMemory({0, 0, side, static_cast<int32_t>(twinHeight)}, 0,
                                 {twinPixels.data(), side * 4}, kTextureA8R8G8B8);
            WriteGlyphCache(font, twin, twinDesc, glyphs, characters, path.Concat(u"wii"));
            delete twin;
        }
    }

    // For ink up to column 700 the used width is 1024.
    desc.usedWidth = RaiseToPowerOfTwo(maxX);
    desc.usedHeight = RaiseToPowerOfTwo(maxY);
    qzTexture* page = font.video ? font.video->CreateTexture(desc, 0) : nullptr;
    if (page) {
        page->SetName(font.face);
        page->LoadFromMemory({0, 0, side, pageHeight}, 0, {pixels.data(), side * 4},
                             kTextureA8R8G8B8);
    }
    for (size_t i = 0; i < glyphs.size(); ++i) {
        // Set before the insert, so the font receives the glyph with its page. The loop above
        // pushed one glyph per character, so index i means the same character in both lists.
        glyphs[i].page = page;
        font.InsertGlyph(characters[static_cast<uint32_t>(i)], glyphs[i]);
    }
    WriteGlyphCache(font, page, desc, glyphs, characters, path);
    return page;
}

// Saves the page as the device holds it, so a later read loads finished blocks without drawing or
// compressing again. `desc` must give the texture's real size, because the lock covers all of it.
void WriteGlyphCache(qzCachedFont& font, qzTexture* page, const qzTextureDesc& desc,
                     const std::vector<qzGlyph>& glyphs, const qzCharArray& characters,
                     const qzSharedString& path) {
    (void)font;
    if (FlagOff(u"WriteFontFiles") || !page) {
        return;
    }
    // The order here is the one `ReadGlyphCacheFrom` reads: magic, a word it skips, version,
    // another skipped word, width, height, pitch.
    std::vector<uint8_t> bytes = {'Q', 'Z', '2'};
    AppendU32(bytes, 0);
    AppendU32(bytes, kCacheVersion);
    AppendU32(bytes, 1);
    AppendU32(bytes, desc.width);
    AppendU32(bytes, desc.height);
    const qzLockedBits locked =
        page->Lock({0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)}, 0);
    if (!locked.bits) {
        ConsolePrintf(&g_Console, "%ls: the page could not be read back", path.CStr());
        return;
    }
    const auto rowBytes = static_cast<uint64_t>(locked.pitch) * desc.height;
    const uint32_t format = page->GetFormat();
    // An A8R8G8B8 pitch covers one row of pixels, a DXT3 pitch a row of blocks four pixels high,
    // hence the quarter.
    const uint64_t levelBytes = format == kTextureA8R8G8B8 ? rowBytes
                                : format == kTextureDXT1   ? rowBytes / 8
                                                           : rowBytes / 4;
    AppendU32(bytes, static_cast<uint32_t>(locked.pitch));
    const auto* source = static_cast<const uint8_t*>(locked.bits);
    // Copied before `Unlock`, after which the locked pointer must not be used.
    bytes.insert(bytes.end(), source, source + levelBytes);
    page->Unlock(0);
    AppendU32(bytes, static_cast<uint32_t>(glyphs.size()));
    // Each turn adds `kGlyphRecordBytes` bytes, which the reader counts on when it checks the
    // glyph count.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const char16_t character = characters[static_cast<uint32_t>(i)];
        bytes.push_back(static_cast<uint8_t>(character & 0xFF));
        bytes.push_back(static_cast<uint8_t>(character >> 8));
        AppendFloat(bytes, glyphs[i].left);
        AppendFloat(bytes, glyphs[i].top);
        AppendFloat(bytes, glyphs[i].right);
        AppendFloat(bytes, glyphs[i].bottom);
        AppendFloat(bytes, glyphs[i].advance);
    }
    std::unique_ptr<qzOutputStream> output = OpenFileForWrite(path, -1);
    // A failed write is only reported; the page in memory stays in use.
    if (output->Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
            static_cast<int32_t>(bytes.size()) ||
        output->Flush() != 0) {
        ConsolePrintf(&g_Console, "%ls could not be written", path.CStr());
    }
}
