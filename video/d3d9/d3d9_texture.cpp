/*
 * Creates, fills, reads back and saves textures, and carries them through device resets.
 * CreateD3D9Texture turns a descriptor into a 2D, cube or volume object, registers it with the
 * device and returns a handle. The base class owns the layer texture and re-makes it through the
 * virtual MakeTexture, while handles share the object by a use count. Pixels from memory, files
 * and normal maps all go through LoadTextureLevel, which converts them to the texture's format. An
 * object may be without a layer texture, for instance between loss and reset, so the methods here
 * test for that before using it.
 */
#include "video/d3d9/d3d9_texture.h"

#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "platform/d3d/block_compression.h"
#include "video/d3d9/d3d9_cube_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/d3d9/d3d9_volume_texture.h"
#include "video/d3d9/surface_saver.h"
#include "video/formats/image_file.h"
#include "video/formats/normal_map.h"
#include "video/formats/pixel_convert.h"
#include "video/texture_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace d3d = qz::platform::d3d;

namespace {

constexpr uint32_t kPoolDefault = 0;
constexpr uint32_t kPoolManaged = 1;
constexpr uint32_t kUsageAutoGenMipmap = 0x400;

}  // namespace

qzFloatRect TextureFullRect(const qzTexture& texture) {
    const qzTextureSize size = texture.GetUsedSize();
    return {0.0f, 0.0f, size.width, size.height};
}

namespace {

// Half-float levels are filled through floats, so that a float source keeps values outside
// 0..1 and the halves' own precision.
// A float texture's level from any source format: A16B16G16R16F takes four halves a texel,
// R32F the red channel as a 32-bit float.
void LoadFloatLevel(d3d::Texture& texture, uint32_t face, uint32_t level, uint32_t sw, uint32_t sh,
                    const qzSourceBits& bits, uint32_t sourceFormat) {
    // Holds four floats per source texel, in rows without padding, which is why the lookup below
    // multiplies by the source width and then by 4.
    std::vector<float> rgba;
    if (!DecodeToFloats(static_cast<const uint8_t*>(bits.bits), bits.pitch, sourceFormat, sw, sh,
                        rgba)) {
        return;
    }
    // The level is locked only after decoding has worked, so a source format that cannot be
    // decoded leaves the old contents alone and no lock open.
    d3d::LockedRect locked;
    if (texture.LockRect(level, nullptr, locked, face) != d3d::kOk) {
        return;
    }
    const bool half = texture.GetFormat() == d3d::kFormatA16B16G16R16F;
    const uint32_t bytes = d3d::TextureFormatBytes(texture.GetFormat());
    const uint32_t lw = texture.LevelWidth(level);
    const uint32_t lh = texture.LevelHeight(level);
    for (uint32_t y = 0; y < lh; ++y) {
        // Rounding down picks the nearest earlier source row. For 4 source rows and 8 level rows,
        // row 5 gives 5 * 4 / 8 = 2. The product is taken in 64 bits so that large sizes cannot
        // overflow it.
        const auto sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * sh / lh);
        for (uint32_t x = 0; x < lw; ++x) {
            const auto sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * sw / lw);
            const float* texel = &rgba[(static_cast<size_t>(sy) * sw + sx) * 4];
            uint8_t* target = locked.bits + static_cast<size_t>(y) * locked.pitch + x * bytes;
            if (half) {
                EncodeHalfPixel(texel, target);
            } else {
                // R32F has room for one float, and red is the first of the four.
                std::memcpy(target, texel, sizeof(float));
            }
        }
    }
    texture.UnlockRect(level, face);
}

}  // namespace

// Locks a rectangle of one face and level; 2D textures pass face 0. A missing texture and a
// refused lock both give the same empty result, so callers test its bits for null, as Fill does,
// before writing.
qzLockedBits LockTextureRect(d3d::Texture* texture, uint32_t face, const qzIntRect& rect,
                             uint32_t level) {
    if (texture == nullptr) {
        return {};
    }
    const int32_t r[4] = {rect.left, rect.top, rect.right, rect.bottom};
    d3d::LockedRect locked;
    if (texture->LockRect(level, r, locked, face) != d3d::kOk) {
        return {};
    }
    return {locked.bits, locked.pitch};
}

