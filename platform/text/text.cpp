#include "platform/text/text.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <locale.h>
#include <algorithm>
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

UCollator* CloneCollator() {
    static UCollator* const prototype = OpenCollator();
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_clone(prototype, &status);
    if (U_FAILURE(status)) {
        std::abort();
    }
    return collator;
}

// Set once the thread's own clone is closed: objects torn down after it at exit (statics
// holding levels, say) still compare names, each with a clone of its own.
thread_local bool t_collatorClosed = false;

UCollator* ThreadCollator() {
    struct Holder {
        UCollator* collator = nullptr;
        ~Holder() {
            if (collator) {
                ucol_close(collator);
            }
            t_collatorClosed = true;
        }
    };
    thread_local Holder holder;
    if (!holder.collator) {
        holder.collator = CloneCollator();
    }
    return holder.collator;
}

// The collator for one use on the calling thread.
class CollatorUse {
public:
    CollatorUse() : owned_(t_collatorClosed ? CloneCollator() : nullptr) {}
    ~CollatorUse() {
        if (owned_) {
            ucol_close(owned_);
        }
    }
    CollatorUse(const CollatorUse&) = delete;
    CollatorUse& operator=(const CollatorUse&) = delete;
    UCollator* Get() const { return owned_ ? owned_ : ThreadCollator(); }

private:
    UCollator* owned_;
};

// Eight characters at a time in the compiler's portable vector type.
typedef uint16_t Lanes __attribute__((vector_size(16)));

Lanes LoadLanes(const char16_t* text) {
    Lanes lanes;
    std::memcpy(&lanes, text, sizeof lanes);
    return lanes;
}

bool AnyLane(Lanes lanes) {
    uint64_t halves[2];
    std::memcpy(halves, &lanes, sizeof halves);
    return (halves[0] | halves[1]) != 0;
}

// All lanes set where the character is not printable ASCII (0x20..0x7E).
Lanes NotPlain(Lanes text) {
    return (Lanes)((Lanes)(text - 0x20) > 0x5E);
}

Lanes UpperLanes(Lanes text) {
    return text - ((Lanes)((Lanes)(text - 0x61) <= 25) & 32);  // 0x61: 'a'
}

// The first lane set in a mask, or 8 when none is.
int FirstLane(Lanes mask) {
    uint64_t halves[2];
    std::memcpy(halves, &mask, sizeof halves);
    if (halves[0]) {
        return __builtin_ctzll(halves[0]) / 16;
    }
    return halves[1] ? 4 + __builtin_ctzll(halves[1]) / 16 : 8;
}

bool IsPlainAscii(const char16_t* text, int count) {
    if (count < 8) {
        for (int i = 0; i < count; ++i) {
            if (text[i] < 0x20 || text[i] > 0x7E) {
                return false;
            }
        }
        return true;
    }
    for (int i = 0; i + 8 < count; i += 8) {
        if (AnyLane(NotPlain(LoadLanes(text + i)))) {
            return false;
        }
    }
    // The last eight, overlapping what was checked already.
    return !AnyLane(NotPlain(LoadLanes(text + count - 8)));
}

