// The movie player through PUSHMLP: the letterbox it draws in, the names it accepts, a whole
// playback on the headless screen (the picture between black bars), a skip with Escape, the
// failures and their messages, and the hand-back to the process below, which frees the player.
// The playbacks skip, naming what is missing, where GStreamer lacks an element they need.
#include "program/movie.h"
#include "app/command_queue.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "foundation/directory_fs.h"
#include "foundation/file_system.h"
#include "platform/input/input_injection.h"
#include "platform/media/movie_stream.h"
#include "tests/log_capture.h"
#include "tests/menu/menu_screen_fixture.h"
#include "tests/temp_folder.h"
#include "tools/sound_writers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The height follows from the mode's width and the source's shape: 800 * 360 / 640 = 450 rows,
// which leaves (600 - 450) / 2 = 75 above, so the picture ends at row 525. For 320x240 in 1280x720
// the height is 960, and the top becomes (720 - 960) / 2 = -120.
TEST(MovieLetterbox, FillsTheWidthAndCentresVertically) {
    const struct {
        int32_t modeWidth, modeHeight, sourceWidth, sourceHeight;
        qzIntRect placed;
    } cases[] = {
        {800, 600, 640, 360, {0, 75, 800, 525}},      // 16:9 in 4:3: bars above and below
        {800, 600, 1920, 1080, {0, 75, 800, 525}},    // the source's own size plays no part
        {1024, 768, 320, 240, {0, 0, 1024, 768}},     // same shape: the whole screen
        {1280, 720, 320, 240, {0, -120, 1280, 840}},  // taller than the mode: cut at both ends
        {800, 600, 0, 0, {0, 0, 800, 600}},           // no size: the whole mode
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qzMovie::Letterbox(c.modeWidth, c.modeHeight, c.sourceWidth, c.sourceHeight),
                  c.placed)
            << c.sourceWidth << "x" << c.sourceHeight << " in " << c.modeWidth;
    }
}

// A process below the movie that counts what the engine does to it.
class BelowProcess : public qzMLP {
public:
    void Resume() override { ++resumed; }
    void Finish() override { ++finished; }
    int resumed = 0;
    int finished = 0;
};

// A global, because the count is read after the movie object is gone.
int g_MoviesDeleted = 0;

class CountedMovie : public qzMovie {
public:
    using qzMovie::qzMovie;
    ~CountedMovie() override { ++g_MoviesDeleted; }
};

class MovieTest : public MenuScreenTest<TempFolderTest> {
protected:
    void SetUp() override {
        MenuScreenTest::SetUp();
        // The base set-up can skip or fail, and TearDown still runs then. Leaving here keeps
        // below_ null, which TearDown checks for.
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        skip_ = qz::platform::MovieFrameworkProblem();
        for (const std::string& name : qz::platform::MissingMovieElements(true)) {
            // The first missing element gets the introduction and later ones only a space, as in
            // "GStreamer lacks a b". If the framework itself has a problem, the names follow that
            // text.
            skip_ += (skip_.empty() ? "GStreamer lacks " : " ") + name;
        }
        if (skip_.empty()) {
            fs::create_directories(folder_ / "Movies");
            std::string why;
            ASSERT_TRUE(qz::platform::WriteTestPatternMovie(
                (folder_ / "Movies" / "Bars.ogv").string(), 64, 36, 1, why))
                << why;
        }
        // The same size as the screen the tests open; the pixel rows checked below are worked out
        // from it.
        g_Variables.Set(u"VideoMode", u"160x120@32", true);
        RegisterCoreCommands();
        RegisterMovieFactory();
        g_CommandQueue.Clear();
        g_MoviesDeleted = 0;
        // A key left over from an earlier test could otherwise stop the next movie.
        qz::platform::DiscardPostedEvents();
    }
    void TearDown() override {
        // The engine holds only a plain pointer to the process below, which the fixture owns, so
        // it is taken back before the fixture frees it. Getting this very process also shows that
        // no movie is still on top of it.
        if (below_) {
            EXPECT_EQ(g_Engine.TakeCurrentMLP(), below_.get());
        }
        g_Engine.AttachWindow(nullptr);
        g_CommandQueue.Clear();
        qz::platform::DiscardPostedEvents();
        MenuScreenTest::TearDown();
    }
    // Why the playbacks cannot run here, or "".
    std::string FrameworkMissing() const {
        return skip_.empty() ? "" : skip_ + " (scripts/install-deps.sh installs it)";
    }
    // The screen of 160 x 120 with the engine's window, and a process below the movie.
    void OpenMovieScreen() {
        OpenScreen(160, 120);
        g_Engine.AttachWindow(window_.get());
        below_ = std::make_unique<BelowProcess>();
        g_Engine.SetCurrentMLP(below_.get(), false);
    }
    // PUSHMLP qzMovie as a configuration file runs it, followed by its BLOCK.
    CountedMovie* Push(const char16_t* name) {
        // The engine deletes the movie in a later UpdateMLPs, so the returned pointer is good only
        // until then. The playback runs inside PushMLP: on return the movie has already ended,
        // been stopped or failed.
        auto* movie = new CountedMovie(name);
        g_Engine.PushMLP(movie, true);
        return movie;
    }

