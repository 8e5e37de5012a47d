// Base64 text for bytes that must travel through text-only channels (the score and online
// service clients put the UTF-16LE bytes of a text into their requests this way).
//
// The standard alphabet "A-Z a-z 0-9 + /" with '=' filling the last group, no line breaks:
//
//     qzSharedString text = Base64Encode(bytes.data(), int32_t(bytes.size()));
//     std::vector<uint8_t> back = Base64Decode(text);
//
// The string forms carry a text as its UTF-16 little-endian bytes, two a character:
// Base64EncodeString(u"A") is "QQA=", and Base64DecodeString turns it back.
//
// Decoding is lenient at the end: it stops at the first '=' or at the first character outside
// the alphabet (a line break, a blank, anything after the payload) and ignores the rest.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

// The 64 digits, in value order. A constant, so it exists before any static constructor runs.
inline constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The Base64 text of `length` bytes; the null string for no bytes (or a negative length).
qzSharedString Base64Encode(const void* bytes, int32_t length);

// The bytes of the text up to its first '=' or non-alphabet character. A last group of two or
// three digits gives one or two bytes; a lone last digit carries no whole byte and gives none.
std::vector<uint8_t> Base64Decode(const qzSharedString& text);

// The Base64 text of the string's UTF-16 little-endian bytes; the empty string for an empty one.
qzSharedString Base64EncodeString(const qzSharedString& text);

// The decoded bytes taken two at a time as UTF-16 little-endian characters; an odd last byte
// is dropped. Decoding stops as `Base64Decode` does.
qzSharedString Base64DecodeString(const qzSharedString& text);
