#include "video/formats/texture_decoders.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/name_hash.h"
#include "video/animated_texture.h"
#include "video/formats/dds_file.h"
#include "video/formats/image_file.h"
#include "video/formats/texture_file.h"
#include "video/texture.h"
#include "video/texture_format.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

bool ReadWholeFile(const qzSharedString& path, std::vector<uint8_t>& bytes) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    if (in->Size() <= 0) {
        bytes.clear();
        return in->Size() == 0;
    }
    // The size is the file system's own record of the file, not a value read from its data.
    bytes.resize(static_cast<size_t>(in->Size()));
    bytes.resize(static_cast<size_t>(std::max(0, in->Read(bytes.data(), in->Size()))));
    return true;
}

bool IsPowerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool IsBlockFormat(uint32_t code) {
    return code == kTextureDXT1 || code == kTextureDXT3 || code == kTextureDXT5;
}

// Puts one stored level into the texture: straight into the locked level when the device
// kept the stored format, else converted. Levels the texture does not have, or that do not
// fit it, are left out; so are levels with fewer bytes than their size needs, which would
// otherwise be read past their end.
void LoadLevel(qzTexture& texture, qzTexture& target, uint32_t level, uint32_t w, uint32_t h,
               const std::vector<uint8_t>& bytes, uint32_t code, bool fitsUsedSize) {
    // Block formats: a row of 4 x 4 blocks, also for levels narrower than one block, whose
    // width x bits / 8 would be shorter than the block the converter reads.
    const bool blocks = IsBlockFormat(code);
    const uint32_t rows = blocks ? (h + 3) / 4 : h;
    const uint64_t pitch =
        blocks ? TextureLevelBytes(code, w, 4) : static_cast<uint64_t>(w) * GetFormatBits(code) / 8;
    if (level >= texture.GetLevelCount() || pitch == 0 || bytes.size() < pitch * rows) {
        return;
    }
    const bool fits =
        texture.GetWidth() >= static_cast<float>(w) && texture.GetHeight() >= static_cast<float>(h);
    const qzIntRect rect{0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h)};
    if (texture.GetFormat() == code) {
        if (!fits) {
            return;
        }
        const qzLockedBits locked = target.Lock(rect, level);
        if (locked.bits == nullptr) {
            return;
        }
        for (uint32_t row = 0; row < rows; ++row) {
            std::memcpy(
                static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
                bytes.data() + row * pitch, pitch);
        }
        target.Unlock(level);
    } else if (fitsUsedSize ? texture.GetUsedWidth() >= static_cast<float>(w) &&
                                  texture.GetUsedHeight() >= static_cast<float>(h)
                            : fits) {
        target.LoadFromMemory(rect, level, {bytes.data(), static_cast<int32_t>(pitch)}, code);
    }
}

void* NotValid(const qzSharedString& path) {
    ConsolePrintf(&g_Console, "%ls is not a valid texture", path.CStr());
    return nullptr;
}

// A picture from a file is held to the device's side limit and to the memory budget of
// pictures before any pixel is decoded or any texture made: a few bytes of a file may claim
// gigabytes. `faces` is 6 for a cube map.
bool PictureFits(const qzSharedString& path, uint32_t width, uint32_t height, uint32_t faces,
                 const qzVideo& video) {
    const uint32_t side =
        video.maxTextureWidth > 0 ? static_cast<uint32_t>(video.maxTextureWidth) : 16384u;
    if (width <= side && height <= side && uint64_t{width} * height * faces <= kMaxPicturePixels) {
        return true;
    }
    ConsolePrintf(&g_Console,
                  "%ls: a picture of %u x %u%s is larger than textures may be (%u on a side, "
                  "%u M pixels in all); it is not loaded",
                  path.CStr(), width, height, faces == 6 ? " x 6 faces" : "", side,
                  static_cast<unsigned>(kMaxPicturePixels >> 20));
    return false;
}

