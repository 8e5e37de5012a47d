/*
 * Implements 16-bit strings whose text sits in heap records with a use count, so that several
 * handles can share one text. Assignment shares a record, while Resize(), Append() and EraseAt()
 * first call MakeUnique() so that a change does not show in other handles. A handle may have no
 * record at all, and a failed allocation can also leave it that way, hence the many tests of
 * `record_`. Lengths are stored, so a text may contain NULs, yet a terminator is kept behind it
 * for code that reads up to a NUL. The free functions add formatting and narrow text on top, and
 * the string keys at the end supply the hash and equality that tables ignoring letter case need.
 */
#include "foundation/shared_string.h"

#include "foundation/console.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace text = qz::platform;

namespace {

// The characters follow the header in the same block, so a block's size is this offset plus the
// text and its terminator.
constexpr size_t kHeaderBytes = offsetof(qzSharedString::Record, text);

// Growing by half keeps repeated appends from reallocating each time: capacity 100 with 105 needed
// gives 150. When half is not enough, the exact need wins: capacity 3 with 5 needed gives 5.
int32_t GrowCapacity(int32_t current, int32_t needed) {
    int32_t grown = current + current / 2;
    return std::max(grown, needed);
}

}  // namespace

// --- Records -------------------------------------------------------------------------------

qzSharedString::Record* qzSharedString::NewRecord(int32_t length, int32_t capacity) {
    capacity = std::max(capacity, length);
    // Capacity leaves out the terminator, hence the extra character: capacity 3 takes the header
    // plus 8 bytes. Only the header and the terminator are filled in below; the caller must write
    // the text.
    auto* record = static_cast<Record*>(
        std::malloc(kHeaderBytes + (static_cast<size_t>(capacity) + 1) * sizeof(char16_t)));
    if (!record) {
        return nullptr;
    }
    record->useCount = 1;
    record->length = length;
    record->capacity = capacity;
    record->text[length] = 0;
    return record;
}

// Gives up one reference and frees the block with the last one. A null record is accepted, so
// handles without text need no test of their own.
void qzSharedString::ReleaseRecord(Record* record) {
    if (record && --record->useCount <= 0) {
        std::free(record);
    }
}

// Takes over a reference that the caller already holds: the use count of the new record is not
// raised here.
void qzSharedString::ReplaceWith(Record* record) {
    ReleaseRecord(record_);
    record_ = record;
}

qzSharedString::Record* qzSharedString::EnsureRecord() {
    if (!record_) {
        record_ = NewRecord(0, 0);
    }
    return record_;
}

// Gives this handle a record that no other handle uses, which must happen before any change in
// place. A handle without a record gets an empty one. If the copy cannot be allocated, the handle
// ends up with no record and the other owners keep the text.
void qzSharedString::MakeUnique() {
    if (!record_) {
        record_ = NewRecord(0, 0);
        return;
    }
    if (record_->useCount < 2) {
        return;
    }
    // The copy is sized to the text, so spare capacity of the shared record is not carried over.
    Record* copy = NewRecord(record_->length, record_->length);
    if (copy) {
        std::memcpy(copy->text, record_->text, record_->length * sizeof(char16_t));
    }
    // At least one other owner remains at this point, so the count cannot reach zero and nothing
    // has to be freed.
    --record_->useCount;
    record_ = copy;
}

void qzSharedString::Reserve(int32_t capacity) {
    // Must come before realloc, which may move the block: another handle on the same record would
    // be left with the old address.
    MakeUnique();
    if (!record_ || record_->capacity >= capacity) {
        return;
    }
    auto* grown = static_cast<Record*>(std::realloc(
        record_, kHeaderBytes + (static_cast<size_t>(capacity) + 1) * sizeof(char16_t)));
    // When realloc fails, the old block is still valid and its capacity unchanged; callers compare
    // the capacity to notice this.
    if (grown) {
        grown->capacity = capacity;
        record_ = grown;
    }
}

// --- Handles -------------------------------------------------------------------------------

qzSharedString::qzSharedString(const char16_t* text) {
    if (text) {
        int32_t length = WideLength(text);
        record_ = NewRecord(length, length);
        if (record_) {
            std::memcpy(record_->text, text, length * sizeof(char16_t));
        }
    }
}

// Copies the characters into a new record, unlike operator=, which shares the existing one. An
// empty source leaves this handle without a record.
qzSharedString::qzSharedString(const qzSharedString& other) {
    if (other.Length() > 0) {
        *this = FromWide(other.CStr(), other.Length());
    }
}