    std::string skip_;
    std::unique_ptr<BelowProcess> below_;
};

TEST_F(MovieTest, PlaysLetterboxedToItsEndThenHandsBackAndIsFreed) {
    if (!FrameworkMissing().empty()) {
        GTEST_SKIP() << FrameworkMissing();
    }
    OpenMovieScreen();
    const size_t stackBefore = g_Engine.StackedMLPs().size();
    // The hold is taken before the push, because the movie ends inside the push and would
    // otherwise find nothing to release.
    g_CommandQueue.Block();
    LogCapture log;
    // The file on disk is Movies/Bars.ogv, so this also covers a name in other letter case with a
    // backslash.
    CountedMovie* movie = Push(u"movies\\BARS.ogv");
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(log.Lines().empty())
        << std::string(log.Lines().front().begin(), log.Lines().front().end());
    EXPECT_EQ(movie->State().completed, 1);
    EXPECT_EQ(movie->State().playing, 0);
    EXPECT_TRUE(movie->IsReleased());
    EXPECT_GE(movie->PicturesShown(), 1);      // how many is a matter of speed (bench/)
    EXPECT_EQ(g_CommandQueue.HoldCount(), 0);  // the BLOCK after it is released

    // The last picture: black bars of 15 rows above and below (160 / 64 * 36 = 90 rows).
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(video_->Device()->ReadBackBuffer(pixels));
    ASSERT_EQ(pixels.size(), 160u * 120u);
    // Pixels lie row by row, 160 to a row. The mask drops the top byte, so only the colour counts.
    auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y) * 160 + x] & 0xFFFFFFu; };
    // The outer and inner edge of each bar: the picture covers rows 15 to 104.
    for (int y : {0, 14, 105, 119}) {
        EXPECT_EQ(at(80, y), 0u) << y;
    }
    // Samples 20 points along a row in the middle of the picture. Half of them being lit is
    // enough, so dark parts of the picture do no harm.
    int lit = 0;
    for (int x = 0; x < 160; x += 8) {
        lit += at(x, 60) != 0u;
    }
    EXPECT_GE(lit, 10);

    // Released does not mean deleted: the object lives on until the engine's next update removes
    // it and resumes the process below.
    EXPECT_EQ(g_MoviesDeleted, 0);
    bool mlpCurrent = true;
    g_Engine.UpdateMLPs(mlpCurrent);
    EXPECT_EQ(g_MoviesDeleted, 1);
    EXPECT_EQ(g_Engine.CurrentMLP(), below_.get());
    EXPECT_EQ(g_Engine.StackedMLPs().size(), stackBefore);
    EXPECT_EQ(below_->resumed, 1);
    // A frame drawn after the hand-back must not finish the process below.
    g_Engine.RenderFrame(true);
    EXPECT_EQ(below_->finished, 0);
}

TEST_F(MovieTest, EscapeSkipsTheMovieAsNotCompleted) {
    if (!FrameworkMissing().empty()) {
        GTEST_SKIP() << FrameworkMissing();
    }
    OpenMovieScreen();
    // The key reaches the player through a host window's messages: the off-screen driver's.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // The driver variable is set only around this construction, so windows made later do not pick
    // it up.
    auto keys = std::make_unique<qzWindow>(u"Keys", qzWindow::Rect{0, 0, 64, 48}, false, true);
    unsetenv("SDL_VIDEODRIVER");
    if (!keys->GetHandle()) {
        GTEST_SKIP() << "the off-screen window driver is not available";
    }
    keys->Show();
    // Handles what opening and showing the window brought in before the key is posted.
    keys->PumpMessages();
    g_Engine.AttachWindow(keys.get());
    // The key has to be waiting before the push, since the test gets no turn while the movie
    // plays.
    ASSERT_TRUE(qz::platform::PostKey(0x01, true));
    LogCapture log;
    CountedMovie* movie = Push(u"Movies\\Bars.ogv");
    // A skip logs one line, while the failures in the next test log two.
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], u"qzMovie Movies\\Bars.ogv: stopped before its end");
    EXPECT_EQ(movie->State().completed, 0);
    EXPECT_EQ(movie->State().playing, 0);
    EXPECT_TRUE(movie->IsReleased());
    // The key is there from the start, so at most a few pictures can appear before it is seen.
    EXPECT_LE(movie->PicturesShown(), 3);
    // This test takes no hold itself, yet one is counted after the skip. The completed and the
    // failed movies start with a hold and end with none.
    EXPECT_EQ(g_CommandQueue.HoldCount(), 1);
    bool mlpCurrent = true;
    g_Engine.UpdateMLPs(mlpCurrent);
    EXPECT_EQ(g_MoviesDeleted, 1);
    EXPECT_EQ(g_Engine.CurrentMLP(), below_.get());
    // The window is a local of this test, so the engine must let go of it before it is destroyed.
    g_Engine.AttachWindow(nullptr);
}

