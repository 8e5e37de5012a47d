/*
 * Keeps Direct3D-style textures in GL texture storage and moves their pixels between the CPU and
 * GL. The creation functions check the request, make the storage, fill it with zeros and hand the
 * object over only when GL reports no error. LockRect then reads a level into a staging copy, and
 * UnlockRect uploads that copy and drops it. The table in ToGl decides how a format is stored and
 * transferred, except for block formats held decoded: for these GL has 32-bit texels while blocks_
 * keeps the compressed bytes. The GL calls need the texture's context to be current.
 */
#include "platform/d3d/d3d_texture.h"

#include "platform/d3d/block_compression.h"
#include "platform/d3d/bound_objects.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace qz::platform::d3d {

namespace {

// One entry of the format table: how GL stores the pixels, and the layout in which they travel to
// and from the CPU. A default-made entry, with internal 0, stands for a format that cannot be
// held.
struct GlFormat {
    GLenum internal = 0;
    GLenum format = 0;
    GLenum type = 0;
    uint32_t bytes = 0;   // per pixel; 0 for block formats
    bool opaque = false;  // the X formats: alpha reads as one whatever is stored
    bool depth = false;   // drawn into as a depth-stencil, never locked
};

// Block formats held decoded are plain 32-bit colour to GL.
constexpr GlFormat kDecodedBlocks = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false};

bool g_DecodeBlockFormatsAlways = false;

// The pixel layouts match the Direct3D names read as little-endian words: A8R8G8B8 is bytes
// B, G, R, A in memory, which GL calls BGRA with the reversed 8-8-8-8 packing.
GlFormat ToGl(Format format) {
    switch (static_cast<uint32_t>(format)) {
        case kFormatA8R8G8B8:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, false};
        case kFormatX8R8G8B8:
            // The alpha byte is stored as it was written, so a later lock returns it unchanged;
            // the opaque flag hides it from sampling and from ReadLevelArgb.
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, 4, true};
        case kFormatR5G6B5:
            return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, true};
        case kFormatA1R5G5B5:
            return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false};
        case kFormatX1R5G5B5:
            return {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, true};
        case kFormatA16B16G16R16F:
            // Four channels of two bytes make 8 bytes, the widest pixel in this table. The zero
            // array in CreateVolumeTexture has just that size, so a wider format would need a
            // larger one.
            return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false};
        case kFormatR32F:
            return {GL_R32F, GL_RED, GL_FLOAT, 4, false};
        // DXT1 with its one bit of alpha: the three-colour blocks' transparent black stays.
        case kFormatDXT1:
            return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, false};
        case kFormatDXT3:
            return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, false};
        case kFormatDXT5:
            return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, false};
        case kFormatD16:
            return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 2, false, true};
        case kFormatD24X8:
            return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 4, false, true};
        case kFormatD24S8:
            return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 4, false, true};
        case kFormatD32:
            return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 4, false, true};
        // The empty entry is how a format is refused: MakeTexture looks at internal 0,
        // CreateVolumeTexture at bytes 0.
        default:
            return {};
    }
}

// Counts the base level plus the halvings of the larger side down to 1: 256 x 64 takes 8 halvings
// and gives 9 levels. Division rounds down, as GL's level sizes do, so 5 runs 5, 2, 1 and gives 3.
uint32_t FullChain(uint32_t width, uint32_t height) {
    uint32_t levels = 1;
    for (uint32_t size = std::max(width, height); size > 1; size /= 2) {
        ++levels;
    }
    return levels;
}

}  // namespace

uint32_t TextureFormatBytes(Format format) {
    return ToGl(format).bytes;
}

void DecodeBlockFormatsAlways(bool always) {
    g_DecodeBlockFormatsAlways = always;
}

// GL drops a deleted texture from the current context's bindings and may hand its name out again.
// Each such deletion is reported through CountBoundObjectDeletion; an abandoned texture, whose
// name is 0, reports none.
Texture::~Texture() {
    if (name_ != 0) {
        glDeleteTextures(1, &name_);
        CountBoundObjectDeletion();
    }
}

