// DDS files of any content: a file that reads has every level of the bytes its size and format
// need, and nothing reads outside the bytes given.
#include "video/formats/dds_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzDdsImage image;
    if (!ReadDdsFile(data, size, image)) {
        return 0;
    }
    uint32_t width = image.width;
    uint32_t height = image.height;
    for (const auto& level : image.levels) {
        if (level.size() < TextureLevelBytes(image.format, width, height)) {
            std::abort();
        }
        width = width > 1 ? width / 2 : 1;
        height = height > 1 ? height / 2 : 1;
    }
    return 0;
}
