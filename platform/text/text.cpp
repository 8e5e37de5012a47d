#include "platform/text/text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>

#include <locale.h>
#include <array>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

namespace qz::platform {
namespace {

// The collator is opened once; each thread uses a clone of its own.
UCollator* OpenCollator() {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open("en_US", &status);
    if (U_FAILURE(status)) {
        std::abort();
    }
    ucol_setStrength(collator, UCOL_SECONDARY);
    return collator;
}

UCollator* ThreadCollator() {
    static UCollator* const prototype = OpenCollator();
    struct Holder {
        UCollator* collator = nullptr;
        ~Holder() {
            if (collator) {
                ucol_close(collator);
            }
        }
    };
    thread_local Holder holder;
    if (!holder.collator) {
        UErrorCode status = U_ZERO_ERROR;
        holder.collator = ucol_clone(prototype, &status);
        if (U_FAILURE(status)) {
            std::abort();
        }
    }
    return holder.collator;
}

bool IsPlainAscii(const char16_t* text, int count) {
    for (int i = 0; i < count; ++i) {
        if (text[i] < 0x20 || text[i] > 0x7E) {
            return false;
        }
    }
    return true;
}

char16_t AsciiUpper(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
}

int CountOf(const char16_t* text, int count) {
    return count < 0 ? static_cast<int>(WideLength(text)) : count;
}

// windows-1252 in both directions, read once from the converter.
struct CodePage {
    std::array<char16_t, 256> toWide{};
    std::unordered_map<char16_t, char> toAnsi;

