// The device's texture cache and lists on the headless device: files load once and share their
// object, missing names share one fallback, texture files without a key get one written, the
// resource report dumps what the lists hold inside "TexDump", and read-back copies rows within
// the surface.
#include "foundation/decoder_factory.h"
#include "foundation/name_hash.h"
#include "platform/d3d/d3d_texture.h"
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/animated_texture.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/image_file.h"
#include "video/formats/texture_decoders.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"
#include "video/vertex_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Points the global texture factory at a Textures folder inside the temp folder, so the tests
// control the files a name can resolve to. A test writes files, loads them by bare name and
// compares native objects, use counts and the device's map sizes; ResourceReport and ReadBack
// below build on the same set-up.
class TextureCache : public DeviceInTempFolder {
protected:
    void SetUp() override {
        DeviceInTempFolder::SetUp();
        if (IsSkipped()) {
            return;
        }
        RegisterTextureDecoders();
        // The factory is global, so its folder list is kept here and put back in TearDown;
        // otherwise later tests would search this one's folder.
        savedFolders_ = g_TextureFactory.folders;
        g_TextureFactory.folders = {u"Textures"};
        fs::create_directories("Textures");
    }
    void TearDown() override {
        g_TextureFactory.folders = savedFolders_;
        DeviceInTempFolder::TearDown();
    }

    static void WritePng(const char* name, const std::vector<uint32_t>& argb, uint32_t width,
                         uint32_t height) {
        WriteBytes(name, EncodePng(argb, width, height));
    }
    static qzTextureFileFrame Frame(uint32_t colour) {
        qzTextureFileFrame frame;
        frame.desc = {kTextureA8R8G8B8, 0, 1, 1, 1, 1, 1};
        // Bytes go lowest first, as the format lies in memory: 0xFF00FF00 becomes 00 FF 00 FF,
        // that is blue, green, red, alpha.
        frame.images = {{static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                         static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 24)}};
        return frame;
    }
    // Valid for still textures only: an animated handle's native object is a qzAnimatedFrameList,
    // which this cast would misread.
    static qzD3D9TextureBase* Object(qzTexture* handle) {
        return static_cast<qzD3D9Texture*>(handle->GetNative());
    }

    decltype(g_TextureFactory.folders) savedFolders_;
};

