// The demo movie as `make run ARGS=Movie.cfg` shows it, on a virtual X server
// (tests/display/movie_playback.sh). The copy of the demo data plays a one-minute movie of the
// same bars in place of the four-second one, so that a loaded machine still captures it at
// several of its times however slowly the program starts: the pictures show the colour bars
// letterboxed in the 4:3 window (black above and below, the bars between) and moving. Escape
// stops it as a movie that did not run to its end, and the start-up goes on to the front menu
// (then EXIT ends the program). Skips where the X tools or a GStreamer element the movie needs
// are missing.
#include "platform/media/movie_stream.h"
#include "tests/display/window_shot.h"
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool Dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 24 && ((rgb >> 8) & 0xFF) < 24 && (rgb & 0xFF) < 24;
}

// The front menu's green Race button (at 310, 200 in the window).
bool RaceButton(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 60 && ((rgb >> 8) & 0xFF) > 80 && (rgb & 0xFF) < 90;
}

// A 16:9 picture across the 800 x 600 window is 450 rows high from row 75: black rows above
// and below, and the bars' colours between them.
bool Letterboxed(const WindowShot& shot) {
    if (shot.width != 800 || shot.height != 600) {
        return false;
    }
    for (uint32_t x = 0; x < 800; x += 50) {
        for (uint32_t y : {5u, 70u, 530u, 594u}) {
            if (!Dark(shot.At(x, y))) {
                return false;
            }
        }
    }
    std::set<uint32_t> colours;
    for (uint32_t x = 0; x < 800; x += 10) {
        colours.insert(shot.At(x, 150) & 0xF0F0F0u);
    }
    return colours.size() >= 5;
}

TEST(QzMovie, TheDemoMoviePlaysLetterboxedEscapeStopsItAndTheStartUpGoesOn) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v xdotool && command -v od",
             code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo, xdotool or od is not installed";
    }
    std::string missing = qz::platform::MovieFrameworkProblem();
    for (const std::string& name : qz::platform::MissingMovieElements(true)) {
        missing += " " + name;
    }
    if (!missing.empty()) {
        GTEST_SKIP() << "GStreamer lacks what the movie needs:" << missing
                     << " (scripts/install-deps.sh installs it)";
    }
    const fs::path folder = fs::temp_directory_path() / ("qz_movie_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(QZ_DEMO_DATA_DIR, folder, fs::copy_options::recursive);
    for (const char* generated : {"ShaderCache", "Fonts/Cache"}) {
        fs::remove_all(folder / generated);
    }
    fs::create_directories(folder / "Movies");
    std::string why;
    ASSERT_TRUE(qz::platform::WriteTestPatternMovie((folder / "Movies" / "Demo.ogv").string(), 640,
                                                    360, 60, why))
        << why;

    const fs::path script = fs::path(QZ_TEST_DATA_DIR) / ".." / "display" / "movie_playback.sh";
    const std::string output = RunShell(
        "cd '" + folder.string() + "' && timeout 500 " + XvfbRun() + " sh '" + script.string() +
            "' '" QZ_X_CAPTURE "' '" QZ_BINARY_PATH "'; echo --- program; cat program.log",
        code);

    std::vector<WindowShot> movie;
    for (int n = 1; n <= 4; ++n) {
        WindowShot shot;
        if (ReadWindowShot(folder / ("movie" + std::to_string(n) + ".ppm"), shot)) {
            EXPECT_TRUE(Letterboxed(shot)) << "movie" << n << ".ppm";
            movie.push_back(std::move(shot));
        }
    }
    WindowShot after;
    const bool afterRead = ReadWindowShot(folder / "after.ppm", after);

    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(output.find("MovieFail"), std::string::npos) << output;
    // Escape left the completed flag at 0, and the queue went on to the version line.
    EXPECT_NE(output.find("qzMovie Movies\\Demo.ogv: stopped before its end"), std::string::npos)
        << output;
    EXPECT_NE(output.find("qzEngine [Build"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
    ASSERT_EQ(movie.size(), 4u) << output;
    // The bars move: pictures at later times of the movie differ from the first.
    bool moved = false;
    for (size_t i = 1; i < movie.size(); ++i) {
        moved = moved || movie[i].argb != movie.front().argb;
    }
    EXPECT_TRUE(moved) << "the bars do not move";
    ASSERT_TRUE(afterRead) << output;
    EXPECT_FALSE(Letterboxed(after)) << "the movie still shows after Escape";
    EXPECT_TRUE(RaceButton(after.At(310, 200))) << "no front menu after it";
    // The captures stay for a look when the test failed or QZ_KEEP_MOVIE_SHOTS is set.
    if (!::testing::Test::HasFailure() && std::getenv("QZ_KEEP_MOVIE_SHOTS") == nullptr) {
        fs::remove_all(folder);
    } else {
        std::printf("captures kept in %s\n", folder.c_str());
    }
}

}  // namespace
