/*
 * Loads scrambled key and text pairs into a hash table and answers lookups from it. Loading checks
 * the magic, the format and the stream's state before it takes entries, and unscrambles each
 * string before trimming it. `GetText` enters a missing key as its own text, so a repeated request
 * is an ordinary hit. Those entered keys share the table with the loaded ones and vanish at the
 * next `Load`.
 */
#include "foundation/language.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

#include "platform/text/text.h"

#include <algorithm>
#include <bit>
#include <random>

namespace {

struct SipKey {
    uint64_t k0;
    uint64_t k1;
};

const SipKey& SecretSipKey() {
    // The key must stay the same while any table lives, since a changed key would send lookups to
    // other buckets than the ones the entries were put in.
    static const SipKey key = [] {
        std::random_device device;
        // `std::random_device` yields 32 bits a call, so two calls fill one 64-bit half.
        auto draw = [&device] { return uint64_t{device()} << 32 | device(); };
        return SipKey{draw(), draw()};
    }();
    return key;
}

// SipHash-1-3 (one compression round per word, three at the end).
class SipHasher {
public:
    explicit SipHasher(const SipKey& key)
        : v0_(key.k0 ^ 0x736f6d6570736575ull),
          v1_(key.k1 ^ 0x646f72616e646f6dull),
          v2_(key.k0 ^ 0x6c7967656e657261ull),
          v3_(key.k1 ^ 0x7465646279746573ull) {}

    void Add16(uint16_t value) {
        // Four characters fill a word from the low end: `A` then `B` give 0x00420041.
        word_ |= uint64_t{value} << (16 * (count_ % 4));
        count_ += 1;
        if (count_ % 4 == 0) {
            Compress(word_);
            word_ = 0;
        }
    }
    uint64_t Finish() {
        // The last word carries the byte count modulo 256 in its top byte. After five characters
        // it holds the fifth in its low 16 bits and 10 on top; at most three characters are left
        // over, so they never reach that byte.
        Compress(word_ | (uint64_t{count_ * 2} & 0xFF) << 56);
        v2_ ^= 0xFF;
        Round();
        Round();
        Round();
        return v0_ ^ v1_ ^ v2_ ^ v3_;
    }

private:
    void Round() {
        v0_ += v1_;
        v1_ = std::rotl(v1_, 13) ^ v0_;
        v0_ = std::rotl(v0_, 32);
        v2_ += v3_;
        v3_ = std::rotl(v3_, 16) ^ v2_;
        v0_ += v3_;
        v3_ = std::rotl(v3_, 21) ^ v0_;
        v2_ += v1_;
        v1_ = std::rotl(v1_, 17) ^ v2_;
        v2_ = std::rotl(v2_, 32);
    }
    void Compress(uint64_t m) {
        v3_ ^= m;
        Round();
        v0_ ^= m;
    }

    uint64_t v0_, v1_, v2_, v3_;
    uint64_t word_ = 0;
    uint32_t count_ = 0;
};

}  // namespace

size_t qzLanguageKeyHasher::operator()(const qzStringKey& key) const {
    SipHasher hasher(SecretSipKey());
    const char16_t* text = key.Text();
    for (int32_t i = 0, n = key.Length(); i < n; ++i) {
        const char16_t ch = text[i];
        // The same folding as the name hash, so keys equal without regard to case hash alike.
        hasher.Add16(ch < 0x80 ? (ch >= u'a' && ch <= u'z' ? char16_t(ch - 32) : ch)
                               : qz::platform::ToUpper(ch));
    }
    return static_cast<size_t>(hasher.Finish());
}

