// The device on the headless layer: clearing, reset, full-screen modes, the gamma ramp and the
// presentation interval. Rendering tests skip where no headless GL exists.
#include "video/d3d9/d3d9_video.h"
#include "app/window.h"
#include "foundation/decoder_factory.h"
#include "foundation/name_hash.h"
#include "foundation/property_list.h"
#include "platform/d3d/direct3d.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

namespace d3d = qz::platform::d3d;

// Only checks that headless GL is there; windows, modes and devices are left to the tests, which
// need different ones.
class HeadlessDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::string reason;
        if (!d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
    }
    // Gives one word per pixel of the back buffer. A failed read is reported but does not stop the
    // test, so callers check the size before they go over the pixels: a loop over an empty list
    // would pass.
    std::vector<uint32_t> ReadBack(qzD3D9Video& video) {
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(video.Device()->ReadBackBuffer(pixels));
        return pixels;
    }
};

// Writes each callback into a log that several listeners share, so the order between them shows as
// well. The log is held by reference and must outlive the listener.
class RecordingListener : public qzVideoListener {
public:
    RecordingListener(std::string name, std::vector<std::string>& log)
        : name_(std::move(name)), log_(log) {}
    void OnDeviceLost(qzVideo*) override { log_.push_back("lost " + name_); }
    void OnDeviceReset(qzVideo* video) override {
        // The width is read during the callback, which shows that the new size is already in place
        // when listeners hear of the reset.
        log_.push_back("reset " + name_ + " " + std::to_string(video->screenWidth));
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

TEST_F(HeadlessDevice, ClearFillsTheBackBufferWithThePackedColour) {
    auto window = qzWindow::CreateHeadless({0, 0, 64, 48}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {64, 48}, 1);
    ASSERT_TRUE(video.DeviceFlagBits() & qzD3D9Video::kDeviceExists);
    EXPECT_EQ(video.screenWidth, 64);
    EXPECT_EQ(video.viewportHeight, 48);

    video.BeginScene();
    // Channels truncate: 0.5 x 255 = 127.5 gives 0x7F, 0.25 gives 0x3F.
    video.Clear(kClearColour | kClearDepth | kClearStencil, {1.0f, 0.5f, 0.25f, 1.0f}, 1.0f, 0);
    video.EndScene();
    video.Present();
    std::vector<uint32_t> pixels = ReadBack(video);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    for (uint32_t pixel : pixels) {
        // ASSERT stops at the first wrong pixel, where EXPECT could report all 3072.
        ASSERT_EQ(pixel, 0xFFFF7F3Fu);
    }
}

TEST_F(HeadlessDevice, ResetTellsListenersInOrderAndLeavesTheBackBufferEmpty) {
    auto window = qzWindow::CreateHeadless({0, 0, 32, 32}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {32, 32}, 1);
    std::vector<std::string> log;
    // Declared after the device and the log, the listeners are destroyed before them and can still
    // leave the device's list.
    RecordingListener first("A", log);
    RecordingListener second("B", log);
    video.AddListener(&first);
    video.AddListener(&second);

    video.BeginScene();
    // Red goes in first, so zeros read after the reset cannot be what was drawn before it.
    video.Clear(kClearColour, {1.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    video.EndScene();
    video.SetVideoMode(nullptr, {40, 20}, 1);

    // Both listeners hear of the loss before either hears of the reset, and each round follows the
    // order in which they were added.
    EXPECT_EQ(log, (std::vector<std::string>{"lost A", "lost B", "reset A 40", "reset B 40"}));
    EXPECT_EQ(video.screenHeight, 20);
    std::vector<uint32_t> pixels = ReadBack(video);
    ASSERT_EQ(pixels.size(), 40u * 20u);
    for (uint32_t pixel : pixels) {
        ASSERT_EQ(pixel, 0u);
    }

    // A zero size changes nothing and tells nobody.
    log.clear();
    video.SetVideoMode(nullptr, {0, 20}, 1);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(video.screenWidth, 40);

    // A listener that goes away leaves the list; the device then tells only the other.
    video.RemoveListener(&second);
    EXPECT_EQ(second.owner, nullptr);
    // SetScreenSize takes listeners through the same loss and reset as a mode set.
    video.SetScreenSize({16, 16});
    EXPECT_EQ(log, (std::vector<std::string>{"lost A", "reset A 16"}));
}

TEST_F(HeadlessDevice, ListenerLeavesTheDeviceWhenDestroyed) {
    qzD3D9Video video;
    std::vector<std::string> log;
    {
        // The inner block ends the listener's life while the device is still there. Destroying it
        // must take it off the list, or the device would keep a dangling pointer.
        RecordingListener gone("gone", log);
        video.AddListener(&gone);
        EXPECT_EQ(gone.owner, &video);
    }
    EXPECT_TRUE(video.Listeners().empty());
}

TEST_F(HeadlessDevice, FullScreenTakesOnlyListedSizesFromTheFirstModeSetOn) {
    auto window = qzWindow::CreateHeadless({0, 0, 1024, 768}, true);
    qzD3D9Video video;
    // The display has to be described before the first mode set, which fills the mode list from
    // it. Of the three modes the R5G6B5 one is dropped, which leaves two.
    video.Direct3D().SetHeadlessDisplay({1920, 1080, 60, d3d::kFormatX8R8G8B8},
                                        {{640, 480, 60, d3d::kFormatX8R8G8B8},
                                         {1024, 768, 60, d3d::kFormatX8R8G8B8},
                                         {1024, 768, 60, d3d::kFormatR5G6B5}});
    // The first mode set is the configured one: it gets its size when the display lists it.
    video.SetVideoMode(window.get(), {1024, 768}, 1);
    EXPECT_EQ(video.screenWidth, 1024);
    EXPECT_EQ(video.screenHeight, 768);
    ASSERT_EQ(video.modes.size(), 2u);  // 8-bit RGB modes only
    EXPECT_EQ(video.modes[1].width, 1024);
    EXPECT_EQ(video.modes[1].bits, 32);
    EXPECT_EQ(video.desktopWidth, 1920);

    video.SetVideoMode(nullptr, {1024, 768}, 1);
    EXPECT_EQ(video.screenWidth, 1024);
    EXPECT_EQ(video.screenHeight, 768);
    video.SetVideoMode(nullptr, {1000, 700}, 1);
    EXPECT_EQ(video.screenWidth, 1920);  // neither listed nor 800 x 600: the desktop's size
    std::vector<uint32_t> pixels = ReadBack(video);
    EXPECT_EQ(pixels.size(), 1920u * 1080u);
}

TEST(FullScreenSize, TheAskedSizeWhenListedElse800x600ElseTheDesktop) {
    const std::vector<qzVideo::Mode> usual = {{640, 480, 32}, {800, 600, 32}, {1280, 1024, 32}};
    const std::vector<qzVideo::Mode> one = {{1280, 1024, 32}};  // a virtual display
    // The exact pair of width and height comes first, then 800 x 600 if listed, then the desktop.
    // With only 1280 x 1024 listed, asking for 800 x 600 therefore gives 1280 x 1024; with a
    // desktop of 0 x 0 it gives 800 x 600 although that is not listed.
    struct Case {
        const std::vector<qzVideo::Mode>* modes;
        qzSize requested;
        qzSize desktop;
        qzSize expected;
    } cases[] = {
        {&usual, {640, 480}, {1280, 1024}, {640, 480}},
        {&usual, {1024, 768}, {1280, 1024}, {800, 600}},
        {&usual, {640, 1024}, {1280, 1024}, {800, 600}},  // width and height of one mode
        {&one, {800, 600}, {1280, 1024}, {1280, 1024}},
        {&one, {1280, 1024}, {1280, 1024}, {1280, 1024}},
        {&one, {0, 0}, {1280, 1024}, {1280, 1024}},
        {&one, {800, 600}, {0, 0}, {800, 600}},  // no desktop known: the old fallback
    };
    for (const Case& c : cases) {
        const qzSize chosen = ChooseFullScreenSize(*c.modes, c.requested, c.desktop);
        EXPECT_EQ(chosen.width, c.expected.width) << c.requested.width << "x" << c.requested.height;
        EXPECT_EQ(chosen.height, c.expected.height)
            << c.requested.width << "x" << c.requested.height;
    }
}

TEST_F(HeadlessDevice, GammaRampFollowsBrightnessAndContrast) {
    auto window = qzWindow::CreateHeadless({0, 0, 16, 16}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {16, 16}, 1);
    for (int i = 0; i < 256; ++i) {
        // With the default settings the ramp is a straight line of 256 a step, so it ends at 256 x
        // 255 = 65280 and not at 65535.
        ASSERT_EQ(video.GammaRamp().red[i], 256 * i) << i;
    }
    EXPECT_EQ(video.Device()->GetGammaRamp().blue[255], 65280);

    video.SetBrightness(0.1f);
    video.SetContrast(0.25f);
    // The product is about 6553.5 and is cut to 6553.
    const int base = static_cast<int>(0.1f * 65535.0f);
    const auto& ramp = video.GammaRamp();
    EXPECT_EQ(ramp.red[0], base);
    EXPECT_EQ(ramp.green[63], base);
    EXPECT_EQ(ramp.blue[64], base);
    // Contrast 0.25 holds the entries up to 0.25 x 256 = 64 at the base and squeezes the climb
    // into the 128 entries from 64 to 192. Entry 100 is 36 steps in: 36 x 65536 / 128 = 18432,
    // plus 6553 gives 24985. At 192 the sum would be 72089, so it is capped at 65535.
    EXPECT_EQ(ramp.red[100], std::min(65535, base + 36 * 65536 / 128));
    EXPECT_EQ(ramp.red[192], 65535);
    EXPECT_EQ(ramp.red[255], 65535);
    EXPECT_EQ(video.Device()->GetGammaRamp().red, ramp.red);

    // Gamma is kept but plays no part in the ramp.
    video.SetGamma(2.2f);
    EXPECT_FLOAT_EQ(video.GetGamma(), 2.2f);
    EXPECT_EQ(video.GammaRamp().red, ramp.red);

    // A contrast past the ramp's range must not write outside it.
    video.SetContrast(-0.5f);
    video.SetContrast(1.5f);
    EXPECT_EQ(video.GammaRamp().red[255], 65535);
}

TEST_F(HeadlessDevice, NestedScenesZeroTheCountersOnce) {
    auto window = qzWindow::CreateHeadless({0, 0, 16, 8}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {16, 8}, 1);
    // Stands for a count left from an earlier frame, which the outer BeginScene must clear.
    video.drawCalls = 9;
    video.BeginScene();
    EXPECT_EQ(video.drawCalls, 0u);
    EXPECT_FLOAT_EQ(video.aspect, 2.0f);
    video.drawCalls = 5;
    video.BeginScene();
    // The inner BeginScene leaves the counter alone, so draws already counted in the outer scene
    // are not lost. Each BeginScene is paired with its own EndScene.
    EXPECT_EQ(video.drawCalls, 5u);
    video.EndScene();
    video.EndScene();
    EXPECT_EQ(video.Device()->GetRenderState(d3d::kStateFillMode), 3u);
}

TEST_F(HeadlessDevice, CapabilitiesFollowTheShaderModelLimits) {
    auto window = qzWindow::CreateHeadless({0, 0, 16, 16}, false);
    qzD3D9Video video;
    video.SetVideoMode(window.get(), {16, 16}, 1);
    EXPECT_EQ(video.pixelShaderVersion, 30);
    EXPECT_EQ(video.PixelShaderProfile().View(), u"ps_3_0");
    EXPECT_EQ(video.VertexShaderProfile().View(), u"vs_3_0");
    // The whole mask is compared for equality, so a flag too many fails as well as one too few.
    const uint32_t expected = kCapsVertexShaders | kCapsHardwareTransform | kCapsInstancing |
                              kCapsPixelShader20 | kCapsDepthTextures | kCapsFloat16Targets |
                              kCapsFloat16Blending;
    EXPECT_EQ(video.caps, expected);
    EXPECT_GE(video.maxRenderTargets, 1);
    EXPECT_FALSE(video.driverName.IsEmpty());
}

// No GL needed: the constructor only reads the variables.
TEST(D3D9VideoPresentation, VSyncChoosesThePresentationInterval) {
    // A null entry leaves its variable alone. The variables are global and keep their values from
    // case to case, so the order matters: the unset case has to come first, and the case with a
    // rate after the one without. The last values stay set when the test ends.
    struct Case {
        const char16_t* vsync;
        const char16_t* rate;
        uint32_t interval;
    } cases[] = {
        {nullptr, nullptr, d3d::kPresentIntervalImmediate},
        {u"0", nullptr, d3d::kPresentIntervalImmediate},
        {u"1", nullptr, 1},
        {u"1", u"2", 2},
    };
    for (const Case& c : cases) {
        if (c.vsync) {
            g_Variables.Set(u"VSync", c.vsync);
        }
        if (c.rate) {
            g_Variables.Set(u"VSyncRate", c.rate);
        }
        qzD3D9Video video;
        EXPECT_EQ(video.PresentationInterval(), c.interval);
    }
}

TEST(VideoInterface, ResourceNamesAndDecodersMatchWithoutCase) {
    // The letter A as UTF-16 with the low byte first: the name is hashed over the bytes of its
    // characters, two for this one.
    const uint8_t bytes[] = {0x41, 0x00};
    EXPECT_EQ(HashResourceName(u"A"), HashBytes(0, bytes, 2));
    EXPECT_EQ(HashResourceName(qzSharedString()), 0u);

    // The lookup goes by the extension list, so a Decode that returns null is enough here.
    struct Decoder : qzDecoder {
        void* Decode(const qzSharedString&, uint32_t, qzVideo*) override { return nullptr; }
    } image, texture;
    image.extensions = {u".PNG", u".TGA"};
    texture.extensions = {u".QZT"};
    qzDecoderFactory factory(u"TextureFactory", u"Texture");
    // The list holds plain pointers to the two locals; they are declared before the factory and so
    // outlive it.
    factory.decoders = {&image, &texture};
    // The entry .QZT matches .qzt, and the folder in front of the file name does not disturb the
    // match.
    EXPECT_EQ(factory.FindDecoder(u"Textures\\Road.qzt"), &texture);
    EXPECT_EQ(factory.FindDecoder(u"Menu\\Logo.tga"), &image);
    EXPECT_EQ(factory.FindDecoder(u"Readme.txt"), nullptr);
}

TEST(VideoInterface, VideoModeTextParses) {
    int32_t w = 0, h = 0, b = 0;
    EXPECT_TRUE(ParseVideoMode(u"1024x768@32", w, h, b));
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(b, 32);
    // The bit count is required, and nothing may follow it. The outputs are not read after a
    // failed parse.
    EXPECT_FALSE(ParseVideoMode(u"1024x768", w, h, b));
    EXPECT_FALSE(ParseVideoMode(u"1024x768@32 extra", w, h, b));
}

}  // namespace
