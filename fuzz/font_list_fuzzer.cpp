// The font list ("Fonts\Fonts.qzFont") of any content: no crash, hang or leak, and every entry
// read is held to the ranges a glyph page can be made in.
#include "video/font.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<qzFontListEntry> entries;
    ReadFontList(reinterpret_cast<const char*>(data), size, entries);
    if (entries.size() > 1024) {
        std::abort();
    }
    for (const qzFontListEntry& entry : entries) {
        const qzFontDesc& desc = entry.desc;
        if (desc.size < 1 || desc.size > 256 || !(desc.blur >= 0.0f && desc.blur <= 8.0f) ||
            !(desc.outline >= 0.0f && desc.outline <= 16.0f)) {
            std::abort();
        }
    }
    return 0;
}
