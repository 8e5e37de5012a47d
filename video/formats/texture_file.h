// The engine's own texture file (.QZT): its contents as data, read from and written to bytes.
//
// A file starts with 'Q', 'Z', '2', a 32-bit version and a 32-bit CRC of everything from byte
// 16 on (0 to 3: not yet computed). Versions 0 and 1 hold frames, each a stored descriptor,
// three address modes, a mip bias and the pixels of every face and level; version 1 may hold
// several frames and an animation sequence. Version 2 holds one 2D image whose levels carry
// their own sizes. Fields the loader ignores and bytes after the last item are kept, so
// `WriteTextureFile` (ReadTextureFile (bytes)) gives the same bytes back.
//
//     qzTextureFile file;
//     if (ReadTextureFile(bytes.data(), bytes.size(), file)) { ... file.frames[0].desc ... }
//
// Reading checks every stored count and size against the bytes that remain before it
// allocates, so a damaged file fails instead of asking for huge buffers.
#pragma once

#include "video/texture_desc.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct qzTextureFileFrame {
    qzTextureDesc desc;
    uint8_t address[3] = {1, 1, 1};  // U, V, W
    float mipBias = 0.0f;
    // Face by face (one face for 2D, six for cube), within a face level 0 first.
    std::vector<std::vector<uint8_t>> images;
};

struct qzTextureFileLevel {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bytes;
};

struct qzTextureSequenceEntry {
    uint32_t frame = 0;
    float duration = 0.0f;
};

struct qzTextureFile {
    uint32_t version = 0;
    uint32_t crc = 0;

    // Versions 0 and 1.
    uint32_t unused11 = 0;  // the field at offset 11, not used by the loader
    std::vector<qzTextureFileFrame> frames;
    // Version 1 files with a frame count other than 1.
    std::vector<qzTextureSequenceEntry> sequence;
    uint32_t loopStart = 0;

    // Version 2.
    float mipBias = 0.0f;
    uint8_t unused15[4] = {};
    uint32_t usedWidth = 0;
    uint32_t usedHeight = 0;
    uint32_t unused27 = 0;
    uint8_t pixelFormat = 0;  // 0, 5, 8, 9, 10: see `TextureFileFormatCode`
    std::vector<qzTextureFileLevel> levels;

    // Bytes after the last item.
    std::vector<uint8_t> trailing;

    bool Animated() const { return version == 1 && frames.size() != 1; }
};

// False for short or damaged bytes, a wrong magic, an unknown version, a frame of a kind other
// than 2D or cube, or a sequence entry naming a frame the file does not have.
bool ReadTextureFile(const uint8_t* bytes, size_t size, qzTextureFile& file);
std::vector<uint8_t> WriteTextureFile(const qzTextureFile& file);

// The stored CRC of a file: HashBytes from seed 0 over bytes 16 to the end (0 below 16 bytes).
uint32_t TextureFileCrc(const uint8_t* bytes, size_t size);
// Stores that CRC in the file's header. A builder stamps its files so that loading them never
// has to write the CRC back into a data folder.
void StoreTextureFileCrc(std::vector<uint8_t>& bytes);

// The format code of a version 2 pixel-format byte; false for unknown bytes.
bool TextureFileFormatCode(uint8_t pixelFormat, uint32_t& code);
