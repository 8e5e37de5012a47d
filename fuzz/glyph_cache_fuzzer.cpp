// Glyph cache files of any content: the reader builds glyphs only from bytes the file holds.
#include "foundation/memory_stream.h"
#include "video/glyph_page.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 24)) {
        return 0;
    }
    qzCachedFont font(nullptr, u"Fuzz", u"Sans", 16, false);
    qzMemoryInputStream stream(data, static_cast<int32_t>(size));
    ReadGlyphCacheFrom(font, stream, u"Fonts\\Cache\\Fuzz.QZF");
    if (font.glyphs.size() > size / 22) {
        std::abort();
    }
    return 0;
}
