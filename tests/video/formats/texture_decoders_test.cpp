// The texture decoders on the headless device: texture files and image files become textures
// with exactly the stored texels, damaged files none, and unknown names the fallback texture.
#include "video/formats/texture_decoders.h"

#include "app/window.h"
#include "foundation/name_hash.h"
#include "platform/d3d/d3d_texture.h"
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/d3d9_cube_texture.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/image_file.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

// Checks the decoders end to end: a test writes a file into the temp folder, has a decoder open it
// by name on the fixture's device, and compares what reaches the native D3D9 texture with what was
// written. The texture files are mostly built from structures through the writer, while the small
// image files are spelled out byte by byte. Readback goes through the native object, so a wrong
// upload shows even if the wrapper's fields look right. Decoded textures are held in owning
// pointers and released at the end of the test. The last test needs no device and works on the
// global factory.
class TextureDecoders : public DeviceInTempFolder {
protected:
    static std::vector<uint32_t> Texels(qzTexture* texture, uint32_t level = 0) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(
            static_cast<qzD3D9Texture*>(texture->GetNative())->Texture()->ReadLevel(level, bytes));
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        return words;
    }
    // Inverse of Texels: words keep the machine's byte order, so on a little-endian machine
    // 0xFF102030 is stored as 30 20 10 FF, the B, G, R, A order of the format.
    static std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        return bytes;
    }
};

TEST_F(TextureDecoders, TextureFilesLoadEveryLevelExactly) {
    qzTextureFile file;
    file.version = 0;
    qzTextureFileFrame frame;
    // The order is format, kind, four sizes, then the level count. With 2 x 2 and two levels the
    // file needs images of 16 and 4 bytes, which the two vectors below supply.
    frame.desc = {kTextureA8R8G8B8, 0, 2, 2, 2, 2, 2};
    frame.address[0] = 3;
    const std::vector<uint32_t> level0 = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};
    const std::vector<uint32_t> level1 = {0x12345678};
    frame.images = {Bytes(level0), Bytes(level1)};
    file.frames = {frame};
    WriteBytes("a.qzt", WriteTextureFile(file));

    qzTextureDecoderQZT decoder;
    std::unique_ptr<qzTexture> texture(
        static_cast<qzTexture*>(decoder.Decode(u"a.qzt", 42, video_.get())));
    // A failed decode returns null, which stays null through the cast, so this has to stop the
    // test before the native object is fetched.
    ASSERT_NE(texture, nullptr);
    auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
    // The second argument of Decode must arrive unchanged as the key of the native object.
    EXPECT_EQ(object->key, 42u);
    EXPECT_EQ(object->addressU, 3u);
    // The test never sets a bias, so -1.5 is what a frame left at its defaults ends up with. A
    // changed default shows up here.
    EXPECT_EQ(object->mipBias, -1.5f);
    EXPECT_EQ(texture->GetName().View(), u"a.qzt");
    EXPECT_EQ(Texels(texture.get(), 0), level0);
    EXPECT_EQ(Texels(texture.get(), 1), level1);
}

TEST_F(TextureDecoders, BlockLevelsSmallerThanABlockLoadWhole) {
    // DXT1, 4 x 4 with levels of 2 x 2 and 1 x 1: each level is one 8-byte block. A level
    // stored with the 4 bytes that width x 16 / 8 gives is short of its block and is left out.
    qzTextureFile file;
    qzTextureFileFrame frame;
    frame.desc = {kTextureDXT1, 0, 4, 4, 4, 4, 3};
    // A DXT1 block is two 16-bit colours followed by 2-bit indices for 16 texels. Both colours are
    // 0xFFFF and every index is 0, so the whole block is white.
    const std::vector<uint8_t> white = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0};
    // Only the middle level is cut to 4 bytes. The full level after it proves that a skipped level
    // does not shift or stop the ones that follow.
    frame.images = {white, std::vector<uint8_t>(white.begin(), white.begin() + 4), white};
    file.frames = {frame};
    WriteBytes("d.qzt", WriteTextureFile(file));
    qzTextureDecoderQZT decoder;
    std::unique_ptr<qzTexture> texture(
        static_cast<qzTexture*>(decoder.Decode(u"d.qzt", 0, video_.get())));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetFormat(), kTextureDXT1);
    d3d::Texture* layer = static_cast<qzD3D9Texture*>(texture->GetNative())->Texture();
    for (uint32_t level = 0; level < 3; ++level) {
        std::vector<uint8_t> blocks;
        ASSERT_TRUE(layer->ReadLevel(level, blocks));
        // The skipped level still exists in the texture and reads back as one block of zeros,
        // since nothing was copied into it.
        EXPECT_EQ(blocks, level == 1 ? std::vector<uint8_t>(8, 0) : white) << level;
    }
}

