// Host window events on a real window (the host's off-screen driver, no display needed): files
// dropped on the window become the commands of their kinds, a resized window reaches a size
// hook with its new client size, and a movie's key hook stops the movie on Escape or Return.
#include "app/engine.h"
#include "app/window.h"
#include "app/window_hooks.h"
#include "platform/input/input_injection.h"
#include "platform/window/window_injection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using qz::platform::WindowMessage;

class RecordingCommand : public qzConsoleCommand {
public:
    RecordingCommand(const char16_t* name, std::vector<std::u16string>* log)
        : qzConsoleCommand(name), log_(log) {}
    void Execute(const qzSharedString& arguments) override {
        // The separating space is written even without arguments, so such a command is logged as
        // its name and a trailing space.
        log_->push_back(std::u16string(Name().View()) + u" " + std::u16string(arguments.View()));
    }

private:
    std::vector<std::u16string>* log_;
};

class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this when its video starts, so it must be set before the window is created.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        window_ =
            std::make_unique<qzWindow>(u"Events", qzWindow::Rect{0, 0, 160, 120}, false, true);
        if (!window_->GetHandle()) {
            unsetenv("SDL_VIDEODRIVER");
            GTEST_SKIP() << "the off-screen window driver is not available";
        }
        window_->Show();
        window_->PumpMessages();  // what showing the window sent
    }
    void TearDown() override {
        window_.reset();
        unsetenv("SDL_VIDEODRIVER");
    }
    std::unique_ptr<qzWindow> window_;
};

TEST_F(WindowEvents, DroppedFilesRunTheCommandsOfTheirKindsInDropOrder) {
    std::vector<std::u16string> log;
    std::vector<std::unique_ptr<RecordingCommand>> commands;
    for (const char16_t* name :
         {u"CreateMenu", u"var", u"LanguageRefresh", u"MenuRefresh", u"LoadScript"}) {
        commands.push_back(std::make_unique<RecordingCommand>(name, &log));
        g_Engine.AddCommand(commands.back().get());
        ASSERT_EQ(commands.back()->Owner(), &g_Engine) << "another command owns the name";
    }

    // Extensions match in any letter case, and the text file runs nothing. Slashes become
    // backslashes, and a path with a space is passed unquoted. The one .qzl file runs three
    // commands: it sets Language, then refreshes the language and the menus.
    ASSERT_TRUE(qz::platform::PostDroppedFiles(
        *window_->GetHandle(), {"/data/menus/Front.QZMENU", "/data/Notes.txt",
                                "/data/my lang/Deutsch Neu.qzl", "/data/Missions/One.qzScript"}));
    window_->PumpMessages();
    // A drop of one file on its own is a drop too.
    ASSERT_TRUE(qz::platform::PostDroppedFiles(*window_->GetHandle(), {"/x/Solo.qzMenu"}));
    window_->PumpMessages();

    EXPECT_EQ(log, (std::vector<std::u16string>{
                       u"CreateMenu \\data\\menus\\Front.QZMENU",
                       u"var Language \\data\\my lang\\Deutsch Neu.qzl",
                       u"LanguageRefresh ",
                       u"MenuRefresh ",
                       u"LoadScript \\data\\Missions\\One.qzScript",
                       u"CreateMenu \\x\\Solo.qzMenu",
                   }));
    // The commands are freed with the local vector, so the global engine must let go of them
    // first.
    for (auto& command : commands) {
        g_Engine.RemoveCommand(command.get());
    }
}

// Records the messages it is offered.
class RecordingHook : public qzWindowHook {
public:
    // A hook is offered only the messages whose ids it lists, here the single one given.
    explicit RecordingHook(uint32_t id) { messageIds.push_back(id); }
    int64_t Handle(qzWindow*, uint32_t message, uint64_t wParam, int64_t lParam) override {
        WindowMessage seen;
        seen.id = message;
        seen.wParam = wParam;
        seen.lParam = lParam;
        messages.push_back(seen);
        return 0;
    }
    std::vector<WindowMessage> messages;
};

TEST_F(WindowEvents, AResizedWindowReachesTheSizeHookWithItsClientSize) {
    RecordingHook sizeHook(qz::platform::kMessageSize);
    // The global list now points at a local hook, so it is popped again before the first ASSERT,
    // which could return early.
    g_WindowHooks.push_back(&sizeHook);
    window_->Resize(320, 200);
    window_->PumpMessages();
    g_WindowHooks.pop_back();

    ASSERT_FALSE(sizeHook.messages.empty());
    // Resizing may send several messages, so the last one counts. Its lParam packs the width in
    // the low 16 bits and the height in the next 16: 320 by 200 is 200 * 65536 + 320 = 13107520.
    const int64_t last = sizeHook.messages.back().lParam;
    EXPECT_EQ(last & 0xFFFF, 320);
    EXPECT_EQ((last >> 16) & 0xFFFF, 200);
}

TEST_F(WindowEvents, TheMovieKeyHookStopsThePlayOnEscapeOrReturnOnly) {
    // Two codes must stop the movie and two must leave it alone, so a hook that stopped on any key
    // would fail.
    struct Case {
        int32_t keyCode;  // the keyboard's scan code
        bool stops;
    } cases[] = {{0x01, true}, {0x1C, true}, {0x39, false}, {0x1E, false}};
    for (const Case& c : cases) {
        qzMoviePlayState movie;
        // Both flags start at 1 in a new state for each key, so a cleared flag comes from this key
        // press and not from an earlier case.
        movie.playing = movie.completed = 1;
        qzMovieKeyHook hook(movie);
        g_WindowHooks.push_back(&hook);
        ASSERT_TRUE(qz::platform::PostKey(c.keyCode, true));
        window_->PumpMessages();
        g_WindowHooks.pop_back();
        EXPECT_EQ(movie.playing, c.stops ? 0 : 1) << c.keyCode;
        EXPECT_EQ(movie.completed, c.stops ? 0 : 1) << c.keyCode;
    }
}

}  // namespace