// Fills one whole level from a block of source pixels. Only the size of the source rectangle
// counts here: bits must already point at its first pixel, since left and top are not added as an
// offset. There are three ways through: a plain copy of matching blocks, a float path for the two
// float formats, and an 8-bit ARGB path for the rest. Empty rectangles, null bits and levels the
// texture does not have are ignored.
void LoadTextureLevel(d3d::Texture& texture, uint32_t face, uint32_t level, const qzIntRect& source,
                      const qzSourceBits& bits, uint32_t sourceFormat) {
    if (level >= texture.LevelCount() || bits.bits == nullptr || source.right <= source.left ||
        source.bottom <= source.top) {
        return;
    }
    const auto sw = static_cast<uint32_t>(source.right - source.left);
    const auto sh = static_cast<uint32_t>(source.bottom - source.top);
    // Blocks of the texture's own format and size are copied as they are: decoding and
    // encoding them again would cost a cached glyph page most of its load time and change
    // its pixels.
    const d3d::Format own = texture.GetFormat();
    if (d3d::IsBlockFormat(own) && TextureFormatToD3D(sourceFormat) == own &&
        sw == texture.LevelWidth(level) && sh == texture.LevelHeight(level)) {
        d3d::LockedRect locked;
        if (texture.LockRect(level, nullptr, locked, face) != d3d::kOk) {
            return;
        }
        // Sizes are rounded up to whole 4 x 4 blocks. A level 10 texels wide has (10 + 3) / 4 = 3
        // blocks in a row, which makes 48 bytes at 16 bytes a block.
        const size_t rowBytes = static_cast<size_t>((sw + 3) / 4) * d3d::BlockBytes(own);
        // One step here is a row of blocks, so both pitches count the bytes from one block row to
        // the next and not from one pixel row to the next. A level 6 texels high takes two steps.
        for (uint32_t row = 0; row < (sh + 3) / 4; ++row) {
            std::memcpy(
                locked.bits + static_cast<size_t>(row) * locked.pitch,
                static_cast<const uint8_t*>(bits.bits) + static_cast<size_t>(row) * bits.pitch,
                rowBytes);
        }
        texture.UnlockRect(level, face);
        return;
    }
    // The whole level is loaded from the source rectangle; sizes that differ are sampled to
    // the nearest source pixel (for equal sizes this is a copy).
    const uint32_t lw = texture.LevelWidth(level);
    const uint32_t lh = texture.LevelHeight(level);
    // These formats turn off before the ARGB step, which would squeeze their values into 8 bits a
    // channel.
    if (own == d3d::kFormatA16B16G16R16F || own == d3d::kFormatR32F) {
        LoadFloatLevel(texture, face, level, sw, sh, bits, sourceFormat);
        return;
    }
    std::vector<uint32_t> argb;
    if (!DecodeToArgb(static_cast<const uint8_t*>(bits.bits), bits.pitch, sourceFormat, sw, sh,
                      argb)) {
        return;
    }
    // The pixels are brought to the level's size before any encoding, because a block encoder
    // needs whole 4 x 4 groups of final texels.
    std::vector<uint32_t> sampled(static_cast<size_t>(lw) * lh);
    for (uint32_t y = 0; y < lh; ++y) {
        const auto sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * sh / lh);
        for (uint32_t x = 0; x < lw; ++x) {
            // For 4 source pixels and a level 2 wide, the columns taken are 0 and 2. The pixels
            // between them are skipped and not averaged.
            const auto sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * sw / lw);
            sampled[static_cast<size_t>(y) * lw + x] = argb[static_cast<size_t>(sy) * sw + sx];
        }
    }
    // Everything that can fail without the lock is done by now, so from here a single unlock at
    // the end is enough.
    d3d::LockedRect locked;
    if (texture.LockRect(level, nullptr, locked, face) != d3d::kOk) {
        return;
    }
    const d3d::Format format = texture.GetFormat();
    if (d3d::IsBlockFormat(format)) {
        d3d::EncodeBlocks(format, sampled.data(), lw, lh, locked.bits,
                          static_cast<size_t>(locked.pitch));
    } else {
        // Other formats are written a texel at a time, and each row starts from the pitch because
        // the locked rows may be wider than their texels.
        const uint32_t bytes = d3d::TextureFormatBytes(format);
        for (uint32_t y = 0; y < lh; ++y) {
            for (uint32_t x = 0; x < lw; ++x) {
                EncodeFromArgb(sampled[static_cast<size_t>(y) * lw + x], format,
                               locked.bits + static_cast<size_t>(y) * locked.pitch + x * bytes);
            }
        }
    }
    texture.UnlockRect(level, face);
}

