/*
 * Holds the paths that the inline readers leave: values not wholly inside the memory window,
 * cursor refills, and length-prefixed strings. All of them end in the stream's virtual `Read` or
 * in the window, and a shortfall sets `failed_`, which stays set for the stream's life.
 */
#include "foundation/input_stream.h"

void qzInputStream::ReadFixedSlow(void* out, int32_t count) {
    // Cleared first so that undelivered bytes are zero: a 32-bit read with only the bytes 34 12
    // left gives 0x1234.
    std::memset(out, 0, count);
    if (Read(out, count) < count) {
        failed_ = true;
    }
}

qzInputStream::CursorBytes qzInputStream::CursorWindow(int64_t position, int32_t count) {
    // The cursor has kept the position to itself until now; a windowed stream reads from this
    // field, so it must be stored before the slow read.
    windowPosition_ = position;
    if (position + count <= windowSize_) {
        // With a window of 100 bytes and position 96, the offset is -4 and 100 + -4 gives the
        // position back.
        return {windowData_ + windowSize_, windowSize_, position - windowSize_};
    }
    ReadFixedSlow(spill_, count);
    // The stream already stands behind these bytes. The cursor's load brings the offset from
    // `-count` to 0, where its position equals the stream's again and the next read refills.
    return {spill_ + count, windowPosition_, -count};
}

void* qzInputStream::Read4Bytes(void* target) {
    ReadFixedSlow(target, 4);
    return target;
}

int32_t qzInputStream::ReadBytes(void* buffer, int32_t count) {
    if (count <= 0) {
        return 0;
    }
    int32_t got = Read(buffer, count);
    // Unlike the fixed readers, a short read here leaves the rest of the buffer as the caller had
    // it.
    if (got < count) {
        failed_ = true;
    }
    return got;
}

bool qzInputStream::RestHolds(uint32_t count, int32_t unitBytes) {
    if (count == 0) {
        return true;
    }
    // 64-bit arithmetic keeps a count such as 0xFFFFFFFF from wrapping when multiplied. Passing
    // this test also bounds the count by an `int32_t` size, which makes the callers' casts to
    // `int32_t` valid.
    int64_t rest = static_cast<int64_t>(size_) - Tell();
    return static_cast<int64_t>(count) * unitBytes <= rest;
}

qzSharedString qzInputStream::ReadNarrow(bool bigEndian) {
    uint32_t count = bigEndian ? ReadU32BE() : ReadU32();
    if (!RestHolds(count, 1)) {
        failed_ = true;
        return qzSharedString::CreateSized(0);
    }
    const int32_t length = static_cast<int32_t>(count);
    qzSharedString result = qzSharedString::CreateSized(length);
    if (length == 0) {
        return result;
    }
    // The bytes land in the front half of the character buffer and are widened from the last
    // one down, so that no character overwrites a byte not yet widened.
    char16_t* text = result.CharAt(0);
    auto* bytes = reinterpret_cast<uint8_t*>(text);
    ReadBytes(bytes, length);
    for (int32_t i = length - 1; i >= 0; --i) {
        // Sign extension turns byte 0xE9 into 0xFFE9, not 0x00E9; bytes below 0x80 keep their
        // value.
        text[i] = static_cast<char16_t>(static_cast<int8_t>(bytes[i]));
    }
    return result;
}

qzSharedString qzInputStream::ReadWide(bool bigEndian) {
    uint32_t count = bigEndian ? ReadU32BE() : ReadU32();
    if (!RestHolds(count, 2)) {
        failed_ = true;
        return qzSharedString::CreateSized(0);
    }
    const int32_t length = static_cast<int32_t>(count);
    qzSharedString result = qzSharedString::CreateSized(length);
    if (length == 0) {
        return result;
    }
    char16_t* text = result.CharAt(0);
    ReadBytes(text, length * 2);
    // True when file and machine byte order differ: big-endian text on a little-endian machine, or
    // the reverse.
    const bool swap = bigEndian != (std::endian::native == std::endian::big);
    if (swap) {
        for (int32_t i = 0; i < length; ++i) {
            text[i] = __builtin_bswap16(text[i]);
        }
    }
    return result;
}
