// Byte streams that every binary file of the engine is read through.
//
// `qzInputStream` is the abstract reader the file systems hand out (`OpenFile`, see
// foundation/file_system.h): a few virtual operations (seek, tell, read) implemented by each
// concrete stream, and on top of them the fixed readers of the engine's file encodings:
// 8-, 16- and 32-bit values and floats, low byte first, with a byte-swapped twin for the
// big-endian export of levels, missions and lighting; and length-prefixed strings, narrow
// (a 32-bit byte count, then one byte per character, widened with its sign) or wide (a 32-bit
// character count, then UTF-16 code units).
//
//     std::unique_ptr<qzInputStream> in = OpenFile(u"Maps\\World.QZW");
//     if (in->Size() == -1) { ... missing ... }
//     uint32_t version = in->ReadU32();
//     qzSharedString name = in->ReadString();
//
// The fixed readers do not report short reads through their results: a value read past the end
// reads its missing bytes as zeros and marks the stream failed, and formats check their own
// sizes and versions. A string whose stored count is larger than the bytes left reads as the
// empty string and marks the stream failed, so a damaged count never allocates or reads beyond
// the data.
//
// Streams held in memory expose their bytes to the readers as a window, so the fixed readers
// of a memory stream cost a bounds test and a copy, without a virtual call.
//
// A loop that reads many values takes them through a `qzStreamCursor`: the cursor holds the
// window and the position in locals for the length of the loop, so the compiler keeps the
// position in a register instead of storing it into the stream after every value (which it
// must do for the stream's own readers, since any call in the loop might look at the stream).
// The cursor reads exactly what the stream's readers would, with the same zeros and failure
// past the end; it hands the position back when a read leaves the window and when it goes.
//
//     qzStreamCursor values(*in);
//     for (uint32_t i = 0; i < count; ++i) {
//         points[i].x = values.ReadFloat();
//     }
//
// A stream is used by one thread at a time.
#pragma once

#include "foundation/shared_string.h"

#include <bit>
#include <cstdint>
#include <cstring>

class qzInputStream {
    friend class qzStreamCursor;

public:
    enum Origin { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };

    qzInputStream() = default;
    explicit qzInputStream(const qzSharedString& name) : name_(name) {}
    virtual ~qzInputStream() = default;
    qzInputStream(const qzInputStream&) = delete;
    qzInputStream& operator=(const qzInputStream&) = delete;

    // 0 on success, -1 when the stream cannot go there (the position is then unchanged).
    virtual int Seek(int32_t offset, int origin) = 0;
    virtual int32_t Tell() = 0;
    // The number of bytes delivered, fewer than asked at the end of the data.
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t ReadBlock(void* buffer, int32_t count) { return Read(buffer, count); }
    // 3 for streams over real data, 1 for the stand-in of a missing file.
    virtual int GetCaps() = 0;

    // The path the stream was opened under.
    const qzSharedString& Name() const { return name_; }
    // The byte count of the data; -1 for a file that was not found.
    int32_t Size() const { return size_; }
    // A fixed reader came up short, or a stored string count exceeded the data left.
    bool Failed() const { return failed_; }

    uint8_t ReadU8();
    uint16_t ReadU16();
    uint16_t ReadU16BE();
    uint32_t ReadU32();
    uint32_t ReadU32BE();
    float ReadFloat();
    float ReadFloatBE();
    float ReadS8AsFloat();  // one signed byte, -128.0 to 127.0
    void* Read4Bytes(void* target);
    int32_t ReadBytes(void* buffer, int32_t count);
    void Skip(int32_t count) { Seek(count, kFromCurrent); }

    qzSharedString ReadString() { return ReadNarrow(false); }
    qzSharedString ReadNarrowString() { return ReadNarrow(false); }
    qzSharedString ReadStringBE() { return ReadNarrow(true); }
    qzSharedString ReadWideString() { return ReadWide(false); }
    qzSharedString ReadWideStringBE() { return ReadWide(true); }

protected:
    // The in-memory bytes the fixed readers may take directly, or none (size 0). A stream that
    // sets a window keeps its position in `windowPosition_`.
    void SetWindow(const uint8_t* data, int32_t size) {
        windowData_ = data;
        windowSize_ = size;
    }

    qzSharedString name_;
    int32_t size_ = -1;
    int64_t windowPosition_ = 0;

private:
    template <typename T>
    T ReadFixed();
    void ReadFixedSlow(void* out, int32_t count);
    qzSharedString ReadNarrow(bool bigEndian);
    qzSharedString ReadWide(bool bigEndian);
    // Whether `count` items of `unitBytes` each fit in what is left of the stream.
    bool RestHolds(uint32_t count, int32_t unitBytes);

    // A cursor's readable bytes from `position` on: the window when it holds `count` more,
    // else `count` bytes read as the fixed readers read them (zeros past the end, the stream
    // marked failed) into the stream's spill, after which the position is the stream's own.
    // `end` is where the bytes stop; `size` and `offset` (negative before them) give the
    // position as `size + offset`. Declared cold so that a cursor's read loop keeps the call
    // out of line (see `qzStreamCursor::Fixed`).
    struct CursorBytes {
        const uint8_t* end;
        int64_t size;
        int64_t offset;
    };
    [[gnu::cold]] CursorBytes CursorWindow(int64_t position, int32_t count);

