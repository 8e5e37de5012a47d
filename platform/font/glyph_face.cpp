// FreeType draws the characters; fontconfig finds the system's faces and substitutes a family
// the system lacks. Files added by the game are searched before the system's faces.
#include "platform/font/glyph_face.h"

#include "platform/text/text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/font/glyph_functions.h"  // last: its functions load at first call

namespace qz::platform {
namespace {

class FreeTypeLibrary {
public:
    FreeTypeLibrary() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
    }
    ~FreeTypeLibrary() {
        if (library_) {
            FT_Done_FreeType(library_);
        }
    }
    FT_Library Get() const { return library_; }

private:
    FT_Library library_ = nullptr;
};

// The library is started at the first call and closed at program exit. A failed start is not tried
// again: each later call returns null as well.
FT_Library Library() {
    static FreeTypeLibrary library;
    return library.Get();
}

// Family names compare as the system's font tables do: ASCII letters without regard to case.
std::string FoldFamily(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

struct AddedFace {
    std::string path;
    FT_Long index = 0;
    std::string family;  // folded
    bool bold = false;
};

std::vector<AddedFace>& AddedFaces() {
    static std::vector<AddedFace> faces;
    return faces;
}

struct FaceLocation {
    std::string path;
    FT_Long index = 0;
    bool bold = false;
};

// Expects a family already folded, as AddedFaces stores it. The first face of the family is kept
// until one with the wanted weight turns up, and later equals do not replace that. With regular
// and then bold added, a bold request gets the second; with only regular added it gets that one,
// and Create thickens it.
bool FindAddedFace(const std::string& family, bool bold, FaceLocation& found) {
    const AddedFace* best = nullptr;
    for (const AddedFace& face : AddedFaces()) {
        if (face.family != family) {
            continue;
        }
        if (!best || (face.bold == bold && best->bold != bold)) {
            best = &face;
        }
    }
    if (!best) {
        return false;
    }
    found = {best->path, best->index, best->bold};
    return true;
}

bool FindSystemFace(const std::string& family, bool bold, FaceLocation& found) {
    static const bool ready = FcInit() == FcTrue;
    if (!ready) {
        return false;
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    // Both substitutions must run before the match: the first applies the configured family
    // aliases, the second fills in properties still unset. The match is the nearest face
    // available, so its family may differ from the one asked for.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) {
        return false;
    }
    FcChar8* file = nullptr;
    int index = 0;
    // Index and weight keep these defaults if the match lacks them; only a missing file name is a
    // failure.
    int weight = FC_WEIGHT_REGULAR;
    const bool ok = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
    if (ok) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
        // The file string belongs to the match, so it is copied here before the match is
        // destroyed. Demibold already counts as bold, which keeps Create from thickening it
        // further.
        found = {reinterpret_cast<const char*>(file), index, weight >= FC_WEIGHT_DEMIBOLD};
    }
    FcPatternDestroy(match);
    return ok;
}

// Owns the FreeType face it is given. The pixel size must be set beforehand, as the constructor
// reads the scaled metrics. Measuring and drawing both go through Load, so they agree on the
// advance, thickened or not.
class FreeTypeGlyphFace : public GlyphFace {
public:
    FreeTypeGlyphFace(FT_Face face, std::string path, bool embolden)
        : face_(face), path_(std::move(path)), embolden_(embolden) {
        // Metrics are in 1/64 pixel and are rounded up so that no part of a line is cut: 14.25
        // pixels is 912, and (912 + 63) >> 6 gives 15. The descender is negative below the
        // baseline, hence the sign change before rounding.
        ascent_ = static_cast<int32_t>((face_->size->metrics.ascender + 63) >> 6);
        const auto descent = static_cast<int32_t>((-face_->size->metrics.descender + 63) >> 6);
        height_ = ascent_ + descent;
    }
    ~FreeTypeGlyphFace() override { FT_Done_Face(face_); }

    GlyphExtent Measure(char16_t character) override {
        if (!Load(character, FT_LOAD_DEFAULT)) {
            return {0, height_};
        }
        // The advance is rounded to the nearest pixel: 7.5 pixels is 480, and (480 + 32) >> 6
        // gives 8. Draw must round the same way, or the cells it clears would not fit the measured
        // widths.
        return {static_cast<int32_t>((face_->glyph->advance.x + 32) >> 6), height_};
    }

