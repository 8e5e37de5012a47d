/*
 * Turns .QZT bytes into a `qzTextureFile` and back, field by field in stored order.
 * `ReadTextureFile` checks the header, then hands one `Reader` either to `ReadVersion2` or to
 * `ReadFrame` for each frame, so the cursor's position is the link between the steps and the order
 * of reads is the file layout. `WriteTextureFile` has to mirror that order for the round trip to
 * hold. The CRC functions work on finished bytes, so `StoreTextureFileCrc` belongs after
 * `WriteTextureFile`.
 */
#include "video/formats/texture_file.h"

#include "foundation/name_hash.h"

#include <cstring>

namespace {

// A cursor over the file's bytes that refuses to run past the end.
class Reader {
public:
    // Keeps a bare pointer, so the bytes must outlive the reader.
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

    // `pos_` never passes `size_`, so this cannot wrap; the bounds checks rest on it.
    size_t Left() const { return size_ - pos_; }
    // On failure neither the target nor the cursor changes.
    bool Bytes(void* target, size_t count) {
        if (count > Left()) {
            return false;
        }
        if (count != 0) {
            std::memcpy(target, bytes_ + pos_, count);
        }
        pos_ += count;
        return true;
    }
    bool U8(uint8_t& value) { return Bytes(&value, 1); }
    bool U32(uint32_t& value) {
        uint8_t b[4];
        if (!Bytes(b, 4)) {
            return false;
        }
        // Low byte first: 00 01 00 00 gives 256. The casts come before the shifts because a byte
        // would otherwise promote to a signed int, and a top byte of 128 or more would reach its
        // sign bit.
        value = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
        return true;
    }
    bool Float(float& value) {
        uint32_t bits = 0;
        if (!U32(bits)) {
            return false;
        }
        std::memcpy(&value, &bits, 4);
        return true;
    }
    // A byte count followed by that many bytes.
    bool Block(std::vector<uint8_t>& out) {
        uint32_t n = 0;
        // The count is compared with the bytes left before `out` is sized. On failure the count
        // itself has already been consumed, so callers give up instead of trying again.
        if (!U32(n) || n > Left()) {
            return false;
        }
        out.assign(bytes_ + pos_, bytes_ + pos_ + n);
        pos_ += n;
        return true;
    }
    void Rest(std::vector<uint8_t>& out) {
        out.assign(bytes_ + pos_, bytes_ + size_);
        pos_ = size_;
    }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t pos_ = 0;
};

class Writer {
public:
    void Bytes(const void* data, size_t count) {
        const auto* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + count);
    }
    void U8(uint8_t value) { out.push_back(value); }
    void U32(uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(value >> (8 * i)));
        }
    }
    void Float(float value) {
        uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        U32(bits);
    }
    // An empty vector still writes its four count bytes, which `Reader::Block` expects.
    void Block(const std::vector<uint8_t>& bytes) {
        U32(static_cast<uint32_t>(bytes.size()));
        Bytes(bytes.data(), bytes.size());
    }

    std::vector<uint8_t> out;
};

// The smallest a frame can be: descriptor, address bytes, bias.
constexpr size_t kFrameHeadBytes = kTextureDescBytes + 3 + 4;

bool ReadFrame(Reader& in, qzTextureFileFrame& frame) {
    uint8_t desc[kTextureDescBytes];
    if (!in.Bytes(desc, sizeof desc)) {
        return false;
    }
    // The descriptor comes first because its kind and level count decide how many images follow.
    frame.desc = ReadTextureDesc(desc);
    if (frame.desc.kind != kTextureKind2D && frame.desc.kind != kTextureKindCube) {
        return false;
    }
    if (!in.U8(frame.address[0]) || !in.U8(frame.address[1]) || !in.U8(frame.address[2]) ||
        !in.Float(frame.mipBias)) {
        return false;
    }
    const uint64_t faces = frame.desc.kind == kTextureKindCube ? 6 : 1;
    // Each image has at least its 4-byte count: more than the bytes left can hold is damage.
    const uint64_t images = faces * frame.desc.mipLevels;
    // Worked out in 64 bits, so 6 times a huge level count cannot wrap. A cube with 3 levels has
    // 18 images and needs at least 72 bytes here.
    if (images > in.Left() / 4) {
        return false;
    }
    frame.images.resize(images);
    for (std::vector<uint8_t>& image : frame.images) {
        if (!in.Block(image)) {
            return false;
        }
    }
    return true;
}

bool ReadVersion2(Reader& in, qzTextureFile& file) {
    // The chain stops at the first failure and runs left to right, so its order is the layout: the
    // bias at offset 11, the format byte at 31, the level count at 32.
    uint32_t mipLevels = 0;
    qzTextureFileLevel first;
    if (!in.Float(file.mipBias) || !in.Bytes(file.unused15, 4) || !in.U32(file.usedWidth) ||
        !in.U32(file.usedHeight) || !in.U32(file.unused27) || !in.U8(file.pixelFormat) ||
        !in.U32(mipLevels) || !in.U32(first.width) || !in.U32(first.height)) {
        return false;
    }
    // Zero is refused first, since `mipLevels - 1` would wrap; it also means a file that reads
    // well has a `levels[0]`. Later levels need 12 bytes each (width, height, count), the first
    // just its 4-byte count because its sides are already read. With 40 bytes left, 4 levels can
    // pass: 4 + 3 x 12 = 40.
    if (mipLevels == 0 || mipLevels - 1 > in.Left() / 12 || mipLevels > in.Left() / 4) {
        return false;
    }
    if (!in.Block(first.bytes)) {
        return false;
    }
    file.levels.reserve(mipLevels);
    file.levels.push_back(std::move(first));
    for (uint32_t level = 1; level < mipLevels; ++level) {
        qzTextureFileLevel next;
        if (!in.U32(next.width) || !in.U32(next.height) || !in.Block(next.bytes)) {
            return false;
        }
        file.levels.push_back(std::move(next));
    }
    return true;
}

}  // namespace

