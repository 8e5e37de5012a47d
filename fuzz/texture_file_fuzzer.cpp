// The engine's texture files (.QZT) of any content: what reads writes back to the same bytes,
// and nothing reads outside the bytes given or sizes a buffer past them.
#include "video/formats/texture_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzTextureFile file;
    if (!ReadTextureFile(data, size, file)) {
        return 0;
    }
    const std::vector<uint8_t> written = WriteTextureFile(file);
    if (written != std::vector<uint8_t>(data, data + size)) {
        std::abort();
    }
    return 0;
}
