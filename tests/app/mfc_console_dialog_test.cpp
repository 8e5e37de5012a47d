/*
 * Checks how console lines reach a window, with no real window open. Lines written to the dialog
 * wait until Paint takes them over, and ShownLines then gives the newest of them; a waker tells
 * the window that a paint is due. Typed commands go the other way: Execute echoes them to the
 * console's sinks, and the global engine runs them later.
 */
#include "app/mfc_console_dialog.h"
#include "app/engine.h"
#include "foundation/console.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

class CapturingSink : public qzConsoleOutput {
public:
    void Write(const qzSharedString& line) override { lines.emplace_back(line.View()); }
    std::vector<std::u16string> lines;
};

class CountingWaker : public qzConsoleWindowWaker {
public:
    void Wake() override { ++wakes; }
    // Atomic because the printer threads below may call Wake.
    std::atomic<int> wakes{0};
};

std::vector<std::u16string> Shown(const qzMFCConsoleDialog& dialog) {
    std::vector<std::u16string> lines;
    for (const qzSharedString& line : dialog.ShownLines()) {
        lines.emplace_back(line.View());
    }
    return lines;
}

TEST(ConsoleWindowLines, TheNewestLinesWithoutColourCodes) {
    qzMFCConsoleDialog dialog;
    // Written before the window exists: they wait for its first paint.
    std::vector<std::u16string> expected;
    for (int i = 1; i <= 40; ++i) {
        std::u16string number(1, static_cast<char16_t>(u'0' + i % 10));
        dialog.Write(qzSharedString((u"^1line^7 " + number + u" ^^ end^").c_str()));
        if (i >= 8) {
            expected.push_back(u"line " + number + u" ^ end^");
        }
    }
    CountingWaker waker;
    dialog.SetWaker(&waker);
    EXPECT_EQ(waker.wakes, 1);
    EXPECT_TRUE(dialog.Paint());
    EXPECT_EQ(Shown(dialog), expected);
    EXPECT_FALSE(dialog.Paint());
}

TEST(ConsoleWindowLines, LinesFromManyThreadsWakeTheWindowOncePerPaint) {
    qzMFCConsoleDialog dialog;
    CountingWaker waker;
    dialog.SetWaker(&waker);
    // Answers the wake that came with SetWaker. Without this paint that wake would still be open,
    // and the burst would add none.
    dialog.Paint();
    std::vector<std::thread> printers;
    for (int t = 0; t < 4; ++t) {
        printers.emplace_back([&dialog] {
            for (int i = 0; i < 100; ++i) {
                dialog.Write(qzSharedString(u"line"));
            }
        });
    }
    for (std::thread& printer : printers) {
        printer.join();
    }
    EXPECT_EQ(waker.wakes, 2);  // the window's first wake, then one for the whole burst
    EXPECT_TRUE(dialog.Paint());
    EXPECT_EQ(dialog.ShownLines().size(), qzMFCConsoleDialog::kShownLines);
    dialog.Write(qzSharedString(u"after the paint"));
    EXPECT_EQ(waker.wakes, 3);
    dialog.SetWaker(nullptr);
}

TEST(ConsoleWindowCommands, TypedTextIsEchoedAndRunsAtTheEndOfTheNextFrame) {
    g_Engine.Init(0);
    auto* sink = new CapturingSink;
    g_Console.AddSink(sink);
    qzMFCConsoleDialog dialog;
    dialog.Execute(qzSharedString());  // an empty command line does nothing
    dialog.Execute(qzSharedString(u"VER"));
    // Only the echo is there so far; the version line follows once the pending commands run.
    EXPECT_EQ(sink->lines, (std::vector<std::u16string>{u"VER"}));
    g_Engine.ExecutePendingCommands();
    g_Console.RemoveSink(sink);
    EXPECT_EQ(sink->lines, (std::vector<std::u16string>{u"VER", u"qzEngine [Build 1.7.123]"}));
    delete sink;
}

}  // namespace
