/*
 * Writes counted strings, narrow or wide, through the stream's own Write. Each writer clamps the
 * count, writes it as 32 bits and then the characters.
 */
#include "foundation/output_stream.h"

#include <vector>

namespace {

// For a string of 5 characters, -1 and 9 both give 5, and 3 gives 3.
int32_t ClampCount(const qzSharedString& text, int32_t count) {
    return count < 0 || count > text.Length() ? text.Length() : count;
}

}  // namespace

void qzOutputStream::WriteCount(int32_t count, bool bigEndian) {
    if (bigEndian) {
        WriteU32BE(static_cast<uint32_t>(count));
    } else {
        WriteU32(static_cast<uint32_t>(count));
    }
}

void qzOutputStream::WriteNarrow(const qzSharedString& text, int32_t count, bool bigEndian) {
    count = ClampCount(text, count);
    WriteCount(count, bigEndian);
    // An empty string is written as its zero count alone.
    if (count == 0) {
        return;
    }
    std::vector<uint8_t> bytes(count);
    const char16_t* chars = text.CStr();
    for (int32_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<uint8_t>(chars[i]);
    }
    Write(bytes.data(), count);
}

void qzOutputStream::WriteWide(const qzSharedString& text, int32_t count, bool bigEndian) {
    count = ClampCount(text, count);
    WriteCount(count, bigEndian);
    if (count == 0) {
        return;
    }
    const char16_t* chars = text.CStr();
    if (bigEndian) {
        for (int32_t i = 0; i < count; ++i) {
            WriteU16BE(chars[i]);
        }
    } else if constexpr (std::endian::native == std::endian::little) {
        // The units already lie in memory low byte first, so one write of two bytes per unit does
        // it.
        Write(chars, count * 2);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            WriteU16(chars[i]);
        }
    }
}
