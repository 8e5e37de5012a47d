// 2D, cube and volume textures of the Direct3D-9-shaped device layer (platform/d3d/direct3d.h),
// held in GL textures.
//
// The video device makes a `Texture` with `CreateTexture` (or `CreateCubeTexture`) once it has a
// `Device` and its GL context is current on the calling thread (the layer keeps it current after
// every device call). A texture is written by `LockRect` / `UnlockRect`: the lock hands out a CPU
// copy of the level, tightly packed rows of the format's pixels, top row first (for the block
// formats DXT1, DXT3 and DXT5: rows of 4 x 4 blocks, platform/d3d/block_compression.h, and a
// locked rectangle must start on a block); the unlock sends the whole level to GL. `ReadLevel`
// copies a level back as the lock lays it out, `ReadLevelArgb` as sampling sees it. Cube textures
// take a face (0 to 5, in the order +X, -X, +Y, -Y, +Z, -Z) wherever a level is named.
// Volume textures (`CreateVolumeTexture`) start out empty and are not locked.
// Depth textures (the formats D16, D24X8, D24S8 and D32) are neither locked nor read back:
// they are drawn into as a depth-stencil (platform/d3d/d3d_render_target.h) and sampled, when
// they read their depth, 0 to 1, in red, green and blue, with alpha 1.
//
// Only formats the adapter reports as texture formats (`Direct3D::CheckDeviceFormat`) can be
// created. Block formats stay compressed in GL through the S3TC extension; on a context without
// it the layer keeps the blocks itself and gives GL their decoded texels, which callers cannot
// tell apart.
#pragma once

#include "platform/d3d/direct3d.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qz::platform::d3d {

// Bytes per pixel of the formats a `Texture` can hold; 0 for the block formats and the others.
uint32_t TextureFormatBytes(Format format);

// Textures created from now on hold block formats decoded even where GL could hold them
// compressed: the way of contexts without the extension, for tests on contexts with it.
void DecodeBlockFormatsAlways(bool always);

class Texture {
public:
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t LevelCount() const { return levels_; }
    uint32_t FaceCount() const { return faces_; }
    uint32_t Depth() const { return depth_; }
    Format GetFormat() const { return format_; }
    // D16, D24X8, D24S8 and D32: made to be drawn into as a depth-stencil and sampled after.
    bool IsDepth() const {
        return format_ == kFormatD16 || format_ == kFormatD24X8 || format_ == kFormatD24S8 ||
               format_ == kFormatD32;
    }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;

    // `rect` is {left, top, right, bottom} within the level, null for the whole level. Fails
    // for a level out of range, a rectangle outside the level or a level already locked.
    Result LockRect(uint32_t level, const int32_t* rect, LockedRect& locked, uint32_t face = 0);
    Result UnlockRect(uint32_t level, uint32_t face = 0);
    // The level's pixels as the lock lays them out.
    bool ReadLevel(uint32_t level, std::vector<uint8_t>& pixels, uint32_t face = 0) const;
    // The level's texels as A8R8G8B8 words, top row first, as sampling sees them: block
    // formats decoded (GL rounds the mixed palette entries of the blocks it holds its own way,
    // a step or two from the layer's decoding), the X formats with opaque alpha.
    bool ReadLevelArgb(uint32_t level, std::vector<uint32_t>& argb, uint32_t face = 0) const;
    // Bytes of one row of pixels (block formats: of one row of blocks) and of the whole level.
    size_t LevelPitch(uint32_t level) const;
    size_t LevelBytes(uint32_t level) const;
    // A block format held decoded, because the context has no S3TC or decoding was forced.
    bool BlocksDecoded() const { return blocksDecoded_; }
    // Clamps the most detailed level the sampler uses.
    void SetLod(uint32_t level);
    uint32_t Name() const { return name_; }
    // For a texture whose GL context is already gone: the destructor then leaves GL alone.
    void Abandon() { name_ = 0; }

private:
    friend Result MakeTexture(uint32_t, uint32_t, uint32_t, uint32_t, Format,
                              std::unique_ptr<Texture>&);
    friend Result CreateVolumeTexture(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, Format,
                                      std::unique_ptr<Texture>&);
    Texture() = default;
    void Upload(uint32_t level, uint32_t face, const uint8_t* pixels);
    std::vector<uint8_t>& Staging(uint32_t face, uint32_t level) {
        return staging_[face * levels_ + level];
    }

    uint32_t name_ = 0;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t levels_ = 0;
    uint32_t faces_ = 1;
    uint32_t depth_ = 1;  // above 1 only for volumes
    Format format_ = kFormatUnknown;
    bool blocksDecoded_ = false;
    // The CPU copy of each locked face and level; empty when it is not locked.
    std::vector<std::vector<uint8_t>> staging_;
    // Each face and level's blocks while GL holds them decoded.
    std::vector<std::vector<uint8_t>> blocks_;
};

// `levels` 0 makes the full chain down to 1 x 1. The GL context of the device must be current.
Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     Format format, std::unique_ptr<Texture>& texture);
Result CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                           uint32_t usage, Format format, std::unique_ptr<Texture>& texture);
Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                         std::unique_ptr<Texture>& texture);

}  // namespace qz::platform::d3d