TEST_F(TextureCache, OneFileIsOneObjectWhateverTheCaseOfItsName) {
    WritePng("Textures/Wood.png", {0xFF112233}, 1, 1);
    std::unique_ptr<qzTexture> first(video_->LoadTexture(u"Wood.png"));
    std::unique_ptr<qzTexture> second(video_->LoadTexture(u"Wood.png"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each load hands out a handle of its own, owned by the caller, while the object behind it is
    // shared and counts its handles.
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetNative(), second->GetNative());
    EXPECT_EQ(Object(first.get())->useCount, 2);
    std::unique_ptr<qzTexture> third(video_->LoadTexture(u"WOOD.PNG"));
    EXPECT_EQ(third->GetNative(), first->GetNative());
    EXPECT_EQ(Object(first.get())->useCount, 3);
    // Still one path after three loads: the spelling in capitals found the first entry instead of
    // adding its own.
    EXPECT_EQ(video_->CachedPathCount(), 1u);

    // The lists hold no use: the last handle takes the object out of both maps.
    first.reset();
    second.reset();
    third.reset();
    EXPECT_EQ(video_->CachedPathCount(), 0u);
    EXPECT_EQ(video_->KeyedTextureCount(), 0u);
    std::unique_ptr<qzTexture> again(video_->LoadTexture(u"Wood.png"));
    EXPECT_EQ(Object(again.get())->useCount, 1);
}

TEST_F(TextureCache, MissingNamesShareOneFallbackAndAreReportedOnce) {
    LogCapture log;
    std::unique_ptr<qzTexture> first(video_->LoadTexture(u"Nothing.png"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName().View(), u"MISSING");
    EXPECT_EQ(log.Lines(),
              std::vector<std::u16string>{u"TextureFactory: Texture ^1Nothing.png^7 not found!"});
    log.Clear();
    std::unique_ptr<qzTexture> second(video_->LoadTexture(u"Other.qzt"));
    EXPECT_EQ(second->GetNative(), first->GetNative());
    EXPECT_EQ(Object(first.get())->useCount, 2);
    EXPECT_EQ(log.Lines().size(), 1u);
    // The fallback is listed under key 2, one of the low keys that file CRCs are moved away from.
    EXPECT_EQ(video_->KeyedTexture(2), Object(first.get()));

    // A file that exists but decodes to nothing also draws as the fallback.
    WriteBytes("Textures/Broken.png", {0x89, 'P', 'N', 'G'});
    std::unique_ptr<qzTexture> broken(video_->LoadTexture(u"Broken.png"));
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->GetNative(), first->GetNative());
}

TEST_F(TextureCache, TextureFilesWithoutAKeyAreGivenTheirCrc) {
    qzTextureFile file;
    file.version = 1;
    file.frames = {Frame(0xFF00FF00)};
    std::vector<uint8_t> bytes = WriteTextureFile(file);
    // Bytes 7 to 10 hold the CRC, the end iterator being exclusive; zero there stands for no key.
    std::fill(bytes.begin() + 7, bytes.begin() + 11, 0);
    WriteBytes("Textures/Grass.qzt", bytes);
    // The hash starts at byte 16, past the CRC field, so storing the result in the file does not
    // change what it is computed from.
    const uint32_t crc = HashBytes(0, bytes.data() + 16, static_cast<uint32_t>(bytes.size() - 16));

    LogCapture log;
    std::unique_ptr<qzTexture> texture(video_->LoadTexture(u"Grass.qzt"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(log.Count(u"Textures\\Grass.qzt has no CRC"), 1u);
    EXPECT_EQ(log.Count(u"Generating CRC for Textures\\Grass.qzt"), 1u);
    // Files do not get keys 0 to 3: a CRC of 2 would become key 6 instead of meeting the
    // fallback's 2. A larger CRC is the key unchanged.
    EXPECT_EQ(Object(texture.get())->key, crc > 3 ? crc : crc + 4);
    const std::string written = ReadHostFile("Textures/Grass.qzt");
    ASSERT_EQ(written.size(), bytes.size());
    uint32_t stored = 0;
    std::memcpy(&stored, written.data() + 7, 4);
    // The file receives the raw CRC; the shift by 4 applies to the key in memory alone.
    EXPECT_EQ(stored, crc);

    // The same bytes under another name share the object through its key.
    WriteBytes("Textures/Copy.qzt", std::vector<uint8_t>(written.begin(), written.end()));
    log.Clear();
    std::unique_ptr<qzTexture> copy(video_->LoadTexture(u"Copy.qzt"));
    EXPECT_EQ(copy->GetNative(), texture->GetNative());
    EXPECT_EQ(log.Lines().size(), 0u);
}

TEST_F(TextureCache, AnimatedFilesShareTheirFrameListUntilItsLastInstance) {
    qzTextureFile file;
    file.version = 1;
    file.frames = {Frame(0xFF0000FF), Frame(0xFF00FF00)};
    file.sequence = {{0, 0.5f}, {1, 0.5f}};
    file.crc = 0x12345678;
    WriteBytes("Textures/Flag.qzt", WriteTextureFile(file));

    std::unique_ptr<qzTexture> first(video_->LoadTexture(u"Flag.qzt"));
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->GetKind(), uint32_t{kTextureKindAnimated});
    std::unique_ptr<qzTexture> second(video_->LoadTexture(u"flag.QZT"));
    ASSERT_EQ(second->GetKind(), uint32_t{kTextureKindAnimated});
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->GetNative(), second->GetNative());
    EXPECT_EQ(static_cast<qzAnimatedFrameList*>(first->GetNative())->useCount, 2u);
    first.reset();
    // One instance is left, so the path stays listed; the second reset then empties both maps, the
    // frames' keyed textures included.
    EXPECT_EQ(video_->CachedPathCount(), 1u);
    second.reset();
    EXPECT_EQ(video_->CachedPathCount(), 0u);
    EXPECT_EQ(video_->KeyedTextureCount(), 0u);
}

TEST_F(TextureCache, HandlesOutliveTheDevice) {
    WritePng("Textures/Wood.png", {0xFF112233}, 1, 1);
    std::unique_ptr<qzTexture> texture(video_->LoadTexture(u"Wood.png"));
    qzTextureFile file;
    file.version = 1;
    file.frames = {Frame(0xFF0000FF), Frame(0xFF00FF00)};
    file.sequence = {{0, 0.5f}, {1, 0.5f}};
    file.crc = 0x12345678;
    WriteBytes("Textures/Flag.qzt", WriteTextureFile(file));
    std::unique_ptr<qzTexture> animated(video_->LoadTexture(u"Flag.qzt"));
    // The device goes while a still and an animated handle are alive; both kinds are tried because
    // their native objects differ. Nothing is asserted afterwards: the test rests on the two
    // resets running without reaching for the destroyed cache.
    video_.reset();
    // Neither reports to the cache that went with the device.
    texture.reset();
    animated.reset();
}

TEST_F(TextureCache, FormatChecksAreAskedOncePerModeSet) {
    const qzTextureDesc desc{kTextureA8R8G8B8, 0, 2, 2, 2, 2, 1};
    const size_t before = video_->CachedFormatChecks();
    std::unique_ptr<qzTexture> a(video_->CreateTexture(desc, 0));
    // The first creation adds checks and an equal descriptor then adds none. Comparing with the
    // earlier count instead of zero keeps the test valid whatever the set-up already asked.
    const size_t asked = video_->CachedFormatChecks();
    EXPECT_GT(asked, before);
    std::unique_ptr<qzTexture> b(video_->CreateTexture(desc, 0));
    EXPECT_EQ(video_->CachedFormatChecks(), asked);
    video_->SetVideoMode(nullptr, {16, 16}, 1);
    EXPECT_EQ(video_->CachedFormatChecks(), 0u);
}

class ResourceReport : public TextureCache {
protected:
    // Key 0 leaves a texture unkeyed: its dump is then named GEN and a number, while a non-zero
    // key lists it among the keyed ones.
    std::unique_ptr<qzTexture> Named(const char16_t* name, uint32_t key) {
        const qzTextureDesc desc{kTextureA8R8G8B8, 0, 2, 2, 2, 2, 1};
        std::unique_ptr<qzTexture> texture(video_->CreateTexture(desc, key));
        EXPECT_NE(texture, nullptr);
        texture->SetName(name);
        return texture;
    }
    // A missing folder gives an empty set, checked first because the iterator throws on a path
    // that does not exist. Paths come out relative with forward slashes, and the set makes the
    // directory's order irrelevant.
    static std::set<std::string> FilesUnder(const fs::path& folder) {
        std::set<std::string> files;
        if (!fs::exists(folder)) {
            return files;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) {
                files.insert(fs::relative(entry.path(), folder).generic_string());
            }
        }
        return files;
    }
};

