// The engine's string and its small string library.
//
// `qzSharedString` holds UTF-16 text in a reference-counted heap record. Assignment shares the
// record and costs one count increment; every change first gives the string a record of its own
// (copy on change), so holders of a shared record never see each other's edits. The null handle
// is a valid string that reads as "". Copy construction, unlike assignment, makes a private
// copy (and turns an empty source into the null handle).
//
// Around it stand the engine's text helpers: case-insensitive compares under one fixed sort
// order whatever the user's locale, searches, trims, sub-strings, number parsing,
// printf-style formatting into a fixed 4,096-character buffer, and conversions to and from the
// 8-bit code page. `qzStringKey` is the key of the name-keyed hash maps.
//
// Use counts are not atomic: a string and every handle sharing its record belong to one thread
// at a time.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class qzSharedString {
public:
    // The heap record: use count, length, capacity, then the text and its NUL.
    struct Record {
        int32_t useCount;
        int32_t length;
        int32_t capacity;
        char16_t text[1];
    };

    qzSharedString() = default;
    qzSharedString(const char16_t* text);  // NOLINT: implicit from literals is the point
    qzSharedString(const qzSharedString& other);
    qzSharedString(qzSharedString&& other) noexcept : record_(other.record_) {
        other.record_ = nullptr;
    }
    qzSharedString& operator=(const qzSharedString& other);
    qzSharedString& operator=(qzSharedString&& other) noexcept;
    ~qzSharedString();

    // Handle management.
    Record* EnsureRecord();
    static void ReleaseRecord(Record* record);
    void MakeUnique();

    // Builders.
    static qzSharedString CreateSized(int32_t count);
    static qzSharedString FromWide(const char16_t* text, int32_t count);
    static qzSharedString FromNarrow(const char* text);  // bytes taken unsigned, U+0000-U+00FF
    static qzSharedString FromNarrowBytes(const char* bytes, int32_t count);
    qzSharedString Clone() const;
    qzSharedString Concat(const qzSharedString& other) const;
    qzSharedString Mid(int32_t start, int32_t count) const;
    qzSharedString Tail(int32_t position) const;
    qzSharedString TrimLeft() const;   // blanks and NULs; a leading tab stays
    qzSharedString TrimRight() const;  // blanks, tabs and NULs
    qzSharedString Trim() const;

    // Changes in place.
    void Assign(const char16_t* text);
    void AssignNarrow(const char* text);  // bytes widened with their sign: 0xE9 gives U+FFE9
    void Resize(int32_t count);
    void Append(const qzSharedString& other);
    void EraseAt(int32_t index);
    void Format(const char16_t* format, ...);
    void FormatV(const char16_t* format, va_list args);

    // Access.
    const char16_t* CStr() const { return record_ ? record_->text : u""; }
    int32_t Length() const { return record_ ? record_->length : 0; }
    bool IsEmpty() const { return Length() == 0; }
    bool IsNull() const { return record_ == nullptr; }
    std::u16string_view View() const { return {CStr(), static_cast<size_t>(Length())}; }
    int32_t TextLength() const;  // characters before the first NUL
    // The address of character `index` (at most Length()). Does not make the record unique:
    // writers call MakeUnique, Resize or Format first.
    char16_t* CharAt(int32_t index);
    int32_t ToInt(int32_t position = 0) const;
    float ToFloat(int32_t position = 0) const;
    int32_t UseCount() const { return record_ ? record_->useCount : 0; }

    // 8-bit copies in the ANSI code page: Length() bytes and a NUL.
    std::unique_ptr<char[]> NewNarrow() const;
    void CopyToNarrow(char* buffer) const;
    std::unique_ptr<char[]> NewNarrowCopy() const;

    // Compares, all without regard to letter case.
    int CompareNoCase(const qzSharedString& other) const;
    bool LessNoCase(const qzSharedString& other) const { return CompareNoCase(other) < 0; }
    bool EqualsNoCase(const qzSharedString& other) const;
    bool EqualsNoCase(const char16_t* text) const;
    bool EqualsNoCase(const char* text) const;  // also logs the compare: 8-bit compares are rare
    bool DiffersNoCase(const qzSharedString& other) const { return !EqualsNoCase(other); }
    bool DiffersNoCase(const char16_t* text) const { return !EqualsNoCase(text); }
    bool DiffersNoCase(const char* text) const { return !EqualsNoCase(text); }
    bool StartsWithNoCase(const qzSharedString& prefix) const;
    bool StartsWithNoCase(const char16_t* prefix) const;
    bool EndsWithNoCase(const qzSharedString& suffix) const;
    bool EndsWithNoCase(const char16_t* suffix) const;

    // Searches. The forward searches give Length() when nothing is found, the backward ones -1.
    // `occurrence` counts from 1.
    int32_t FindChar(char16_t ch, int32_t occurrence = 1, int32_t start = 0) const;
    int32_t FindLastChar(char16_t ch, int32_t occurrence, int32_t start) const;
    int32_t FindNoCase(const qzSharedString& sub, int32_t occurrence = 1, int32_t start = 0) const;
    int32_t FindLastNoCase(const qzSharedString& sub, int32_t occurrence, int32_t end) const;

