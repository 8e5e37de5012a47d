// The glyph benchmarks' font and text: a font of every printable ASCII character on one page,
// 10 x 14 texels each, and a text of random printable characters with a colour code every 16 of
// them. A benchmark on a device points the glyphs at a texture of its own (`UsePage`).
#pragma once

#include "tests/video/recording_video.h"
#include "video/font.h"
#include "video/texture.h"

#include <random>
#include <string>

namespace qz_bench {

class BenchFont : public qzFont {
public:
    BenchFont() : qzFont(14), page(1024.0f, 16.0f) { lineSpacing = 16; }
    void CreateGlyphs(const qzCharArray& characters) override {
        for (char16_t c : characters) {
            const float left = 10.0f * static_cast<float>(c % 96);
            InsertGlyph(c, {&page, left, 0.0f, left + 10.0f, 14.0f, 9.0f});
        }
    }
    // Every glyph made so far draws from `texture`.
    void UsePage(qzTexture* texture) {
        for (auto& [character, glyph] : glyphs) {
            glyph.page = texture;
        }
    }
    SizedTexture page;
};

// `glyphs` drawn characters, a colour code every 16 of them.
inline qzSharedString ScreenOfText(int glyphs) {
    std::u16string text;
    std::mt19937 random(5);
    int drawn = 0;
    while (drawn < glyphs) {
        if (drawn % 16 == 0) {
            text += u'^';
            text += static_cast<char16_t>(u'0' + random() % 8);
        }
        text += static_cast<char16_t>(u'!' + random() % 94);
        ++drawn;
    }
    return qzSharedString::FromWide(text.data(), static_cast<int32_t>(text.size()));
}

}  // namespace qz_bench