// Each character is stored as its sum with the one before it, complemented at even indexes. Stored
// 0xFF3B, 0x0083 gives seed 0x83; 0xFFFF - 0xFF3B = 0xC4, less 0x83 is 0x41 (`A`); then 0x83 -
// 0x41 is 0x42 (`B`).
qzSharedString UnscrambleLanguageText(const qzSharedString& stored) {
    const int32_t n = stored.Length();
    if (n == 0) {
        return stored;
    }
    const char16_t* s = stored.CStr();
    qzSharedString result = qzSharedString::CreateSized(n);
    char16_t* r = result.CharAt(0);
    char16_t seed = s[n - 1];
    // An odd length puts the last character at an even index, where it is stored complemented, so
    // the seed has to undo that too.
    if (n % 2 == 1) {
        seed = static_cast<char16_t>(0xFFFF - seed);
    }
    char16_t previous = seed;
    for (int32_t i = 0; i < n; ++i) {
        char16_t v = s[i];
        if (i % 2 == 0) {
            v = static_cast<char16_t>(0xFFFF - v);
        }
        // The cast wraps the difference modulo 0x10000, and the next step needs the plain
        // character, not the stored one.
        r[i] = static_cast<char16_t>(v - previous);
        previous = r[i];
    }
    return result;
}

void qzLanguage::LoadFile(const qzSharedString& path) {
    fileName_ = path;
    Load();
}

void qzLanguage::Load() {
    // Cleared before the file is opened, so a missing or rejected file leaves an empty table
    // rather than the previous language.
    texts_.clear();
    std::unique_ptr<qzInputStream> in = OpenFile(fileName_);
    // `ReadBytes` leaves undelivered bytes alone, so the zeros make a missing or very short file
    // fail the test below.
    char magic[3] = {};
    in->ReadBytes(magic, 3);
    if (magic[0] != 'Q' || magic[1] != 'Z' || magic[2] != '2') {
        ConsolePrintf(&g_Console, "%ls is NOT a QZL File", fileName_.CStr());
        return;
    }
    in->ReadU32();
    in->ReadU32();
    uint32_t format = in->ReadU32();
    uint32_t count = in->ReadU32();
    // A file cut off inside the count still shows format 1, so the stream's state is tested as
    // well.
    if (format != 1 || in->Failed()) {
        return;
    }
    std::vector<char16_t> characters;
    // One bit per character: a table holds texts of millions of characters.
    std::vector<bool> seen(0x10000, false);
    // Entries are taken as they are read: a stored count larger than the file holds ends with
    // the stream, without reserving room for it.
    for (uint32_t i = 0; i < count; ++i) {
        qzSharedString key = UnscrambleLanguageText(in->ReadWideString()).Trim();
        qzSharedString text = UnscrambleLanguageText(in->ReadWideString()).TrimRight();
        // Tested after both strings, so an entry with a cut-off text is not entered. A failed
        // stream can go on giving empty strings, and without this exit a damaged count could run
        // for billions of rounds.
        if (in->Failed()) {
            break;
        }
        for (char16_t ch : text.View()) {
            // The test works on UTF-16 units, so a character beyond U+FFFF is collected as its two
            // surrogates.
            if (ch > 0xFF && !seen[ch]) {
                seen[ch] = true;
                characters.push_back(ch);
            }
        }
        // The first entry wins when keys repeat, also when they differ only in case; the
        // characters of the later text have been collected all the same.
        texts_.try_emplace(qzStringKey::Own(key), text);
    }
    characters_ = std::move(characters);
}

const qzSharedString* qzLanguage::Find(const char16_t* key) const {
    auto found = texts_.find(qzStringKey::Borrow(key));
    return found == texts_.end() ? nullptr : &found->second;
}

const qzSharedString& qzLanguage::Enter(const qzSharedString& key) {
    // `try_emplace` returns the entry whether new or already there, and `std::unordered_map` does
    // not move its elements when it grows, so references handed out earlier stay valid.
    return texts_.try_emplace(qzStringKey::Own(key), key).first->second;
}

const qzSharedString& qzLanguage::GetText(const char16_t* key) {
    if (const qzSharedString* text = Find(key)) {
        return *text;
    }
    ConsolePrintDebug(&g_Console, "qzEngine: Requested key %ls is not in language", key);
    return Enter(qzSharedString(key));
}

const qzSharedString& qzLanguage::GetText(int number) {
    // Numbers are looked up as decimal text, so 1234 and the key `1234` name the same entry.
    qzSharedString key = FormatString(u"%d", number);
    if (const qzSharedString* text = Find(key.CStr())) {
        return *text;
    }
    ConsolePrintDebug(&g_Console, "qzEngine: Requested key %d is not in language", number);
    return Enter(key);
}
