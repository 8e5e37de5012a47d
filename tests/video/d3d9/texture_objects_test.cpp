// Texture objects on the headless device: the sampler settings a texture carries reach the
// stage it is bound to, normal maps made from a height texture, and fills and loads of the
// half-float formats.
#include "platform/d3d/d3d_pipeline.h"
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

using TextureObjects = DeviceInTempFolder;

uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The eight sampler states a bind sets, as the layer holds them for one stage: address U, V,
// W, mag, min and mip filter, mip bias (the float's bits), maximum anisotropy.
std::vector<uint32_t> StageSampler(d3d::Pipeline& pipeline, uint32_t stage) {
    std::vector<uint32_t> states;
    for (uint32_t type : {1u, 2u, 3u, 5u, 6u, 7u, 8u, 10u}) {
        states.push_back(pipeline.GetSamplerState(stage, type));
    }
    return states;
}

TEST_F(TextureObjects, BindingATextureSetsItsSamplerSettingsOnTheStage) {
    const qzTextureDesc desc{kTextureA8R8G8B8, 0, 4, 4, 4, 4, 1};
    std::unique_ptr<qzTexture> plain(video_->CreateTexture(desc, 0));
    std::unique_ptr<qzTexture> sharp(video_->CreateTexture(desc, 0));
    std::unique_ptr<qzTexture> alsoPlain(video_->CreateTexture(desc, 0));
    ASSERT_TRUE(plain && sharp && alsoPlain);
    sharp->SetAddressU(3);
    sharp->SetAddressV(4);
    sharp->SetAddressW(2);
    sharp->SetFilter(false, 2);
    sharp->SetMipFilter(false);
    sharp->SetMipBias(1.0f);
    static_cast<qzD3D9Texture*>(sharp->GetNative())->maxAnisotropy = 4;
    d3d::Pipeline& pipeline = *video_->Pipeline();

    const std::vector<uint32_t> plainStates = {1, 1, 1, 2, 2, 2, FloatBits(-1.5f), 1};
    const std::vector<uint32_t> sharpStates = {3, 4, 2, 1, 1, 0, FloatBits(-0.5f), 4};
    video_->SetTexture(2, plain.get());
    EXPECT_EQ(StageSampler(pipeline, 2), plainStates);
    video_->SetTexture(2, sharp.get());
    EXPECT_EQ(StageSampler(pipeline, 2), sharpStates);
    // Vertex samplers take the settings as well.
    video_->SetTexture(258, sharp.get());
    EXPECT_EQ(StageSampler(pipeline, 258), sharpStates);
    // Other stages keep the layer's defaults.
    EXPECT_EQ(StageSampler(pipeline, 3), (std::vector<uint32_t>{1, 1, 1, 1, 1, 0, 0, 1}));

    // The switch count and the state cache stay exact: the same texture again costs nothing,
    // another texture with equal settings costs a switch but no sampler state.
    video_->SetTexture(2, plain.get());
    const uint32_t switches = video_->textureSwitches;
    const uint32_t samplerCalls = pipeline.Calls().samplerStates;
    video_->SetTexture(2, plain.get());
    EXPECT_EQ(video_->textureSwitches, switches);
    EXPECT_EQ(pipeline.Calls().samplerStates, samplerCalls);
    video_->SetTexture(2, alsoPlain.get());
    EXPECT_EQ(video_->textureSwitches, switches + 1);
    EXPECT_EQ(pipeline.Calls().samplerStates, samplerCalls);
    // Unbinding changes no sampler state.
    video_->SetTexture(2, nullptr);
    EXPECT_EQ(pipeline.Calls().samplerStates, samplerCalls);
    EXPECT_EQ(StageSampler(pipeline, 2), plainStates);

    // A mode set forgets what the caches knew: the next bind sets every state again.
    video_->SetVideoMode(nullptr, {16, 16}, 1);
    const uint32_t afterReset = video_->Pipeline()->Calls().samplerStates;
    video_->SetTexture(2, sharp.get());
    EXPECT_EQ(video_->Pipeline()->Calls().samplerStates, afterReset + 8);
    EXPECT_EQ(StageSampler(*video_->Pipeline(), 2), sharpStates);
}

// Reads level 0 of a 32-bit texture back as words.
std::vector<uint32_t> Texels(qzTexture& texture, int32_t width, int32_t height) {
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    const qzLockedBits locked = texture.Lock({0, 0, width, height}, 0);
    if (locked.bits == nullptr) {
        return {};
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(&texels[static_cast<size_t>(y) * width],
                    static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                    static_cast<size_t>(width) * 4);
    }
    texture.Unlock(0);
    return texels;
}

