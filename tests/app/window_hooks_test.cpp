// The window procedure's hook dispatch, the engine's three hooks and the extension library's
// absent cases. No display is needed: the window is headless.
#include "app/window_hooks.h"
#include "app/engine.h"
#include "app/extension_library.h"
#include "app/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qz::platform::WindowMessage;

// The input system as the character hook sees it: it records what reaches it.
class ReceivingInput : public qzInputDevice {
public:
    explicit ReceivingInput(std::vector<uint32_t>* received) : received_(received) {}
    void Update(float) override {}
    void ReceiveChar(uint32_t character) override { received_->push_back(character); }

private:
    std::vector<uint32_t>* received_;
};

WindowMessage Message(uint32_t id, uint64_t wParam = 0) {
    WindowMessage message;
    message.id = id;
    message.wParam = wParam;
    return message;
}

TEST(WindowHooks, CharFilterDropsConsoleKeysAndLineControls) {
    qzEngine engine;
    auto window = qzWindow::CreateHeadless({0, 0, 8, 8}, false);
    std::vector<uint32_t> received;
    {
        qzEngineWindowHooks hooks(engine);
        ASSERT_EQ(g_WindowHooks.size(), 3u);
        qzWindow::WindowProc(window.get(), Message(qz::platform::kMessageChar, 65u));  // no input
        engine.Attach(nullptr, nullptr, new ReceivingInput(&received));
        for (uint32_t ch : {9u, 10u, 13u, 27u, 96u, 126u, 8u, 65u, 0xE9u}) {
            qzWindow::WindowProc(window.get(), Message(qz::platform::kMessageChar, ch));
        }
        engine.Shutdown();
    }
    EXPECT_TRUE(g_WindowHooks.empty());
    EXPECT_EQ(received, (std::vector<uint32_t>{8u, 65u, 0xE9u}));
}

TEST(WindowHooks, FirstHookListingAMessageTakesIt) {
    qzEngine engine;
    qzEngineWindowHooks hooks(engine);
    struct Later : qzWindowHook {
        Later() { messageIds = {qz::platform::kMessageClose, qz::platform::kMessageKeyDown}; }
        int64_t Handle(qzWindow*, uint32_t message, uint64_t, int64_t) override {
            seen.push_back(message);
            return 7;
        }
        std::vector<uint32_t> seen;
    } later;
    g_WindowHooks.push_back(&later);
    auto window = qzWindow::CreateHeadless({0, 0, 8, 8}, false);

    // Closing: the engine's earlier hook ends the main loop and the window stays.
    EXPECT_EQ(qzWindow::WindowProc(window.get(), Message(qz::platform::kMessageClose)), 0);
    EXPECT_FALSE(engine.IsRunning());
    EXPECT_EQ(qzWindow::WindowProc(window.get(), Message(qz::platform::kMessageKeyDown)), 7);
    EXPECT_EQ(later.seen, (std::vector<uint32_t>{qz::platform::kMessageKeyDown}));
    g_WindowHooks.pop_back();
}

TEST(ExtensionLibrary, MissingLibraryChangesNothing) {
    EXPECT_EQ(CreateXJEngineFrom("/nonexistent-folder", u"C:\\Misc\\XJ"), 0);
    EXPECT_EQ(CreateXJEngineFrom("relative", u"x"), 0);
    EXPECT_EQ(g_XJEngine, nullptr);
    UpdateExtension(0.1f);
    ReleaseExtension();
}

}  // namespace