// Each level is half the one before, rounded down but at least 1: width 20 gives 20, 10, 5, 2, 1.
// Levels from 32 up are answered first, because shifting a 32-bit value by 32 or more is
// undefined.
uint32_t Texture::LevelWidth(uint32_t level) const {
    return level < 32 ? std::max(1u, width_ >> level) : 1u;
}

uint32_t Texture::LevelHeight(uint32_t level) const {
    return level < 32 ? std::max(1u, height_ >> level) : 1u;
}

// Rows have no padding, so 5 texels of R5G6B5 take 10 bytes. Upload and ReadLevel set GL's row
// alignment to 1 to agree with this.
size_t Texture::LevelPitch(uint32_t level) const {
    if (IsBlockFormat(format_)) {
        return BlockRowPitch(format_, LevelWidth(level));
    }
    return static_cast<size_t>(LevelWidth(level)) * ToGl(format_).bytes;
}

size_t Texture::LevelBytes(uint32_t level) const {
    if (IsBlockFormat(format_)) {
        return BlockLevelBytes(format_, LevelWidth(level), LevelHeight(level));
    }
    return LevelPitch(level) * LevelHeight(level);
}

// Copies the whole level into its staging vector and points `locked` at the rectangle's first
// pixel in it, with the pitch of the full level. A non-empty staging vector is the mark of a held
// lock, so a second lock of the same face and level fails until UnlockRect. On failure `locked`
// stays cleared.
Result Texture::LockRect(uint32_t level, const int32_t* rect, LockedRect& locked, uint32_t face) {
    locked = {};
    // The range checks must come before Staging, which indexes its vector without a check.
    if (level >= levels_ || face >= faces_ || depth_ != 1 || !Staging(face, level).empty() ||
        IsDepth()) {
        return kInvalidCall;
    }
    const uint32_t w = LevelWidth(level);
    const uint32_t h = LevelHeight(level);
    const bool blocks = IsBlockFormat(format_);
    int32_t left = 0;
    int32_t top = 0;
    if (rect != nullptr) {
        left = rect[0];
        top = rect[1];
        // Negative edges are ruled out before the casts, which would turn them into huge numbers.
        // An empty rectangle, with left equal to right, passes.
        if (left < 0 || top < 0 || rect[2] < left || rect[3] < top ||
            static_cast<uint32_t>(rect[2]) > w || static_cast<uint32_t>(rect[3]) > h) {
            return kInvalidCall;
        }
        // Blocks are locked whole: the rectangle starts on one and ends on one or the edge.
        auto onBlock = [](int32_t at, uint32_t edge) {
            return at % 4 == 0 || static_cast<uint32_t>(at) == edge;
        };
        // In a level 10 texels wide a rectangle may run from 4 to 8 or from 8 to 10, but not from
        // 4 to 6.
        if (blocks &&
            (left % 4 != 0 || top % 4 != 0 || !onBlock(rect[2], w) || !onBlock(rect[3], h))) {
            return kInvalidCall;
        }
    }
    // The lock starts from the level's current content, so a partial lock keeps the rest.
    std::vector<uint8_t>& staging = Staging(face, level);
    if (!ReadLevel(level, staging, face)) {
        // ReadLevel may have sized the vector before GL reported an error; left filled, it would
        // count as a held lock.
        staging.clear();
        return kInvalidCall;
    }
    const size_t pitch = LevelPitch(level);
    locked.pitch = static_cast<int32_t>(pitch);
    // Texel positions become block positions: in DXT1, with 8 bytes a block, left 8 and top 4 move
    // the pointer one row of blocks and 16 bytes.
    if (blocks) {
        locked.bits = staging.data() + static_cast<size_t>(top / 4) * pitch +
                      static_cast<size_t>(left / 4) * BlockBytes(format_);
    } else {
        locked.bits = staging.data() + static_cast<size_t>(top) * pitch +
                      static_cast<size_t>(left) * ToGl(format_).bytes;
    }
    return kOk;
}

