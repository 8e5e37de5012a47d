// The host's media framework behind the movie player: a short test-pattern movie written and
// played back picture by picture to its end, and the set-up step each bad file stops at. Skips,
// naming what is missing, where GStreamer or one of its elements is not installed.
#include "platform/media/movie_stream.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class MovieStreamTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = fs::temp_directory_path() / ("qz_movie_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        skip_ = qz::platform::MovieFrameworkProblem();
        for (const std::string& name : qz::platform::MissingMovieElements(true)) {
            skip_ += (skip_.empty() ? "GStreamer lacks " : " ") + name;
        }
        std::string why;
        if (skip_.empty() &&
            !qz::platform::WriteTestPatternMovie((folder_ / "Bars.ogv").string(), 64, 36, 1, why)) {
            written_ = why;
        }
    }
    static void TearDownTestSuite() { fs::remove_all(folder_); }

    void SetUp() override {
        if (!skip_.empty()) {
            GTEST_SKIP() << skip_ << " (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(written_.empty()) << written_;
    }

    static inline fs::path folder_;
    static inline std::string skip_;
    static inline std::string written_;
};

TEST_F(MovieStreamTest, TheWrittenMoviePlaysToItsEndWithMovingBars) {
    qz::platform::MovieStream movie;
    std::string why;
    ASSERT_EQ(movie.Open((folder_ / "Bars.ogv").string(), why), 0) << why;
    int width = 0, height = 0;
    ASSERT_TRUE(movie.PictureSize(width, height));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 36);
    EXPECT_TRUE(movie.HasVolume());
    ASSERT_TRUE(movie.Run(why)) << why;

    std::vector<std::vector<uint32_t>> rows;  // the top row of every picture
    auto state = qz::platform::MovieStream::kPlaying;
    for (int wait = 0; wait < 100 && state == qz::platform::MovieStream::kPlaying; ++wait) {
        // At most ten seconds: each round waits up to a tenth of one.
        if (movie.NextPicture(100)) {
            ASSERT_NE(movie.Pixels(), nullptr);
            ASSERT_GE(movie.Pitch(), width * 4);
            const auto* row = reinterpret_cast<const uint32_t*>(movie.Pixels());
            rows.emplace_back(row, row + width);
        }
        state = movie.PollEnd(why, movie.PicturesEnded() ? 100 : 0);
    }
    EXPECT_EQ(state, qz::platform::MovieStream::kEnded) << why;
    ASSERT_GE(rows.size(), 10u);
    // Seven colour bars across the top: several colours, and they move between pictures.
    const std::set<uint32_t> colours(rows.front().begin(), rows.front().end());
    EXPECT_GE(colours.size(), 5u);
    EXPECT_NE(rows.front(), rows.back());
    const qz::platform::MovieStream::Counts counts = movie.GetCounts();
    EXPECT_EQ(counts.taken, static_cast<int64_t>(rows.size()));
    EXPECT_GE(counts.arrived, counts.taken);
    EXPECT_LE(counts.arrived, 26);  // 25 pictures, the prerolled one counted again at most
    movie.Close();
    EXPECT_FALSE(movie.PictureSize(width, height));
}

TEST_F(MovieStreamTest, BadFilesStopAtOpening) {
    std::ofstream(folder_ / "Noise.ogv", std::ios::binary) << std::string(4000, '\x5a');
    std::ofstream(folder_ / "Empty.ogv", std::ios::binary) << "";
    const struct {
        const char* name;
        int step;
    } cases[] = {
        {"Missing.ogv", qz::platform::MovieStream::kOpen},
        {"Noise.ogv", qz::platform::MovieStream::kOpen},
        {"Empty.ogv", qz::platform::MovieStream::kOpen},
    };
    for (const auto& c : cases) {
        qz::platform::MovieStream movie;
        std::string why;
        EXPECT_EQ(movie.Open((folder_ / c.name).string(), why), c.step) << c.name << ": " << why;
        if (c.step != 0) {
            EXPECT_FALSE(why.empty()) << c.name;
            EXPECT_FALSE(movie.NextPicture(0));
            EXPECT_EQ(movie.PollEnd(why), qz::platform::MovieStream::kFailed);
        }
    }
}

}  // namespace
