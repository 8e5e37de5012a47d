/*
 * Computes the byte, string and run-time name hashes on one table-driven CRC loop. Update takes
 * the bytes in steps of eight, then four, then one, and each hash XORs the byte count into what it
 * returns.
 */
#include "foundation/name_hash.h"

#include "foundation/shared_string.h"

#include <bit>
#include <cstring>

namespace qz::crc {

namespace {

// The first byte must land in the top bits, where the register takes in its next byte.
inline uint32_t LoadBigEndian32(const uint8_t* p) {
    uint32_t value;
    std::memcpy(&value, p, 4);
    if constexpr (std::endian::native == std::endian::little) {
        value = __builtin_bswap32(value);
    }
    return value;
}

}  // namespace

uint32_t Update(uint32_t h, const uint8_t* bytes, size_t count) {
    const auto& t = kTables;
    while (count >= 8) {
        h ^= LoadBigEndian32(bytes);
        // Each byte uses the slice numbered by the bytes still behind it in the step: the first
        // has seven, so t[7], and the last none, so t[0].
        h = t[7][h >> 24] ^ t[6][(h >> 16) & 0xFF] ^ t[5][(h >> 8) & 0xFF] ^ t[4][h & 0xFF] ^
            t[3][bytes[4]] ^ t[2][bytes[5]] ^ t[1][bytes[6]] ^ t[0][bytes[7]];
        bytes += 8;
        count -= 8;
    }
    if (count >= 4) {
        h ^= LoadBigEndian32(bytes);
        h = t[3][h >> 24] ^ t[2][(h >> 16) & 0xFF] ^ t[1][(h >> 8) & 0xFF] ^ t[0][h & 0xFF];
        bytes += 4;
        count -= 4;
    }
    while (count-- > 0) {
        h = (h << 8) ^ t[0][*bytes++ ^ (h >> 24)];
    }
    return h;
}

int32_t HashNameRuntime(const char* name) {
    size_t length = std::strlen(name);
    uint32_t first =
        Update(0, reinterpret_cast<const uint8_t*>(name), length) ^ static_cast<uint32_t>(length);
    return FirstPositiveAttempt(first, length);
}

}  // namespace qz::crc

uint32_t HashBytes(uint32_t seed, const void* bytes, uint32_t count) {
    return qz::crc::Update(seed, static_cast<const uint8_t*>(bytes), count) ^ count;
}

uint32_t HashString(const qzSharedString& string) {
    const int32_t length = string.Length();
    if (length <= 0) {
        return 0;
    }
    const char16_t* text = string.CStr();
    const uint32_t byteCount = 2u * static_cast<uint32_t>(length);
    if constexpr (std::endian::native == std::endian::little) {
        return HashBytes(0, text, byteCount);
    }
    uint32_t h = 0;
    for (int32_t i = 0; i < length; ++i) {
        // Low byte first, as in little-endian memory; the register carries over between pairs, so
        // the result equals one run over all the bytes.
        const uint8_t pair[2] = {static_cast<uint8_t>(text[i] & 0xFF),
                                 static_cast<uint8_t>(text[i] >> 8)};
        h = qz::crc::Update(h, pair, 2);
    }
    return h ^ byteCount;
}