// Heights in red only (green and blue hold noise the map must ignore):
//     row 0:  0 255 255   0
//     row 1:  0 255   0   0
// Each slope is 0 or +-1, so each expected texel is worked out by hand: the normal
// (-1, 0, 1) / sqrt 2 is (37, 128, 218) once biased, (1, 1, 1) / sqrt 3 is (201, 201, 201).
TEST_F(TextureObjects, NormalMapsTakeTheRedChannelsSlopesRightAndDownWrapping) {
    const qzTextureDesc desc{kTextureA8R8G8B8, 0, 4, 2, 4, 2, 1};
    std::unique_ptr<qzTexture> heights(video_->CreateTexture(desc, 0));
    std::unique_ptr<qzTexture> normals(video_->CreateTexture(desc, 0));
    ASSERT_TRUE(heights && normals);
    const std::vector<uint32_t> red = {0xFF003A91, 0xFFFF12C4, 0xFFFF7700, 0xFF0055AA,
                                       0xFF00FFFF, 0xFFFF0000, 0xFF000000, 0x0000CDEF};
    heights->LoadFromMemory({0, 0, 4, 2}, 0, {red.data(), 16}, kTextureA8R8G8B8);

    constexpr uint32_t kFlat = 0xFF8080FF;
    normals->GenerateNormalMap(heights.get(), 1.0f);
    EXPECT_EQ(Texels(*normals, 4, 2),
              (std::vector<uint32_t>{// up to the right; flat; down right and below; flat
                                     // across the wrap to column 0
                                     0xFF2580DA, kFlat, 0xFFC9C9C9, kFlat,
                                     // up to the right; down to the right; up below
                                     // (row 0 wraps under row 1); flat
                                     0xFF2580DA, 0xFFDA80DA, 0xFF8025DA, kFlat}));

    // The amplitude scales the slopes: (-0.5, 0, 1) over its length.
    normals->GenerateNormalMap(heights.get(), 0.5f);
    EXPECT_EQ(Texels(*normals, 4, 2)[0], 0xFF4680F2u);
    // With no slope at all every texel is flat, whatever the amplitude.
    heights->Fill({0, 0, 4, 2}, {0.5f, 0.2f, 0.9f, 1.0f});
    normals->GenerateNormalMap(heights.get(), 100.0f);
    EXPECT_EQ(Texels(*normals, 4, 2), std::vector<uint32_t>(8, kFlat));
}

TEST_F(TextureObjects, NormalMapWithoutAReadableSourceIsReportedAndChangesNothing) {
    const qzTextureDesc desc{kTextureA8R8G8B8, 0, 2, 2, 2, 2, 1};
    std::unique_ptr<qzTexture> normals(video_->CreateTexture(desc, 0));
    ASSERT_NE(normals, nullptr);
    normals->Fill({0, 0, 2, 2}, {1.0f, 0.0f, 0.0f, 1.0f});
    qzTextureDesc cubeDesc = desc;
    cubeDesc.kind = kTextureKindCube;
    std::unique_ptr<qzTexture> cube(video_->CreateTexture(cubeDesc, 0));
    for (qzTexture* source : {static_cast<qzTexture*>(nullptr), cube.get()}) {
        LogCapture log;
        normals->GenerateNormalMap(source, 1.0f);
        EXPECT_EQ(log.Count(u"Failed generating normalmap"), 1u);
    }
    EXPECT_EQ(Texels(*normals, 2, 2), std::vector<uint32_t>(4, 0xFFFF0000u));
}

// Texels of an A16B16G16R16F level: red, green, blue, alpha halves per texel.
std::vector<uint16_t> Halves(qzTexture& texture, int32_t width, int32_t height) {
    std::vector<uint16_t> halves(static_cast<size_t>(width) * height * 4);
    const qzLockedBits locked = texture.Lock({0, 0, width, height}, 0);
    if (locked.bits == nullptr) {
        return {};
    }
    for (int32_t y = 0; y < height; ++y) {
        std::memcpy(&halves[static_cast<size_t>(y) * width * 4],
                    static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                    static_cast<size_t>(width) * 8);
    }
    texture.Unlock(0);
    return halves;
}

constexpr uint16_t kHalfZero = 0x0000;
constexpr uint16_t kHalfOne = 0x3C00;

