#include "input/wii_input.h"
#include "foundation/property_list.h"
#include "input/create_input_system.h"
#include "input/di8_input.h"
#include "input/key_names.h"
#include "platform/input/input_injection.h"
#include "platform/os/shared_library.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// The caller names the function type, and it must match the exported signature because the cast
// checks nothing.
template <typename Function>
Function StandIn(const char* name) {
    void* library = qz::platform::LoadLibraryFrom(qz::platform::ProgramFolder(), "libwiiuse.so");
    return reinterpret_cast<Function>(qz::platform::FindLibraryEntry(library, name));
}

class WiiInputTest : public ::testing::Test {
protected:
    // The remote count, the handler and the screen size are in place before the input object
    // exists. The final wait means that a test body starts with one remote connected.
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(LoadWiiLibrary()) << "the stand-in library sits next to the test program";
        StandIn<void (*)(int)>("standin_reset")(1);
        g_Variables.Set(u"InputHandler", u"1");
        g_Variables.Set(u"resX", u"800");
        g_Variables.Set(u"resy", u"600");
        input_.reset(static_cast<qzWiiInput*>(CreateInputSystem(1)));
        input_->Init(nullptr, false);
        ASSERT_TRUE(input_->WaitForRemotes(1, 10.0f));
    }
    // The input object goes first, while the variables still hold their values. The variables and
    // the posted host events are shared by the whole program, so they are emptied for the next
    // test.
    void TearDown() override {
        input_.reset();
        g_Variables.Set(u"InputHandler", u"");
        g_Variables.Set(u"resX", u"");
        g_Variables.Set(u"resy", u"");
        qz::platform::DiscardPostedEvents();
    }

    // Queues reports and waits until the polling thread has taken them all.
    void Report(std::initializer_list<qzWiiRemoteRecord> events) {
        auto queue = StandIn<void (*)(const qzWiiRemoteRecord*)>("standin_queue");
        auto pending = StandIn<int (*)()>("standin_pending");
        for (const qzWiiRemoteRecord& event : events) {
            queue(&event);
        }
        // Up to 5000 waits of 1 ms, so at least five seconds for a stuck queue. Running out is not
        // reported here; the assertions after the call would show it.
        for (int i = 0; i < 5000 && pending() > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last report is taken before it is applied: give the thread its moment.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    // The record starts zeroed, so pointer, extension and stick fields stay 0 unless the test
    // fills them in on the returned copy.
    static qzWiiRemoteRecord Buttons(uint16_t pressed, uint16_t held, uint16_t released) {
        qzWiiRemoteRecord event{};
        event.event = 1;
        event.pressed = pressed;
        event.held = held;
        event.released = released;
        return event;
    }

    std::unique_ptr<qzWiiInput> input_;
};

}  // namespace

TEST_F(WiiInputTest, ButtonsAnswerTheRemoteCodesAndTheMouseButtonCodes) {
    constexpr uint16_t kA = 0x0008;
    EXPECT_EQ(input_->GetJoystickCount(), 1);
    // The code is in the pressed mask and not in the held mask, yet IsDown must be true below: a
    // press counts as down by itself.
    Report({Buttons(kA, 0, 0)});
    input_->Update(kFrame);
    EXPECT_TRUE(input_->WasPressed(273));
    EXPECT_TRUE(input_->WasPressed(255));  // A is the menu click
    EXPECT_TRUE(input_->IsDown(273));
    EXPECT_TRUE(input_->IsActiveRepeat(273, 0.5f, 0.1f));
    // A frame without reports keeps down and clears pressed.
    input_->Update(kFrame);
    EXPECT_FALSE(input_->WasPressed(273));
    EXPECT_TRUE(input_->IsDown(255));
    EXPECT_FALSE(input_->IsActiveHeld(273, 0.0f));
    // Released and pressed again within one frame: both flags, down follows the last report.
    Report({Buttons(0, 0, kA), Buttons(kA, 0, 0), Buttons(0, 0, kA)});
    // Three reports went in with no Update between them, so this one call has to gather the flags
    // of all three.
    input_->Update(kFrame);
    EXPECT_TRUE(input_->WasPressed(273));
    EXPECT_TRUE(input_->WasReleased(273));
    EXPECT_FALSE(input_->IsDown(273));
    // Other remote groups have names only.
    EXPECT_FALSE(input_->WasPressed(qzKeys::JoystickCode(1, 4)));
    EXPECT_FALSE(input_->IsDown(282));
}

