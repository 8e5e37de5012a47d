// Byte streams that every binary file of the engine is written through.
//
// `qzOutputStream` is the abstract writer `OpenFileForWrite` hands out (see
// foundation/file_system.h): seek, tell, write and flush implemented by each concrete stream,
// and on top of them the writers of the engine's file encodings, the mirror of the readers in
// foundation/input_stream.h: fixed-width values low byte first (and byte-swapped for the
// big-endian export), narrow strings (32-bit count, then the low 8 bits of each character:
// only U+0000-U+007F survive a round trip) and wide strings (32-bit count, then UTF-16 units).
//
//     std::unique_ptr<qzOutputStream> out = OpenFileForWrite(u"Profiles\\a.bin", -1);
//     out->Write("QZ2", 3);
//     out->WriteU32(1);
//     out->WriteWideString(name);
//
// The string writers take a character count: -1 for the whole string; a larger count than the
// string holds writes the whole string, never bytes behind it.
#pragma once

#include "foundation/shared_string.h"

#include <bit>
#include <cstdint>

class qzOutputStream {
public:
    enum Origin { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

    qzOutputStream() = default;
    explicit qzOutputStream(const qzSharedString& name) : name_(name) {}
    virtual ~qzOutputStream() = default;
    qzOutputStream(const qzOutputStream&) = delete;
    qzOutputStream& operator=(const qzOutputStream&) = delete;

    // 0 on success, -1 when the stream cannot go there.
    virtual int Seek(int32_t offset, int origin) = 0;
    virtual int32_t Tell() = 0;
    // The number of bytes taken.
    virtual int32_t Write(const void* data, int32_t count) = 0;
    virtual int32_t WriteBlock(const void* data, int32_t count) { return Write(data, count); }
    virtual int GetCaps() { return 0; }
    // Hands buffered bytes to the file; 0.
    virtual int Flush() { return 0; }

    const qzSharedString& Name() const { return name_; }

    void WriteU8(uint8_t value) { Write(&value, 1); }
    void WriteU16(uint16_t value) { WriteFixed(value); }
    void WriteU16BE(uint16_t value) { WriteFixed(__builtin_bswap16(value)); }
    void WriteU32(uint32_t value) { WriteFixed(value); }
    void WriteU32BE(uint32_t value) { WriteFixed(__builtin_bswap32(value)); }
    void WriteFloat(float value) { WriteU32(std::bit_cast<uint32_t>(value)); }
    void WriteFloatBE(float value) { WriteU32BE(std::bit_cast<uint32_t>(value)); }
    void WriteU64(uint64_t value) { WriteFixed(value); }

    void WriteString(const qzSharedString& text, int32_t count = -1) {
        WriteNarrow(text, count, false);
    }
    void WriteStringBE(const qzSharedString& text, int32_t count = -1) {
        WriteNarrow(text, count, true);
    }
    void WriteNarrowString(const qzSharedString& text) { WriteNarrow(text, -1, false); }
    void WriteWideString(const qzSharedString& text, int32_t count = -1) {
        WriteWide(text, count, false);
    }
    void WriteWideStringBE(const qzSharedString& text, int32_t count = -1) {
        WriteWide(text, count, true);
    }

protected:
    qzSharedString name_;

private:
    // `value` holds the bytes in the order a little-endian machine keeps them.
    template <typename T>
    void WriteFixed(T value) {
        if constexpr (std::endian::native == std::endian::big) {
            value = sizeof(T) == 2   ? static_cast<T>(__builtin_bswap16(value))
                    : sizeof(T) == 4 ? static_cast<T>(__builtin_bswap32(value))
                                     : static_cast<T>(__builtin_bswap64(value));
        }
        Write(&value, sizeof(T));
    }
    void WriteCount(int32_t count, bool bigEndian);
    void WriteNarrow(const qzSharedString& text, int32_t count, bool bigEndian);
    void WriteWide(const qzSharedString& text, int32_t count, bool bigEndian);
};
