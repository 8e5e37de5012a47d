#include "platform/window/native_window.h"

#include "platform/text/text.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/window/sdl_functions.h"  // last: its functions load at first call

namespace qz::platform {

namespace {

const char* const kWindowDataKey = "qzNativeWindow";

// The windows made here that are still open.
std::vector<NativeWindow*>& OpenWindows() {
    static std::vector<NativeWindow*> windows;
    return windows;
}

// Set when the X server says a window or drawable of ours is gone: another client destroyed the
// game window. The next pump reports a close to every open window, so the program ends as when
// the user closes it.
std::atomic<bool> g_WindowTakenAway{false};

// Xlib's default answer to any protocol error ends the process from inside the frame, with the
// engine half way through a draw. Errors are noted instead: the ones about a gone window end the
// program in order; the others (a request the server refused) are no reason to stop.
int OnXError(Display*, XErrorEvent* error) {
    if (error->error_code == BadWindow || error->error_code == BadDrawable) {
        g_WindowTakenAway.store(true);
    }
    return 0;
}

// Set when the connection to the X server is lost (the server ended, the link broke).
std::atomic<bool> g_DisplayLost{false};

// Xlib's answer to a lost connection is exit() from inside whichever call noticed it, half way
// through a frame: the exit handlers would then destroy the program's static tables while the
// game still holds its level. The loss is noted instead and both of Xlib's handlers return:
// every later call on the dead connection fails at once, and the next pump reports a close to
// every open window, so the main loop ends and the program shuts down in order.
int OnXIOError(Display*) {
    g_DisplayLost.store(true);
    return 0;
}

void OnXIOErrorExit(Display*, void*) {
    g_DisplayLost.store(true);
}

bool InitVideo() {
    static bool ready = [] {
        // The engine handles SIGINT and SIGTERM itself (service stop, terminal).
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        // Minimising a full-screen game window when it loses focus would stop the frame loop.
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            return false;
        }
        // The GL library stays loaded for the life of the process: otherwise it is unloaded
        // with the last window and loaded again with the next (a full driver start each time).
        SDL_GL_LoadLibrary(nullptr);
        const char* driver = SDL_GetCurrentVideoDriver();
        if (driver && std::strcmp(driver, "x11") == 0) {
            QZ_LAZY(kX11, XSetErrorHandler)(OnXError);
            QZ_LAZY(kX11, XSetIOErrorHandler)(OnXIOError);
        }
        return true;
    }();
    return ready;
}

NativeWindow* FromHost(uint32_t windowId) {
    SDL_Window* window = SDL_GetWindowFromID(windowId);
    return window ? static_cast<NativeWindow*>(SDL_GetWindowData(window, kWindowDataKey)) : nullptr;
}

int64_t PackLowHigh(int32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint32_t>(low) & 0xFFFFu) |
                                ((static_cast<uint32_t>(high) & 0xFFFFu) << 16));
}

// The host key as the virtual key code the engine's handlers compare with.
uint32_t VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) {
        return static_cast<uint32_t>('A' + (key - SDLK_a));
    }
    if (key >= SDLK_0 && key <= SDLK_9) {
        return static_cast<uint32_t>(key);
    }
    if (key >= SDLK_F1 && key <= SDLK_F12) {
        return 0x70u + static_cast<uint32_t>(key - SDLK_F1);
    }
    switch (key) {
        case SDLK_BACKSPACE:
            return 0x08;
        case SDLK_TAB:
            return 0x09;
        case SDLK_RETURN:
            return 0x0D;
        case SDLK_ESCAPE:
            return 0x1B;
        case SDLK_SPACE:
            return 0x20;
        case SDLK_LEFT:
            return 0x25;
        case SDLK_UP:
            return 0x26;
        case SDLK_RIGHT:
            return 0x27;
        case SDLK_DOWN:
            return 0x28;
        case SDLK_BACKQUOTE:
            return 0xC0;
        default:
            return 0;
    }
}

