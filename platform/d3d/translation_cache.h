// Translated programs kept on disk, so that a second start translates nothing.
//
// Each translated stage is one file in the cache folder (under the write folder), named by a
// hash of everything that decides the translation: the translator's version, the stage, the
// target, the source text and the defines. The file records the text of every include it
// read; an entry whose includes changed since, or whose bytes are damaged (the file ends in a
// checksum of the rest, and every count is checked against the bytes left), is ignored and
// written again after a fresh translation. Entries are never trusted beyond these checks: a
// damaged entry can cost a translation, not a wrong program.
//
// File layout, little-endian: "QZTC", u32 translator version, u64 key, u8 stage, string GLSL,
// u32 constant count and per constant {string name, u32 type, u32 register index, u32 register
// count, u32 elements}, u32 include count and per include {string name, u64 text hash}, u64
// checksum of all bytes before it. A string is a u32 byte count and the bytes.
#pragma once

#include "platform/d3d/hlsl_translator.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qz::platform::d3d {

uint64_t TranslationKey(const TranslateRequest& request);
std::vector<uint8_t> SerializeTranslation(uint64_t key, const TranslatedStage& stage);
// False for bytes that are not a whole, undamaged entry of this key and translator version.
bool DeserializeTranslation(const uint8_t* bytes, size_t size, uint64_t key,
                            TranslatedStage& stage);

class TranslationCache {
public:
    // A host folder; an empty one keeps nothing.
    explicit TranslationCache(std::string folder) : folder_(std::move(folder)) {}

    std::string PathFor(const TranslateRequest& request) const;
    // True when a sound, current entry was found.
    bool Load(const TranslateRequest& request, TranslatedStage& stage) const;
    // False (with the reason) when the entry could not be written.
    bool Store(const TranslateRequest& request, const TranslatedStage& stage,
               std::string* reason = nullptr) const;

private:
    std::string folder_;
};

// Translates through the cache: a current entry is used as it stands, anything else is
// translated and stored. `fromCache` tells which happened. On success `errors` is empty unless
// the entry could not be stored, and then says why.
bool TranslateHlslCached(const TranslateRequest& request, const TranslationCache* cache,
                         TranslatedStage& out, std::string& errors, bool* fromCache = nullptr);

}  // namespace qz::platform::d3d