qzSharedString& qzSharedString::operator=(const qzSharedString& other) {
    if (other.record_) {
        // The count goes up before ReplaceWith() lowers it. In the other order, assigning a string
        // to itself could free the record it is about to keep.
        ++other.record_->useCount;
    }
    ReplaceWith(other.record_);
    return *this;
}

qzSharedString& qzSharedString::operator=(qzSharedString&& other) noexcept {
    // Without this test, moving a string onto itself would release its own record.
    if (this != &other) {
        ReplaceWith(other.record_);
        other.record_ = nullptr;
    }
    return *this;
}

qzSharedString::~qzSharedString() {
    ReleaseRecord(record_);
    record_ = nullptr;
}

// --- Builders ------------------------------------------------------------------------------

qzSharedString qzSharedString::CreateSized(int32_t count) {
    qzSharedString result;
    result.record_ = NewRecord(std::max(count, 0), std::max(count, 0));
    if (result.record_) {
        std::memset(result.record_->text, 0, result.record_->length * sizeof(char16_t));
    }
    return result;
}

qzSharedString qzSharedString::FromWide(const char16_t* text, int32_t count) {
    qzSharedString result;
    if (text) {
        count = std::max(count, 0);
        result.record_ = NewRecord(count, count);
        if (result.record_) {
            std::memcpy(result.record_->text, text, count * sizeof(char16_t));
        }
    }
    return result;
}

qzSharedString qzSharedString::FromNarrow(const char* text) {
    return FromNarrowBytes(text, text ? static_cast<int32_t>(std::strlen(text)) : 0);
}

// Widens each byte to the character of the same value, with no code page involved: byte 0xE9
// becomes 0x00E9. StringFromNarrow() is the variant that converts from ANSI.
qzSharedString qzSharedString::FromNarrowBytes(const char* bytes, int32_t count) {
    qzSharedString result = CreateSized(count);
    if (result.record_) {
        for (int32_t i = 0; i < count; ++i) {
            result.record_->text[i] = static_cast<unsigned char>(bytes[i]);
        }
    }
    return result;
}

// Makes a separate record at once, where assignment would share the present one.
qzSharedString qzSharedString::Clone() const {
    return FromWide(CStr(), Length());
}

qzSharedString qzSharedString::Concat(const qzSharedString& other) const {
    qzSharedString result(*this);
    result.Append(other);
    return result;
}

qzSharedString qzSharedString::Mid(int32_t start, int32_t count) const {
    int32_t length = Length();
    // A start at or past the end and a negative count both give an empty string.
    if (count < 0 || start < 0 || start >= length) {
        return CreateSized(0);
    }
    // Comparing with what is left, rather than adding start and count, cannot overflow for a huge
    // count. Start 4 and count 10 in a text of 6 characters give the last 2.
    return FromWide(CStr() + start, std::min(count, length - start));
}

// A position past the end makes the count negative, which Mid() answers with an empty string.
qzSharedString qzSharedString::Tail(int32_t position) const {
    return Mid(position, Length() - position);
}

qzSharedString qzSharedString::TrimLeft() const {
    const char16_t* text = CStr();
    int32_t length = Length();
    int32_t start = 0;
    // Tabs are not removed on this side, while TrimRight() removes them, so Trim() keeps a leading
    // tab and drops a trailing one.
    while (start < length && (text[start] == u' ' || text[start] == 0)) {
        ++start;
    }
    return FromWide(text + start, length - start);
}

qzSharedString qzSharedString::TrimRight() const {
    const char16_t* text = CStr();
    int32_t end = Length();
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t' || text[end - 1] == 0)) {
        --end;
    }
    return FromWide(text, end);
}

qzSharedString qzSharedString::Trim() const {
    return TrimLeft().TrimRight();
}

// --- Changes -------------------------------------------------------------------------------

void qzSharedString::Assign(const char16_t* text) {
    int32_t length = WideLength(text);
    Resize(length);
    if (record_ && length > 0) {
        std::memmove(record_->text, text, length * sizeof(char16_t));
    }
}

void qzSharedString::AssignNarrow(const char* text) {
    int32_t length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    Resize(length);
    if (record_) {
        for (int32_t i = 0; i < length; ++i) {
            // The byte is widened with its sign: 0xE9 becomes 0xFFE9, where FromNarrowBytes()
            // gives 0x00E9. ASCII comes out the same in both.
            record_->text[i] =
                static_cast<char16_t>(static_cast<int16_t>(static_cast<signed char>(text[i])));
        }
    }
}