    const uint8_t* windowData_ = nullptr;
    int64_t windowSize_ = 0;
    bool failed_ = false;
    uint8_t spill_[8] = {};
};

// The hot path of every fixed reader: inline, one bounds test, one unaligned copy. Both paths
// end in the same store of the position, so that in a loop of reads the compiler keeps the
// position in a register instead of reloading it from the stream after every value.
template <typename T>
inline T qzInputStream::ReadFixed() {
    T value;
    int64_t position = windowPosition_;
    if (position + static_cast<int64_t>(sizeof(T)) <= windowSize_) [[likely]] {
        std::memcpy(&value, windowData_ + position, sizeof(T));
        position += sizeof(T);
    } else {
        ReadFixedSlow(&value, sizeof(T));
        position = windowPosition_;
    }
    windowPosition_ = position;
    if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
        value =
            static_cast<T>(sizeof(T) == 2 ? __builtin_bswap16(value) : __builtin_bswap32(value));
    }
    return value;
}

inline uint8_t qzInputStream::ReadU8() {
    return ReadFixed<uint8_t>();
}
inline uint16_t qzInputStream::ReadU16() {
    return ReadFixed<uint16_t>();
}
inline uint16_t qzInputStream::ReadU16BE() {
    return __builtin_bswap16(ReadFixed<uint16_t>());
}
inline uint32_t qzInputStream::ReadU32() {
    return ReadFixed<uint32_t>();
}
inline uint32_t qzInputStream::ReadU32BE() {
    return __builtin_bswap32(ReadFixed<uint32_t>());
}
inline float qzInputStream::ReadFloat() {
    return std::bit_cast<float>(ReadU32());
}
inline float qzInputStream::ReadFloatBE() {
    return std::bit_cast<float>(ReadU32BE());
}
inline float qzInputStream::ReadS8AsFloat() {
    return static_cast<float>(static_cast<int8_t>(ReadFixed<uint8_t>()));
}

// A read loop's hold on a stream (see above). While a cursor lives, its stream is read only
// through it; Tell and Failed are the stream's once the cursor is gone.
class qzStreamCursor {
public:
    explicit qzStreamCursor(qzInputStream& stream) : stream_(stream) {
        size_ = stream.windowSize_;
        end_ = stream.windowData_ + size_;
        offset_ = stream.windowPosition_ - size_;
    }
    ~qzStreamCursor() { stream_.windowPosition_ = Position(); }
    qzStreamCursor(const qzStreamCursor&) = delete;
    qzStreamCursor& operator=(const qzStreamCursor&) = delete;

    uint8_t ReadU8() { return Fixed<uint8_t>(); }
    uint16_t ReadU16() { return Fixed<uint16_t>(); }
    uint16_t ReadU16BE() { return __builtin_bswap16(Fixed<uint16_t>()); }
    uint32_t ReadU32() { return Fixed<uint32_t>(); }
    uint32_t ReadU32BE() { return __builtin_bswap32(Fixed<uint32_t>()); }
    float ReadFloat() { return std::bit_cast<float>(Fixed<uint32_t>()); }
    float ReadFloatBE() { return std::bit_cast<float>(ReadU32BE()); }
    float ReadS8AsFloat() { return static_cast<float>(static_cast<int8_t>(Fixed<uint8_t>())); }

private:
    // The position is kept as an offset from the end of the readable bytes (negative inside
    // them), so a read is one comparison with a constant, a load and an add, with no second
    // path joining it: bytes the window does not hold are first read by the stream into a few
    // bytes of its own, and the load takes them from there.
    //
    // The refill is a cold call, which the compiler moves into the function's cold part, so a
    // loop of reads stays in its written order: the bound test falls through at the top and the
    // caller's own loop test closes it. With the call inline the compiler turned such a loop
    // around, the bound test taken as the back edge and the count's exit test in the middle;
    // that shape, whose machine code looked no worse, now and then ran at 2.3 to 2.6 cycles a
    // value on a busy machine where the straight shape and a plain copy loop ran at 1.6.
    template <typename T>
    T Fixed() {
        if (offset_ > -static_cast<int64_t>(sizeof(T))) [[unlikely]] {
            Refill(sizeof(T));
        }
        T value;
        std::memcpy(&value, end_ + offset_, sizeof(T));
        offset_ += sizeof(T);
        if constexpr (std::endian::native == std::endian::big && sizeof(T) > 1) {
            value = static_cast<T>(sizeof(T) == 2 ? __builtin_bswap16(value)
                                                  : __builtin_bswap32(value));
        }
        return value;
    }

    // Makes the next `count` bytes readable at `end_ + offset_` (see the stream's
    // `CursorWindow`). The cursor itself never escapes, so its position stays in a register.
    void Refill(int32_t count) {
        const qzInputStream::CursorBytes bytes = stream_.CursorWindow(Position(), count);
        end_ = bytes.end;
        size_ = bytes.size;
        offset_ = bytes.offset;
    }
    int64_t Position() const { return offset_ + size_; }

    qzInputStream& stream_;
    const uint8_t* end_ = nullptr;
    int64_t size_ = 0;
    int64_t offset_ = 0;
};