bool ReadTextureFile(const uint8_t* bytes, size_t size, qzTextureFile& file) {
    // Clears what an earlier read left in `file`. After a failure it may be partly filled, so
    // callers must not use it.
    file = {};
    if (bytes == nullptr || size < 11 || bytes[0] != 'Q' || bytes[1] != 'Z' || bytes[2] != '2') {
        return false;
    }
    Reader in(bytes, size);
    uint8_t magic[3];
    // Cannot fail: the 11 bytes asked for above cover the magic, version and CRC.
    in.Bytes(magic, 3);
    // The stored CRC is carried along here, not compared with the bytes.
    if (!in.U32(file.version) || !in.U32(file.crc) || file.version > 2) {
        return false;
    }
    if (file.version == 2) {
        if (!ReadVersion2(in, file)) {
            return false;
        }
        in.Rest(file.trailing);
        return true;
    }
    // Version 0 stores no frame count and has exactly one frame.
    uint32_t frameCount = 1;
    if (!in.U32(file.unused11) || (file.version == 1 && !in.U32(frameCount))) {
        return false;
    }
    if (frameCount > in.Left() / kFrameHeadBytes) {
        return false;
    }
    file.frames.resize(frameCount);
    for (qzTextureFileFrame& frame : file.frames) {
        if (!ReadFrame(in, frame)) {
            return false;
        }
    }
    // `Animated` looks at `frames.size()`, so the frames must be in place first. A count of 0 also
    // lands here, and then only an empty sequence passes, as no entry can name a frame.
    if (file.Animated()) {
        uint32_t length = 0;
        if (!in.U32(length) || length > in.Left() / 8) {
            return false;
        }
        file.sequence.resize(length);
        for (qzTextureSequenceEntry& entry : file.sequence) {
            // These reads cannot fail: the length check above set aside 8 bytes for each entry.
            in.U32(entry.frame);
            in.Float(entry.duration);
            // An entry must name one of the file's frames; anything else is damage.
            if (entry.frame >= frameCount) {
                return false;
            }
        }
        if (!in.U32(file.loopStart)) {
            return false;
        }
    }
    in.Rest(file.trailing);
    return true;
}

std::vector<uint8_t> WriteTextureFile(const qzTextureFile& file) {
    Writer out;
    out.Bytes("QZ2", 3);
    out.U32(file.version);
    // Written as it stands in `file`, not computed from the new bytes.
    out.U32(file.crc);
    if (file.version == 2) {
        out.Float(file.mipBias);
        out.Bytes(file.unused15, 4);
        out.U32(file.usedWidth);
        out.U32(file.usedHeight);
        out.U32(file.unused27);
        out.U8(file.pixelFormat);
        out.U32(static_cast<uint32_t>(file.levels.size()));
        for (size_t level = 0; level < file.levels.size(); ++level) {
            out.U32(file.levels[level].width);
            out.U32(file.levels[level].height);
            out.Block(file.levels[level].bytes);
        }
    } else {
        out.U32(file.unused11);
        // The count exists in version 1 only; writing it for version 0 would shift all that
        // follows.
        if (file.version == 1) {
            out.U32(static_cast<uint32_t>(file.frames.size()));
        }
        for (const qzTextureFileFrame& frame : file.frames) {
            uint8_t desc[kTextureDescBytes];
            WriteTextureDesc(frame.desc, desc);
            out.Bytes(desc, sizeof desc);
            out.Bytes(frame.address, 3);
            out.Float(frame.mipBias);
            for (const std::vector<uint8_t>& image : frame.images) {
                out.Block(image);
            }
        }
        if (file.Animated()) {
            out.U32(static_cast<uint32_t>(file.sequence.size()));
            for (const qzTextureSequenceEntry& entry : file.sequence) {
                out.U32(entry.frame);
                out.Float(entry.duration);
            }
            out.U32(file.loopStart);
        }
    }
    out.Bytes(file.trailing.data(), file.trailing.size());
    // `out.out` is a member, so without the move the whole buffer would be copied.
    return std::move(out.out);
}

uint32_t TextureFileCrc(const uint8_t* bytes, size_t size) {
    // The hash starts behind the stored CRC (bytes 7 to 10), so stamping a file does not change
    // its own CRC.
    return size <= 16 ? 0 : HashBytes(0, bytes + 16, static_cast<uint32_t>(size - 16));
}

void StoreTextureFileCrc(std::vector<uint8_t>& bytes) {
    if (bytes.size() <= 16) {
        return;
    }
    const uint32_t crc = TextureFileCrc(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) {
        // Offset 7 is the 3-byte magic plus the 4-byte version; the low byte goes first, as
        // `Reader::U32` reads it.
        bytes[7 + i] = static_cast<uint8_t>(crc >> (8 * i));
    }
}

bool TextureFileFormatCode(uint8_t pixelFormat, uint32_t& code) {
    switch (pixelFormat) {
        case 0:
            code = 0;
            return true;
        case 5:
            code = 2;
            return true;
        case 8:
            code = 4;
            return true;
        case 9:
            code = 5;
            return true;
        case 10:
            code = 6;
            return true;
        default:
            // For an unknown byte `code` keeps the value the caller gave it.
            return false;
    }
}
