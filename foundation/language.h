// The language table: every text the game shows the player is looked up here by key, in the
// table of the current language loaded from a ".QZL" file ("Misc\English.QZL").
//
//     qzLanguage language;
//     language.LoadFile(u"Misc\\English.QZL");
//     const qzSharedString& title = language.GetText(u"MENU_TITLE");
//     const qzSharedString& line = language.GetText(1234);
//
// Keys are names or numbers and match without regard to case. A missing key is reported once
// (at the debugging level) and then answers with its own name or number, so the game goes on.
// While it loads, the table collects every character above U+00FF its texts use, which the
// fonts make glyphs for.
//
// File layout (u32 little-endian): "QZ2", two fields the reader skips, the format (1), the entry
// count, then per entry a key and a text, each a u32 character count and UTF-16 characters
// stored scrambled (see `UnscrambleLanguageText`). A damaged file loads the entries read whole
// and ends there.
#pragma once

#include "foundation/shared_string.h"

#include <unordered_map>
#include <vector>

// The hash of the table's keys: SipHash-1-3 over their upper-case characters under a secret key
// drawn once per process. A table's keys come from outside, and the plain name hash lets a file
// put every key into one bucket, which makes loading it quadratic; nobody can make such a file
// without the secret key.
struct qzLanguageKeyHasher {
    size_t operator()(const qzStringKey& key) const;
};

class qzLanguage {
public:
    qzLanguage() = default;

    // The file name becomes `path`, then `Load`.
    void LoadFile(const qzSharedString& path);
    // Replaces the texts with those of the file named by `FileName`.
    void Load();

    // The text under the key; a missing key is entered with itself as its text. The reference
    // stays valid until the next load.
    const qzSharedString& GetText(const char16_t* key);
    const qzSharedString& GetText(int number);
    // The text's address, or null when the key is absent.
    const qzSharedString* Find(const char16_t* key) const;

    const qzSharedString& FileName() const { return fileName_; }
    // Characters above U+00FF used by the texts of the last load, in order of first use.
    const std::vector<char16_t>& Characters() const { return characters_; }
    size_t Size() const { return texts_.size(); }

private:
    const qzSharedString& Enter(const qzSharedString& key);

    qzSharedString fileName_;
    std::vector<char16_t> characters_;
    std::unordered_map<qzStringKey, qzSharedString, qzLanguageKeyHasher, qzStringKey::Equal> texts_;
};

// The characters of a stored language string. The stored form hides the texts from casual
// reading; it is not meant as protection.
qzSharedString UnscrambleLanguageText(const qzSharedString& stored);