// Stores the settings only. The layer texture is made later by CreateOnDevice, which each derived
// constructor calls once its own sizes are set.
qzD3D9TextureBase::qzD3D9TextureBase(qzD3D9Video* device, uint32_t mipLevels_, d3d::Format format_,
                                     uint32_t usage_, uint32_t pool_)
    : format(format_), usage(usage_), pool(pool_), mipLevels(mipLevels_), device_(device) {}

qzD3D9TextureBase::~qzD3D9TextureBase() {
    if (owner == nullptr && texture_) {
        // The device is gone and its GL context with it; the GL name went with the context.
        texture_->Abandon();
    } else if (owner != nullptr) {
        // The device must stop notifying this object before it goes, or the next reset would call
        // into freed memory.
        owner->RemoveListener(this);
        if (device_ != nullptr) {
            device_->ForgetTexture(this);
        }
    }
    texture_.reset();
}

// Must be called from the derived constructor, because MakeTexture and LogCreation are virtual and
// the base constructor cannot reach the derived versions. The object listens to the device even if
// creation failed, so a later reset can try again.
void qzD3D9TextureBase::CreateOnDevice() {
    RecreateDevice();
    if (device_ != nullptr) {
        device_->AddListener(this);
    }
}

// Drops the current layer texture and makes an empty one from the stored settings. Without a
// device the object simply stays empty and nothing is logged. Success is not returned: callers
// look at Texture() afterwards.
void qzD3D9TextureBase::RecreateDevice() {
    texture_.reset();
    if (device_ == nullptr || device_->Device() == nullptr) {
        return;
    }
    const bool made = MakeTexture(texture_) == d3d::kOk;
    if (made) {
        // The layer gives the whole chain for 0 levels; the object reports what exists.
        mipLevels = texture_->LevelCount();
    } else {
        // A null texture is the sign of failure that the callers test, so nothing may be left in
        // the pointer.
        texture_.reset();
    }
    LogCreation(made);
}

// A reset keeps the GL context, so managed textures keep their pixels as they would on a
// device that restores its managed pool itself; only the default pool starts again empty.
void qzD3D9TextureBase::OnDeviceLost(qzVideo*) {
    if (pool != kPoolManaged) {
        ReleaseDevice();
    }
}

void qzD3D9TextureBase::OnDeviceReset(qzVideo*) {
    // A managed texture gets here only when it has no layer texture, for example because an
    // earlier creation failed. Default-pool textures were released in OnDeviceLost and are made
    // again, with no pixels loaded.
    if (pool != kPoolManaged || !texture_) {
        RecreateDevice();
    }
}

void qzD3D9TextureBase::SetLevel(uint32_t level) {
    if (texture_ && mipLevels != 1) {
        // The level is held to the last one that exists: with 5 levels, a request for 9 becomes 4.
        // Textures with one level have nothing to choose from and are skipped.
        texture_->SetLod(std::min(mipLevels - 1, level));
    }
}