    CodePage() {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open("windows-1252", &status);
        if (U_FAILURE(status)) {
            std::abort();
        }
        for (int byte = 0; byte < 256; ++byte) {
            char in = static_cast<char>(byte);
            UChar out[4] = {};
            status = U_ZERO_ERROR;
            int32_t n = ucnv_toUChars(converter, out, 4, &in, 1, &status);
            // Bytes the code page leaves undefined map to the same code point, as the
            // system conversion does.
            toWide[byte] =
                (U_SUCCESS(status) && n == 1 && out[0] != 0xFFFD) ? out[0] : char16_t(byte);
        }
        ucnv_close(converter);
        for (int byte = 255; byte >= 0; --byte) {
            toAnsi[toWide[byte]] = static_cast<char>(byte);
        }
    }
};

const CodePage& TheCodePage() {
    static const CodePage codePage;
    return codePage;
}

// Best fit for a character outside the code page, through the converter's fallbacks.
char BestFit(char16_t ch) {
    struct Holder {
        UConverter* converter = nullptr;
        ~Holder() {
            if (converter) {
                ucnv_close(converter);
            }
        }
    };
    thread_local Holder holder;
    if (!holder.converter) {
        UErrorCode status = U_ZERO_ERROR;
        holder.converter = ucnv_open("windows-1252", &status);
        if (U_FAILURE(status)) {
            return '?';
        }
        ucnv_setFallback(holder.converter, true);
        status = U_ZERO_ERROR;
        ucnv_setSubstChars(holder.converter, "?", 1, &status);
    }
    char out[8];
    UErrorCode status = U_ZERO_ERROR;
    UChar in = ch;
    int32_t n = ucnv_fromUChars(holder.converter, out, sizeof out, &in, 1, &status);
    return (U_SUCCESS(status) && n == 1) ? out[0] : '?';
}

bool IsSpace(char16_t ch) {
    return ch == u' ' || (ch >= 0x09 && ch <= 0x0D);
}

locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

}  // namespace

size_t WideLength(const char16_t* text) {
    size_t n = 0;
    if (text) {
        while (text[n]) {
            ++n;
        }
    }
    return n;
}

int CompareNoCase(const char16_t* a, int countA, const char16_t* b, int countB) {
    countA = CountOf(a, countA);
    countB = CountOf(b, countB);
    UCollationResult result = ucol_strcoll(ThreadCollator(), reinterpret_cast<const UChar*>(a),
                                           countA, reinterpret_cast<const UChar*>(b), countB);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
}

bool EqualsNoCase(const char16_t* a, int countA, const char16_t* b, int countB) {
    countA = CountOf(a, countA);
    countB = CountOf(b, countB);
    if (IsPlainAscii(a, countA) && IsPlainAscii(b, countB)) {
        if (countA != countB) {
            return false;
        }
        for (int i = 0; i < countA; ++i) {
            if (AsciiUpper(a[i]) != AsciiUpper(b[i])) {
                return false;
            }
        }
        return true;
    }
    return CompareNoCase(a, countA, b, countB) == 0;
}

char16_t ToUpper(char16_t ch) {
    if (ch < 0x80) {
        return AsciiUpper(ch);
    }
    if (ch >= 0xD800 && ch <= 0xDFFF) {
        return ch;
    }
    UChar32 upper = u_toupper(ch);
    return upper <= 0xFFFF ? char16_t(upper) : ch;
}

char16_t AnsiToWide(unsigned char byte) {
    return TheCodePage().toWide[byte];
}

void AnsiToWide(const char* bytes, size_t count, char16_t* out) {
    const CodePage& codePage = TheCodePage();
    for (size_t i = 0; i < count; ++i) {
        out[i] = codePage.toWide[static_cast<unsigned char>(bytes[i])];
    }
}

void WideToAnsi(const char16_t* text, size_t count, char* out) {
    const CodePage& codePage = TheCodePage();
    for (size_t i = 0; i < count; ++i) {
        char16_t ch = text[i];
        if (ch < 0x80) {
            out[i] = static_cast<char>(ch);
            continue;
        }
        auto found = codePage.toAnsi.find(ch);
        out[i] = found != codePage.toAnsi.end() ? found->second : BestFit(ch);
    }
}

int32_t ParseInt(const char16_t* text, const char16_t** end) {
    const char16_t* p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    bool negative = false;
    if (*p == u'+' || *p == u'-') {
        negative = *p == u'-';
        ++p;
    }
    const char16_t* digits = p;
    int64_t value = 0;
    bool overflow = false;
    while (*p >= u'0' && *p <= u'9') {
        if (!overflow) {
            value = value * 10 + (*p - u'0');
            overflow = value > int64_t(INT32_MAX) + 1;
        }
        ++p;
    }
    if (p == digits) {
        if (end) {
            *end = text;
        }
        return 0;
    }
    if (end) {
        *end = p;
    }
    if (negative) {
        return overflow ? INT32_MIN : static_cast<int32_t>(-value);
    }
    return (overflow || value > INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

double ParseDouble(const char16_t* text, const char16_t** end) {
    const char16_t* p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    std::string ascii;
    if (*p == u'+' || *p == u'-') {
        ascii += static_cast<char>(*p++);
    }
    size_t mantissaDigits = 0;
    while (*p >= u'0' && *p <= u'9') {
        ascii += static_cast<char>(*p++);
        ++mantissaDigits;
    }
    if (*p == u'.') {
        ascii += '.';
        ++p;
        while (*p >= u'0' && *p <= u'9') {
            ascii += static_cast<char>(*p++);
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0) {
        if (end) {
            *end = text;
        }
        return 0.0;
    }
    if (*p == u'e' || *p == u'E' || *p == u'd' || *p == u'D') {
        const char16_t* q = p + 1;
        std::string exponent = "e";
        if (*q == u'+' || *q == u'-') {
            exponent += static_cast<char>(*q++);
        }
        if (*q >= u'0' && *q <= u'9') {
            while (*q >= u'0' && *q <= u'9') {
                exponent += static_cast<char>(*q++);
            }
            ascii += exponent;
            p = q;
        }
    }
    if (end) {
        *end = p;
    }
    return strtod_l(ascii.c_str(), nullptr, CLocale());
}

}  // namespace qz::platform

namespace qz::platform {

std::string ToUtf8(const char16_t* text, size_t count) {
    std::string out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::u16string FromUtf8(const char* text, size_t count) {
    std::u16string out;
    out.reserve(count);
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < count) {
        uint32_t cp = p[i];
        size_t extra = cp < 0x80           ? 0
                       : (cp >> 5) == 0x06 ? 1
                       : (cp >> 4) == 0x0E ? 2
                       : (cp >> 3) == 0x1E ? 3
                                           : 9;  // a stray continuation or invalid byte
        if (extra == 9 || i + extra >= count) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        cp = extra == 0 ? cp : cp & (0x3F >> extra);
        bool valid = true;
        for (size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!valid || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        i += extra + 1;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

}  // namespace qz::platform
