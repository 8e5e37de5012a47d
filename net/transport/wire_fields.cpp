/*
 * Converts integers, packet headers and UTF-16 names to and from little-endian bytes, one byte at
 * a time, so the host's byte order and the buffer's alignment don't matter. A header is three such
 * integers in a row. The caller must supply buffers of the full size.
 */
#include "net/transport/wire_fields.h"

#include <algorithm>
#include <cstring>
#include <string>

int32_t ReadWireInt(const uint8_t* bytes) {
    // Widened to unsigned first, since a byte of 0x80 or more shifted by 24 would overflow int.
    const uint32_t value =
        static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
        (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return static_cast<int32_t>(value);
}

void WriteWireInt(uint8_t* bytes, int32_t value) {
    const auto bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(bits >> (8 * i));
    }
}

qzPacketHeader ReadPacketHeader(const uint8_t* bytes) {
    return {ReadWireInt(bytes), ReadWireInt(bytes + 4), ReadWireInt(bytes + 8)};
}

void WritePacketHeader(uint8_t* bytes, const qzPacketHeader& header) {
    WriteWireInt(bytes, header.target);
    WriteWireInt(bytes + 4, header.messageId);
    WriteWireInt(bytes + 8, header.totalSize);
}

void CopyNameField(uint8_t* field, size_t fieldBytes, const qzSharedString& text) {
    // Zeroing first supplies the terminator and clears what a shorter name would leave behind.
    std::memset(field, 0, fieldBytes);
    const size_t capacity = fieldBytes / 2;
    if (capacity == 0) {
        return;
    }
    // One unit stays free for the terminator: a 32-byte field has 16 units, so text is cut after
    // 15.
    const size_t count = std::min(static_cast<size_t>(text.TextLength()), capacity - 1);
    const char16_t* units = text.CStr();
    for (size_t i = 0; i < count; ++i) {
        field[i * 2] = static_cast<uint8_t>(units[i] & 0xFF);
        field[i * 2 + 1] = static_cast<uint8_t>(units[i] >> 8);
    }
}

void CopyNameField16(uint8_t* field, const qzSharedString& text) {
    CopyNameField(field, 16, text);
}

void CopyNameField32(uint8_t* field, const qzSharedString& text) {
    CopyNameField(field, 32, text);
}

void CopyNameField74(uint8_t* field, const qzSharedString& text) {
    CopyNameField(field, 74, text);
}

void CopyNameField128(uint8_t* field, const qzSharedString& text) {
    CopyNameField(field, 128, text);
}

qzSharedString ReadNameField(const uint8_t* field, size_t fieldBytes) {
    std::u16string units;
    // Stops at a zero unit or the field's end, so a field without terminator is read in full.
    for (size_t i = 0; i + 1 < fieldBytes; i += 2) {
        const auto unit = static_cast<char16_t>(field[i] | (field[i + 1] << 8));
        if (unit == 0) {
            break;
        }
        units.push_back(unit);
    }
    return qzSharedString::FromWide(units.data(), static_cast<int32_t>(units.size()));
}
