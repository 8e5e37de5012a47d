// printf-style formatting into UTF-16 text.
//
// One formatter serves every printf-style function of the engine, whether its format is UTF-16
// or 8-bit. Conversions follow the C library, with the engine's rules for text arguments:
//   %s   an 8-bit `const char*`, each byte taken as one character (U+0000-U+00FF)
//   %ls  a `const char16_t*` (also %ws and %S)
//   %c   an 8-bit character; %lc a UTF-16 character
// A null text prints "(null)". Numbers always use the C locale. `I64`, `I32` and `I` length
// prefixes are understood. `%n` is refused.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace qz::platform {

// Formats into `out` (capacity in characters, NUL included). Returns the number of characters
// written before the NUL, or -1 when the result does not fit or the format is refused; on -1
// the buffer holds an empty text.
int FormatV(char16_t* out, size_t capacity, const char16_t* format, va_list args);
int FormatV(char16_t* out, size_t capacity, const char* format, va_list args);

// As FormatV, with every text argument (%s, %ls) longer than `longestText` characters cut to
// its start and end around "...", `longestText` characters in all: for messages that quote
// outside text of any length.
int FormatShortenedV(char16_t* out, size_t capacity, const char* format, va_list args,
                     size_t longestText);

int Format(char16_t* out, size_t capacity, const char16_t* format, ...);
int Format(char16_t* out, size_t capacity, const char* format, ...);

}  // namespace qz::platform