TEST_F(TextureDecoders, CubeFilesFillEachFace) {
    qzTextureFile file;
    qzTextureFileFrame frame;
    frame.desc = {kTextureA8R8G8B8, kTextureKindCube, 2, 2, 2, 2, 1};
    for (uint32_t face = 0; face < 6; ++face) {
        // Images are stored face by face. Each face gets its own number in the blue channel, for
        // example 0xFF000003 for face 3, so swapped faces cannot pass unnoticed.
        frame.images.push_back(Bytes(std::vector<uint32_t>(4, 0xFF000000u + face)));
    }
    file.frames = {frame};
    WriteBytes("sky.qzt", WriteTextureFile(file));
    qzTextureDecoderQZT decoder;
    std::unique_ptr<qzTexture> texture(
        static_cast<qzTexture*>(decoder.Decode(u"sky.qzt", 0, video_.get())));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetKind(), kTextureKindCube);
    auto* cube = static_cast<qzCubeTexture*>(texture.get());
    // Valid faces are 0 to 5; the first index past them must give null instead of reading beyond
    // the faces.
    EXPECT_EQ(cube->GetFace(6), nullptr);
    auto* object = static_cast<qzD3D9CubeTexture*>(texture->GetNative());
    for (uint32_t face = 0; face < 6; ++face) {
        EXPECT_EQ(cube->GetFace(face)->GetKind(), kTextureKindCubeFace);
        EXPECT_EQ(cube->GetFace(face)->GetUsedWidth(), 2.0f);
        std::vector<uint8_t> bytes;
        // The third argument picks the face. Its 2 x 2 texels of 4 bytes make the 16 bytes copied
        // below.
        ASSERT_TRUE(object->Texture()->ReadLevel(0, bytes, face));
        std::vector<uint32_t> texels(4);
        std::memcpy(texels.data(), bytes.data(), 16);
        EXPECT_EQ(texels, std::vector<uint32_t>(4, 0xFF000000u + face)) << face;
    }
    // Faces save as 24-bit TGA files, the cube as six BMP files named after the face.
    cube->GetFace(3)->SaveToFile(u"face.tga");
    // The face number goes before the last ending only: "sky.out.tga" becomes "sky.out_3.tga", and
    // the earlier dot stays part of the name.
    cube->SaveToFile(u"sky.out.tga");
    for (const char* name : {"face.tga", "sky.out_3.tga", "sky.out_5.tga"}) {
        std::ifstream in(name, std::ios::binary);
        const std::vector<uint8_t> saved{std::istreambuf_iterator<char>(in), {}};
        qzImage image;
        ASSERT_TRUE(DecodeImage(saved.data(), saved.size(), image)) << name;
        // In "sky.out_3.tga" the digit is character 8, while "face.tga" is known to hold face 3.
        // The same first-letter test picks the byte checked below: byte 16 of a TGA header is its
        // bits per pixel, and a BMP file starts with 'B'.
        const uint32_t face = name[0] == 'f' ? 3 : name[8] - '0';
        // 24-bit files carry no alpha. The comparison holds because the source texels are opaque
        // and decoding fills in 0xFF.
        EXPECT_EQ(image.argb, std::vector<uint32_t>(4, 0xFF000000u + face)) << name;
        // The face: a 24-bit TGA; the cube's faces: BMP files whatever the name says.
        EXPECT_EQ(saved[name[0] == 'f' ? 16 : 0], name[0] == 'f' ? 24 : 'B') << name;
    }

    // A loaded cube is managed: a reset keeps every face.
    video_->SetVideoMode(nullptr, {8, 8}, 1);
    std::vector<uint8_t> bytes;
    // The native object fetched before the reset is used again, so the reset must keep that object
    // alive as well as its texels. Face 5 is the last one to be restored.
    ASSERT_TRUE(object->Texture()->ReadLevel(0, bytes, 5));
    std::vector<uint32_t> texels(4);
    std::memcpy(texels.data(), bytes.data(), 16);
    EXPECT_EQ(texels, std::vector<uint32_t>(4, 0xFF000005u));
}