qzTexture* DecodeVersion2(const qzTextureFile& file, const qzSharedString& path, uint32_t key,
                          qzVideo& video) {
    uint32_t code = 0;
    if (!TextureFileFormatCode(file.pixelFormat, code)) {
        return nullptr;
    }
    qzTextureDesc desc;
    desc.format = code;
    desc.usedWidth = file.usedWidth;
    desc.usedHeight = file.usedHeight;
    desc.width = file.levels[0].width;
    desc.height = file.levels[0].height;
    desc.mipLevels = static_cast<uint32_t>(file.levels.size());
    if (!PictureFits(path, std::max(desc.width, desc.usedWidth),
                     std::max(desc.height, desc.usedHeight), 1, video)) {
        return nullptr;
    }
    qzTexture* texture = video.CreateTexture(desc, key);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->SetName(path);
    texture->SetMipBias(file.mipBias);
    if (!IsPowerOfTwo(desc.width) || !IsPowerOfTwo(desc.height)) {
        // Wrapping and mip filtering need power-of-two sizes on the oldest hardware.
        texture->SetAddressU(3);
        texture->SetAddressV(3);
        texture->SetMipFilter(false);
    }
    for (uint32_t level = 0; level < file.levels.size(); ++level) {
        const qzTextureFileLevel& stored = file.levels[level];
        LoadLevel(*texture, *texture, level, stored.width, stored.height, stored.bytes, code, true);
    }
    return texture;
}

// One frame of a version 0 or 1 file, filed under the key.
qzTexture* DecodeFrame(const qzTextureFileFrame& frame, const qzSharedString& path, uint32_t key,
                       qzVideo& video) {
    const uint32_t faces = frame.desc.kind == kTextureKindCube ? 6 : 1;
    if (!PictureFits(path, std::max(frame.desc.width, frame.desc.usedWidth),
                     std::max(frame.desc.height, frame.desc.usedHeight), faces, video)) {
        return nullptr;
    }
    qzTexture* texture = video.CreateTexture(frame.desc, key);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->SetName(path);
    texture->SetAddressU(frame.address[0]);
    texture->SetAddressV(frame.address[1]);
    texture->SetAddressW(frame.address[2]);
    texture->SetMipBias(frame.mipBias);
    // Level sizes are not stored: level 0 is the created texture's size, then halves. The
    // fit checks ask the texture; a cube's pixels go to each face in turn.
    for (uint32_t face = 0; face < faces; ++face) {
        qzTexture* target = texture;
        if (faces == 6) {
            target = static_cast<qzCubeTextureBase*>(texture)->GetFace(face);
        }
        auto w = static_cast<uint32_t>(texture->GetWidth());
        auto h = static_cast<uint32_t>(texture->GetHeight());
        for (uint32_t level = 0; level < frame.desc.mipLevels; ++level) {
            LoadLevel(*texture, *target, level, w, h,
                      frame.images[face * frame.desc.mipLevels + level], frame.desc.format, false);
            w = std::max(1u, w / 2);
            h = std::max(1u, h / 2);
        }
    }
    return texture;
}

}  // namespace

qzTextureDecoderQZT::qzTextureDecoderQZT() {
    extensions = {u".QZT"};
}

void* qzTextureDecoderQZT::Decode(const qzSharedString& path, uint32_t key, qzVideo* video) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes) || bytes.size() < 10 || bytes[0] != 'Q' || bytes[1] != 'Z' ||
        bytes[2] != '2') {
        return NotValid(path);
    }
    qzTextureFile file;
    if (!ReadTextureFile(bytes.data(), bytes.size(), file)) {
        return NotValid(path);
    }
    if (video == nullptr) {
        return nullptr;
    }
    qzVideo& device = *video;
    if (file.version == 2) {
        return DecodeVersion2(file, path, key, device);
    }
    if (!file.Animated()) {
        return DecodeFrame(file.frames[0], path, key, device);
    }
    if (file.frames.empty()) {
        // Nothing to show: a texture that binds nothing would only fail later, at drawing.
        return NotValid(path);
    }
    auto* list = new qzAnimatedFrameList(path, video);
    list->key = key;
    // The instance owns the list from here: deleting it frees the list and its frames.
    std::unique_ptr<qzAnimatedTexture> animated(list->CreateInstance());
    uint32_t frameKey = key;
    for (size_t i = 0; i < file.frames.size(); ++i) {
        if (i > 0) {
            const auto index = static_cast<uint32_t>(i);
            const uint8_t le[4] = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8),
                                   static_cast<uint8_t>(index >> 16),
                                   static_cast<uint8_t>(index >> 24)};
            frameKey = HashBytes(frameKey, le, 4);
        }
        qzTexture* frame = DecodeFrame(file.frames[i], path, frameKey, device);
        if (frame == nullptr) {
            return nullptr;
        }
        list->frames.emplace_back(frame);
    }
    // The reader has checked that every entry names a frame of the file.
    list->sequence.resize(file.sequence.size());
    for (size_t i = 0; i < file.sequence.size(); ++i) {
        list->sequence[i] = {list->frames[file.sequence[i].frame].get(), file.sequence[i].duration};
    }
    list->loopStart = file.loopStart;
    return animated.release();
}