// Growing pads with NULs that count towards the length: "abc" resized to 5 has two NULs behind it.
// Shrinking keeps the capacity for later growth. If room cannot be made, the old length stays.
void qzSharedString::Resize(int32_t count) {
    count = std::max(count, 0);
    MakeUnique();
    if (count > Length()) {
        int32_t old = Length();
        Reserve(count);
        if (!record_ || record_->capacity < count) {
            return;
        }
        std::memset(record_->text + old, 0, (count - old) * sizeof(char16_t));
    }
    if (record_) {
        record_->length = count;
        record_->text[count] = 0;
    }
}

void qzSharedString::Append(const qzSharedString& other) {
    // Read before anything changes, because `other` may be this very string.
    int32_t extra = other.Length();
    MakeUnique();
    if (extra == 0 || !record_) {
        return;
    }
    // Appending a string to itself: keep the source alive across a reallocation.
    qzSharedString source;
    // Assignment shares the record instead of copying it. If `other` is this string, the use count
    // becomes 2, so Reserve() moves this handle to a copy and the source text stays where it was.
    source = other;
    int32_t old = record_->length;
    if (record_->capacity < old + extra) {
        Reserve(GrowCapacity(record_->capacity, old + extra));
        // Reserve() reports no failure itself; too little capacity here means the text stays as it
        // was.
        if (record_->capacity < old + extra) {
            return;
        }
    }
    std::memmove(record_->text + old, source.CStr(), extra * sizeof(char16_t));
    record_->length = old + extra;
    record_->text[record_->length] = 0;
}

void qzSharedString::EraseAt(int32_t index) {
    MakeUnique();
    if (!record_ || index < 0 || index >= record_->length) {
        return;
    }
    // The count includes the terminator: erasing index 1 of "abcd" moves "cd" and its NUL, three
    // characters, one place down.
    std::memmove(record_->text + index, record_->text + index + 1,
                 (record_->length - index) * sizeof(char16_t));
    --record_->length;
}

