// Image files of any content (PNG, TGA, BMP, JPG, GIF and TIF bytes): a decoded image holds
// exactly its pixels, and nothing reads outside the bytes given. Pictures are held to 256 K
// pixels here, not to the program's budget: a few bytes claiming millions of pixels would
// otherwise make each run a slow fill of memory, and the code paths are the same.
#include "video/formats/image_file.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzImage image;
    if (DecodeImage(data, size, image, 256 * 1024) &&
        image.argb.size() != static_cast<size_t>(image.width) * image.height) {
        std::abort();
    }
    return 0;
}