// Uploads the whole level even after a partial lock, which keeps the texels outside the rectangle
// because the staging copy began with them. The pointer handed out by LockRect is invalid
// afterwards.
Result Texture::UnlockRect(uint32_t level, uint32_t face) {
    if (level >= levels_ || face >= faces_ || Staging(face, level).empty()) {
        return kInvalidCall;
    }
    Upload(level, face, Staging(face, level).data());
    // Swapping with an empty vector gives the memory back, which clear would not promise. It also
    // ends the lock, whether or not GL took the upload.
    std::vector<uint8_t>().swap(Staging(face, level));
    return glGetError() == GL_NO_ERROR ? kOk : kInvalidCall;
}

// Sends one full level of one face to GL, from unpadded rows in the texture's own format.
// Compressed blocks go as they are, blocks held decoded are saved and unpacked first, and plain
// pixels go by their table entry. Errors are left in GL's error flag for the callers to read.
void Texture::Upload(uint32_t level, uint32_t face, const uint8_t* pixels) {
    GlFormat gl = ToGl(format_);
    // With GL's default alignment of 4, a row of three R5G6B5 texels, 6 bytes, would be read as 8
    // and the rows after it would shift.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const auto w = static_cast<GLsizei>(LevelWidth(level));
    const auto h = static_cast<GLsizei>(LevelHeight(level));
    std::vector<uint32_t> decoded;
    if (IsBlockFormat(format_) && !blocksDecoded_) {
        const auto size = static_cast<GLsizei>(LevelBytes(level));
        if (faces_ == 1) {
            glCompressedTextureSubImage2D(name_, static_cast<GLint>(level), 0, 0, w, h, gl.internal,
                                          size, pixels);
        } else {
            glCompressedTextureSubImage3D(name_, static_cast<GLint>(level), 0, 0,
                                          static_cast<GLint>(face), w, h, 1, gl.internal, size,
                                          pixels);
        }
        return;
    }
    if (blocksDecoded_) {
        // The blocks cannot be regained from decoded texels, so they are kept byte for byte:
        // ReadLevel, and through it the next lock, answers from this copy.
        blocks_[face * levels_ + level].assign(pixels, pixels + LevelBytes(level));
        decoded.resize(static_cast<size_t>(w) * h);
        DecodeBlocks(format_, pixels, LevelPitch(level), LevelWidth(level), LevelHeight(level),
                     decoded.data());
        pixels = reinterpret_cast<const uint8_t*>(decoded.data());
        // The table entry of a block format has no transfer format or type, so it gives way to the
        // one for decoded texels.
        gl = kDecodedBlocks;
    }
    if (faces_ == 1) {
        glTextureSubImage2D(name_, static_cast<GLint>(level), 0, 0, w, h, gl.format, gl.type,
                            pixels);
    } else {
        // Cube faces are the layers of the texture for the direct-state calls.
        glTextureSubImage3D(name_, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face), w, h,
                            1, gl.format, gl.type, pixels);
    }
}

// Blocks held decoded come from the CPU copy without a GL call; the rest is fetched from GL,
// compressed blocks still compressed. The face is passed as the z offset, because these GL calls
// address cube faces as layers.
bool Texture::ReadLevel(uint32_t level, std::vector<uint8_t>& pixels, uint32_t face) const {
    if (level >= levels_ || face >= faces_ || depth_ != 1 || IsDepth()) {
        return false;
    }
    if (blocksDecoded_) {
        pixels = blocks_[face * levels_ + level];
        return true;
    }
    const GlFormat gl = ToGl(format_);
    const size_t size = LevelBytes(level);
    pixels.assign(size, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    if (IsBlockFormat(format_)) {
        glGetCompressedTextureSubImage(
            name_, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face),
            static_cast<GLsizei>(LevelWidth(level)), static_cast<GLsizei>(LevelHeight(level)), 1,
            static_cast<GLsizei>(size), pixels.data());
        return glGetError() == GL_NO_ERROR;
    }
    glGetTextureSubImage(name_, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face),
                         static_cast<GLsizei>(LevelWidth(level)),
                         static_cast<GLsizei>(LevelHeight(level)), 1, gl.format, gl.type,
                         static_cast<GLsizei>(size), pixels.data());
    return glGetError() == GL_NO_ERROR;
}

