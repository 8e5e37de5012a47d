/*
 * Checks that installing the input system connects it to the engine: window characters reach the
 * text receiver, key binding commands can be run by name, and a device can be created through the
 * global factory.
 */
#include "input/install_input.h"
#include "app/window_hooks.h"
#include "input/key_bindings.h"
#include "tests/input/input_fixture.h"

#include <gtest/gtest.h>

namespace {

class InstalledInputTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        InstallInputSystem();
        // The engine gets a plain pointer, so the fixture must create the input system first, and
        // TearDown must detach it before the base class destroys it.
        g_Engine.Attach(nullptr, nullptr, input_.get());
        input_->AddTextReceiver(&field_);
    }
    void TearDown() override {
        input_->RemoveTextReceiver(&field_);
        g_Engine.Attach(nullptr, nullptr, nullptr);
        g_KeyBindings.clear();
        InputTest::TearDown();
    }
    qzTextReceiver field_;
};

}  // namespace

TEST_F(InstalledInputTest, TheWindowsTypedCharactersReachTheFrontReceiver) {
    qzCharFilterHook hook;
    for (uint64_t character : {uint64_t{'o'}, uint64_t{27}, uint64_t{'k'}, uint64_t{'`'}}) {
        // 0x0102 is the window message for a typed character. Escape (27) and the backquote are
        // filtered out, so only "ok" remains.
        hook.Handle(nullptr, 0x0102, character, 0);
    }
    EXPECT_EQ(std::u16string(field_.text.View()), u"ok");
}

TEST_F(InstalledInputTest, BindAndUnbindAreEngineCommandsAndStartUpCanMakeTheDevice) {
    ASSERT_TRUE(RunCommand(&g_Engine, u"BIND", u"QZK_Q DOWN VER"));
    ASSERT_EQ(g_KeyBindings.size(), 1u);
    ASSERT_TRUE(RunCommand(&g_Engine, u"unbind", u"qzk_q"));
    EXPECT_TRUE(g_KeyBindings.empty());
    ASSERT_NE(g_CreateInputDevice, nullptr);
    // The caller owns the device that the factory returns.
    std::unique_ptr<qzInputDevice> device(g_CreateInputDevice(0));
    EXPECT_NE(dynamic_cast<qzDI8Input*>(device.get()), nullptr);
}