TEST_F(MovieTest, FailuresLogTheirStepResumeTheQueueAndLeaveAtTheNextUpdate) {
    if (!FrameworkMissing().empty()) {
        GTEST_SKIP() << FrameworkMissing();
    }
    std::ofstream(folder_ / "Movies" / "Noise.ogv", std::ios::binary) << std::string(3000, 'x');
    // Sound without pictures.
    const std::vector<int16_t> tone = MakeTones({{440.0f, 0.5f}}, 22050, 1, 0.3f);
    ASSERT_TRUE(WriteFileBytes((folder_ / "Movies" / "Tone.ogg").string(),
                               EncodeOggVorbis(tone, 22050, 1, 0.4f)));
    fs::create_directories(folder_.parent_path() / "Outside");
    // Here fail is the whole first log line and why is the rest of the second after the movie's
    // name. A null why leaves that text unchecked. Names that lead outside expect a different
    // reason from a file that is merely absent.
    const struct {
        const char16_t* name;
        bool withScreen;
        const char16_t* fail;
        const char16_t* why;
    } cases[] = {
        {u"Movies\\Missing.ogv", true, u"MovieFail2", u"no data folder holds it"},
        {u"..\\Outside\\Bars.ogv", true, u"MovieFail2", u"the name leaves the data folders"},
        {u"/etc/hostname", true, u"MovieFail2", u"the name leaves the data folders"},
        {u"", true, u"MovieFail2", u"no movie file was named"},
        {u"Movies\\Noise.ogv", true, u"MovieFail2", nullptr},
        {u"Movies\\Tone.ogg", true, u"MovieFail7", u"the file has no pictures"},
        {u"Movies\\Bars.ogv", false, u"MovieFail6", u"there is no window to play in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        if (c.withScreen) {
            OpenMovieScreen();
        } else {
            CloseScreen();
            below_ = std::make_unique<BelowProcess>();
            g_Engine.SetCurrentMLP(below_.get(), false);
        }
        // Clearing first leaves exactly the one hold that the failure has to release.
        g_CommandQueue.Clear();
        g_CommandQueue.Block();
        g_MoviesDeleted = 0;
        LogCapture log;
        CountedMovie* movie = Push(c.name);
        // Fatal, because both lines are indexed below.
        ASSERT_EQ(log.Lines().size(), 2u);
        EXPECT_EQ(log.Lines()[0], c.fail);
        const std::u16string reason = u"qzMovie " + std::u16string(c.name) + u": ";
        EXPECT_EQ(log.Lines()[1].substr(0, reason.size()), reason);
        if (c.why) {
            EXPECT_EQ(log.Lines()[1].substr(reason.size()), c.why);
        }
        EXPECT_TRUE(movie->IsReleased());
        EXPECT_EQ(movie->State().completed, 0);
        EXPECT_EQ(g_CommandQueue.HoldCount(), 0);
        bool mlpCurrent = true;
        g_Engine.UpdateMLPs(mlpCurrent);
        EXPECT_EQ(g_MoviesDeleted, 1);
        EXPECT_EQ(g_Engine.CurrentMLP(), below_.get());
        EXPECT_EQ(below_->resumed, 1);
        // Each case installs a process of its own, so the engine gives this one back before it is
        // freed. With below_ null, TearDown has nothing left to take.
        EXPECT_EQ(g_Engine.TakeCurrentMLP(), below_.get());
        below_.reset();
    }
}

// Both.ogv exists in both folders and shows which one wins; Intro.OGV exists only in the data
// folder and shows the fallback, with a name in other letter case.
TEST_F(MovieTest, NamesAreFoundInTheWriteFolderFirstThenTheDataFolder) {
    fs::create_directories(folder_ / "write" / "Movies");
    std::ofstream(folder_ / "Movies" / "Intro.OGV") << "data";
    std::ofstream(folder_ / "Movies" / "Both.ogv") << "data";
    std::ofstream(folder_ / "write" / "Movies" / "Both.ogv") << "write";
    auto* writeFolder = new qzDirectoryFS(
        qzSharedString::FromNarrow(((folder_ / "write").string() + "\\").c_str()));
    MountFileSystem(writeFolder, true);
    std::string host, why;
    ASSERT_TRUE(qzMovie::FindMovieFile(u"movies\\intro.ogv", host, why)) << why;
    EXPECT_TRUE(fs::equivalent(host, folder_ / "Movies" / "Intro.OGV"));
    ASSERT_TRUE(qzMovie::FindMovieFile(u"Movies/Both.ogv", host, why)) << why;
    EXPECT_TRUE(fs::equivalent(host, folder_ / "write" / "Movies" / "Both.ogv"));
    // One name climbs out through parent folders, the other starts at the root. Both are refused
    // with the same reason.
    for (const char16_t* outside : {u"Movies\\..\\..\\Both.ogv", u"\\tmp\\Both.ogv"}) {
        EXPECT_FALSE(qzMovie::FindMovieFile(outside, host, why));
        EXPECT_EQ(why, "the name leaves the data folders");
    }
    // The test created this folder object and deletes it itself, after the last lookup that may
    // use it.
    delete writeFolder;
}

}  // namespace
