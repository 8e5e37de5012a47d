// Entries of the shader translation cache of any content. An entry ends in a checksum of the
// rest, which random bytes never match: the input is an entry without it, and the target
// appends the right one (FNV-1a, 64 bits) so that the fields behind it are read. The key is
// taken from the entry itself. What reads writes back to the same bytes, or with includes to an
// entry that reads the same.
#include "platform/d3d/translation_cache.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> entry(data, data + size);
    uint64_t checksum = 0xCBF29CE484222325ull;
    for (uint8_t byte : entry) {
        checksum = (checksum ^ byte) * 0x100000001B3ull;
    }
    for (int i = 0; i < 8; ++i) {
        entry.push_back(static_cast<uint8_t>(checksum >> (8 * i)));
    }
    uint64_t key = 0;
    if (size >= 16) {
        for (int i = 0; i < 8; ++i) {
            key |= uint64_t{data[8 + i]} << (8 * i);
        }
    }
    qz::platform::d3d::TranslatedStage stage;
    if (!qz::platform::d3d::DeserializeTranslation(entry.data(), entry.size(), key, stage)) {
        return 0;
    }
    // An include read from an entry holds its hash in place of its text until the cache has
    // read the include again, so only an entry without includes writes back byte for byte;
    // one with includes reads back to the same program and names.
    const std::vector<uint8_t> written = qz::platform::d3d::SerializeTranslation(key, stage);
    if (stage.includes.empty()) {
        if (written != entry) {
            std::abort();
        }
        return 0;
    }
    qz::platform::d3d::TranslatedStage again;
    if (!qz::platform::d3d::DeserializeTranslation(written.data(), written.size(), key, again) ||
        again.glsl != stage.glsl || again.constants.size() != stage.constants.size() ||
        again.includes.size() != stage.includes.size()) {
        std::abort();
    }
    for (size_t i = 0; i < stage.includes.size(); ++i) {
        if (again.includes[i].first != stage.includes[i].first) {
            std::abort();
        }
    }
    return 0;
}