qzTextureDecoderImage::qzTextureDecoderImage() {
    extensions = {u"JPG", u"PNG", u"BMP", u"GIF", u"TIF", u"DDS", u"TGA"};
}

void* qzTextureDecoderImage::Decode(const qzSharedString& path, uint32_t key, qzVideo* video) {
    std::vector<uint8_t> bytes;
    if (video == nullptr || !ReadWholeFile(path, bytes)) {
        return nullptr;
    }
    qzTextureDesc desc;
    qzDdsImage dds;
    qzImage image;
    std::vector<std::vector<uint8_t>> levels;
    uint32_t claimedWidth = 0;
    uint32_t claimedHeight = 0;
    if (ReadDdsFile(bytes.data(), bytes.size(), dds)) {
        if (!PictureFits(path, dds.width, dds.height, 1, *video)) {
            return nullptr;
        }
        desc.format = dds.format;
        desc.usedWidth = desc.width = dds.width;
        desc.usedHeight = desc.height = dds.height;
        levels = std::move(dds.levels);
    } else if (ImageSize(bytes.data(), bytes.size(), claimedWidth, claimedHeight) &&
               !PictureFits(path, claimedWidth, claimedHeight, 1, *video)) {
        return nullptr;
    } else if (DecodeImage(bytes.data(), bytes.size(), image)) {
        // Image files get every smaller level down to 1 x 1, made from the one above it.
        desc.format = kTextureA8R8G8B8;
        desc.usedWidth = desc.width = image.width;
        desc.usedHeight = desc.height = image.height;
        while (true) {
            levels.emplace_back(image.argb.size() * 4);
            std::memcpy(levels.back().data(), image.argb.data(), levels.back().size());
            if (image.width == 1 && image.height == 1) {
                break;
            }
            image = HalveImage(image);
        }
    } else {
        return nullptr;
    }
    desc.mipLevels = static_cast<uint32_t>(levels.size());
    qzTexture* texture = video->CreateTexture(desc, key);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->SetName(path);
    uint32_t w = desc.width;
    uint32_t h = desc.height;
    for (uint32_t level = 0; level < levels.size(); ++level) {
        LoadLevel(*texture, *texture, level, w, h, levels[level], desc.format, false);
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
    }
    return texture;
}

qzTextureDecoderMissing::qzTextureDecoderMissing() {
    extensions = {u""};
}

void* qzTextureDecoderMissing::Decode(const qzSharedString& path, uint32_t key, qzVideo* video) {
    (void)path;
    if (video == nullptr) {
        return nullptr;
    }
    qzTextureDesc desc;
    desc.format = kTextureDXT1;
    desc.usedWidth = desc.width = 64;
    desc.usedHeight = desc.height = 64;
    desc.mipLevels = 1;
    qzTexture* texture = video->CreateTexture(desc, key);
    if (texture == nullptr) {
        return nullptr;
    }
    std::vector<uint32_t> pixels(64 * 64);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 64; ++x) {
            pixels[y * 64 + x] = (x + y) % 2 ? 0xFFFFFFFFu : 0x00000000u;
        }
    }
    texture->LoadFromMemory({0, 0, 64, 64}, 0, {pixels.data(), 256}, kTextureA8R8G8B8);
    texture->SetName(u"MISSING");
    return texture;
}

void RegisterTextureDecoders() {
    static qzTextureDecoderQZT qzt;
    static qzTextureDecoderImage image;
    static bool registered = false;
    if (!registered) {
        registered = true;
        g_TextureFactory.decoders.push_back(&qzt);
        g_TextureFactory.decoders.push_back(&image);
    }
}
