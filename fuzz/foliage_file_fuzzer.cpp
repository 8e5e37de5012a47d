// Foliage files of any content: a file that reads has every variant inside its layer's arrays,
// every index naming a vertex and every run inside the map, and reads back from its own bytes.
#include "world/environment/foliage.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzFoliageFile file;
    std::string error;
    if (!ReadFoliageFile(data, size, file, error)) {
        return 0;
    }
    for (const qzFoliageLayerData& layer : file.layers) {
        const size_t vertices = layer.vertices.size() / 28;
        for (uint16_t index : layer.indices) {
            if (index >= vertices) {
                std::abort();
            }
        }
        for (const auto& variant : layer.variants) {
            if (variant[0] + static_cast<int64_t>(variant[1]) >
                static_cast<int64_t>(layer.indices.size())) {
                std::abort();
            }
        }
    }
    for (const auto& run : file.runs) {
        if (run.first + run.second.size() > 2048u * 2048u) {
            std::abort();
        }
    }
    const std::vector<uint8_t> again = EncodeFoliageFile(file);
    qzFoliageFile reread;
    if (!ReadFoliageFile(again.data(), again.size(), reread, error) ||
        reread.layers.size() != file.layers.size() || reread.runs.size() != file.runs.size()) {
        std::abort();
    }
    return 0;
}