qzD3D9Texture::qzD3D9Texture(qzD3D9Video* device, uint32_t usedWidth_, uint32_t usedHeight_,
                             uint32_t width_, uint32_t height_, uint32_t mipLevels_,
                             d3d::Format format_, uint32_t usage_, uint32_t pool_)
    : qzD3D9TextureBase(device, mipLevels_, format_, usage_, pool_),
      usedWidth(usedWidth_),
      usedHeight(usedHeight_),
      width(width_),
      height(height_) {
    // This follows the member initialisers because MakeTexture reads width and height.
    CreateOnDevice();
}

// Each call makes a new handle that adds itself to the use count, so the object lives until the
// last of them is deleted.
qzTexture* qzD3D9Texture::CreateHandle() {
    return new qzTexture2D(this);
}

d3d::Result qzD3D9Texture::MakeTexture(std::unique_ptr<d3d::Texture>& texture) {
    return d3d::CreateTexture(width, height, mipLevels, usage, format, texture);
}

void qzD3D9Texture::LogCreation(bool made) const {
    if (made) {
        LogPrintfVerbose(&g_Console, "D3D9Video: Texture created W=%d, H=%d, M=%d", width, height,
                         mipLevels);
    } else {
        ConsolePrintf(&g_Console, "D3D9Video: Failed creating texture W=%d, H=%d, M=%d", width,
                      height, mipLevels);
    }
}

uint32_t qzD3D9Texture::GetFormat() const {
    return D3DToTextureFormat(format);
}

qzLockedBits qzD3D9Texture::Lock(const qzIntRect& rect, uint32_t level) {
    return LockTextureRect(Texture(), 0, rect, level);
}

void qzD3D9Texture::Unlock(uint32_t level) {
    if (Texture()) {
        Texture()->UnlockRect(level);
    }
}

void qzD3D9Texture::LoadFromMemory(const qzIntRect& source, uint32_t level,
                                   const qzSourceBits& bits, uint32_t sourceFormat) {
    if (Texture()) {
        LoadTextureLevel(*Texture(), 0, level, source, bits, sourceFormat);
    }
}

// Writes one colour over a rectangle of level 0; smaller levels keep what they had. The lock
// returns the address of the rectangle's corner, so the loops below count from 0 and not from
// rect.left and rect.top.
void qzD3D9Texture::Fill(const qzIntRect& rect, const qzColour& colour) {
    const uint32_t argb = PackColour(colour);
    const qzLockedBits locked = Lock(rect, 0);
    if (locked.bits == nullptr) {
        return;
    }
    if (d3d::IsBlockFormat(format)) {
        // One block of the colour, repeated over the blocks the rectangle covers.
        const uint32_t solid[16] = {argb, argb, argb, argb, argb, argb, argb, argb,
                                    argb, argb, argb, argb, argb, argb, argb, argb};
        uint8_t block[16];
        d3d::EncodeBlocks(format, solid, 4, 4, block, sizeof block);
        const uint32_t blockBytes = d3d::BlockBytes(format);
        // Partly covered blocks count as whole ones: a rectangle 10 texels high touches (10 + 3) /
        // 4 = 3 block rows when it starts on a block edge.
        for (int32_t by = 0; by < (rect.bottom - rect.top + 3) / 4; ++by) {
            auto* row = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(by) * locked.pitch;
            for (int32_t bx = 0; bx < (rect.right - rect.left + 3) / 4; ++bx) {
                std::memcpy(row + static_cast<size_t>(bx) * blockBytes, block, blockBytes);
            }
        }
        Unlock(0);
        return;
    }
    const uint32_t bytes = d3d::TextureFormatBytes(format);
    for (int32_t y = 0; y < rect.bottom - rect.top; ++y) {
        auto* row = static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch;
        for (int32_t x = 0; x < rect.right - rect.left; ++x) {
            EncodeFromArgb(argb, format, row + static_cast<size_t>(x) * bytes);
        }
    }
    Unlock(0);
}

