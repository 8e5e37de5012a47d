// Text services of the platform layer.
//
// The engine's text is UTF-16 (`char16_t`, one code unit per character). This module gives it
// the few operating-system text services it relies on, with one fixed behaviour on every
// machine whatever the user's locale:
//   - case-insensitive compares under the English (United States) sort order, case ignored and
//     accents kept;
//   - the "ANSI" code page conversions, which are always windows-1252;
//   - upper-casing of single characters;
//   - number parsing that ignores the process locale (a GUI toolkit may change it) and clamps
//     integers as a 32-bit `long` does.
// Everything here is safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::platform {

// Three-way compare of two counted texts without regard to letter case: -1, 0 or 1.
// A count of -1 means "up to the NUL".
int CompareNoCase(const char16_t* a, int countA, const char16_t* b, int countB);

// The same answer from the collator itself, without the fast path for printable ASCII: the
// reference that fast path is checked against.
int CompareNoCaseByCollator(const char16_t* a, int countA, const char16_t* b, int countB);

// A hash that is equal for texts CompareNoCase finds equal, for hashed name look-ups.
uint32_t HashNoCase(const char16_t* text, int count);

// Equality without regard to letter case; faster than CompareNoCase for plain ASCII texts.
bool EqualsNoCase(const char16_t* a, int countA, const char16_t* b, int countB);

// The upper-case form of one character (simple case mapping); surrogates come back unchanged.
char16_t ToUpper(char16_t ch);

// windows-1252 to UTF-16: exactly one character per byte.
void AnsiToWide(const char* bytes, size_t count, char16_t* out);
char16_t AnsiToWide(unsigned char byte);

// UTF-16 to windows-1252: one byte per character; characters the code page lacks become their
// closest fit, or '?'.
void WideToAnsi(const char16_t* text, size_t count, char* out);

// The decimal integer at the start of the text, as a base-10 `long` conversion reads it:
// leading white space, an optional sign, digits; 0 when there are none. Clamped to the 32-bit
// range. `end`, when given, receives the position after the last character used.
int32_t ParseInt(const char16_t* text, const char16_t** end = nullptr);

// The floating-point number at the start of the text (white space, sign, digits, a decimal
// point, an exponent); 0 when there is none. The C locale's decimal point, always.
double ParseDouble(const char16_t* text, const char16_t** end = nullptr);

// Length of a NUL-terminated UTF-16 text.
size_t WideLength(const char16_t* text);

}  // namespace qz::platform

#include <string>

namespace qz::platform {

// UTF-16 to and from UTF-8, the encoding of file names and the process's arguments.
// Unpaired surrogates and invalid bytes become U+FFFD.
std::string ToUtf8(const char16_t* text, size_t count);
std::u16string FromUtf8(const char* text, size_t count);

}  // namespace qz::platform
