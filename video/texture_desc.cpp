/*
 * Converts texture descriptors to and from their stored bytes one field at a time, so neither the
 * host's byte order nor the struct's layout matters. Seven 32-bit fields fill bytes 0 to 27 and
 * four single bytes fill 28 to 31. Reader and writer must keep the same offsets.
 */
#include "video/texture_desc.h"

namespace {

// Each byte is widened before its shift, as a plain byte would become a signed int and could
// overflow at << 24. Bytes 00 01 00 00 give 256.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint32_t value, uint8_t* p) {
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

}  // namespace

qzTextureDesc ReadTextureDesc(const uint8_t* bytes) {
    qzTextureDesc desc;
    desc.format = Get32(bytes);
    desc.kind = Get32(bytes + 4);
    desc.usedWidth = Get32(bytes + 8);
    desc.usedHeight = Get32(bytes + 12);
    desc.width = Get32(bytes + 16);
    desc.height = Get32(bytes + 20);
    desc.mipLevels = Get32(bytes + 24);
    desc.dynamic = bytes[28];
    desc.renderTarget = bytes[29];
    desc.autoGenMipmaps = bytes[30];
    desc.padding = bytes[31];
    return desc;
}

void WriteTextureDesc(const qzTextureDesc& desc, uint8_t* bytes) {
    Put32(desc.format, bytes);
    Put32(desc.kind, bytes + 4);
    Put32(desc.usedWidth, bytes + 8);
    Put32(desc.usedHeight, bytes + 12);
    Put32(desc.width, bytes + 16);
    Put32(desc.height, bytes + 20);
    Put32(desc.mipLevels, bytes + 24);
    bytes[28] = desc.dynamic;
    bytes[29] = desc.renderTarget;
    bytes[30] = desc.autoGenMipmaps;
    bytes[31] = desc.padding;
}
