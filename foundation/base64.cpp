/*
 * Converts bytes to Base64 text and back, and strings by way of their UTF-16 bytes. Encoding packs
 * three bytes into a 24-bit group and cuts it into four 6-bit digits; decoding looks each
 * character up in a table built at compile time and reverses the packing. The string functions
 * wrap the byte functions and return an empty string where those give a null one.
 */
#include "foundation/base64.h"

#include <array>

namespace {

// Digit value of each character below U+0100, -1 for characters that end the input.
constexpr std::array<int8_t, 256> MakeDigitValues() {
    std::array<int8_t, 256> values{};
    // Zero is the value of the digit 'A', so the unused entries need a value that no digit has.
    values.fill(-1);
    for (int i = 0; i < 64; ++i) {
        values[static_cast<uint8_t>(kBase64Alphabet[i])] = static_cast<int8_t>(i);
    }
    return values;
}

constexpr std::array<int8_t, 256> kDigitValues = MakeDigitValues();

}  // namespace

qzSharedString Base64Encode(const void* bytes, int32_t length) {
    if (bytes == nullptr || length <= 0) {
        return qzSharedString();
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    // 4 characters per started group of 3; computed in 64 bits so a huge length cannot wrap.
    int64_t outLength = (static_cast<int64_t>(length) + 2) / 3 * 4;
    // The string's length is a signed 32-bit number, so more than 1,610,612,733 input bytes give
    // the null string.
    if (outLength > INT32_MAX) {
        return qzSharedString();
    }
    qzSharedString text = qzSharedString::CreateSized(static_cast<int32_t>(outLength));
    if (text.IsNull()) {
        return text;
    }
    // The digits go straight into the sized string, so the code below must write exactly outLength
    // characters.
    char16_t* out = text.CharAt(0);
    int32_t i = 0;
    for (; i + 3 <= length; i += 3) {
        // The bytes 4D 61 6E make the group 4D616E, whose digits 19, 22, 5 and 46 give "TWFu".
        uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        *out++ = kBase64Alphabet[(group >> 18) & 63];
        *out++ = kBase64Alphabet[(group >> 12) & 63];
        *out++ = kBase64Alphabet[(group >> 6) & 63];
        *out++ = kBase64Alphabet[group & 63];
    }
    int32_t rest = length - i;
    // One or two bytes are left over. The missing ones count as zero bits, and '=' takes the place
    // of each digit that holds none of the input: the single byte 41 gives "QQ==".
    if (rest > 0) {
        uint32_t group = uint32_t(in[i]) << 16;
        if (rest == 2) {
            group |= uint32_t(in[i + 1]) << 8;
        }
        *out++ = kBase64Alphabet[(group >> 18) & 63];
        *out++ = kBase64Alphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? kBase64Alphabet[(group >> 6) & 63] : u'=';
        *out++ = u'=';
    }
    return text;
}

std::vector<uint8_t> Base64Decode(const qzSharedString& text) {
    std::vector<uint8_t> bytes;
    const char16_t* in = text.CStr();
    int32_t length = text.Length();
    // The extra 2 covers the bytes of a partial last group.
    bytes.reserve(static_cast<size_t>(length) / 4 * 3 + 2);
    uint32_t group = 0;
    int digits = 0;
    for (int32_t i = 0; i < length; ++i) {
        char16_t ch = in[i];
        // A character beyond U+00FF is not a digit even if its low byte would be one.
        int value = ch < 256 ? kDigitValues[ch] : -1;
        if (value < 0) {
            break;
        }
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++digits == 4) {
            bytes.push_back(static_cast<uint8_t>(group >> 16));
            bytes.push_back(static_cast<uint8_t>(group >> 8));
            bytes.push_back(static_cast<uint8_t>(group));
            group = 0;
            digits = 0;
        }
    }
    // Left-align the partial group as if padded with zero digits; k digits carry k - 1 bytes.
    if (digits >= 2) {
        // "QQ" leaves the group 410; shifted by 12 bits it becomes 410000, and the top byte is 41.
        group <<= 6 * (4 - digits);
        bytes.push_back(static_cast<uint8_t>(group >> 16));
        if (digits == 3) {
            bytes.push_back(static_cast<uint8_t>(group >> 8));
        }
    }
    return bytes;
}

qzSharedString Base64EncodeString(const qzSharedString& text) {
    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(text.Length()) * 2);
    // Splitting by shifts puts the low byte first whatever the machine's own byte order.
    for (char16_t ch : text.View()) {
        bytes.push_back(static_cast<uint8_t>(ch & 0xFF));
        bytes.push_back(static_cast<uint8_t>(ch >> 8));
    }
    qzSharedString encoded = Base64Encode(bytes.data(), static_cast<int32_t>(bytes.size()));
    return encoded.IsNull() ? qzSharedString(u"") : encoded;
}

qzSharedString Base64DecodeString(const qzSharedString& text) {
    const std::vector<uint8_t> bytes = Base64Decode(text);
    // The division drops an odd last byte, so a single decoded byte also ends as the empty string.
    const int32_t count = static_cast<int32_t>(bytes.size() / 2);
    if (count == 0) {
        return qzSharedString(u"");
    }
    qzSharedString decoded = qzSharedString::CreateSized(count);
    if (decoded.IsNull()) {
        return qzSharedString(u"");
    }
    char16_t* out = decoded.CharAt(0);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    return decoded;
}
