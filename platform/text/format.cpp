/*
 * Turns a printf format and its arguments into UTF-16 text in a buffer of fixed size. The public
 * entries pass a copy of the argument list to FormatCore, which copies plain runs, parses each
 * directive and takes the matching argument. Plain decimal integers are written directly, other
 * numbers are printed by snprintf, and strings go through PutText. They share one Output, which
 * drops what does not fit and remembers that it did, so that Finish alone decides between a length
 * and -1.
 */
#include "platform/text/format.h"

#include <locale.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

namespace qz::platform {
namespace {

// The output keeps a write cursor and the last slot before the terminator, so writing a
// character is one compare and one store.
class Output {
public:
    // With capacity 4, last_ is buffer + 3, which leaves three characters and the terminator. With
    // capacity 0, last_ equals next_, so nothing is ever stored.
    Output(char16_t* buffer, size_t capacity)
        : buffer_(buffer),
          next_(buffer),
          last_(capacity ? buffer + capacity - 1 : buffer),
          capacity_(capacity) {}

    void Put(char16_t ch) {
        if (next_ < last_) {
            *next_++ = ch;
        } else {
            // The character is dropped but formatting goes on; the flag makes Finish fail the
            // whole result.
            overflow_ = true;
        }
    }
    void Pad(char16_t ch, int count) {
        for (int i = 0; i < count; ++i) {
            Put(ch);
        }
    }
    // Copies characters up to the terminator or `stop` (0 for none) and returns where it ended.
    template <typename Char>
    const Char* PutRun(const Char* text, char16_t stop) {
        // The returned end is where the source run stops, even if the buffer took only part of it,
        // so FormatCore moves on through the format after an overflow too.
        const Char* end;
        if constexpr (sizeof(Char) == 1) {
            // 8-bit text: the C library finds the end, then the bytes widen in one loop.
            end = stop ? strchrnul(text, static_cast<char>(stop)) : text + std::strlen(text);
        } else {
            end = text;
            while (*end && *end != stop) {
                ++end;
            }
        }
        size_t count = static_cast<size_t>(end - text);
        const size_t room = static_cast<size_t>(last_ - next_);
        if (count > room) {
            overflow_ = true;
            count = room;
        }
        char16_t* next = next_;
        for (size_t i = 0; i < count; ++i) {
            if constexpr (sizeof(Char) == 1) {
                // Widening through unsigned char keeps bytes from 0x80 up in U+0080-U+00FF; a
                // signed char would turn 0xE9 into 0xFFE9.
                next[i] = static_cast<unsigned char>(text[i]);
            } else {
                next[i] = text[i];
            }
        }
        next_ = next + count;
        return end;
    }
    int Finish(bool failed) {
        // With no capacity there is not even room for a terminator, so the buffer must not be
        // touched.
        if (capacity_ == 0) {
            return -1;
        }
        // Partial output is never left behind: a refused directive late in the format also empties
        // what was written before it.
        if (failed || overflow_) {
            buffer_[0] = 0;
            return -1;
        }
        *next_ = 0;
        return static_cast<int>(next_ - buffer_);
    }

private:
    char16_t* buffer_;
    char16_t* next_;
    char16_t* last_;
    size_t capacity_;
    bool overflow_ = false;
};

enum class Length { None, Char, Short, Long, LongLong, LongDouble, Size, IntMax, PtrDiff, Wide };

// The flags of a directive as written, each once ("-+ #0'" at most).
class Flags {
public:
    bool Has(char flag) const { return std::memchr(text_, flag, count_) != nullptr; }
    void Add(char flag) {
        // Repeats are ignored, so the six flags IsFlag knows take at most six of the eight bytes.
        // The last byte is never written and stays the terminator that CStr needs.
        if (!Has(flag) && count_ + 1 < sizeof text_) {
            text_[count_++] = flag;
        }
    }
    bool Empty() const { return count_ == 0; }
    void Clear() {
        count_ = 0;
        text_[0] = 0;
    }
    const char* CStr() const { return text_; }

private:
    char text_[8] = {};
    size_t count_ = 0;
};

struct Directive {
    Flags flags;
    // -1 means not given, for the width and the precision alike. It must stay distinct from 0,
    // since "%.0s" prints nothing while "%s" prints the whole text.
    int width = -1;
    int precision = -1;
    Length length = Length::None;
    char conversion = 0;
};

// Made once on first use and kept for the life of the process.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// A plain decimal integer (no flags, width or precision, no narrowing length), the most common
// directive by far, is written here; the C library would give the same digits.
template <typename Value>
bool PutPlainDecimal(Output& out, const Directive& directive, const char* lengthText, Value value) {
    // These tests come before any output, so false means nothing was written and PutNumber can
    // start afresh. An 'h' length is left to the C library because it narrows the value: "%hhd" of
    // 300 prints 44.
    if (!directive.flags.Empty() || directive.width >= 0 || directive.precision >= 0 ||
        (directive.conversion != 'd' && directive.conversion != 'i' &&
         directive.conversion != 'u') ||
        (lengthText[0] == 'h')) {
        return false;
    }
    using Unsigned = std::make_unsigned_t<Value>;
    Unsigned magnitude = static_cast<Unsigned>(value);
    if constexpr (std::is_signed_v<Value>) {
        if (value < 0) {
            out.Put(u'-');
            // Negating in the unsigned type also works for the smallest value: for a 32-bit
            // -2147483648 the magnitude becomes 2147483648, which the signed type cannot hold.
            magnitude = Unsigned(0) - magnitude;
        }
    }
    // A 64-bit magnitude has at most 20 digits.
    char16_t digits[24];
    int count = 0;
    // The digits come out last first and are written in reverse below. The loop body runs at least
    // once, so 0 prints as "0".
    do {
        digits[count++] = static_cast<char16_t>(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0) {
        out.Put(digits[--count]);
    }
    return true;
}

// Numbers go through the C library under the C locale, whatever the process locale is.
template <typename Value>
void PutNumber(Output& out, const Directive& directive, const char* lengthText, Value value) {
    // Floating-point values and pointers skip this step, as make_unsigned does not accept their
    // types.
    if constexpr (std::is_integral_v<Value>) {
        if (PutPlainDecimal(out, directive, lengthText, value)) {
            return;
        }
    }
    // "%" flags width .precision length conversion: at most a few dozen characters.
    char format[64];
    // Rebuilds the directive in 8-bit form for snprintf, with `used` as the write position. A star
    // width has become a number by now: "%-*d" with 6 turns into "%-6d".
    int used = snprintf(format, sizeof format, "%%%s", directive.flags.CStr());
    if (directive.width >= 0) {
        used += snprintf(format + used, sizeof format - used, "%d", directive.width);
    }
    // A negative precision taken from a star argument is left out here, which is how C treats it.
    if (directive.precision >= 0) {
        used += snprintf(format + used, sizeof format - used, ".%d", directive.precision);
    }
    snprintf(format + used, sizeof format - used, "%s%c", lengthText, directive.conversion);

    // uselocale changes the calling thread only, so other threads keep their locale while this
    // number is printed.
    locale_t previous = uselocale(CLocale());
    char small[128];
    int n = snprintf(small, sizeof small, format, value);
    std::string large;
    const char* text = small;
    // snprintf returns the full length even when it cuts the text, so a result of 128 or more
    // characters no longer fits with its terminator and is printed again into a string of the
    // exact size.
    if (n >= static_cast<int>(sizeof small)) {
        large.resize(static_cast<size_t>(n) + 1);
        snprintf(large.data(), large.size(), format, value);
        text = large.c_str();
    }
    uselocale(previous);
    // A negative `n`, from a failed snprintf, prints nothing.
    for (int i = 0; i < n; ++i) {
        out.Put(static_cast<unsigned char>(text[i]));
    }
}

bool IsFlag(char16_t c) {
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0' || c == u'\'';
}

// Writes a string argument with its width, precision and the optional cut to `longest`. The
// general path measures the text first, since right alignment needs the padding before the
// characters.
template <typename Char>
void PutText(Output& out, const Directive& directive, const Char* text, size_t longest = SIZE_MAX) {
    // Text as it is, the usual case, in one pass.
    if (text && directive.width < 0 && directive.precision < 0 && longest == SIZE_MAX) {
        out.PutRun(text, 0);
        return;
    }
    static const char nullText[] = "(null)";
    size_t count = 0;
    // The limit is tested before each character is read, so a text with a precision needs no
    // terminator within that many characters.
    size_t limit = directive.precision >= 0 ? static_cast<size_t>(directive.precision) : SIZE_MAX;
    // One view of the three sources: a null text reads as "(null)", 8-bit characters widen without
    // sign, UTF-16 units pass unchanged. The precision applies to the null text too, so "%.3s"
    // prints "(nu".
    auto at = [&](size_t i) -> char16_t {
        if (!text) {
            return static_cast<unsigned char>(nullText[i]);
        }
        if constexpr (sizeof(Char) == 1) {
            return static_cast<unsigned char>(text[i]);
        } else {
            return text[i];
        }
    };
    while (count < limit && at(count) != 0) {
        ++count;
    }
    bool left = directive.flags.Has('-');
    // The width is a minimum: 8 with a text of 5 gives 3 spaces, and a longer text is not cut.
    int padding =
        directive.width > static_cast<int>(count) ? directive.width - static_cast<int>(count) : 0;
    // A text past `longest` keeps its start and its end around "...".
    const bool shortened = count > longest && longest >= 5;
    // For `longest` 10 the head is (10 - 3 + 1) / 2 = 4 and the tail 10 - 3 - 4 = 3, which makes
    // 10 with the dots. An odd remainder goes to the head. Below 5 the text is left uncut.
    const size_t head = shortened ? (longest - 3 + 1) / 2 : count;
    const size_t tail = shortened ? longest - 3 - head : 0;
    if (shortened) {
        // The cut text is exactly `longest` characters wide, so the padding is measured from that
        // and not from the original count.
        padding = directive.width > static_cast<int>(longest)
                      ? directive.width - static_cast<int>(longest)
                      : 0;
    }
    if (!left) {
        out.Pad(u' ', padding);
    }
    for (size_t i = 0; i < head; ++i) {
        out.Put(at(i));
    }
    if (shortened) {
        out.Pad(u'.', 3);
        // `count` already respects the precision, so the tail is the end of the part that the
        // precision admits.
        for (size_t i = count - tail; i < count; ++i) {
            out.Put(at(i));
        }
    }
    if (left) {
        out.Pad(u' ', padding);
    }
}

// The length prefix to hand to the C library; lengths without a case here, such as Wide, give an
// empty prefix and so a plain int.
const char* LengthText(Length length) {
    switch (length) {
        case Length::Char:
            return "hh";
        case Length::Short:
            return "h";
        case Length::Long:
            return "l";
        case Length::LongLong:
            return "ll";
        case Length::Size:
            return "z";
        case Length::IntMax:
            return "j";
        case Length::PtrDiff:
            return "t";
        default:
            return "";
    }
}

// Reads the format once from left to right. `args` is a pointer so that each va_arg here advances
// the one list. The type read must match what the caller passed, because a wrong size would
// misread the arguments after it too.
template <typename Char>
int FormatCore(char16_t* buffer, size_t capacity, const Char* format, va_list* args,
               size_t longestText = SIZE_MAX) {
    Output out(buffer, capacity);
    if (!format) {
        return out.Finish(true);
    }
    auto ch = [](Char c) -> char16_t {
        if constexpr (sizeof(Char) == 1) {
            return static_cast<unsigned char>(c);
        } else {
            return c;
        }
    };
    const Char* p = format;
    while (*p) {
        // Copies everything up to the next '%' or the end in one run.
        if (ch(*p) != u'%') {
            p = out.PutRun(p, u'%');
            continue;
        }
        const Char* start = p++;
        // Only "%%" itself prints a percent sign; "%5%" reaches the switch below and is refused.
        if (ch(*p) == u'%') {
            out.Put(u'%');
            ++p;
            continue;
        }
        Directive directive;
        // A leading '0' is taken as a flag before the width is read, so "%08d" has the flag '0'
        // and the width 8.
        while (IsFlag(ch(*p))) {
            char flag = static_cast<char>(ch(*p++));
            directive.flags.Add(flag);
        }
        if (ch(*p) == u'*') {
            directive.width = va_arg(*args, int);
            // A negative star width means left alignment, as in C: -6 becomes the '-' flag and
            // width 6.
            if (directive.width < 0) {
                directive.flags.Add('-');
                directive.width = -directive.width;
            }
            ++p;
        } else {
            while (ch(*p) >= u'0' && ch(*p) <= u'9') {
                directive.width =
                    (directive.width < 0 ? 0 : directive.width) * 10 + (ch(*p++) - u'0');
                // Checking after each digit keeps the next multiplication by ten within int.
                if (directive.width > 1 << 20) {
                    return out.Finish(true);
                }
            }
        }
        if (ch(*p) == u'.') {
            ++p;
            // A point without digits means precision 0.
            directive.precision = 0;
            if (ch(*p) == u'*') {
                directive.precision = va_arg(*args, int);
                ++p;
            } else {
                while (ch(*p) >= u'0' && ch(*p) <= u'9') {
                    directive.precision = directive.precision * 10 + (ch(*p++) - u'0');
                    if (directive.precision > 1 << 20) {
                        return out.Finish(true);
                    }
                }
            }
        }
        switch (ch(*p)) {
            case u'h':
                ++p;
                directive.length = Length::Short;
                if (ch(*p) == u'h') {
                    ++p;
                    directive.length = Length::Char;
                }
                break;
            case u'l':
                ++p;
                directive.length = Length::Long;
                if (ch(*p) == u'l') {
                    ++p;
                    directive.length = Length::LongLong;
                }
                break;
            case u'w':
                ++p;
                directive.length = Length::Wide;
                break;
            case u'L':
                ++p;
                directive.length = Length::LongDouble;
                break;
            case u'z':
                ++p;
                directive.length = Length::Size;
                break;
            case u'j':
                ++p;
                directive.length = Length::IntMax;
                break;
            case u't':
                ++p;
                directive.length = Length::PtrDiff;
                break;
            case u'I':
                ++p;
                // The second character is read only when the first one matched, so this never
                // looks past the terminator. "I32" leaves the length at None, a plain int, and a
                // bare "I" means pointer size.
                if (ch(p[0]) == u'6' && ch(p[1]) == u'4') {
                    p += 2;
                    directive.length = Length::LongLong;
                } else if (ch(p[0]) == u'3' && ch(p[1]) == u'2') {
                    p += 2;
                } else {
                    directive.length = Length::Size;
                }
                break;
            default:
                break;
        }
        char16_t conversion = ch(*p);
        // An unfinished directive at the end is copied as written, so "ab%5" prints "ab%5" and
        // still succeeds.
        if (conversion == 0) {
            // A lone '%' at the end: print what was there.
            for (const Char* q = start; q < p; ++q) {
                out.Put(ch(*q));
            }
            break;
        }
        ++p;
        directive.conversion = static_cast<char>(conversion);
        // Only one 'l' or a 'w' selects UTF-16 for %s and %c.
        bool wide = directive.length == Length::Long || directive.length == Length::Wide;
        // Switches on the full 16-bit character and not on its narrowed copy: U+0164 has the low
        // byte of 'd' but is still refused.
        switch (conversion) {
            case u'd':
            case u'i':
                switch (directive.length) {
                    case Length::LongLong:
                        PutNumber(out, directive, "ll", va_arg(*args, long long));
                        break;
                    case Length::Long:
                        PutNumber(out, directive, "l", va_arg(*args, long));
                        break;
                    case Length::Size:
                    case Length::PtrDiff:
                    case Length::IntMax:
                        // Widened to long long so that the value matches the "ll" prefix.
                        PutNumber(out, directive, "ll",
                                  static_cast<long long>(va_arg(*args, ptrdiff_t)));
                        break;
                    default:
                        // Arguments shorter than int arrive promoted to int, so they are read as
                        // int; the "h" or "hh" prefix makes the C library narrow them again.
                        PutNumber(out, directive, LengthText(directive.length), va_arg(*args, int));
                        break;
                }
                break;
            case u'u':
            case u'o':
            case u'x':
            case u'X':
                switch (directive.length) {
                    case Length::LongLong:
                        PutNumber(out, directive, "ll", va_arg(*args, unsigned long long));
                        break;
                    case Length::Long:
                        PutNumber(out, directive, "l", va_arg(*args, unsigned long));
                        break;
                    case Length::Size:
                    case Length::PtrDiff:
                    case Length::IntMax:
                        PutNumber(out, directive, "ll",
                                  static_cast<unsigned long long>(va_arg(*args, size_t)));
                        break;
                    default:
                        PutNumber(out, directive, LengthText(directive.length),
                                  va_arg(*args, unsigned));
                        break;
                }
                break;
            case u'e':
            case u'E':
            case u'f':
            case u'F':
            case u'g':
            case u'G':
            case u'a':
            case u'A':
                if (directive.length == Length::LongDouble) {
                    PutNumber(out, directive, "L", va_arg(*args, long double));
                } else {
                    // A float arrives promoted to double, and "%lf" means double as well, so the
                    // length is dropped.
                    PutNumber(out, directive, "", va_arg(*args, double));
                }
                break;
            case u'p': {
                Directive pointer = directive;
                pointer.flags.Clear();
                PutNumber(out, pointer, "", va_arg(*args, void*));
                break;
            }
            case u'c': {
                // A character also arrives as int. Without a wide length only its low byte counts:
                // 0x141 prints as 'A' (0x41).
                int value = va_arg(*args, int);
                char16_t text[2] = {
                    wide ? char16_t(value) : char16_t(static_cast<unsigned char>(value)), 0};
                Directive character = directive;
                // A precision would cut the one-character text, and "%.0c" would print nothing.
                character.precision = -1;
                // PutText would take a zero character for an empty text. It is stored as it is,
                // without padding, and counts in the returned length.
                if (text[0] == 0) {
                    out.Put(0);
                } else {
                    PutText(out, character, text);
                }
                break;
            }
            case u's':
                if (wide) {
                    PutText(out, directive, va_arg(*args, const char16_t*), longestText);
                } else {
                    PutText(out, directive, va_arg(*args, const char*), longestText);
                }
                break;
            case u'S':
                PutText(out, directive, va_arg(*args, const char16_t*), longestText);
                break;
            default:
                // %n and unknown conversions are refused.
                return out.Finish(true);
        }
    }
    return out.Finish(false);
}

}  // namespace

// The copy leaves the caller's list where it was. It is also a true va_list object whose address
// can be passed on: where va_list is an array type, the parameter is only a pointer to its
// element.
int FormatV(char16_t* out, size_t capacity, const char16_t* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = FormatCore(out, capacity, format, &copy);
    va_end(copy);
    return n;
}

int FormatV(char16_t* out, size_t capacity, const char* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    int n = FormatCore(out, capacity, format, &copy);
    va_end(copy);
    return n;
}

int FormatShortenedV(char16_t* out, size_t capacity, const char* format, va_list args,
                     size_t longestText) {
    va_list copy;
    va_copy(copy, args);
    // Only the %s and %S conversions receive the limit; numbers and the format's own text are
    // never shortened.
    int n = FormatCore(out, capacity, format, &copy, longestText);
    va_end(copy);
    return n;
}

int Format(char16_t* out, size_t capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatV(out, capacity, format, args);
    va_end(args);
    return n;
}

int Format(char16_t* out, size_t capacity, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatV(out, capacity, format, args);
    va_end(args);
    return n;
}

}  // namespace qz::platform
