#include "foundation/name_hash.h"
#include "foundation/shared_string.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The hash exactly as written down: one bit at a time, one attempt after another.
uint32_t ReferenceBytes(uint32_t seed, const std::string& bytes) {
    uint32_t h = seed;
    for (unsigned char b : bytes) {
        h ^= static_cast<uint32_t>(b) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            h = (h & 0x80000000u) ? (h << 1) ^ 0x04C11DB7u : h << 1;
        }
    }
    return h ^ static_cast<uint32_t>(bytes.size());
}

struct ReferenceName {
    int32_t id;
    uint32_t attempt;
};

ReferenceName ReferenceHashName(const std::string& name) {
    for (uint32_t attempt = 0;; ++attempt) {
        auto r = static_cast<int32_t>(ReferenceBytes(attempt, name));
        if (r > 0) {
            return {r, attempt};
        }
    }
}

// The retry walk one attempt after another from attempt 0's result.
int32_t WalkAttempts(uint32_t first, size_t length) {
    uint32_t shift = 1;
    for (size_t i = 0; i < length; ++i) {
        shift = (shift << 8) ^ qz::crc::kTables[0][shift >> 24];
    }
    uint32_t prefix[32];
    uint32_t power = shift;
    uint32_t sum = 0;
    for (uint32_t& entry : prefix) {
        sum ^= power;
        entry = sum;
        power = qz::crc::TimesX(power);
    }
    uint32_t r = first;
    for (uint32_t attempt = 0; static_cast<int32_t>(r) <= 0; ++attempt) {
        r ^= prefix[std::countr_zero(attempt + 1) & 31];
    }
    return static_cast<int32_t>(r);
}

static_assert(HashName("abc") == 0x2C17398F, "ids are compile-time constants");
// Attempt 8388608: within what the compiler evaluates, so the first positive attempt is found
// without walking the ones before it.
static_assert(HashName("a") == 0x2864DB21);
static_assert(HashName("") == 1);

TEST(NameHash, TableStartsWithThePolynomial) {
    EXPECT_EQ(qz::crc::kTables[0][0], 0u);
    EXPECT_EQ(qz::crc::kTables[0][1], 0x04C11DB7u);
}

TEST(NameHash, KnownNames) {
    struct Case {
        const char* name;
        int32_t id;
        uint32_t attempt;  // the attempt that gives the id
    } cases[] = {
        {"", 1, 1},
        {"abc", 0x2C17398F, 0},
        {"a", 0x2864DB21, 8388608},  // attempt 0 gives 0xA864DB21, negative
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HashName(c.name), c.id) << '"' << c.name << '"';
        ReferenceName reference = ReferenceHashName(c.name);
        EXPECT_EQ(reference.id, c.id) << '"' << c.name << '"';
        EXPECT_EQ(reference.attempt, c.attempt) << '"' << c.name << '"';
    }
    EXPECT_EQ(static_cast<uint32_t>(HashBytes(0, "a", 1)), 0xA864DB21u);
}

TEST(NameHash, AgreesWithTheReferenceForEveryLengthAndRetries) {
    // Names of every length through the 8- and 4-byte steps; many need several attempts.
    int severalAttempts = 0;
    for (int length = 0; length <= 40; ++length) {
        for (int variant = 0; variant < 24; ++variant) {
            std::string name = "qz";
            for (int i = 0; i < length; ++i) {
                name += static_cast<char>('A' + (i * 7 + variant * 13) % 58);
            }
            ReferenceName reference = ReferenceHashName(name);
            severalAttempts += reference.attempt >= 2;
            ASSERT_EQ(HashName(name.c_str()), reference.id) << name;
            ASSERT_EQ(HashBytes(0x12345678u, name.data(), static_cast<uint32_t>(name.size())),
                      ReferenceBytes(0x12345678u, name))
                << name;
        }
    }
    EXPECT_GT(severalAttempts, 0);
}

TEST(NameHash, FirstPositiveAttemptAgreesWithTheWalk) {
    // Short names need the most attempts (up to 2^23 for one byte, 2^15 for two). Every
    // one-byte name, every seventh two-byte name, and the results 0 and INT32_MIN, whose next
    // candidates give 0 or stay negative, for lengths up to 40.
    std::vector<std::pair<uint32_t, size_t>> cases;
    for (int b = 1; b < 256; ++b) {
        const char name[2] = {static_cast<char>(b), 0};
        cases.emplace_back(qz::crc::Update(0, reinterpret_cast<const uint8_t*>(name), 1) ^ 1u, 1);
    }
    for (int v = 0x0101; v < 0x10000; v += 7) {
        const uint8_t name[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        cases.emplace_back(qz::crc::Update(0, name, 2) ^ 2u, 2);
    }
    for (size_t length = 0; length <= 40; ++length) {
        cases.emplace_back(0u, length);
        cases.emplace_back(0x80000000u, length);
        cases.emplace_back(0xFFFFFFFFu, length);
    }
    for (const auto& [first, length] : cases) {
        ASSERT_EQ(qz::crc::FirstPositiveAttempt(first, length), WalkAttempts(first, length))
            << std::hex << first << " length " << length;
    }
}

TEST(NameHash, NameStopsAtTheFirstNul) {
    const char text[] = "abc\0def";
    EXPECT_EQ(HashName(text), 0x2C17398F);
}

TEST(NameHash, HashStringUsesUtf16LittleEndianBytes) {
    const unsigned char bytes[] = {0x61, 0x00, 0x62, 0x00, 0x63, 0x00};
    EXPECT_EQ(HashString(qzSharedString(u"abc")), HashBytes(0, bytes, 6));
    EXPECT_EQ(HashBytes(0, "abc", 3), 0x2C17398Fu);
    const unsigned char high[] = {0x00, 0x20, 0xE9, 0x00};  // U+2000, U+00E9
    EXPECT_EQ(HashString(qzSharedString(u"\u2000\u00e9")), HashBytes(0, high, 4));
    EXPECT_EQ(HashString(qzSharedString()), 0u);
    EXPECT_EQ(HashString(qzSharedString(u"")), 0u);
}

}  // namespace