// Keys that type a control character; the host's text events carry printable text only.
uint32_t ControlCharacter(SDL_Keycode key) {
    switch (key) {
        case SDLK_BACKSPACE:
            return 8;
        case SDLK_TAB:
            return 9;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return 13;
        case SDLK_ESCAPE:
            return 27;
        default:
            return 0;
    }
}

DisplayMode ModeOf(const SDL_DisplayMode& mode) {
    int32_t bits = 4;
    switch (mode.format) {
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ARGB8888:
            bits = 32;
            break;
        case SDL_PIXELFORMAT_RGB24:
            bits = 24;
            break;
        case SDL_PIXELFORMAT_RGB565:
            bits = 16;
            break;
        case SDL_PIXELFORMAT_RGB555:
            bits = 15;
            break;
        case SDL_PIXELFORMAT_INDEX8:
            bits = 8;
            break;
        default:
            break;
    }
    return {mode.w, mode.h, bits, mode.refresh_rate};
}

std::u16string EnginePath(const char* hostPath) {
    std::u16string path = FromUtf8(hostPath, std::strlen(hostPath));
    for (char16_t& ch : path) {
        if (ch == u'/') {
            ch = u'\\';
        }
    }
    return path;
}

}  // namespace

std::unique_ptr<NativeWindow> NativeWindow::Create(const std::u16string& title, WindowRect client,
                                                   bool fullScreen, bool framed) {
    if (!HasDisplay() || !InitVideo()) {
        return nullptr;
    }
    // The video device asks for this context on the window; the visual is chosen now.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);

    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen) {
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP;
    } else if (!framed) {
        flags |= SDL_WINDOW_BORDERLESS;
    }
    std::string utf8 = ToUtf8(title.data(), title.size());
    SDL_Window* window =
        SDL_CreateWindow(utf8.c_str(), client.left, client.top, client.right - client.left,
                         client.bottom - client.top, flags);
    if (!window) {
        return nullptr;
    }
    // The exit Xlib takes after a lost connection is set per connection: the host's one.
    SDL_SysWMinfo host;
    SDL_VERSION(&host.version);
    if (SDL_GetWindowWMInfo(window, &host) && host.subsystem == SDL_SYSWM_X11 &&
        host.info.x11.display != nullptr) {
        QZ_LAZY(kX11, XSetIOErrorExitHandler)(host.info.x11.display, OnXIOErrorExit, nullptr);
    }
    std::unique_ptr<NativeWindow> result(new NativeWindow(window));
    SDL_SetWindowData(window, kWindowDataKey, result.get());
    OpenWindows().push_back(result.get());
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    return result;
}

NativeWindow::~NativeWindow() {
    std::erase(OpenWindows(), this);
    auto* window = static_cast<SDL_Window*>(window_);
    SDL_SetWindowData(window, kWindowDataKey, nullptr);
    // The host's destruction waits for the server's answer, which a lost connection never
    // brings; the server took the window with it.
    if (!g_DisplayLost.load()) {
        SDL_DestroyWindow(window);
    }
}

void NativeWindow::Show() {
    SDL_ShowWindow(static_cast<SDL_Window*>(window_));
}

void NativeWindow::Minimize() {
    SDL_MinimizeWindow(static_cast<SDL_Window*>(window_));
}

WindowRect NativeWindow::ClientRect() const {
    auto* window = static_cast<SDL_Window*>(window_);
    int x = 0, y = 0, w = 0, h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    return {x, y, x + w, y + h};
}

WindowRect NativeWindow::OuterRect() const {
    WindowRect rect = ClientRect();
    int top = 0, left = 0, bottom = 0, right = 0;
    if (SDL_GetWindowBordersSize(static_cast<SDL_Window*>(window_), &top, &left, &bottom, &right) ==
        0) {
        rect.left -= left;
        rect.top -= top;
        rect.right += right;
        rect.bottom += bottom;
    }
    return rect;
}

void NativeWindow::MoveClient(int32_t left, int32_t top, int32_t width, int32_t height) {
    auto* window = static_cast<SDL_Window*>(window_);
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, left, top);
}

