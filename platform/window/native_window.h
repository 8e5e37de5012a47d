// The host window behind the game window: creation, showing, placement, the event pump and the
// mouse cursor, over SDL2.
//
// The engine's `qzWindow` (app/window.h) owns one `NativeWindow` and never sees the host's
// types. Windows are created hidden and with a GL-capable surface, so the video device can
// render into them later. The pump takes every waiting event of the calling thread without
// blocking and turns the ones the engine cares about into `WindowMessage`s.
#pragma once

#include "platform/window/window_message.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform {

struct WindowRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct DisplayMode {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bits = 0;  // 32 for 8-bit RGB, 24, 16, 15, 8; 4 for any other pixel format
    int32_t refreshRate = 0;
};

class NativeWindow {
public:
    // Null when there is no display or the host refuses the window. Full screen: a borderless,
    // topmost window over the client rectangle. Framed applies to windowed mode only.
    static std::unique_ptr<NativeWindow> Create(const std::u16string& title, WindowRect client,
                                                bool fullScreen, bool framed);
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    void Show();
    // Shrinks the window to the task bar (the host's iconify); it comes back when chosen.
    void Minimize();
    WindowRect ClientRect() const;
    // The whole window, frame included (the client rectangle until the frame is known).
    WindowRect OuterRect() const;
    void MoveClient(int32_t left, int32_t top, int32_t width, int32_t height);
    std::u16string Title() const;
    bool HasFrame() const;
    bool HasFocus() const;
    // Full screen in the display's mode of exactly this size (see ChooseDisplayMode); false,
    // and the window as it was, when the display has no such mode or refuses the switch. The
    // desktop's mode comes back when the window goes.
    bool EnterFullScreen(int32_t width, int32_t height);
    // Whether the window is full screen in a mode of its own.
    bool IsFullScreen() const;
    // Best effort: hosts without a gamma ramp ignore it.
    void SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue);

    // For the video layer: the host's window object.
    void* HostHandle() const { return window_; }

private:
    explicit NativeWindow(void* window) : window_(window) {}
    void* window_;
};

// True when windows can be made: a display is named (DISPLAY, WAYLAND_DISPLAY) or a host video
// driver is forced.
bool HasDisplay();
// True once the connection to the display is lost (the X server ended): every open window has
// been told to close by the pump, and the windows' calls do nothing from then on.
bool DisplayLost();
// The desktop size of the first display; false without a display.
bool DesktopSize(int32_t& width, int32_t& height);
// The full-screen modes of the first display, as the host lists them (the desktop's mode when
// the host lists none).
std::vector<DisplayMode> DisplayModes();

// The mode of `modes` to show `width` x `height` in: that exact size, 32 bits per pixel before
// others, then the highest refresh rate (the first listed of equals). -1 when none has the size.
int32_t ChooseDisplayMode(const std::vector<DisplayMode>& modes, int32_t width, int32_t height);

// Handles every waiting event without blocking; each one that becomes a message goes to
// `handle` with the window it belongs to (null when it is no window of ours).
void PumpWindowMessages(const std::function<void(NativeWindow*, const WindowMessage&)>& handle);

// One step of the host's cursor show count, as the engine's window expects.
void ShowMouseCursor(bool show);
// Moves the mouse cursor to a point of the screen; nothing without a display.
void WarpMouseCursor(int32_t x, int32_t y);
// The cursor's place on the screen; false without a display.
bool MouseCursorPosition(int32_t& x, int32_t& y);
// Makes a colour cursor of A8R8G8B8 pixels (rows from the top, hot spot at hotX, hotY) the
// current one, in place of the cursor set before; false when the host cannot make it.
bool SetColourCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t hotX,
                     int32_t hotY);

}  // namespace qz::platform