bool qzD3D9Texture::LoadFromFile(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    // A negative size becomes an empty buffer, which the next test treats as a failed load.
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(0, in->Size())));
    qzImage image;
    // The order matters: the decoder sees the bytes only when there are some and all of them were
    // read.
    if (bytes.empty() || in->Read(bytes.data(), in->Size()) != in->Size() ||
        !DecodeImage(bytes.data(), bytes.size(), image)) {
        ConsolePrintf(&g_Console, "D3D9Video: Failed loading texture %ls", path.CStr());
        return false;
    }
    // The file decides the size; the texture takes every level down to 1 x 1, each made from
    // the one above it, in the object's own format.
    usedWidth = width = image.width;
    usedHeight = height = image.height;
    // Zero asks for the full chain, and RecreateDevice then replaces it with the real count that
    // the loop below runs to. A 256 x 64 image gets 9 levels.
    mipLevels = 0;
    usage = 0;
    // In the managed pool the pixels outlast a device reset, which matters because a reset does
    // not read the file again.
    pool = kPoolManaged;
    RecreateDevice();
    if (Texture() == nullptr) {
        return false;
    }
    for (uint32_t i = 0; i < mipLevels; ++i) {
        // Level 0 takes the image as decoded, and each later pass halves the result of the one
        // before.
        if (i > 0) {
            image = HalveImage(image);
        }
        LoadTextureLevel(
            *Texture(), 0, i,
            {0, 0, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)},
            {image.argb.data(), static_cast<int32_t>(image.width * 4)}, kTextureA8R8G8B8);
    }
    return true;
}

// Builds a normal map from level 0 of another 2D texture and loads it into this one, which keeps
// its own size and format. LoadTextureLevel samples the map to fit when the two sizes differ.
void qzD3D9Texture::GenerateNormalMap(qzTexture* source, float amplitude) {
    qzTexture* frame = source ? source->GetTexture() : nullptr;
    // The kind is checked before the cast because GetNative returns an untyped pointer, and for a
    // cube handle it points to a different class.
    const qzD3D9Texture* heights = frame && frame->GetKind() == kTextureKind2D
                                       ? static_cast<qzD3D9Texture*>(frame->GetNative())
                                       : nullptr;
    qzImage image;
    // Textures whose device went have no GL context to read or write.
    if (owner == nullptr || Texture() == nullptr || heights == nullptr ||
        heights->owner == nullptr || heights->Texture() == nullptr ||
        !heights->Texture()->ReadLevelArgb(0, image.argb)) {
        ConsolePrintf(&g_Console, "Failed generating normalmap");
        return;
    }
    // The size comes from the level that was read and not from the used size, since ReadLevelArgb
    // delivers the whole level.
    image.width = heights->Texture()->LevelWidth(0);
    image.height = heights->Texture()->LevelHeight(0);
    // Every level of this texture gets the map, each smaller one made from the one above it.
    image = ComputeNormalMap(image, amplitude);
    for (uint32_t level = 0; level < Texture()->LevelCount(); ++level) {
        if (level > 0) {
            image = HalveImage(image);
        }
        LoadTextureLevel(
            *Texture(), 0, level,
            {0, 0, static_cast<int32_t>(image.width), static_cast<int32_t>(image.height)},
            {image.argb.data(), static_cast<int32_t>(image.width * 4)}, kTextureA8R8G8B8);
    }
}

// Copies the used top-left part of level 0 into rows without padding. For a used size of 100 x 50
// in a 128 x 64 level, row 1 is read from pixel 128 and written to pixel 100. Returns false when
// there is no pixel to give.
bool qzD3D9Texture::ReadUsedPixels(std::vector<uint32_t>& argb, uint32_t& w, uint32_t& h) const {
    std::vector<uint32_t> level;
    // A texture whose device went has no GL context to read from.
    if (owner == nullptr || Texture() == nullptr || !Texture()->ReadLevelArgb(0, level)) {
        return false;
    }
    const uint32_t levelWidth = Texture()->LevelWidth(0);
    // The used size can be larger than the level, as it is set separately from the real size, so
    // it is cut down to stay inside the pixels that were read.
    w = std::min(usedWidth, levelWidth);
    h = std::min(usedHeight, Texture()->LevelHeight(0));
    argb.resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(&argb[static_cast<size_t>(y) * w], &level[static_cast<size_t>(y) * levelWidth],
                    static_cast<size_t>(w) * 4);
    }
    return w > 0 && h > 0;
}