std::u16string NativeWindow::Title() const {
    const char* title = SDL_GetWindowTitle(static_cast<SDL_Window*>(window_));
    return FromUtf8(title, std::strlen(title));
}

bool NativeWindow::HasFrame() const {
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_BORDERLESS) == 0;
}

bool NativeWindow::HasFocus() const {
    return (SDL_GetWindowFlags(static_cast<SDL_Window*>(window_)) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

bool NativeWindow::EnterFullScreen(int32_t width, int32_t height) {
    auto* window = static_cast<SDL_Window*>(window_);
    const std::vector<DisplayMode> modes = DisplayModes();
    const int32_t index = ChooseDisplayMode(modes, width, height);
    if (index < 0) {
        return false;
    }
    SDL_DisplayMode wanted{};
    wanted.w = width;
    wanted.h = height;
    wanted.refresh_rate = modes[static_cast<size_t>(index)].refreshRate;
    SDL_DisplayMode mode;
    if (!SDL_GetClosestDisplayMode(0, &wanted, &mode) || mode.w != width || mode.h != height ||
        SDL_SetWindowDisplayMode(window, &mode) != 0) {
        return false;
    }
    return SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0;
}

bool NativeWindow::IsFullScreen() const {
    const uint32_t flags = SDL_GetWindowFlags(static_cast<SDL_Window*>(window_));
    return (flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN;
}

void NativeWindow::SetGammaRamp(const uint16_t* red, const uint16_t* green, const uint16_t* blue) {
    SDL_SetWindowGammaRamp(static_cast<SDL_Window*>(window_), red, green, blue);
}

bool DisplayLost() {
    return g_DisplayLost.load();
}

bool HasDisplay() {
    const char* forced = std::getenv("SDL_VIDEODRIVER");
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (forced && *forced) || (x11 && *x11) || (wayland && *wayland);
}

bool DesktopSize(int32_t& width, int32_t& height) {
    SDL_DisplayMode mode;
    if (!HasDisplay() || !InitVideo() || SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        return false;
    }
    width = mode.w;
    height = mode.h;
    return true;
}

std::vector<DisplayMode> DisplayModes() {
    std::vector<DisplayMode> modes;
    if (!HasDisplay() || !InitVideo()) {
        return modes;
    }
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode;
        // Drivers without a mode list of their own report one empty mode.
        if (SDL_GetDisplayMode(0, i, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
            continue;
        }
        modes.push_back(ModeOf(mode));
    }
    // The desktop's own mode is always one the display can show.
    SDL_DisplayMode desktop;
    if (modes.empty() && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 &&
        desktop.h > 0) {
        modes.push_back(ModeOf(desktop));
    }
    return modes;
}

int32_t ChooseDisplayMode(const std::vector<DisplayMode>& modes, int32_t width, int32_t height) {
    int32_t chosen = -1;
    for (size_t i = 0; i < modes.size(); ++i) {
        const DisplayMode& mode = modes[i];
        if (mode.width != width || mode.height != height) {
            continue;
        }
        if (chosen < 0) {
            chosen = static_cast<int32_t>(i);
            continue;
        }
        const DisplayMode& best = modes[static_cast<size_t>(chosen)];
        const bool deeper = (mode.bits == 32) != (best.bits == 32);
        if (deeper ? mode.bits == 32 : mode.refreshRate > best.refreshRate) {
            chosen = static_cast<int32_t>(i);
        }
    }
    return chosen;
}

void PumpWindowMessages(const std::function<void(NativeWindow*, const WindowMessage&)>& handle) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return;
    }
    // Files of one drop travel together, as one message, in the order they were dropped.
    static WindowMessage drop;
    static NativeWindow* dropWindow = nullptr;
    static bool lossReported = false;
    const bool lost = g_DisplayLost.load();
    if (g_WindowTakenAway.exchange(false) || (lost && !lossReported)) {
        lossReported = lossReported || lost;
        const std::vector<NativeWindow*> open = OpenWindows();
        for (NativeWindow* window : open) {
            WindowMessage close;
            close.id = kMessageClose;
            handle(window, close);
        }
    }
    if (lost) {
        return;  // nothing more comes from a dead connection
    }
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        WindowMessage message;
        NativeWindow* window = nullptr;
        switch (event.type) {
            case SDL_WINDOWEVENT:
                window = FromHost(event.window.windowID);
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_MOVED:
                        message.id = kMessageMove;
                        message.lParam = PackLowHigh(event.window.data1, event.window.data2);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        message.id = kMessageSize;
                        message.lParam = PackLowHigh(event.window.data1, event.window.data2);
                        break;
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        message.id = kMessageActivate;
                        message.wParam = 1;
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        message.id = kMessageActivate;
                        break;
                    case SDL_WINDOWEVENT_CLOSE:
                        message.id = kMessageClose;
                        break;
                    default:
                        break;
                }
                break;
            case SDL_KEYDOWN: {
                window = FromHost(event.key.windowID);
                message.id = kMessageKeyDown;
                message.wParam = VirtualKey(event.key.keysym.sym);
                message.lParam = static_cast<int64_t>(event.key.keysym.scancode & 0xFF) << 16;
                handle(window, message);
                const uint32_t control = ControlCharacter(event.key.keysym.sym);
                if (control != 0) {
                    message = WindowMessage{};
                    message.id = kMessageChar;
                    message.wParam = control;
                }
                break;
            }
            case SDL_TEXTINPUT: {
                window = FromHost(event.text.windowID);
                std::u16string text = FromUtf8(event.text.text, std::strlen(event.text.text));
                for (char16_t unit : text) {
                    WindowMessage typed;
                    typed.id = kMessageChar;
                    typed.wParam = unit;
                    handle(window, typed);
                }
                break;
            }
            case SDL_DROPBEGIN:
                drop = WindowMessage{};
                drop.id = kMessageDropFiles;
                dropWindow = FromHost(event.drop.windowID);
                break;
            case SDL_DROPFILE:
                if (event.drop.file) {
                    drop.id = kMessageDropFiles;
                    drop.files.push_back(EnginePath(event.drop.file));
                    SDL_free(event.drop.file);
                }
                if (!dropWindow) {
                    dropWindow = FromHost(event.drop.windowID);
                }
                break;
            case SDL_DROPCOMPLETE:
                if (!drop.files.empty()) {
                    handle(dropWindow, drop);
                }
                drop = WindowMessage{};
                dropWindow = nullptr;
                break;
            case SDL_QUIT:
                message.id = kMessageQuit;
                break;
            default:
                break;
        }
        if (message.id != 0) {
            handle(window, message);
        }
    }
}

void ShowMouseCursor(bool show) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    }
}

void WarpMouseCursor(int32_t x, int32_t y) {
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_WarpMouseGlobal(x, y);
    }
}

bool MouseCursorPosition(int32_t& x, int32_t& y) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        return false;
    }
    int gx = 0;
    int gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    x = gx;
    y = gy;
    return true;
}

bool SetColourCursor(const uint32_t* argb, int32_t width, int32_t height, int32_t hotX,
                     int32_t hotY) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || argb == nullptr || width <= 0 || height <= 0 ||
        width > 4096 || height > 4096) {
        return false;
    }
    // SDL copies the pixels into the cursor, so the surface may borrow the caller's.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(argb), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (surface == nullptr) {
        return false;
    }
    SDL_Cursor* cursor = SDL_CreateColorCursor(surface, hotX, hotY);
    SDL_FreeSurface(surface);
    if (cursor == nullptr) {
        return false;
    }
    // The cursor shown must outlive its use; the one it replaces is freed.
    static SDL_Cursor* current = nullptr;
    SDL_SetCursor(cursor);
    if (current != nullptr) {
        SDL_FreeCursor(current);
    }
    current = cursor;
    return true;
}

}  // namespace qz::platform