void qzSharedString::Format(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// The new text is complete before it replaces the old one, so an argument may point into this
// string, as in `s.Format(u"%ls!", s.CStr())`.
void qzSharedString::FormatV(const char16_t* format, va_list args) {
    *this = FormatStringV(format, args);
}

// --- Access --------------------------------------------------------------------------------

int32_t qzSharedString::TextLength() const {
    return WideLength(CStr());
}

// The pointer leads straight into the record, without MakeUnique(), so a write through it shows in
// each handle that shares the record. StringFromNarrow() writes this way into a string that
// nothing shares yet.
char16_t* qzSharedString::CharAt(int32_t index) {
    return EnsureRecord()->text + index;
}

int32_t qzSharedString::ToInt(int32_t position) const {
    // A position equal to the length is allowed: it points at the terminator, and the parser sees
    // an empty text.
    if (!record_ || position < 0 || position > record_->length) {
        return 0;
    }
    return text::ParseInt(record_->text + position);
}

float qzSharedString::ToFloat(int32_t position) const {
    if (!record_ || position < 0 || position > record_->length) {
        return 0.0f;
    }
    return static_cast<float>(text::ParseDouble(record_->text + position));
}

std::unique_ptr<char[]> qzSharedString::NewNarrow() const {
    auto bytes = std::make_unique<char[]>(static_cast<size_t>(Length()) + 1);
    CopyToNarrow(bytes.get());
    return bytes;
}

// The buffer must have room for Length() + 1 bytes, which is what NewNarrow() allocates.
void qzSharedString::CopyToNarrow(char* buffer) const {
    text::WideToAnsi(CStr(), Length(), buffer);
    buffer[Length()] = 0;
}

std::unique_ptr<char[]> qzSharedString::NewNarrowCopy() const {
    return NewNarrow();
}

// --- Compares ------------------------------------------------------------------------------

int qzSharedString::CompareNoCase(const qzSharedString& other) const {
    return text::CompareNoCase(CStr(), Length(), other.CStr(), other.Length());
}

bool qzSharedString::EqualsNoCase(const qzSharedString& other) const {
    return text::EqualsNoCase(CStr(), Length(), other.CStr(), other.Length());
}

bool qzSharedString::EqualsNoCase(const char16_t* text) const {
    // A null pointer counts as the empty string.
    if (!text) {
        return Length() == 0;
    }
    return text::EqualsNoCase(CStr(), Length(), text, -1);
}

bool qzSharedString::EqualsNoCase(const char* narrow) const {
    qzSharedString widened = FromNarrow(narrow);
    // Each call prints both texts to the console; the other overloads compare silently.
    ConsolePrintf(&g_Console, "Comparing qzString %ls with char* %ls", CStr(), widened.CStr());
    return EqualsNoCase(widened);
}

bool qzSharedString::StartsWithNoCase(const qzSharedString& prefix) const {
    // The compare below reads as many characters of this string as the prefix has, so a shorter
    // string must be turned away first.
    if (Length() < prefix.Length()) {
        return false;
    }
    return text::EqualsNoCase(CStr(), prefix.Length(), prefix.CStr(), prefix.Length());
}

bool qzSharedString::StartsWithNoCase(const char16_t* prefix) const {
    int32_t count = WideLength(prefix);
    if (Length() < count) {
        return false;
    }
    return text::EqualsNoCase(CStr(), count, prefix ? prefix : u"", count);
}

bool qzSharedString::EndsWithNoCase(const qzSharedString& suffix) const {
    if (Length() < suffix.Length()) {
        return false;
    }
    return text::EqualsNoCase(CStr() + Length() - suffix.Length(), suffix.Length(), suffix.CStr(),
                              suffix.Length());
}

bool qzSharedString::EndsWithNoCase(const char16_t* suffix) const {
    int32_t count = WideLength(suffix);
    if (Length() < count) {
        return false;
    }
    return text::EqualsNoCase(CStr() + Length() - count, count, suffix ? suffix : u"", count);
}

// --- Searches ------------------------------------------------------------------------------

int32_t qzSharedString::FindChar(char16_t ch, int32_t occurrence, int32_t start) const {
    const char16_t* text = CStr();
    int32_t length = Length();
    for (int32_t i = std::max(start, 0); i < length; ++i) {
        if (text[i] == ch && --occurrence <= 0) {
            return i;
        }
    }
    return length;
}

int32_t qzSharedString::FindLastChar(char16_t ch, int32_t occurrence, int32_t start) const {
    const char16_t* text = CStr();
    // `start` is the first index looked at while going backwards, cut to the last character. A
    // miss gives -1, unlike FindChar().
    for (int32_t i = std::min(start, Length() - 1); i >= 0; --i) {
        if (text[i] == ch && --occurrence <= 0) {
            return i;
        }
    }
    return -1;
}

int32_t qzSharedString::FindNoCase(const qzSharedString& sub, int32_t occurrence,
                                   int32_t start) const {
    const char16_t* text = CStr();
    int32_t last = Length() - sub.Length();
    // Moves on by one character even after a match, so overlapping matches count: the second "aa"
    // in "aaa" is at 1. A longer `sub` makes `last` negative and the loop is skipped.
    for (int32_t p = std::max(start, 0); p <= last; ++p) {
        if (text::EqualsNoCase(text + p, sub.Length(), sub.CStr(), sub.Length()) &&
            --occurrence <= 0) {
            return p;
        }
    }
    return Length();
}

int32_t qzSharedString::FindLastNoCase(const qzSharedString& sub, int32_t occurrence,
                                       int32_t end) const {
    const char16_t* text = CStr();
    // The whole match must lie before `end`. Looking for "abc" in "abcabc" with end 5 starts at 2
    // and finds index 0, because the match at 3 would end at 6.
    int32_t first = std::min(end, Length()) - sub.Length();
    for (int32_t p = first; p >= 0; --p) {
        if (text::EqualsNoCase(text + p, sub.Length(), sub.CStr(), sub.Length()) &&
            --occurrence <= 0) {
            return p;
        }
    }
    return -1;
}

// --- Free functions ------------------------------------------------------------------------

void DestroySharedString(qzSharedString* string) {
    if (string) {
        *string = qzSharedString();
    }
}

void DestroySharedStringItem(void* item) {
    DestroySharedString(static_cast<qzSharedString*>(item));
}

qzSharedString StringFromNarrow(const char* text, int32_t count) {
    if (!text) {
        return {};
    }
    // A negative count means that the text runs to its NUL.
    if (count < 0) {
        count = static_cast<int32_t>(std::strlen(text));
    }
    qzSharedString result = qzSharedString::CreateSized(count);
    if (count > 0) {
        // Conversion stops at an embedded NUL; the positions after it stay NUL.
        int32_t used = static_cast<int32_t>(strnlen(text, count));
        text::AnsiToWide(text, used, result.CharAt(0));
    }
    return result;
}

template <typename Char>
static qzSharedString FormatIntoBuffer(const Char* format, va_list args) {
    // Both format types write wide characters into this fixed stack buffer, and only the finished
    // text is copied to a record.
    char16_t buffer[kFormatBufferChars];
    int n = text::FormatV(buffer, kFormatBufferChars, format, args);
    // A negative result gives an empty string; whatever was written to the buffer is dropped.
    if (n < 0) {
        return qzSharedString::CreateSized(0);
    }
    return qzSharedString::FromWide(buffer, n);
}

qzSharedString FormatStringV(const char16_t* format, va_list args) {
    return FormatIntoBuffer(format, args);
}

qzSharedString FormatStringV(const char* format, va_list args) {
    return FormatIntoBuffer(format, args);
}

qzSharedString FormatString(const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    qzSharedString result = FormatStringV(format, args);
    va_end(args);
    return result;
}

qzSharedString FormatString(const char* format, ...) {
    va_list args;
    va_start(args, format);
    qzSharedString result = FormatStringV(format, args);
    va_end(args);
    return result;
}

// A null text is compared as empty, whatever count came with it.
int CompareNoCase(const char16_t* text1, int32_t count1, const char16_t* text2, int32_t count2) {
    return text::CompareNoCase(text1 ? text1 : u"", text1 ? count1 : 0, text2 ? text2 : u"",
                               text2 ? count2 : 0);
}

// Both sides go through the ANSI conversion of StringFromNarrow(), so a null pointer equals an
// empty text, and no console line is printed.
bool EqualsNoCase(const char* text1, const char* text2) {
    return StringFromNarrow(text1, -1).EqualsNoCase(StringFromNarrow(text2, -1));
}

bool EqualsNoCase(const char16_t* text1, const char16_t* text2) {
    return text::EqualsNoCase(text1 ? text1 : u"", -1, text2 ? text2 : u"", -1);
}

bool StartsWithNoCase(const char* text, const char* prefix) {
    return StringFromNarrow(text, -1).StartsWithNoCase(StringFromNarrow(prefix, -1));
}

bool EndsWithNoCase(const char* text, const char* suffix) {
    return StringFromNarrow(text, -1).EndsWithNoCase(StringFromNarrow(suffix, -1));
}

int32_t WideLength(const char16_t* text) {
    return static_cast<int32_t>(text::WideLength(text));
}

int32_t ParseInt(const char16_t* text) {
    return text ? text::ParseInt(text) : 0;
}

float ParseFloat(const char16_t* text) {
    return text ? static_cast<float>(text::ParseDouble(text)) : 0.0f;
}

// The two ranges must not overlap, as for memcpy.
void CopyBytes(void* destination, const void* source, size_t count) {
    std::memcpy(destination, source, count);
}

void ZeroBytes(void* destination, size_t count) {
    std::memset(destination, 0, count);
}

// These three wrap the C heap directly, so a block from EngineAlloc() may be resized with
// EngineRealloc() and must be released with EngineFree().
void* EngineAlloc(size_t size) {
    return std::malloc(size);
}
void* EngineRealloc(void* memory, size_t size) {
    return std::realloc(memory, size);
}
void EngineFree(void* memory) {
    std::free(memory);
}

// --- Keys ----------------------------------------------------------------------------------

qzStringKey qzStringKey::Borrow(const char16_t* text, int32_t count) {
    qzStringKey key;
    key.borrowed_ = text ? text : u"";
    key.count_ = text ? count : 0;
    return key;
}

qzStringKey qzStringKey::Borrow(const char16_t* text) {
    return Borrow(text, WideLength(text));
}

// Shares the string's record through assignment, so the key keeps the text alive by itself and
// suits entries that stay in a table.
qzStringKey qzStringKey::Own(const qzSharedString& string) {
    qzStringKey key;
    key.owned_ = string;
    return key;
}

// Must give equal results for keys that EqualsNoCase() calls equal, or a hashed table would miss
// entries written in another letter case. "a" and "A" both give 5381 * 33 + 65 = 177638.
uint32_t qzStringKey::Hash() const {
    uint32_t h = 5381;
    const char16_t* text = Text();
    for (int32_t i = 0, n = Length(); i < n; ++i) {
        const char16_t ch = text[i];
        // Names are nearly always ASCII: fold those here and leave the rest to the full mapping,
        // which gives the same result for them.
        const char16_t upper =
            ch < 0x80 ? (ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch) : text::ToUpper(ch);
        // Unsigned arithmetic wraps around for long names, which is well defined and does no harm
        // to a hash.
        h = h * 33 + upper;
    }
    return h;
}

bool qzStringKey::LessNoCase(const qzStringKey& a, const qzStringKey& b) {
    return text::CompareNoCase(a.Text(), a.Length(), b.Text(), b.Length()) < 0;
}

bool qzStringKey::EqualsNoCase(const qzStringKey& other) const {
    return text::EqualsNoCase(Text(), Length(), other.Text(), other.Length());
}
