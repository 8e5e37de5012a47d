// The character type cache reader on arbitrary bytes: no read past the end, and what it reads
// is written back and read again to the same joints and attack-file list. The unit tests run it
// over seeds and mutations; fuzz/character_cache_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "characters/character_type.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace character_cache_fuzz {

inline void CharacterCache(const uint8_t* data, size_t size) {
    qzCharacterType type;
    type.name = u"Fuzz";
    const std::vector<uint8_t> bytes(data, data + size);
    if (!ReadCharacterCache(type, u"Characters\\Fuzz.QZC", bytes)) {
        return;
    }
    const std::vector<uint8_t> again = CharacterCacheBytes(type);
    qzCharacterType reread;
    if (!ReadCharacterCache(reread, u"Characters\\Fuzz.QZC", again) ||
        reread.joints.size() != type.joints.size() ||
        reread.attackFiles.size() != type.attackFiles.size()) {
        std::abort();  // what was written is not what is read back
    }
}

}  // namespace character_cache_fuzz