TEST_F(TextureObjects, HalfFloatTexturesAreFilledAndLoadedThroughFloats) {
    const qzTextureDesc desc{kTextureA16B16G16R16F, 0, 2, 1, 2, 1, 1};
    std::unique_ptr<qzTexture> half(video_->CreateTexture(desc, 0));
    ASSERT_NE(half, nullptr);
    ASSERT_EQ(half->GetFormat(), kTextureA16B16G16R16F);
    // The colour packs as 8-bit channels first (0.5 truncates to 127), each then the nearest
    // half: 127 / 255 is 0x37F8.
    half->Fill({0, 0, 2, 1}, {1.0f, 0.5f, 0.0f, 1.0f});
    EXPECT_EQ(Halves(*half, 2, 1), (std::vector<uint16_t>{kHalfOne, 0x37F8, kHalfZero, kHalfOne,
                                                          kHalfOne, 0x37F8, kHalfZero, kHalfOne}));
    // A half-float source keeps what 8 bits cannot hold: 2.5, -1 and 1/1024.
    const std::vector<uint16_t> source = {0x4100, 0xBC00,    0x1400,   0x3800,
                                          0x7C00, kHalfZero, kHalfOne, kHalfZero};
    half->LoadFromMemory({0, 0, 2, 1}, 0, {source.data(), 16}, kTextureA16B16G16R16F);
    EXPECT_EQ(Halves(*half, 2, 1), source);

    // G16R16F is made as four channels (the adapter has no two-channel float format); its
    // missing blue and alpha read as 1.
    qzTextureDesc twoChannels = desc;
    twoChannels.format = kTextureG16R16F;
    std::unique_ptr<qzTexture> widened(video_->CreateTexture(twoChannels, 0));
    ASSERT_NE(widened, nullptr);
    EXPECT_EQ(widened->GetFormat(), kTextureA16B16G16R16F);
    const std::vector<uint16_t> redGreen = {0x4100, 0xBC00, 0x3800, 0x3400};
    widened->LoadFromMemory({0, 0, 2, 1}, 0, {redGreen.data(), 8}, kTextureG16R16F);
    EXPECT_EQ(Halves(*widened, 2, 1), (std::vector<uint16_t>{0x4100, 0xBC00, kHalfOne, kHalfOne,
                                                             0x3800, 0x3400, kHalfOne, kHalfOne}));

    // Into 8-bit textures floats are clamped to 0..1 and rounded: 0.5 is 128, 2.5 is 255,
    // -1 is 0.
    const qzTextureDesc bytes{kTextureA8R8G8B8, 0, 2, 1, 2, 1, 1};
    std::unique_ptr<qzTexture> narrow(video_->CreateTexture(bytes, 0));
    ASSERT_NE(narrow, nullptr);
    const std::vector<uint16_t> mixed = {0x3800, 0x4100,    0xBC00, 0x3C00,
                                         0x7E00, kHalfZero, 0x3400, 0x3800};
    narrow->LoadFromMemory({0, 0, 2, 1}, 0, {mixed.data(), 16}, kTextureA16B16G16R16F);
    // The second texel's red is not a number: it reads as 0.
    EXPECT_EQ(Texels(*narrow, 2, 1), (std::vector<uint32_t>{0xFF80FF00, 0x80000040}));
    const std::vector<uint16_t> redOnly = {0x3400, 0x3C00};
    qzTextureDesc oneChannel = desc;
    oneChannel.format = kTextureR16F;
    std::unique_ptr<qzTexture> single(video_->CreateTexture(oneChannel, 0));
    ASSERT_NE(single, nullptr);
    // R16F is made as R32F, the one-channel float format the adapter has: the halves widen
    // exactly (a shadow map's depths are read back and loaded so, without losing a bit).
    ASSERT_EQ(single->GetFormat(), kTextureR32F);
    single->LoadFromMemory({0, 0, 2, 1}, 0, {redOnly.data(), 4}, kTextureR16F);
    const std::vector<uint32_t> words = Texels(*single, 2, 1);
    ASSERT_EQ(words.size(), 2u);
    float reds[2];
    std::memcpy(reds, words.data(), sizeof reds);
    EXPECT_EQ(reds[0], 0.25f);
    EXPECT_EQ(reds[1], 1.0f);
    const std::vector<float> fine = {0.123456f, 0.999001f};
    single->LoadFromMemory({0, 0, 2, 1}, 0, {fine.data(), 8}, kTextureR32F);
    std::memcpy(reds, Texels(*single, 2, 1).data(), sizeof reds);
    EXPECT_EQ(reds[0], fine[0]);
    EXPECT_EQ(reds[1], fine[1]);
}

}  // namespace