// Saves the used part of the texture, either at once or through the surface saver. Pixels are read
// on the calling thread in both cases; what the queue takes over is the encoding and writing.
void qzD3D9Texture::SaveQueued(const qzSharedString& path, const qzSharedString& options,
                               bool pair) {
    const qzImageFileKind kind = ImageFileKindFromOptions(options);
    // A pair is always queued, even when the options end in Immediate.
    if (!pair && options.EndsWithNoCase(u"Immediate")) {
        std::vector<uint32_t> argb;
        uint32_t w = 0;
        uint32_t h = 0;
        if (!ReadUsedPixels(argb, w, h)) {
            ConsolePrintf(&g_Console, "^1%ls could not be written: the texture holds no pixels",
                          path.CStr());
            return;
        }
        // The stream reports a file it cannot write.
        WriteImageFile(path, EncodeImageFile(kind, argb, w, h));
        return;
    }
    qzHostWriteTarget target;
    // The target is resolved before a surface is taken, so a bad path leaves no surface to hand
    // back.
    if (!ResolveWriteTarget(path, target)) {
        return;
    }
    qzSurfaceSaver& saver = qzSurfaceSaver::Get();
    saver.SetUp(pair);
    qzSurfaceSaver::Surface surface = saver.TakeSurface(!pair);
    if (!ReadUsedPixels(surface.argb, surface.width, surface.height)) {
        // Clearing the surface keeps partial or earlier pixels from being written as if they were
        // this texture.
        surface.argb.clear();
        surface.width = surface.height = 0;
    }
    // A surface without pixels is still queued: it goes back to the pool once the thread has
    // reported the file it could not write.
    saver.Queue(std::move(surface), target, kind);
}

// Writes level 0 as PNG at the full texture size, unlike SaveQueued, which cuts the image to the
// used size and takes the file kind from its options.
bool qzD3D9Texture::SaveToFile(const qzSharedString& path) {
    std::vector<uint32_t> argb;
    return Texture() && Texture()->ReadLevelArgb(0, argb) &&
           SaveImagePng(path, argb, width, height);
}

qzTexture2D::qzTexture2D(qzD3D9Texture* object) : object_(object) {
    ++object_->useCount;
}

qzTexture2D::~qzTexture2D() {
    // A handle bound as a colour or depth target must not stay named by the stacks.
    if (qzD3D9Video* device = object_->Device()) {
        // This comes before the use count drops, because the last handle deletes the object that
        // the device pointer was read from.
        device->ForgetTarget(this);
    }
    if (--object_->useCount == 0) {
        delete object_;
    }
}

// Only the size of the rectangle is kept, with fractions cut off: from 10.5 to 110.25 is 99.75,
// stored as 99. The values belong to the shared object, so other handles to it see the change too.
void qzTexture2D::SetUsedRect(const qzFloatRect& rect) {
    object_->usedWidth = static_cast<uint32_t>(std::trunc(rect.x1 - rect.x0));
    object_->usedHeight = static_cast<uint32_t>(std::trunc(rect.y1 - rect.y0));
}

// The filter values are 2 for linear and 1 for point. Magnification is set in any case,
// minification only when which is 2 or more.
void qzTexture2D::SetFilter(bool linear, uint32_t which) {
    const uint32_t filter = linear ? 2 : 1;
    object_->magFilter = filter;
    if (which >= 2) {
        object_->minFilter = filter;
    }
}