TEST_F(ResourceReport, DumpsStayInsideTheDumpFolderWhateverTheNames) {
    const fs::path out = UseWriteFolder("out");
    std::vector<std::unique_ptr<qzTexture>> textures;
    textures.push_back(Named(u"Maps\\Town\\Road.qzt", 0));
    textures.push_back(Named(u"..\\..\\Evil", 0));
    textures.push_back(Named(u"/etc/passwd", 0));
    textures.push_back(Named(u"a/../../b", 0x100));
    textures.push_back(Named(u"..", 0x200));
    std::unique_ptr<qzVertexBuffer> vertices(video_->CreateVertexBuffer(12, 5, true, true));

    LogCapture log;
    video_->PrintResourceStats(0);
    EXPECT_TRUE(FilesUnder(out).empty());
    const std::vector<std::u16string> lines = log.Lines();
    const auto totals = std::find(lines.begin(), lines.end(), u"LoadedIBs = 0");
    ASSERT_NE(totals, lines.end());
    // The count of 2 at the top covers the textures made with keys 0x100 and 0x200; the three with
    // key 0 are not in it.
    EXPECT_EQ(std::vector<std::u16string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::u16string>{u"Resource stats:", u"LoadedTextures = 2",
                                           u"LoadedVBs = 1", u""}));
    EXPECT_EQ(lines[4], u"VertexSize = 12, VertexCount = 5");
    // A second LoadedTextures line, apart from the one at index 1: it is 0 here and 5 in the
    // report made with 3, which dumps all five textures.
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"LoadedTextures = 0"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), u"LoadedVBs = 1"), lines.end());

    log.Clear();
    video_->PrintResourceStats(3);
    // Only what follows the last slash or backslash survives: Maps\Town\Road.qzt gives Road.qzt
    // and a/../../b gives b. A bare .. has no separator, but the number and .png joined to it make
    // it an ordinary file name. The GEN numbers and the closing numbers each count from 0.
    EXPECT_EQ(FilesUnder(out),
              (std::set<std::string>{"TexDump/GEN0_Road.qzt.png", "TexDump/GEN1_Evil.png",
                                     "TexDump/GEN2_passwd.png", "TexDump/b_____0.png",
                                     "TexDump/.._____1.png"}));
    EXPECT_EQ(log.Count(u"LoadedTextures = 5"), 1u);
    // Each dump holds its texture's pixels.
    textures[0]->Fill({0, 0, 2, 2}, {1.0f, 0.0f, 0.0f, 1.0f});
    // 2 alone is enough to dump the unkeyed textures, and their numbering starts at 0 again, so
    // GEN0_Road.qzt.png is written over with the new colour.
    video_->PrintResourceStats(2);
    const std::string png = ReadHostFile(out / "TexDump" / "GEN0_Road.qzt.png");
    qzImage image;
    ASSERT_TRUE(DecodeImage(reinterpret_cast<const uint8_t*>(png.data()), png.size(), image));
    EXPECT_EQ(image.argb, std::vector<uint32_t>(4, 0xFFFF0000u));
}