private:
    static Record* NewRecord(int32_t length, int32_t capacity);
    void ReplaceWith(Record* record);
    void Reserve(int32_t capacity);

    Record* record_ = nullptr;
};

// Release of a string given by address: the element-release callbacks of string containers.
void DestroySharedString(qzSharedString* string);
void DestroySharedStringItem(void* item);

// The 8-bit text through the ANSI code page; count -1 means up to the NUL.
qzSharedString StringFromNarrow(const char* text, int32_t count);

// printf-style formatting into a 4,096-character buffer; a result that does not fit, or a
// failed expansion, gives the empty string. %ls takes a char16_t text, %s an 8-bit one.
qzSharedString FormatString(const char16_t* format, ...);
qzSharedString FormatStringV(const char16_t* format, va_list args);
qzSharedString FormatString(const char* format, ...);
qzSharedString FormatStringV(const char* format, va_list args);
constexpr int kFormatBufferChars = 4096;

int CompareNoCase(const char16_t* text1, int32_t count1, const char16_t* text2, int32_t count2);
bool EqualsNoCase(const char* text1, const char* text2);
bool EqualsNoCase(const char16_t* text1, const char16_t* text2);
bool StartsWithNoCase(const char* text, const char* prefix);
bool EndsWithNoCase(const char* text, const char* suffix);
int32_t WideLength(const char16_t* text);
int32_t ParseInt(const char16_t* text);
float ParseFloat(const char16_t* text);
void CopyBytes(void* destination, const void* source, size_t count);
void ZeroBytes(void* destination, size_t count);
void* EngineAlloc(size_t size);
void* EngineRealloc(void* memory, size_t size);
void EngineFree(void* memory);

// The key of the name-keyed hash maps: either borrows a caller's text (look-ups) or owns a
// string (stored keys). Hashes and orders without regard to letter case.
class qzStringKey {
public:
    static qzStringKey Borrow(const char16_t* text, int32_t count);
    static qzStringKey Borrow(const char16_t* text);
    static qzStringKey Own(const qzSharedString& string);

    const char16_t* Text() const { return borrowed_ ? borrowed_ : owned_.CStr(); }
    int32_t Length() const { return borrowed_ ? count_ : owned_.Length(); }
    const qzSharedString& Owned() const { return owned_; }

    uint32_t Hash() const;  // djb2 over the upper-case characters
    bool Less(const qzStringKey& other) const { return LessNoCase(*this, other); }
    static bool LessNoCase(const qzStringKey& a, const qzStringKey& b);
    bool EqualsNoCase(const qzStringKey& other) const;

    struct Hasher {
        size_t operator()(const qzStringKey& key) const { return key.Hash(); }
    };
    struct Equal {
        bool operator()(const qzStringKey& a, const qzStringKey& b) const {
            return a.EqualsNoCase(b);
        }
    };

private:
    const char16_t* borrowed_ = nullptr;
    int32_t count_ = 0;
    qzSharedString owned_;
};