    // Here x and y are the top left corner of the character cell, not the baseline. The cell is
    // blackened before the glyph is rendered, so a space still clears its background. Parts of a
    // glyph that reach beyond its cell blend with the pixels already there.
    void Draw(char16_t character, int32_t x, int32_t y, const GlyphBitmap& target) override {
        if (!Load(character, FT_LOAD_DEFAULT)) {
            return;
        }
        const auto advance = static_cast<int32_t>((face_->glyph->advance.x + 32) >> 6);
        FillCell(x, y, advance, target);
        if (FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) {
            return;
        }
        const FT_Bitmap& bitmap = face_->glyph->bitmap;
        const int32_t left = x + face_->glyph->bitmap_left;
        // The baseline lies ascent_ rows below y, and bitmap_top counts upwards from it: with y
        // 10, ascent 15 and bitmap_top 12, the first row is 13.
        const int32_t top = y + ascent_ - face_->glyph->bitmap_top;
        for (int32_t row = 0; row < static_cast<int32_t>(bitmap.rows); ++row) {
            const int32_t ty = top + row;
            if (ty < 0 || ty >= target.height) {
                continue;
            }
            const uint8_t* source = bitmap.buffer + static_cast<ptrdiff_t>(row) * bitmap.pitch;
            uint8_t* line = target.pixels + static_cast<ptrdiff_t>(ty) * target.pitch;
            for (int32_t column = 0; column < static_cast<int32_t>(bitmap.width); ++column) {
                const int32_t tx = left + column;
                const uint32_t coverage = source[column];
                if (tx < 0 || tx >= target.width || coverage == 0) {
                    continue;
                }
                // White over what is there, as antialiased text blends at its edges.
                uint8_t* pixel = line + static_cast<ptrdiff_t>(tx) * 4;
                // Coverage 128 over a value of 100 gives 128 + 127 * 100 / 255 = 177, and the sum
                // cannot exceed 255. The fourth byte is left alone, here and in FillCell.
                for (int channel = 0; channel < 3; ++channel) {
                    pixel[channel] =
                        static_cast<uint8_t>(coverage + (255 - coverage) * pixel[channel] / 255);
                }
            }
        }
    }

    const std::string& FilePath() const override { return path_; }

private:
    // Fills the face's single glyph slot, overwriting the previous character. A character the font
    // lacks has index 0, so the font's missing-glyph shape is loaded and the call still succeeds.
    bool Load(char16_t character, FT_Int32 flags) {
        const FT_UInt index = FT_Get_Char_Index(face_, character);
        if (FT_Load_Glyph(face_, index, flags) != 0) {
            return false;
        }
        if (embolden_) {
            FT_GlyphSlot_Embolden(face_->glyph);
        }
        return true;
    }

    void FillCell(int32_t x, int32_t y, int32_t width, const GlyphBitmap& target) const {
        // Clipped to the target on all sides; a cell wholly outside gives an empty range and
        // writes nothing.
        const int32_t x0 = std::max(x, 0);
        const int32_t x1 = std::min(x + width, target.width);
        const int32_t y0 = std::max(y, 0);
        const int32_t y1 = std::min(y + height_, target.height);
        for (int32_t row = y0; row < y1; ++row) {
            uint8_t* line = target.pixels + static_cast<ptrdiff_t>(row) * target.pitch;
            for (int32_t column = x0; column < x1; ++column) {
                std::fill_n(line + static_cast<ptrdiff_t>(column) * 4, 3, uint8_t{0});
            }
        }
    }

    FT_Face face_;
    std::string path_;
    bool embolden_;
    int32_t ascent_ = 0;
    int32_t height_ = 0;
};

}  // namespace

bool AddFontFile(const std::string& path) {
    FT_Library library = Library();
    if (!library) {
        return false;
    }
    FT_Face probe = nullptr;
    // Index -1 opens the file only to learn how many faces it holds, since a font collection has
    // several.
    if (FT_New_Face(library, path.c_str(), -1, &probe) != 0) {
        return false;
    }
    const FT_Long count = probe->num_faces;
    FT_Done_Face(probe);
    bool added = false;
    for (FT_Long index = 0; index < count; ++index) {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
            continue;
        }
        // A face without a family name could never be found by name, so it is not recorded.
        if (face->family_name) {
            AddedFaces().push_back({path, index, FoldFamily(face->family_name),
                                    (face->style_flags & FT_STYLE_FLAG_BOLD) != 0});
            added = true;
        }
        FT_Done_Face(face);
    }
    return added;
}

// Matches the path exactly as it was added and drops all its faces, even if the file was added
// twice. Glyph faces already created keep working, as each has its own open face.
bool RemoveFontFile(const std::string& path) {
    auto& faces = AddedFaces();
    const auto removed =
        std::erase_if(faces, [&](const AddedFace& face) { return face.path == path; });
    return removed > 0;
}

std::unique_ptr<GlyphFace> GlyphFace::Create(const std::u16string& family, int32_t pixelHeight,
                                             bool bold) {
    FT_Library library = Library();
    if (!library || pixelHeight <= 0) {
        return nullptr;
    }
    const std::string name = FoldFamily(ToUtf8(family.data(), family.size()));
    FaceLocation location;
    if (!FindAddedFace(name, bold, location) && !FindSystemFace(name, bold, location)) {
        return nullptr;
    }
    FT_Face face = nullptr;
    if (FT_New_Face(library, location.path.c_str(), location.index, &face) != 0) {
        return nullptr;
    }
    // A width of 0 means the same as the height.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    // The new object takes over the open face. Thickening applies only when bold was asked for and
    // the face found is not bold; a bold face found for a regular request is used as it is.
    return std::make_unique<FreeTypeGlyphFace>(face, location.path, bold && !location.bold);
}

}  // namespace qz::platform
