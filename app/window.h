// The game's one window: full screen or windowed, with or without a frame.
//
// `RunEngine` creates it through `CreateMainWindow` when the engine runs with devices, shows
// it, and pumps its messages once per frame. Every message first goes to the window hooks of
// `g_WindowHooks` (the first hook that lists the message's id handles it); the window's own
// procedure then swallows what would disturb a game (resizing, activation, the system menu)
// and turns dropped files into console commands: menus are opened, language tables selected
// and mission scripts loaded.
//
// A window made with `qzWindow::CreateHeadless` has no host window: the video device renders
// offscreen for it (tests, benchmarks).
#pragma once

#include "foundation/lock.h"
#include "foundation/shared_string.h"
#include "platform/window/native_window.h"
#include "platform/window/window_message.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzWindow;

// Sees each message of the main window whose id it lists, before the window procedure.
class qzWindowHook {
public:
    qzWindowHook() = default;
    virtual ~qzWindowHook() = default;
    // The result becomes the window procedure's result; the message goes no further.
    virtual int64_t Handle(qzWindow* window, uint32_t message, uint64_t wParam, int64_t lParam) = 0;

    std::vector<uint32_t> messageIds;
};

// In the order added; owners add and remove their own, on the main thread.
extern std::vector<qzWindowHook*> g_WindowHooks;

// Where a mission script dropped on the window goes first (the mission editor, which the
// start-up installs); when there is none or it does not take the file, the script is loaded in
// the game.
class qzDroppedMissionTarget {
public:
    virtual ~qzDroppedMissionTarget() = default;
    // True when the file was taken.
    virtual bool OpenMission(const qzSharedString& path) = 0;
};
extern qzDroppedMissionTarget* g_DroppedMissionTarget;

class qzWindow {
public:
    using Rect = qz::platform::WindowRect;

    // Creates the host window, hidden. When the host refuses, GetHandle() stays null.
    qzWindow(const qzSharedString& title, const Rect& client, bool fullScreen, bool framed);
    virtual ~qzWindow();
    qzWindow(const qzWindow&) = delete;
    qzWindow& operator=(const qzWindow&) = delete;

    static std::unique_ptr<qzWindow> CreateHeadless(const Rect& client, bool fullScreen);

    // New client size, centred on the desktop.
    virtual void Resize(int32_t width, int32_t height);
    virtual void Show();
    // Iconifies the host window (a web link opened from a menu leaves the game so); a headless
    // window has nothing to shrink.
    virtual void Minimize();
    // Handles every waiting message without blocking.
    virtual void PumpMessages();
    // The host window the devices are created on; null for a headless window.
    virtual qz::platform::NativeWindow* GetHandle() const { return handle_.get(); }

    bool IsFullScreen() const { return fullScreen_ != 0; }
    // Whether the user works in this window now. A headless window has nothing in front of it.
    virtual bool IsForeground() const;
    const Rect& OuterRect() const { return outerRect_; }
    const Rect& FrameMargins() const { return frameMargins_; }
    // What the move hook does: the outer rectangle as the host has it now.
    void StoreOuterRect();

    // The procedure every message of the window goes through.
    static int64_t WindowProc(qzWindow* window, const qz::platform::WindowMessage& message);

private:
    qzWindow() = default;

    Rect outerRect_;
    Rect frameMargins_;
    uint8_t fullScreen_ = 0;
    std::unique_ptr<qz::platform::NativeWindow> handle_;
    bool framed_ = true;
};

// The window of `RunEngine`; null only when memory runs out.
qzWindow* CreateMainWindow(const qzSharedString& title, const qzWindow::Rect& client,
                           bool fullScreen, bool framed);

// Guards creation, showing and pumping: the procedure relies on the published window.
extern qzLock g_WindowLock;