class ReadBack : public TextureCache {};

TEST_F(ReadBack, TargetsAndTexturesCopyUsedRowsWithinTheSurface) {
    // A render target cleared through a render setup.
    qzTextureDesc desc{kTextureA8R8G8B8, kTextureKindRenderTarget, 3, 2, 3, 2, 1};
    std::unique_ptr<qzTexture> target(video_->CreateRenderTarget(desc, 0, 0));
    ASSERT_NE(target, nullptr);
    qzRenderSetup setup;
    setup.target = target.get();
    setup.clearFlags = kClearColour;
    setup.clearColour = {0.0f, 1.0f, 0.0f, 1.0f};
    video_->BeginScene();
    // The setup binds its target as well as clearing it, and the binding lasts after EndScene,
    // which is why it is undone by hand below.
    video_->ApplyRenderSetup(setup);
    video_->EndScene();
    EXPECT_EQ(video_->GetRenderTarget(), target.get());
    // Two pixels more than the 3 x 2 target fills; they must keep the marker, which shows that the
    // limit of 24 bytes is respected.
    std::vector<uint32_t> pixels(8, 0xDEADBEEF);
    ASSERT_TRUE(video_->ReadRenderTarget(target.get(), pixels.data(), 6 * 4));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF00FF00, 0xFF00FF00, 0xFF00FF00, 0xFF00FF00,
                                             0xFF00FF00, 0xFF00FF00, 0xDEADBEEF, 0xDEADBEEF}));
    video_->SetRenderTarget(nullptr, 0);

    // A texture 4 wide of which 3 columns are used: its rows are read without the fourth.
    const qzTextureDesc wide{kTextureA8R8G8B8, 0, 3, 2, 4, 2, 1};
    std::unique_ptr<qzTexture> texture(video_->CreateTexture(wide, 0));
    ASSERT_NE(texture, nullptr);
    const std::vector<uint32_t> texels = {1, 2, 3, 4, 5, 6, 7, 8};
    // The pitch of 16 bytes is four pixels, so the rows are 1 2 3 4 and 5 6 7 8; the unused 4 and
    // 8 must not come back.
    texture->LoadFromMemory({0, 0, 4, 2}, 0, {texels.data(), 16}, kTextureA8R8G8B8);
    // The limit is in bytes and may cut a row: 16 bytes are four pixels, the three used ones of
    // the first row and then 5.
    const struct {
        uint32_t bytes;
        std::vector<uint32_t> expected;
    } cases[] = {
        {6 * 4, {1, 2, 3, 5, 6, 7, 0, 0}},
        {4 * 4, {1, 2, 3, 5, 0, 0, 0, 0}},
        // More than the surface holds: the copy stops at its end.
        {100 * 4, {1, 2, 3, 5, 6, 7, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> out(100, 0);
        ASSERT_TRUE(video_->ReadRenderTarget(texture.get(), out.data(), c.bytes));
        out.resize(8);
        EXPECT_EQ(out, c.expected) << c.bytes << " bytes";
    }
    std::vector<uint32_t> out(8);
    EXPECT_FALSE(video_->ReadRenderTarget(nullptr, out.data(), 32));
}

// The stage cache: a texture set again on a stage below 16 is no switch; every other set is,
// and so is each stage a target change or a reset unbinds.
TEST_F(ReadBack, TextureStagesCountOnlyRealSwitches) {
    const qzTextureDesc desc{kTextureA8R8G8B8, 0, 2, 2, 2, 2, 1};
    std::unique_ptr<qzTexture> a(video_->CreateTexture(desc, 0));
    std::unique_ptr<qzTexture> b(video_->CreateTexture(desc, 0));
    video_->BeginScene();
    const uint32_t start = video_->textureSwitches;
    video_->SetTexture(3, a.get());
    video_->SetTexture(3, a.get());
    EXPECT_EQ(video_->textureSwitches - start, 1u);
    // Stage 257 is past the cached range, so both sets count: 1 + 2 = 3.
    video_->SetTexture(257, a.get());
    video_->SetTexture(257, a.get());
    EXPECT_EQ(video_->textureSwitches - start, 3u);
    video_->SetTexture(3, b.get());
    video_->SetTexture(4, b.get());
    EXPECT_EQ(video_->textureSwitches - start, 5u);
    // Two stages hold textures: a target change unbinds both.
    video_->SetRenderTarget(nullptr, 0);
    // Stages 3 and 4 both hold b, making 5 + 2 = 7; stage 257 adds nothing. The cached entries are
    // gone afterwards, so setting b on stage 3 again counts as the eighth.
    EXPECT_EQ(video_->textureSwitches - start, 7u);
    video_->SetTexture(3, b.get());
    EXPECT_EQ(video_->textureSwitches - start, 8u);
    video_->EndScene();

    // A texture made where a deleted one was is bound, not taken for the old one.
    b.reset();
    // The allocator may give c the address b had, so a stage that still remembered b's pointer
    // would skip this bind.
    std::unique_ptr<qzTexture> c(video_->CreateTexture(desc, 0));
    const uint32_t before = video_->textureSwitches;
    video_->SetTexture(3, c.get());
    EXPECT_EQ(video_->textureSwitches, before + 1);
}

// On a display (run the test program under xvfb-run): positions are the window's client
// area's, and a texture becomes the cursor.
TEST(HardwareCursor, FollowsTheClientAreaOnADisplay) {
    std::string reason;
    if (!qz::platform::HasDisplay() || !qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        GTEST_SKIP() << "no display";
    }
    // The rectangle is 104 - 40 = 64 by 78 - 30 = 48, the size of the mode set below. Declared
    // before video, the window is destroyed after it.
    qzWindow window(u"Cursor", {40, 30, 104, 78}, false, true);
    if (!window.GetHandle()) {
        GTEST_SKIP() << "the display refused a window";
    }
    window.Show();
    qzD3D9Video video;
    video.SetVideoMode(&window, {64, 48}, 1);
    ASSERT_NE(video.Device(), nullptr);
    video.SetCursorPosition(5, 7);
    window.PumpMessages();
    // The client area is asked for rather than taken as (40, 30), since a frame or the window
    // manager can shift it.
    const qz::platform::WindowRect client = window.GetHandle()->ClientRect();
    int32_t x = 0;
    int32_t y = 0;
    ASSERT_TRUE(qz::platform::MouseCursorPosition(x, y));
    EXPECT_EQ(x, client.left + 5);
    EXPECT_EQ(y, client.top + 7);

    const qzTextureDesc desc{kTextureA8R8G8B8, 0, 4, 4, 4, 4, 1};
    std::unique_ptr<qzTexture> texture(video.CreateTexture(desc, 0));
    texture->Fill({0, 0, 4, 4}, {1.0f, 1.0f, 0.0f, 1.0f});
    LogCapture log;
    video.SetCursorTexture(texture.get());
    EXPECT_EQ(log.Lines(), std::vector<std::u16string>{u"Success"});
}

TEST_F(ReadBack, CursorTextureReportsItsOutcome) {
    // Without a display the host has no cursor to set.
    if (qz::platform::HasDisplay()) {
        GTEST_SKIP() << "a display exists";
    }
    const qzTextureDesc desc{kTextureA8R8G8B8, 0, 2, 2, 2, 2, 1};
    std::unique_ptr<qzTexture> texture(video_->CreateTexture(desc, 0));
    LogCapture log;
    video_->SetCursorTexture(texture.get());
    // Null is reported just like a texture that cannot be set: one line each, two in all.
    video_->SetCursorTexture(nullptr);
    EXPECT_EQ(log.Lines(), (std::vector<std::u16string>{u"Failed", u"Failed"}));
}

}  // namespace