char16_t AsciiUpper(char16_t ch) {
    return (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
}

// Lanes where the texts differ, or either is not printable ASCII, letter case aside.
Lanes Mismatches(const char16_t* a, const char16_t* b) {
    const Lanes x = LoadLanes(a);
    const Lanes y = LoadLanes(b);
    // Equal upper-case forms of a printable character are printable themselves.
    return NotPlain(x) | (Lanes)(UpperLanes(x) != UpperLanes(y));
}

// How many leading characters the two texts share as printable ASCII, letter case aside.
[[gnu::always_inline]] inline int PlainEqualPrefix(const char16_t* a, const char16_t* b,
                                                   int count) {
    if (count < 8) {
        int i = 0;
        while (i < count && a[i] >= 0x20 && a[i] <= 0x7E && b[i] >= 0x20 && b[i] <= 0x7E &&
               AsciiUpper(a[i]) == AsciiUpper(b[i])) {
            ++i;
        }
        return i;
    }
    int i = 0;
    for (; i + 8 < count; i += 8) {
        const int lane = FirstLane(Mismatches(a + i, b + i));
        if (lane < 8) {
            return i + lane;
        }
    }
    // The last eight, overlapping characters known to match.
    const int last = count - 8;
    return last + FirstLane(Mismatches(a + last, b + last));
}
// Printable ASCII under the collator: every character has one collation element with a
// primary weight of its own (upper and lower case share one) and the common secondary weight,
// so two such texts compare as the sequences of their primary weights do, shorter first when
// one is a prefix of the other. The weights are read from the collator once, so the fast
// answers are the collator's own.
struct AsciiWeights {
    std::array<uint16_t, 128> rank{};     // order of the primary weights; 0 outside 0x20..0x7E
    bool rankFollowsCase = true;          // equal ranks exactly for equal upper-case forms
    bool firstDifferenceDecides = false;  // see the contraction test below
    std::array<bool, 128> startsContraction{};
    std::array<uint32_t, 128> primary{};  // the primary order itself, for hashing
    bool oneElementEach = true;           // else hashes always walk the collation elements

    AsciiWeights() {
        UCollator* collator = OpenCollator();
        std::array<char16_t, 95> sorted;
        for (int i = 0; i < 95; ++i) {
            sorted[i] = static_cast<char16_t>(0x20 + i);
        }
        auto compare = [collator](char16_t a, char16_t b) {
            const UChar x = a, y = b;
            return ucol_strcoll(collator, &x, 1, &y, 1);
        };
        std::stable_sort(sorted.begin(), sorted.end(),
                         [&](char16_t a, char16_t b) { return compare(a, b) == UCOL_LESS; });
        uint16_t next = 1;
        for (int i = 0; i < 95; ++i) {
            if (i > 0 && compare(sorted[i - 1], sorted[i]) != UCOL_EQUAL) {
                ++next;
            }
            rank[sorted[i]] = next;
        }
        // Contractions (and prefix rules) that start with a printable character must go on with
        // characters outside printable ASCII (as "L" with a middle dot does): then two texts that
        // differ at a pair of printable characters, neither of which starts a contraction, are
        // ordered by that pair alone, whatever follows.
        UErrorCode status = U_ZERO_ERROR;
        USet* contractions = uset_openEmpty();
        ucol_getContractionsAndExpansions(collator, contractions, nullptr, true, &status);
        firstDifferenceDecides = U_SUCCESS(status);
        for (int32_t item = 0, items = uset_getItemCount(contractions);
             firstDifferenceDecides && item < items; ++item) {
            UChar32 start, end;
            UChar text[64];
            status = U_ZERO_ERROR;
            int32_t length = uset_getItem(contractions, item, &start, &end, text, 64, &status);
            if (length < 0 || U_FAILURE(status)) {
                firstDifferenceDecides = false;
            } else if (length > 0 && text[0] >= 0x20 && text[0] <= 0x7E) {
                startsContraction[text[0]] = true;
                for (int32_t k = 1; k < length; ++k) {
                    firstDifferenceDecides =
                        firstDifferenceDecides && (text[k] < 0x20 || text[k] > 0x7E);
                }
            }
        }
        uset_close(contractions);
        for (char16_t x = 0x20; x <= 0x7E; ++x) {
            for (char16_t y = 0x20; y <= 0x7E; ++y) {
                const bool sameUpper = AsciiUpper(x) == AsciiUpper(y);
                rankFollowsCase = rankFollowsCase && (rank[x] == rank[y]) == sameUpper;
            }
        }
        for (char16_t ch = 0x20; ch <= 0x7E; ++ch) {
            UErrorCode status = U_ZERO_ERROR;
            const UChar text = ch;
            UCollationElements* elements = ucol_openElements(collator, &text, 1, &status);
            if (U_FAILURE(status)) {
                std::abort();
            }
            int32_t element;
            int orders = 0;
            while ((element = ucol_next(elements, &status)) != UCOL_NULLORDER &&
                   U_SUCCESS(status)) {
                if (uint32_t order = ucol_primaryOrder(element)) {
                    primary[ch] = order;
                    ++orders;
                }
            }
            oneElementEach = oneElementEach && orders == 1;
            ucol_closeElements(elements);
        }
        ucol_close(collator);
    }
};

const AsciiWeights& TheAsciiWeights() {
    static const AsciiWeights weights;
    return weights;
}

// Mixes one primary weight into a running hash: a rotation and an add per character, short
// enough a chain for names; `FinishHash` spreads the bits at the end.
uint32_t MixPrimary(uint32_t hash, uint32_t primary) {
    return ((hash << 5) | (hash >> 27)) + primary;
}

uint32_t FinishHash(uint32_t hash) {
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    return hash ^ (hash >> 16);
}

int CollatorCompare(const char16_t* a, int countA, const char16_t* b, int countB) {
    const CollatorUse collator;
    UCollationResult result = ucol_strcoll(collator.Get(), reinterpret_cast<const UChar*>(a),
                                           countA, reinterpret_cast<const UChar*>(b), countB);
    return result == UCOL_LESS ? -1 : (result == UCOL_EQUAL ? 0 : 1);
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
    const AsciiWeights& weights = TheAsciiWeights();
    if (!weights.rankFollowsCase) {
        return CollatorCompare(a, countA, b, countB);
    }
    const int common = countA < countB ? countA : countB;
    // Most unequal names differ at their first character already.
    if (common > 0 && weights.firstDifferenceDecides && a[0] < 0x80 && b[0] < 0x80) {
        const uint16_t x = weights.rank[a[0]];
        const uint16_t y = weights.rank[b[0]];
        if (x != y && x != 0 && y != 0 && !weights.startsContraction[a[0]] &&
            !weights.startsContraction[b[0]]) {
            return x < y ? -1 : 1;
        }
    }
    const int i = PlainEqualPrefix(a, b, common);
    if (i < common) {
        const char16_t x = a[i];
        const char16_t y = b[i];
        const bool plainPair = x < 0x80 && y < 0x80 && weights.rank[x] != 0 && weights.rank[y] != 0;
        // Two printable characters that differ decide the order, whatever follows them, when
        // no contraction starts with one; else both texts must be plain to their ends.
        const bool decides = weights.firstDifferenceDecides && plainPair &&
                             !weights.startsContraction[x] && !weights.startsContraction[y];
        if (plainPair &&
            (decides || (IsPlainAscii(a + i, countA - i) && IsPlainAscii(b + i, countB - i)))) {
            return weights.rank[x] < weights.rank[y] ? -1 : 1;
        }
        return CollatorCompare(a, countA, b, countB);
    }
    // One text is the other's start: the rest may hold characters the collator ignores.
    if (!IsPlainAscii(a + i, countA - i) || !IsPlainAscii(b + i, countB - i)) {
        return CollatorCompare(a, countA, b, countB);
    }
    return countA == countB ? 0 : (countA < countB ? -1 : 1);
}

int CompareNoCaseByCollator(const char16_t* a, int countA, const char16_t* b, int countB) {
    return CollatorCompare(a, CountOf(a, countA), b, CountOf(b, countB));
}

uint32_t HashNoCase(const char16_t* text, int count) {
    count = CountOf(text, count);
    const AsciiWeights& weights = TheAsciiWeights();
    uint32_t hash = 2166136261u;
    if (weights.oneElementEach && IsPlainAscii(text, count)) {
        for (int i = 0; i < count; ++i) {
            hash = MixPrimary(hash, weights.primary[text[i]]);
        }
        return FinishHash(hash);
    }
    // Texts the collator finds equal share their primary weights; elements without one
    // (ignorable characters, accents) leave the hash alone.
    UErrorCode status = U_ZERO_ERROR;
    const CollatorUse collator;
    UCollationElements* elements =
        ucol_openElements(collator.Get(), reinterpret_cast<const UChar*>(text), count, &status);
    if (U_FAILURE(status)) {
        return FinishHash(hash);
    }
    int32_t element;
    while ((element = ucol_next(elements, &status)) != UCOL_NULLORDER && U_SUCCESS(status)) {
        if (uint32_t order = ucol_primaryOrder(element)) {
            hash = MixPrimary(hash, order);
        }
    }
    ucol_closeElements(elements);
    return FinishHash(hash);
}

bool EqualsNoCase(const char16_t* a, int countA, const char16_t* b, int countB) {
    countA = CountOf(a, countA);
    countB = CountOf(b, countB);
    if (countA == countB && PlainEqualPrefix(a, b, countA) == countA) {
        return true;
    }
    if (IsPlainAscii(a, countA) && IsPlainAscii(b, countB)) {
        return false;
    }
    return CollatorCompare(a, countA, b, countB) == 0;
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