TEST_F(WiiInputTest, TheInfraredPointerIsTheMenuPointerWithHandlerOne) {
    qzWiiRemoteRecord event = Buttons(0, 0, 0);
    event.state = 0x80;
    event.cursorX = 600;
    event.cursorY = 9000;  // clamped to resy
    event.distance = 2.0f;
    Report({event});
    input_->Update(kFrame);
    EXPECT_EQ(input_->GetMousePosition(0).x, 600);
    EXPECT_EQ(input_->GetMousePosition(0).y, 600);
    EXPECT_FLOAT_EQ(input_->GetMouseScale(0).x, 2.0f);
    // The cursor is 600 - 400 = 200 right of the middle of the 800 wide screen; over the half
    // width of 400 and times 5 that gives 2.5.
    EXPECT_FLOAT_EQ(input_->GetMouseDelta(0).x, 5.0f * 200.0f / 400.0f);
    EXPECT_TRUE(input_->WasPressed(qzKeys::kMouseRight));
    EXPECT_FLOAT_EQ(input_->GetJoystickAxis(0, 0), 600.0f);
    // Handler 2: the mouse stays the pointer, the buttons still answer.
    g_Variables.Set(u"InputHandler", u"2");
    // The handler was switched on the live object, so the next Update must already take the
    // pointer from the host mouse.
    qz::platform::PostMouseMotion(10, 20, 10, 20);
    input_->Update(kFrame);
    EXPECT_EQ(input_->GetMousePosition(0).x, 10);
    EXPECT_EQ(input_->GetMousePosition(0).y, 20);
}

TEST_F(WiiInputTest, TheNunchukStickFollowsAngleAndMagnitude) {
    qzWiiRemoteRecord event = Buttons(0, 0, 0);
    event.extensionType = 1;
    event.stickAngle = 90.0f;
    event.stickMagnitude = 1.0f;
    Report({event});
    // The axes are read with no Update in between. Angles are in degrees: 90 gives (1, 0), and 0
    // gives y = -1.
    qzVector3 stick = input_->GetJoystickAxes(0);
    EXPECT_NEAR(stick.x, 1.0f, 1e-5f);
    EXPECT_NEAR(stick.y, 0.0f, 1e-5f);
    event.stickAngle = 0.0f;
    // At angle 0 a full magnitude would give y = -1, so a y near 0 shows that the NaN was dropped
    // and not multiplied in.
    event.stickMagnitude = NAN;  // clamped: no magnitude
    Report({event});
    stick = input_->GetJoystickAxes(0);
    EXPECT_NEAR(stick.y, 0.0f, 1e-5f);
    event.stickMagnitude = 1.0f;
    Report({event});
    EXPECT_NEAR(input_->GetJoystickAxes(0).y, -1.0f, 1e-5f);
    qzSharedString name;
    // Starts at 1 so that the 0 checked below must have been written by the call.
    int32_t product = 1, instance = 1;
    EXPECT_TRUE(input_->GetJoystickName(7, name, product, instance));
    EXPECT_EQ(std::u16string(name.View()), u"WiiRemote7");
    EXPECT_EQ(product, 0);
    EXPECT_EQ(input_->GetJoystickAxes(3), qzVector3{});
}

TEST_F(WiiInputTest, ShutdownWaitsForTheThreadThenCleansUpOnce) {
    input_->Shutdown();
    // Read as soon as Shutdown returns, with no sleep, so the cleanup must be finished by then.
    EXPECT_EQ(StandIn<int (*)()>("standin_cleanups")(), 1);
    EXPECT_EQ(input_->GetJoystickCount(), 0);
    EXPECT_FALSE(input_->IsDown(273));
}

TEST(WiiInputAbsent, WithoutRemotesOnlyKeyboardAndMouseAnswer) {
    ASSERT_TRUE(LoadWiiLibrary());
    StandIn<void (*)(int)>("standin_reset")(0);
    // Declared before the input object, so it catches what Init sets off and is destroyed after
    // the input object.
    LogCapture log;
    qzWiiInput input;
    input.Init(nullptr, false);
    EXPECT_FALSE(input.WaitForRemotes(1, 10.0f));
    EXPECT_EQ(log.Count(u"No wiimotes found."), 1u);
    EXPECT_EQ(input.GetJoystickCount(), 0);
    input.Update(kFrame);
    EXPECT_FALSE(input.IsDown(273));
}

TEST(WiiLibrary, TheHandlerChoosesTheInputSystem) {
    ASSERT_TRUE(LoadWiiLibrary());
    // Zero and a negative number both have to fall back to the keyboard and mouse class.
    for (int32_t handler : {0, -3}) {
        std::unique_ptr<qzInput> plain(CreateInputSystem(handler));
        EXPECT_NE(dynamic_cast<qzDI8Input*>(plain.get()), nullptr) << handler;
    }
    std::unique_ptr<qzInput> remotes(CreateInputSystem(2));
    EXPECT_NE(dynamic_cast<qzWiiInput*>(remotes.get()), nullptr);
}
