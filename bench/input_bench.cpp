// The input system's share of a frame: one update of the keyboard, the mouse and two joysticks
// followed by the evaluation of 20 key bindings, with a little mouse movement every frame as a
// player's hand gives it.
#include "app/engine.h"
#include "bench/ratio.h"
#include "input/di8_input.h"
#include "input/key_bindings.h"
#include "platform/input/input_injection.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

struct InputSetup {
    InputSetup() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 1);
        joysticks[0] = qz::platform::AttachVirtualJoystick(6, 16, 1);
        joysticks[1] = qz::platform::AttachVirtualJoystick(6, 16, 1);
        input = std::make_unique<qzDI8Input>();
        input->Init(nullptr, false);
        g_Engine.Attach(nullptr, nullptr, input.get());
        static const char16_t* const kBindings[] = {
            u"QZK_F1 DOWN VER",           u"QZK_F2 UP VER",          u"QZK_F3 PRESSED VER",
            u"QZK_F4 DOWN VER",           u"QZK_F5 DOWN VER",        u"QZK_F6 DOWN VER",
            u"QZK_F7 DOWN VER",           u"QZK_F8 DOWN VER",        u"QZK_F9 DOWN VER",
            u"QZK_F10 DOWN VER",          u"QZK_MOUSE1 DOWN VER",    u"QZK_MOUSE2 UP VER",
            u"QZK_MOUSEWHEELUP DOWN VER", u"QZK_MOUSELEFT DOWN VER", u"QZK_WII0_A DOWN VER",
            u"QZK_WII1_B PRESSED VER",    u"QZK_HOME DOWN VER",      u"QZK_END UP VER",
            u"QZK_PAUSE PRESSED VER",     u"QZK_INSERT DOWN VER"};
        for (const char16_t* line : kBindings) {
            bind.Execute(line);
        }
    }
    ~InputSetup() {
        g_Engine.Attach(nullptr, nullptr, nullptr);
        input.reset();
        qz::platform::DetachVirtualJoystick(joysticks[1]);
        qz::platform::DetachVirtualJoystick(joysticks[0]);
    }

    void Frame() {
        qz::platform::PostMouseMotion(x, 300, 1, 0);
        x = x >= 700 ? 100 : x + 1;
        input->Update(1.0f / 60.0f);
        bind.OnInput();
        // The window's pump empties the host's queue every frame in the game.
        if (++frames % 256 == 0) {
            qz::platform::DiscardPostedEvents();
        }
    }

    std::unique_ptr<qzDI8Input> input;
    qzBindCommand bind;
    int32_t joysticks[2] = {-1, -1};
    int32_t x = 100;
    uint32_t frames = 0;
};

InputSetup& Setup() {
    static InputSetup setup;
    return setup;
}

void BM_InputFrame(benchmark::State& state) {
    InputSetup& setup = Setup();
    for (auto _ : state) {
        setup.Frame();
    }
    qz::platform::DiscardPostedEvents();
}
BENCHMARK(BM_InputFrame)->MeasureProcessCPUTime();

}  // namespace

// The figure: processor time per frame, in microseconds.
QZ_BENCH_RATIOS({"input_frame_cpu_us", "BM_InputFrame", nullptr, qzRatio::kSeconds, 20, 1e6})
