// TIF decoding through libtiff, the one file that sees its headers.
#include "platform/image/image_coding.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "platform/image/tiff_functions.h"  // last: its functions load at first call

namespace qz::platform {

namespace {

// The whole file in memory, read by libtiff through these callbacks.
struct MemoryFile {
    const uint8_t* bytes;
    size_t size;
    size_t position;
};

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t count) {
    auto* file = static_cast<MemoryFile*>(handle);
    if (count <= 0 || file->position >= file->size) {
        return 0;
    }
    const size_t n = std::min(static_cast<size_t>(count), file->size - file->position);
    std::memcpy(buffer, file->bytes + file->position, n);
    file->position += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t) {
    return 0;
}

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = file->position;
    } else if (whence == SEEK_END) {
        base = file->size;
    }
    // Offsets are unsigned; a negative move from the end arrives as a huge value and wraps.
    const uint64_t target = base + offset;
    if (target > file->size) {
        return static_cast<toff_t>(-1);
    }
    file->position = static_cast<size_t>(target);
    return target;
}

int CloseNothing(thandle_t) {
    return 0;
}

toff_t SizeOfMemory(thandle_t handle) {
    return static_cast<MemoryFile*>(handle)->size;
}

// libtiff's complaints about damaged files are the caller's "cannot be decoded", not lines on
// standard error.
int Silent(TIFF*, void*, const char*, const char*, va_list) {
    return 1;
}

// What one image may claim before anything is allocated for it: the limits of the other image
// files.
constexpr uint32_t kMaxSide = 16384;

}  // namespace

bool IsTiffBytes(const uint8_t* bytes, size_t size) {
    return size >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                         (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42));
}

bool DecodeTiffBytes(const uint8_t* bytes, size_t size, uint32_t& width, uint32_t& height,
                     std::vector<uint32_t>& argb, uint64_t maxPixels) {
    width = 0;
    height = 0;
    argb.clear();
    if (bytes == nullptr || !IsTiffBytes(bytes, size)) {
        return false;
    }
    MemoryFile file{bytes, size, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, Silent, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, Silent, nullptr);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, static_cast<tmsize_t>(maxPixels * 4));
    // "m": the file is not mapped (the callbacks read memory already).
    TIFF* tiff = TIFFClientOpenExt("image", "rm", &file, ReadMemory, WriteNothing, SeekMemory,
                                   CloseNothing, SizeOfMemory, nullptr, nullptr, options);
    TIFFOpenOptionsFree(options);
    if (tiff == nullptr) {
        return false;
    }
    // Colours stay as the file holds them: libtiff would multiply colours with an alpha that
    // is not associated, losing those of transparent pixels, so the alpha is declared
    // associated in the directory read (the file is not changed).
    uint16_t extraCount = 0;
    uint16_t* extraTypes = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0 &&
        extraTypes != nullptr && extraTypes[0] == EXTRASAMPLE_UNASSALPHA) {
        std::vector<uint16_t> types(extraTypes, extraTypes + extraCount);
        types[0] = EXTRASAMPLE_ASSOCALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, extraCount, types.data());
    }
    uint32_t w = 0;
    uint32_t h = 0;
    char reason[1024] = {};
    bool decoded = false;
    std::vector<uint32_t> raster;
    if (TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w) == 1 &&
        TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h) == 1 && w > 0 && h > 0 && w <= kMaxSide &&
        h <= kMaxSide && static_cast<uint64_t>(w) * h <= maxPixels &&
        TIFFRGBAImageOK(tiff, reason) == 1) {
        raster.resize(static_cast<size_t>(w) * h);
        decoded = TIFFReadRGBAImageOriented(tiff, w, h, raster.data(), ORIENTATION_TOPLEFT, 0) == 1;
    }
    TIFFClose(tiff);
    if (!decoded) {
        return false;
    }
    // libtiff packs R, G, B, A from the low byte up; the engine's words are A8R8G8B8.
    argb.resize(raster.size());
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint32_t p = raster[i];
        argb[i] = TIFFGetA(p) << 24 | TIFFGetR(p) << 16 | TIFFGetG(p) << 8 | TIFFGetB(p);
    }
    width = w;
    height = h;
    return true;
}

}  // namespace qz::platform
