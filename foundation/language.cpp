#include "foundation/language.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

#include <algorithm>

qzSharedString UnscrambleLanguageText(const qzSharedString& stored) {
    const int32_t n = stored.Length();
    if (n == 0) {
        return stored;
    }
    const char16_t* s = stored.CStr();
    qzSharedString result = qzSharedString::CreateSized(n);
    char16_t* r = result.CharAt(0);
    char16_t seed = s[n - 1];
    if (n % 2 == 1) {
        seed = static_cast<char16_t>(0xFFFF - seed);
    }
    char16_t previous = seed;
    for (int32_t i = 0; i < n; ++i) {
        char16_t v = s[i];
        if (i % 2 == 0) {
            v = static_cast<char16_t>(0xFFFF - v);
        }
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
    texts_.clear();
    std::unique_ptr<qzInputStream> in = OpenFile(fileName_);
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
        if (in->Failed()) {
            break;
        }
        for (char16_t ch : text.View()) {
            if (ch > 0xFF && !seen[ch]) {
                seen[ch] = true;
                characters.push_back(ch);
            }
        }
        texts_.try_emplace(qzStringKey::Own(key), text);
    }
    characters_ = std::move(characters);
}

const qzSharedString* qzLanguage::Find(const char16_t* key) const {
    auto found = texts_.find(qzStringKey::Borrow(key));
    return found == texts_.end() ? nullptr : &found->second;
}

const qzSharedString& qzLanguage::Enter(const qzSharedString& key) {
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
    qzSharedString key = FormatString(u"%d", number);
    if (const qzSharedString* text = Find(key.CStr())) {
        return *text;
    }
    ConsolePrintDebug(&g_Console, "qzEngine: Requested key %d is not in language", number);
    return Enter(key);
}