// Works out usage, format, size and pool from the descriptor, then builds the object for its kind.
// Null means an unknown kind, no device, no supported format or a failed creation.
qzTexture* CreateD3D9Texture(qzD3D9Video& video, const qzTextureDesc& desc, uint32_t key) {
    if (desc.kind > kTextureKindVolume || video.Device() == nullptr) {
        return nullptr;
    }
    uint32_t usage = 0;
    usage |= desc.dynamic ? uint32_t{d3d::kUsageDynamic} : 0u;
    usage |= desc.renderTarget ? uint32_t{d3d::kUsageRenderTarget} : 0u;
    usage |= desc.autoGenMipmaps ? kUsageAutoGenMipmap : 0;
    // A depth format is drawn into as a depth-stencil, not as a colour target.
    const d3d::Format requested = TextureFormatToD3D(desc.format);
    // Direct3D 9 keeps the two usages apart, so the render target bit is removed and not just
    // joined by the depth-stencil bit. Doing this before the format search makes the support check
    // ask about the right usage.
    if ((usage & d3d::kUsageRenderTarget) &&
        (requested == d3d::kFormatD32 || requested == d3d::kFormatD24S8 ||
         requested == d3d::kFormatD16)) {
        usage = (usage & ~uint32_t{d3d::kUsageRenderTarget}) | d3d::kUsageDepthStencil;
    }
    const d3d::Format format =
        ChooseSupportedFormat(usage,
                              desc.kind == kTextureKindCube     ? d3d::kResourceCubeTexture
                              : desc.kind == kTextureKindVolume ? d3d::kResourceVolumeTexture
                                                                : d3d::kResourceTexture,
                              TextureFormatToD3D(desc.format),
                              [&video](uint32_t u, d3d::ResourceType type, d3d::Format f) {
                                  return video.CheckFormatCached(u, type, f) == d3d::kOk;
                              });
    if (format == d3d::kFormatUnknown) {
        return nullptr;
    }
    // A limit set on the video object wins over the device's own, and 0 from both means no limit.
    // With a limit of 4096, a width of 8192 becomes 4096 and one of 512 stays.
    const uint32_t maxSize = video.maxTextureWidth > 0
                                 ? static_cast<uint32_t>(video.maxTextureWidth)
                                 : video.Device()->GetCaps().maxTextureWidth;
    const uint32_t width = maxSize ? std::min(desc.width, maxSize) : desc.width;
    const uint32_t height = maxSize ? std::min(desc.height, maxSize) : desc.height;
    // Direct3D 9 does not allow dynamic or render target textures in the managed pool, so these
    // lose their pixels on a reset and their users have to fill them again.
    const uint32_t pool = (desc.dynamic || desc.renderTarget) ? kPoolDefault : kPoolManaged;
    if (desc.kind == kTextureKindVolume) {
        auto* volume = new qzD3D9VolumeTexture(&video, desc.usedWidth, desc.usedHeight, desc.width,
                                               desc.mipLevels, format, usage, pool);
        // Constructors cannot return a failure, so the missing layer texture is the test. No
        // handle exists yet to delete the object, so it is deleted here.
        if (volume->Texture() == nullptr) {
            delete volume;
            return nullptr;
        }
        volume->key = key;
        video.RegisterTexture(volume);
        return volume->CreateHandle();
    }
    if (desc.kind == kTextureKindCube) {
        // A cube has one edge length, taken from the used width; the heights in the descriptor
        // play no part.
        const uint32_t edge = maxSize ? std::min(desc.usedWidth, maxSize) : desc.usedWidth;
        auto* cube = new qzD3D9CubeTexture(&video, edge, desc.mipLevels, format, usage, pool);
        if (cube->Texture() == nullptr) {
            delete cube;
            return nullptr;
        }
        cube->key = key;
        video.RegisterTexture(cube);
        return cube->CreateHandle();
    }
    auto* object = new qzD3D9Texture(&video, desc.usedWidth, desc.usedHeight, width, height,
                                     desc.mipLevels, format, usage, pool);
    if (object->Texture() == nullptr) {
        delete object;
        return nullptr;
    }
    // The key is set before registration, so the object already carries it when the device
    // receives it.
    object->key = key;
    video.RegisterTexture(object);
    return object->CreateHandle();
}
