// Name ids and the engine's byte hashes.
//
// Every class, message and menu function is known by a 32-bit name id made from its 8-bit name
// by `HashName`: a CRC-32 (polynomial 0x04C11DB7, most significant bit first) whose register
// starts at the attempt number, XOR the name's length, retried with the next attempt number
// until the result is above zero. Ids cross the network in packet headers, so every copy of the
// program must compute them bit for bit alike; no collision check exists.
//
// `HashBytes` is the same CRC from a caller's seed with no retry (checksums, resource and file
// names); `HashString` hashes a string's UTF-16LE bytes from seed 0. Its values are not name ids
// and are never compared with them.
//
// `HashName` is constexpr: class and message ids are compile-time constants, so no id depends on
// the order in which static objects are built.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>
#include <type_traits>

class qzSharedString;

namespace qz::crc {

inline constexpr uint32_t kPolynomial = 0x04C11DB7u;

// The register times x, modulo the polynomial.
constexpr uint32_t TimesX(uint32_t h) {
    return (h << 1) ^ ((h & 0x80000000u) ? kPolynomial : 0u);
}

// Slice k holds the effect of a byte followed by k zero bytes (slice 0 is the classic table).
constexpr std::array<std::array<uint32_t, 256>, 8> MakeTables() {
    std::array<std::array<uint32_t, 256>, 8> tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t h = i << 24;
        for (int step = 0; step < 8; ++step) {
            h = TimesX(h);
        }
        tables[0][i] = h;
    }
    for (int k = 1; k < 8; ++k) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t h = tables[k - 1][i];
            tables[k][i] = (h << 8) ^ tables[0][h >> 24];
        }
    }
    return tables;
}

inline constexpr std::array<std::array<uint32_t, 256>, 8> kTables = MakeTables();

// The register after the bytes, from the given start; bytewise, for constant evaluation.
constexpr uint32_t UpdateBytewise(uint32_t h, std::string_view bytes) {
    for (char c : bytes) {
        h = (h << 8) ^ kTables[0][static_cast<uint8_t>(c) ^ (h >> 24)];
    }
    return h;
}

// The register after the bytes; eight bytes a step.
uint32_t Update(uint32_t h, const uint8_t* bytes, size_t count);

// HashName's retry loop given attempt 0's result. The CRC is linear in its start value, so
// attempt a gives attempt 0's result XOR M(a), with M(a) = a times x^(8n) mod P: the XOR of
// x^(8n+i) mod P over the set bits i of a. The sign bit of the result is therefore first's sign
// bit XOR the parity of (a AND c), where bit i of c is the sign bit of x^(8n+i) mod P. The
// smallest attempt that clears the sign bit is 0 when first's is clear, else the lowest set bit
// of c; attempts below it all fail, so the walk starts there (for one-byte names that skips
// 2^23 attempts) and only goes on in the rare case that the result there is 0.
constexpr int32_t FirstPositiveAttempt(uint32_t first, size_t length) {
    if (static_cast<int32_t>(first) > 0) {
        return static_cast<int32_t>(first);
    }
    // x^(8n) mod P: the start value 1 run through n zero bytes.
    uint32_t shift = 1;
    for (size_t i = 0; i < length; ++i) {
        shift = (shift << 8) ^ kTables[0][shift >> 24];
    }
    // powers[i] = x^(8n+i) mod P; prefix[k] = powers[0] ^ ... ^ powers[k]: the change from a to
    // a + 1 when a ends in k ones.
    std::array<uint32_t, 32> powers{};
    std::array<uint32_t, 32> prefix{};
    uint32_t power = shift;
    uint32_t sum = 0;
    uint32_t signBits = 0;
    for (int k = 0; k < 32; ++k) {
        powers[k] = power;
        sum ^= power;
        prefix[k] = sum;
        signBits |= (power >> 31) << k;
        power = TimesX(power);
    }
    // Multiplying by x^(8n) is invertible modulo P, so some attempt flips the sign bit and
    // signBits is never 0.
    uint32_t attempt = 0;
    if ((first >> 31) != 0 && signBits != 0) {
        attempt = signBits & (~signBits + 1u);
    }
    uint32_t r = first;
    for (int k = 0; k < 32; ++k) {
        if ((attempt >> k) & 1u) {
            r ^= powers[k];
        }
    }
    for (;; ++attempt) {
        if (static_cast<int32_t>(r) > 0) {
            return static_cast<int32_t>(r);
        }
        r ^= prefix[std::countr_zero(attempt + 1) & 31];
    }
}

int32_t HashNameRuntime(const char* name);

}  // namespace qz::crc

// CRC of the bytes with the register starting at `seed`, XOR the byte count. Any sign.
uint32_t HashBytes(uint32_t seed, const void* bytes, uint32_t count);

// The name id: above 0, the same in every run and on every machine.
constexpr int32_t HashName(const char* name) {
    if (std::is_constant_evaluated()) {
        std::string_view text(name);
        uint32_t first = qz::crc::UpdateBytewise(0, text) ^ static_cast<uint32_t>(text.size());
        return qz::crc::FirstPositiveAttempt(first, text.size());
    }
    return qz::crc::HashNameRuntime(name);
}

// 0 for a null or empty string, else HashBytes(0, its UTF-16LE bytes, twice its length).
uint32_t HashString(const qzSharedString& string);
