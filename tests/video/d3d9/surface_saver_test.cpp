// Textures saved in the background: queued saves are written by the saver threads with the
// texture's pixels, the device waits for every one of them when it goes, the file kinds follow
// the options, and names or files that cannot be written are reported.
#include "video/d3d9/surface_saver.h"
#include "tests/log_capture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/formats/image_file.h"
#include "video/texture.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SurfaceSaver : public DeviceInTempFolder {
protected:
    void SetUp() override {
        DeviceInTempFolder::SetUp();
        if (IsSkipped()) {
            return;
        }
        out_ = UseWriteFolder("out");
        // A texture 4 wide of which 3 columns are used: saves hold the used 3 x 2.
        const qzTextureDesc desc{kTextureA8R8G8B8, 0, 3, 2, 4, 2, 1};
        texture_.reset(video_->CreateTexture(desc, 0));
        ASSERT_NE(texture_, nullptr);
    }
    void TearDown() override {
        texture_.reset();
        DeviceInTempFolder::TearDown();
    }

    qzImage ReadImage(const std::string& name) const {
        const std::string bytes = ReadHostFile(out_ / name);
        qzImage image;
        DecodeImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), image);
        return image;
    }
    static size_t CountContaining(const LogCapture& log, const std::u16string& part) {
        return static_cast<size_t>(std::count_if(
            log.Lines().begin(), log.Lines().end(),
            [&](const std::u16string& l) { return l.find(part) != std::u16string::npos; }));
    }

    fs::path out_;
    std::unique_ptr<qzTexture> texture_;
};

TEST_F(SurfaceSaver, EveryQueuedSaveIsWrittenBeforeTheDeviceGoes) {
    qzSurfaceSaver& saver = qzSurfaceSaver::Get();
    // The threads take nothing until the device goes, so every file is still queued then.
    saver.Hold(true);
    LogCapture log;
    constexpr int kSaves = 12;
    for (int i = 0; i < kSaves; ++i) {
        texture_->Fill({0, 0, 4, 2}, {0.0f, 0.0f, static_cast<float>(i) / 16.0f, 1.0f});
        texture_->SaveQueued(FormatString(u"Frames\\Frame%02d.png", i), u"PNG");
    }
    EXPECT_EQ(saver.ThreadCount(), 2u);
    EXPECT_EQ(saver.QueuedJobs(), static_cast<size_t>(kSaves));
    EXPECT_FALSE(fs::exists(out_ / "Frames"));
    // Each new low of free surfaces is logged once: 63 down to 52.
    for (int left = 63; left >= 64 - kSaves; --left) {
        EXPECT_EQ(log.Count(std::u16string(FormatString(u"SurfacePoolCount = %d", left).View())),
                  1u)
            << left;
    }
    EXPECT_EQ(saver.SurfacePoolCount(), 64 - kSaves);

    const uint64_t before = saver.FilesWritten();
    texture_.reset();
    video_.reset();
    EXPECT_EQ(saver.ThreadCount(), 0u);
    EXPECT_EQ(saver.FilesWritten() - before, static_cast<uint64_t>(kSaves));
    for (int i = 0; i < kSaves; ++i) {
        const qzImage image =
            ReadImage("Frames/Frame" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".png");
        EXPECT_EQ(image.width, 3u);
        EXPECT_EQ(image.height, 2u);
        const uint32_t blue = static_cast<uint32_t>(i * 255 / 16);
        EXPECT_EQ(image.argb, std::vector<uint32_t>(6, 0xFF000000u | blue)) << i;
    }
}

TEST_F(SurfaceSaver, OptionsChooseTheKindAndTheFirstSaveTheSetUp) {
    qzSurfaceSaver& saver = qzSurfaceSaver::Get();
    texture_->Fill({0, 0, 4, 2}, {1.0f, 0.0f, 0.0f, 1.0f});
    // An immediate save is written before it returns and sets nothing up.
    texture_->SaveQueued(u"Now.png", u"png.immediate");
    EXPECT_EQ(ReadImage("Now.png").argb, std::vector<uint32_t>(6, 0xFFFF0000u));
    EXPECT_EQ(saver.ThreadCount(), 0u);

    // A pair save first: two surfaces and one thread, kept by the single saves after it.
    texture_->SaveQueuedPair(u"Pair.bmp", u"BMP");
    EXPECT_EQ(saver.ThreadCount(), 1u);
    texture_->SaveQueued(u"Photo.jpg", u"JPG.Whatever");
    texture_->SaveQueued(u"Plain.png", u"TGA");
    EXPECT_EQ(saver.ThreadCount(), 1u);
    saver.Drain();
    EXPECT_EQ(saver.FreeSurfaces(), 2u);
    const struct {
        const char* name;
        std::string magic;
    } files[] = {{"Pair.bmp", "BM"}, {"Photo.jpg", "\xFF\xD8\xFF"}, {"Plain.png", "\x89PNG"}};
    for (const auto& f : files) {
        EXPECT_EQ(ReadHostFile(out_ / f.name).substr(0, f.magic.size()), f.magic) << f.name;
        const qzImage image = ReadImage(f.name);
        ASSERT_EQ(image.argb.size(), 6u) << f.name;
        // JPEG is lossy: red stays red.
        EXPECT_GE((image.argb[0] >> 16) & 0xFF, 250u) << f.name;
        EXPECT_LE(image.argb[0] & 0xFFFF, 0x0808u) << f.name;
    }
}

TEST_F(SurfaceSaver, NamesAndFilesThatCannotBeWrittenAreReported) {
    qzSurfaceSaver& saver = qzSurfaceSaver::Get();
    // A plain file where the save needs a folder.
    WriteHostFile(out_ / "Blocked", "not a folder");
    LogCapture log;
    texture_->SaveQueued(u"..\\Outside.png", u"PNG");
    EXPECT_EQ(CountContaining(log, u"..\\Outside.png leaves the write folder: not written"), 1u);
    EXPECT_EQ(saver.QueuedJobs(), 0u);
    texture_->SaveQueued(u"Blocked\\Shot.png", u"PNG");
    // Names are kept whole, however long.
    const std::u16string longName = u"Long\\" + std::u16string(90, u'n') + u".png";
    texture_->SaveQueued(longName.c_str(), u"PNG");
    saver.Drain();
    EXPECT_EQ(CountContaining(log, u"Blocked\\Shot.png could not be written: "), 1u);
    EXPECT_TRUE(fs::exists(out_ / "Long" / (std::string(90, 'n') + ".png")));
    // The failed job gave its surface back like any other.
    EXPECT_EQ(saver.FreeSurfaces(), 64u);
    EXPECT_FALSE(fs::exists(folder_ / "Outside.png"));
}

}  // namespace