bool Texture::ReadLevelArgb(uint32_t level, std::vector<uint32_t>& argb, uint32_t face) const {
    if (level >= levels_ || face >= faces_ || depth_ != 1 || IsDepth()) {
        return false;
    }
    // GL decodes compressed levels and widens every other format on the way out.
    argb.assign(static_cast<size_t>(LevelWidth(level)) * LevelHeight(level), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    // Packing into bytes clamps float texels to 0 to 1, and R32F comes out with green and blue 0
    // and alpha 1.
    glGetTextureSubImage(
        name_, static_cast<GLint>(level), 0, 0, static_cast<GLint>(face),
        static_cast<GLsizei>(LevelWidth(level)), static_cast<GLsizei>(LevelHeight(level)), 1,
        GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, static_cast<GLsizei>(argb.size() * 4), argb.data());
    // GL does not apply the texture's swizzle when reading back, so the alpha of one that sampling
    // sees is put in here.
    if (ToGl(format_).opaque) {
        for (uint32_t& texel : argb) {
            texel |= 0xFF000000u;
        }
    }
    return glGetError() == GL_NO_ERROR;
}

// A level past the end is held at the last one: with 5 levels, a request for 9 sets 4.
void Texture::SetLod(uint32_t level) {
    glTextureParameteri(name_, GL_TEXTURE_BASE_LEVEL,
                        static_cast<GLint>(std::min(level, levels_ - 1)));
}

// `faces` 1 makes a 2D texture, 6 a cube.
Result MakeTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t faces, Format format,
                   std::unique_ptr<Texture>& texture) {
    // The caller's old texture goes before anything is checked, so a failure leaves the pointer
    // empty.
    texture.reset();
    const bool blocks = IsBlockFormat(format);
    const bool blocksDecoded =
        blocks &&
        (g_DecodeBlockFormatsAlways || !epoxy_has_gl_extension("GL_EXT_texture_compression_s3tc"));
    // From here `gl` describes what GL stores, while format_ keeps the format that was asked for;
    // blocksDecoded_ records that the two differ.
    const GlFormat gl = blocksDecoded ? kDecodedBlocks : ToGl(format);
    if (gl.internal == 0 || width == 0 || height == 0) {
        return kInvalidCall;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (width > static_cast<uint32_t>(maxSize) || height > static_cast<uint32_t>(maxSize)) {
        return kInvalidCall;
    }
    const uint32_t chain = FullChain(width, height);
    // A chain longer than the size allows is shortened: 64 x 16 has 7 levels, so a request for 10
    // makes 7.
    levels = levels == 0 ? chain : std::min(levels, chain);

    // The constructor is private: this friend may call it, std::make_unique may not. With the
    // object owned from here on, each early return also deletes the GL name.
    std::unique_ptr<Texture> made(new Texture);
    while (glGetError() != GL_NO_ERROR) {
    }
    glCreateTextures(faces == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, 1, &made->name_);
    if (made->name_ == 0) {
        return kInvalidCall;
    }
    glTextureStorage2D(made->name_, static_cast<GLsizei>(levels), gl.internal,
                       static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glTextureParameteri(made->name_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    if (gl.opaque) {
        glTextureParameteri(made->name_, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    if (gl.depth) {
        // Sampled, a depth texture reads its depth in every colour channel and opaque alpha.
        const GLint grey[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTextureParameteriv(made->name_, GL_TEXTURE_SWIZZLE_RGBA, grey);
    }
    if (glGetError() != GL_NO_ERROR) {
        return kInvalidCall;
    }
    // The fields are set before the zero fill, because LevelBytes and Upload work from them.
    made->width_ = width;
    made->height_ = height;
    made->levels_ = levels;
    made->faces_ = faces;
    made->format_ = format;
    made->blocksDecoded_ = blocksDecoded;
    // One slot for each face and level, all levels of a face together: in a cube of 3 levels, face
    // 2 level 1 is slot 7 of 18.
    made->staging_.resize(static_cast<size_t>(levels) * faces);
    made->blocks_.resize(blocksDecoded ? static_cast<size_t>(levels) * faces : 0);
    // Storage is undefined until written: a new texture starts out as zeros.
    for (uint32_t level = 0; level < levels; ++level) {
        // GL clears depth levels itself: a null pointer means zeros, and one call covers all faces
        // of a cube's level.
        if (gl.depth) {
            glClearTexImage(made->name_, static_cast<GLint>(level), gl.format, gl.type, nullptr);
            continue;
        }
        std::vector<uint8_t> zeros(made->LevelBytes(level));
        // Going through Upload also fills blocks_ for formats held decoded, so a level can be read
        // or locked before its first upload by a caller.
        for (uint32_t face = 0; face < faces; ++face) {
            made->Upload(level, face, zeros.data());
        }
    }
    if (glGetError() != GL_NO_ERROR) {
        return kInvalidCall;
    }
    texture = std::move(made);
    return kOk;
}

// GL textures serve every use; beyond the format checks the usage only says whether a depth
// format may be made, which Direct3D allows only for depth-stencils.
namespace {
bool DepthUsageFits(uint32_t usage, Format format) {
    return !ToGl(format).depth || (usage & kUsageDepthStencil) != 0;
}
}  // namespace

Result CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                     Format format, std::unique_ptr<Texture>& texture) {
    if (!DepthUsageFits(usage, format)) {
        texture.reset();
        return kInvalidCall;
    }
    return MakeTexture(width, height, levels, 1, format, texture);
}

Result CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                         std::unique_ptr<Texture>& texture) {
    if (!DepthUsageFits(usage, format)) {
        texture.reset();
        return kInvalidCall;
    }
    return MakeTexture(edge, edge, levels, 6, format, texture);
}

Result CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                           uint32_t usage, Format format, std::unique_ptr<Texture>& texture) {
    (void)usage;
    texture.reset();
    const GlFormat gl = ToGl(format);
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &maxSize);
    // GL's block formats are two-dimensional; a volume of them is not offered.
    const auto max = static_cast<uint32_t>(maxSize);
    if (gl.bytes == 0 || gl.depth || width == 0 || height == 0 || depth == 0 || width > max ||
        height > max || depth > max) {
        return kInvalidCall;
    }
    // All three sides count: 16 x 16 x 64 gives 7 levels.
    const uint32_t chain = FullChain(std::max(width, depth), height);
    levels = levels == 0 ? chain : std::min(levels, chain);
    while (glGetError() != GL_NO_ERROR) {
    }
    std::unique_ptr<Texture> made(new Texture);
    glCreateTextures(GL_TEXTURE_3D, 1, &made->name_);
    glTextureStorage3D(made->name_, static_cast<GLsizei>(levels), gl.internal,
                       static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                       static_cast<GLsizei>(depth));
    glTextureParameteri(made->name_, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels - 1));
    // Storage is undefined until written: clear every level to zeros.
    const uint8_t zero[8] = {};
    for (uint32_t level = 0; level < levels; ++level) {
        glClearTexImage(made->name_, static_cast<GLint>(level), gl.format, gl.type, zero);
    }
    // A failed name needs no earlier exit: calls on name 0 only raise GL errors, and this check
    // catches both.
    if (made->name_ == 0 || glGetError() != GL_NO_ERROR) {
        return kInvalidCall;
    }
    made->width_ = width;
    made->height_ = height;
    made->depth_ = depth;
    made->levels_ = levels;
    made->format_ = format;
    made->staging_.resize(levels);
    texture = std::move(made);
    return kOk;
}

}  // namespace qz::platform::d3d
