#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::u16string Encode(const std::vector<uint8_t>& bytes) {
    return std::u16string(Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size())).View());
}

struct Pair {
    const char* bytes;
    const char16_t* text;
};

// The RFC 4648 test vectors: every padding case and the full groups around them.
const Pair kPairs[] = {
    {"a", u"YQ=="},        {"ab", u"YWI="},        {"abc", u"YWJj"},
    {"f", u"Zg=="},        {"fo", u"Zm8="},        {"foo", u"Zm9v"},
    {"foob", u"Zm9vYg=="}, {"fooba", u"Zm9vYmE="}, {"foobar", u"Zm9vYmFy"},
};

TEST(Base64, EncodesAndDecodesStandardVectors) {
    for (const Pair& pair : kPairs) {
        SCOPED_TRACE(pair.bytes);
        EXPECT_EQ(Encode(Bytes(pair.bytes)), pair.text);
        EXPECT_EQ(Base64Decode(pair.text), Bytes(pair.bytes));
    }
}

TEST(Base64, EmptyInputEncodesAsTheNullString) {
    uint8_t byte = 0;
    EXPECT_TRUE(Base64Encode(&byte, 0).IsNull());
    EXPECT_TRUE(Base64Encode(nullptr, 3).IsNull());
    EXPECT_TRUE(Base64Decode(qzSharedString()).empty());
}

TEST(Base64, EveryByteValueRoundTripsAndUsesTheWholeAlphabet) {
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) {
        all.push_back(static_cast<uint8_t>(i));
    }
    std::u16string text = Encode(all);
    EXPECT_EQ(text.size() % 4, 0u);
    EXPECT_NE(text.find(u'+'), std::u16string::npos);
    EXPECT_NE(text.find(u'/'), std::u16string::npos);
    EXPECT_EQ(Base64Decode(qzSharedString::FromWide(text.data(), int32_t(text.size()))), all);
}

TEST(Base64, Utf16TextEncodesItsLittleEndianBytes) {
    const char16_t text[] = u"A";  // bytes 0x41 0x00
    EXPECT_EQ(std::u16string(Base64Encode(text, 2).View()), u"QQA=");
    std::vector<uint8_t> back = Base64Decode(u"QQA=");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], 0x41);
    EXPECT_EQ(back[1], 0x00);
}

struct Lenient {
    const char16_t* text;
    const char* bytes;
};

// Decoding stops at the first '=' or non-digit and ignores what follows; a lone last digit
// carries no whole byte.
const Lenient kLenient[] = {
    {u"YWJjZGVm\r\nYWJj", "abcdef"},
    {u"YWJjZGVm YWJj", "abcdef"},
    {u"YQ==YWJj", "a"},
    {u"YWJjY", "abc"},
    {u"YWJjYQ", "abca"},
    {u"YWJjYWI", "abcab"},
    {u"=YWJj", ""},
    {u"YW-Jj", "a"},
    {u"YW\u0141j", "a"},  // the low byte of U+0141 is 'A', but the character is not a digit
};

TEST(Base64, DecodingStopsAtTheFirstNonDigit) {
    for (const Lenient& item : kLenient) {
        SCOPED_TRACE(std::string(item.bytes));
        EXPECT_EQ(Base64Decode(item.text), Bytes(item.bytes));
    }
}

TEST(Base64, StringFormsCarryUtf16LittleEndianBytes) {
    struct Case {
        const char16_t* text;
        const char16_t* encoded;
    };
    // "A" is the bytes 41 00; U+0416 U+0435 are 16 04 35 04; a surrogate pair stays two units.
    const Case cases[] = {{u"", u""},
                          {u"A", u"QQA="},
                          {u"Ab", u"QQBiAA=="},
                          {u"\u0416\u0435", u"FgQ1BA=="},
                          {u"\U0001F600", u"PdgA3g=="}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::u16string(c.encoded).size());
        EXPECT_EQ(Base64EncodeString(c.text).View(), c.encoded);
        EXPECT_EQ(Base64DecodeString(c.encoded).View(), c.text);
    }
    // An odd last byte is dropped; decoding stops at a non-digit; empty input is empty.
    EXPECT_EQ(Base64DecodeString(u"QQBC").View(), u"A");  // 41 00 42
    EXPECT_EQ(Base64DecodeString(u"QQA=QgA=").View(), u"A");
    EXPECT_EQ(Base64DecodeString(u"").View(), u"");
    EXPECT_EQ(Base64DecodeString(u"*QQA=").View(), u"");
}

}  // namespace