TEST_F(TextureDecoders, Version2SizesDecideAddressingAndMipFiltering) {
    for (uint32_t width : {6u, 4u}) {
        qzTextureFile file;
        file.version = 2;
        file.usedWidth = width;
        file.usedHeight = 4;
        std::vector<uint32_t> texels(width * 4);
        for (uint32_t i = 0; i < texels.size(); ++i) {
            // The largest index is 23, giving 0x172E45. No channel carries into the next, so every
            // texel is distinct and a wrong row length would show at width 6.
            texels[i] = 0xFF000000u | i * 0x010203u;
        }
        // Version 2 keeps its images in levels, each with its own width and height, where the
        // other versions tested here use frames.
        file.levels = {{width, 4, Bytes(texels)}};
        WriteBytes("b.qzt", WriteTextureFile(file));
        qzTextureDecoderQZT decoder;
        std::unique_ptr<qzTexture> texture(
            static_cast<qzTexture*>(decoder.Decode(u"b.qzt", 0, video_.get())));
        ASSERT_NE(texture, nullptr);
        auto* object = static_cast<qzD3D9Texture*>(texture->GetNative());
        // 6 is not a power of two and 4 is. In Direct3D's numbering the first gets clamp (3) and
        // no mip filter (0), the second wrap (1) and linear (2). The height is 4 both times, so
        // the width alone switches both axes.
        const bool clamped = width == 6;
        EXPECT_EQ(object->addressU, clamped ? 3u : 1u);
        EXPECT_EQ(object->addressV, clamped ? 3u : 1u);
        EXPECT_EQ(object->mipFilter, clamped ? 0u : 2u);
        EXPECT_EQ(Texels(texture.get()), texels);
    }
}

TEST_F(TextureDecoders, DamagedAndShortTextureFilesGiveNoTexture) {
    qzTextureDecoderQZT decoder;
    // Five bytes end inside the 32-bit version that follows the three-byte magic.
    WriteBytes("short.qzt", {'Q', 'Z', '2', 0, 0});
    EXPECT_EQ(decoder.Decode(u"short.qzt", 0, video_.get()), nullptr);
    WriteBytes("version.qzt", {'Q', 'Z', '2', 9, 0, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(decoder.Decode(u"version.qzt", 0, video_.get()), nullptr);
    // This file is never written. The decoder itself answers null for it and makes no substitute
    // texture.
    EXPECT_EQ(decoder.Decode(u"absent.qzt", 0, video_.get()), nullptr);

    // A level whose byte count is shorter than its size is left out, the rest still loads.
    qzTextureFile file;
    qzTextureFileFrame frame;
    frame.desc = {kTextureA8R8G8B8, 0, 2, 2, 2, 2, 2};
    // Level 0 needs 2 x 2 x 4 = 16 bytes but gets 3; level 1 has its full 4. Below, level 0
    // therefore reads as zeros and level 1 as written.
    frame.images = {std::vector<uint8_t>(3, 0xFF), Bytes({0xFFFFFFFF})};
    file.frames = {frame};
    WriteBytes("c.qzt", WriteTextureFile(file));
    std::unique_ptr<qzTexture> texture(
        static_cast<qzTexture*>(decoder.Decode(u"c.qzt", 0, video_.get())));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(Texels(texture.get(), 0), std::vector<uint32_t>(4, 0));
    EXPECT_EQ(Texels(texture.get(), 1), std::vector<uint32_t>({0xFFFFFFFF}));
}

TEST_F(TextureDecoders, ImageFilesBecomeTexturesOfTheirTexels) {
    // 2 x 2, 24 bits, bottom row first: blue, white; then red, green.
    WriteBytes("p.tga", {0, 0,  2, 0,    0, 0, 0,    0,    0,    0, 0, 0,    2, 0,    2,
                         0, 24, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0xFF, 0, 0xFF, 0});
    qzTextureDecoderImage decoder;
    std::unique_ptr<qzTexture> texture(
        static_cast<qzTexture*>(decoder.Decode(u"p.tga", 5, video_.get())));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetName().View(), u"p.tga");
    // The file stores its bottom row first and each texel as B, G, R. Red and green coming out
    // first prove both the row flip and the channel order.
    EXPECT_EQ(Texels(texture.get()),
              std::vector<uint32_t>({0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF}));
    // Smaller levels down to 1 x 1, each texel the rounded mean of the four above it.
    ASSERT_EQ(texture->GetLevelCount(), 2u);
    // Each colour channel is 255 in two of the four texels: 510 / 4 = 127.5, rounded up to 128 or
    // 0x80. Alpha is 255 in all four and stays 255.
    EXPECT_EQ(Texels(texture.get(), 1), std::vector<uint32_t>({0xFF808080}));
    WriteBytes("broken.png", {0x89, 'P', 'N', 'G'});
    EXPECT_EQ(decoder.Decode(u"broken.png", 0, video_.get()), nullptr);
}

// A few bytes may claim a picture of gigabytes: 28 bytes of RLE TGA and a PNG header once
// froze the program for minutes, a 58-byte texture file took 2 GB. They are refused from what
// they claim, before anything is decoded or made.
TEST_F(TextureDecoders, PicturesClaimingMoreThanTheBudgetAreRefusedUnread) {
    // Type 10 is run-length true colour. The size bytes 00 40 are little-endian 0x4000 = 16384, so
    // at 32 bits the picture would take 1 GiB.
    std::vector<uint8_t> tga = {0,    0,    10,   0,    0,  0, 0,    0, 0, 0, 0, 0,
                                0x00, 0x40, 0x00, 0x40, 32, 8, 0xFF, 1, 2, 3, 4};
    tga.resize(28, 0);
    // The same size in a PNG header, where numbers are big-endian: 00 00 40 00 is 16384. The file
    // ends with this header and holds no image data.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0,
                                13,   'I', 'H', 'D', 'R',  0,    0,    0x40, 0, 0, 0,
                                0x40, 0,   8,   6,   0,    0,    0,    0,    0, 0, 0};
    WriteBytes("bomb.tga", tga);
    WriteBytes("bomb.png", png);
    qzTextureFile file;
    qzTextureFileFrame frame;
    frame.desc = {kTextureA8R8G8B8, 0, 16384, 16384, 16384, 16384, 0};
    file.frames = {frame};
    WriteBytes("bomb.qzt", WriteTextureFile(file));
    qzTextureFile cube;
    // One face is 64 MiB and six are 384 MiB, so the cube's claim has to be counted over its
    // faces, as the expected log line does.
    frame.desc = {kTextureA8R8G8B8, kTextureKindCube, 4096, 4096, 4096, 4096, 0};
    cube.frames = {frame};
    WriteBytes("cube.qzt", WriteTextureFile(cube));

    LogCapture log;
    qzTextureDecoderImage images;
    qzTextureDecoderQZT textures;
    EXPECT_EQ(images.Decode(u"bomb.tga", 0, video_.get()), nullptr);
    EXPECT_EQ(images.Decode(u"bomb.png", 0, video_.get()), nullptr);
    EXPECT_EQ(textures.Decode(u"bomb.qzt", 0, video_.get()), nullptr);
    EXPECT_EQ(textures.Decode(u"cube.qzt", 0, video_.get()), nullptr);
    for (const char16_t* said :
         {u"bomb.tga: a picture of 16384 x 16384 is larger than textures may be",
          u"bomb.png: a picture of 16384 x 16384 is larger than textures may be",
          u"bomb.qzt: a picture of 16384 x 16384 is larger than textures may be",
          u"cube.qzt: a picture of 4096 x 4096 x 6 faces is larger than textures may be"}) {
        size_t found = 0;
        for (const std::u16string& line : log.Lines()) {
            // Only lines that begin with the message count, and exactly one is wanted: a refusal
            // must be logged, but not twice.
            found += line.find(said) == 0;
        }
        EXPECT_EQ(found, 1u) << std::string(said, said + std::char_traits<char16_t>::length(said));
    }
    qzImage image;
    // The byte-level decoder must refuse by itself too, so callers that skip the texture decoders
    // get the same limit.
    EXPECT_FALSE(DecodeImage(tga.data(), tga.size(), image));
    EXPECT_FALSE(DecodeImage(png.data(), png.size(), image));
}

