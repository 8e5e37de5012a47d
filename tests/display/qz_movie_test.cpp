// The demo movie as `make run ARGS=Movie.cfg` shows it, on a virtual X server: the window is
// captured about five times a second while the movie plays (tests/display/x_capture.cc); the
// pictures show the colour bars letterboxed in the 4:3 window (black above and below, the bars
// between) and moving, and once the movie is over the start-up goes on to the front menu (then
// EXIT ends the program). Skips where the X tools or a GStreamer element the movie needs are
// missing.
#include "platform/media/movie_stream.h"
#include "tests/display/window_shot.h"
#include "tests/run_shell.h"
#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Shot = WindowShot;

bool ReadShot(const fs::path& path, Shot& shot) {
    return ReadWindowShot(path, shot);
}

bool Dark(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 24 && ((rgb >> 8) & 0xFF) < 24 && (rgb & 0xFF) < 24;
}

// The front menu's green Race button (at 310, 330 in the window).
bool RaceButton(uint32_t rgb) {
    return ((rgb >> 16) & 0xFF) < 60 && ((rgb >> 8) & 0xFF) > 80 && (rgb & 0xFF) < 90;
}

// Black rows above 75 and below 525 across the width, and the bars' colours between them.
bool Letterboxed(const Shot& shot) {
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

TEST(QzMovie, TheDemoMoviePlaysLetterboxedThenTheStartUpGoesOn) {
    int code = 0;
    RunShell("command -v xvfb-run && command -v xwininfo && command -v xdotool", code);
    if (code != 0) {
        GTEST_SKIP() << "xvfb-run, xwininfo or xdotool is not installed";
    }
    std::string missing = qz::platform::MovieFrameworkProblem();
    for (const std::string& name : qz::platform::MissingMovieElements(false)) {
        missing += " " + name;
    }
    if (!missing.empty() || !fs::exists(fs::path(QZ_DEMO_DATA_DIR) / "Movies" / "Demo.ogv")) {
        GTEST_SKIP() << "GStreamer lacks what the demo movie needs:" << missing
                     << " (scripts/install-deps.sh installs it)";
    }
    const fs::path folder = fs::temp_directory_path() / ("qz_movie_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::copy(QZ_DEMO_DATA_DIR, folder, fs::copy_options::recursive);
    for (const char* generated : {"ShaderCache", "Fonts/Cache"}) {
        fs::remove_all(folder / generated);
    }
    // Captures until the version line after the movie shows, then until the front menu's Race
    // button shows.
    const std::string script =
        "cd '" + folder.string() + "' && timeout 400 " + XvfbRun() +
        " -s \"-screen 0 1024x768x24\" sh -c '" +
        "( for i in $(seq 1 900); do xwininfo -name \"qz Demo\" >/dev/null 2>&1 && break; "
        "sleep 0.1; done; id=$(timeout 10 xdotool search --name \"qz Demo\" | head -n 1); "
        "n=100; while [ $n -lt 400 ]; do n=$((n+1)); "
        "timeout 10 \"" QZ_X_CAPTURE
        "\" $id shot$n.ppm 2>/dev/null; "
        "grep -q \"qzEngine .Build\" program.log && break; sleep 0.2; done; "
        "for i in $(seq 1 300); do timeout 10 \"" QZ_X_CAPTURE
        "\" $id after.ppm; "
        "set -- $(od -An -tu1 -j 792945 -N3 after.ppm); "
        "[ \"${2:-0}\" -gt 80 ] && [ \"${1:-255}\" -lt 60 ] && break; sleep 0.2; done; "
        "echo EXIT ) | "
        "timeout 300 \"" +
        QZ_BINARY_PATH +
        "\" Movie.cfg >program.log 2>&1; echo exit=$?; echo --- program; cat program.log'";
    const std::string output = RunShell(script, code);

    std::vector<Shot> letterboxed;
    int captured = 0;
    for (int n = 101; n <= 400; ++n) {
        Shot shot;
        if (ReadShot(folder / ("shot" + std::to_string(n) + ".ppm"), shot)) {
            ++captured;
            if (Letterboxed(shot)) {
                letterboxed.push_back(std::move(shot));
            }
        }
    }
    Shot after;
    const bool afterRead = ReadShot(folder / "after.ppm", after);

    EXPECT_NE(output.find("exit=0"), std::string::npos) << output;
    EXPECT_EQ(output.find("MovieFail"), std::string::npos) << output;
    EXPECT_NE(output.find("qzEngine [Build"), std::string::npos) << output;
    EXPECT_NE(output.find("Shutting down..."), std::string::npos) << output;
    EXPECT_GE(letterboxed.size(), 2u) << captured << " captures\n" << output;
    if (letterboxed.size() >= 2) {
        EXPECT_NE(letterboxed.front().argb, letterboxed.back().argb) << "the bars do not move";
    }
    EXPECT_TRUE(afterRead) << output;
    EXPECT_FALSE(afterRead && Letterboxed(after)) << "the movie still shows after its end";
    EXPECT_TRUE(afterRead && RaceButton(after.At(310, 330))) << "no front menu after it";
    // The captures stay for a look when the test failed or QZ_KEEP_MOVIE_SHOTS is set.
    if (!::testing::Test::HasFailure() && std::getenv("QZ_KEEP_MOVIE_SHOTS") == nullptr) {
        fs::remove_all(folder);
    } else {
        std::printf("captures kept in %s\n", folder.c_str());
    }
}

}  // namespace
