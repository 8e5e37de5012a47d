// Writers of the engine's archive and language-table formats, for tests and benchmarks: the
// engine itself only reads them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace archive_writer {

inline void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

struct TableEntry {
    std::string name;  // one byte per character
    uint32_t offset;
    uint32_t size;
};

// The table alone: count, then name length, name, offset and size per entry.
inline std::string TableBytes(const std::vector<TableEntry>& entries) {
    std::string out;
    PutU32(out, static_cast<uint32_t>(entries.size()));
    for (const TableEntry& e : entries) {
        PutU32(out, static_cast<uint32_t>(e.name.size()));
        out += e.name;
        PutU32(out, e.offset);
        PutU32(out, e.size);
    }
    return out;
}

// An indexed archive: the table, then the files' bytes from `dataStart` on (or right behind
// the table when 0), in the order given.
inline std::string TableArchive(const std::vector<std::pair<std::string, std::string>>& files,
                                size_t dataStart = 0) {
    std::vector<TableEntry> entries;
    for (const auto& [name, bytes] : files) {
        entries.push_back({name, 0, static_cast<uint32_t>(bytes.size())});
    }
    size_t offset = std::max(dataStart, TableBytes(entries).size());
    for (size_t i = 0; i < files.size(); ++i) {
        entries[i].offset = static_cast<uint32_t>(offset);
        offset += files[i].second.size();
    }
    std::string out = TableBytes(entries);
    out.resize(std::max(dataStart, out.size()), '\0');
    for (const auto& file : files) {
        out += file.second;
    }
    return out;
}

// A sequential archive; an absent record is stored with the size -1.
inline std::string SequentialArchive(const std::vector<std::optional<std::string>>& records) {
    std::string out;
    for (const auto& record : records) {
        PutU32(out, record ? static_cast<uint32_t>(record->size()) : 0xFFFFFFFFu);
        if (record) {
            out += *record;
        }
    }
    return out;
}

// The inverse of the language tables' unscrambling. A one-character string always reads back
// as U+0000, so it cannot be stored.
inline std::u16string Scramble(const std::u16string& text) {
    const size_t n = text.size();
    if (n < 2) {
        return text;
    }
    std::u16string stored(n, u'\0');
    auto fromValue = [](size_t i, char16_t v) {
        return static_cast<char16_t>(i % 2 == 0 ? 0xFFFF - v : v);
    };
    for (size_t i = 1; i < n; ++i) {
        stored[i] = fromValue(i, static_cast<char16_t>(text[i] + text[i - 1]));
    }
    char16_t seed = stored[n - 1];
    if (n % 2 == 1) {
        seed = static_cast<char16_t>(0xFFFF - seed);
    }
    stored[0] = fromValue(0, static_cast<char16_t>(text[0] + seed));
    return stored;
}

inline void PutWide(std::string& out, const std::u16string& text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    for (char16_t ch : text) {
        out += static_cast<char>(ch & 0xFF);
        out += static_cast<char>(ch >> 8);
    }
}

// A language table of (key, text) pairs, scrambled as the engine expects them.
inline std::string LanguageTable(
    const std::vector<std::pair<std::u16string, std::u16string>>& pairs, uint32_t format = 1) {
    std::string out = "QZ2";
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, format);
    PutU32(out, static_cast<uint32_t>(pairs.size()));
    for (const auto& [key, text] : pairs) {
        PutWide(out, Scramble(key));
        PutWide(out, Scramble(text));
    }
    return out;
}

}  // namespace archive_writer