TEST_F(TextureDecoders, SavedTexturesReadBackAsTheirTexels) {
    qzTextureDesc desc{kTextureA8R8G8B8, 0, 3, 1, 3, 1, 1};
    std::unique_ptr<qzTexture> texture(CreateD3D9Texture(*video_, desc, 0));
    ASSERT_NE(texture, nullptr);
    // The alphas are full, half and zero. The last texel is white but fully transparent, so saving
    // must neither drop its colour nor multiply it by alpha.
    const std::vector<uint32_t> texels = {0xFF102030, 0x80405060, 0x00FFFFFF};
    texture->LoadFromMemory({0, 0, 3, 1}, 0, {texels.data(), 12}, kTextureA8R8G8B8);
    texture->Save(u"saved.png");
    std::ifstream in("saved.png", std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    qzImage image;
    ASSERT_TRUE(DecodeImage(bytes.data(), bytes.size(), image));
    EXPECT_EQ(image.argb, texels);
}

TEST(TextureDecoderChoice, EndingsPickTheDecoderWithoutRegardToCase) {
    // The decoder count of 2 at the end holds only if the second call adds nothing.
    RegisterTextureDecoders();
    RegisterTextureDecoders();  // once per process, however often asked
    EXPECT_NE(dynamic_cast<qzTextureDecoderImage*>(g_TextureFactory.FindDecoder(u"photo.jpg")),
              nullptr);
    EXPECT_NE(dynamic_cast<qzTextureDecoderQZT*>(g_TextureFactory.FindDecoder(u"Maps\\a.qzt")),
              nullptr);
    EXPECT_EQ(g_TextureFactory.decoders.size(), 2u);
}

}  // namespace
