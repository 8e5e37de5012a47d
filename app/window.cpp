/*
 * Wraps the game's host window and routes its messages. Operations that can raise messages publish
 * the window under g_WindowLock; the pump's callback finds it there and passes each message to
 * WindowProc. That gives it to the first hook listing its id, and otherwise turns dropped files
 * into console commands. A headless window has no handle_, so the host operations do nothing for
 * it.
 */
#include "app/window.h"

#include "app/engine.h"
#include "foundation/console.h"

std::vector<qzWindowHook*> g_WindowHooks;
qzLock g_WindowLock;

namespace {

using qz::platform::WindowMessage;
using Rect = qzWindow::Rect;

// The window whose own operation runs; messages that arrive at other times get only the
// default handling.
qzWindow* g_PublishedWindow = nullptr;
// Counts live windows, headless ones included; both ways of making one raise it and the destructor
// lowers it.
int32_t g_WindowCount = 0;

// Publishes a window for the length of a scope. The lock is a member, so it is taken before the
// pointer is set and released after the pointer is cleared: g_PublishedWindow changes only under
// the lock.
class PublishedWindow {
public:
    explicit PublishedWindow(qzWindow* window) : guard_(g_WindowLock) {
        g_PublishedWindow = window;
    }
    ~PublishedWindow() { g_PublishedWindow = nullptr; }

private:
    qzLockGuard guard_;
};

}  // namespace

qzDroppedMissionTarget* g_DroppedMissionTarget = nullptr;

namespace {

// Picks the command by the file's ending, ignoring case; a file with another ending is ignored.
void RunDroppedFile(const std::u16string& file) {
    const qzSharedString name =
        qzSharedString::FromWide(file.data(), static_cast<int32_t>(file.size()));
    if (name.EndsWithNoCase(u".qzMenu")) {
        RunCommand(&g_Engine, u"CreateMenu", name);
    } else if (name.EndsWithNoCase(u".QZL")) {
        // The language has to be chosen before the two refresh commands, which would otherwise run
        // with the old one.
        RunCommand(&g_Engine, u"var", FormatString(u"Language %ls", name.CStr()));
        RunCommand(&g_Engine, u"LanguageRefresh", qzSharedString());
        RunCommand(&g_Engine, u"MenuRefresh", qzSharedString());
    } else if (name.EndsWithNoCase(u".qzScript")) {
        // The target is asked first, and the script is loaded in the game only when there is no
        // target or it returns false.
        if (g_DroppedMissionTarget == nullptr || !g_DroppedMissionTarget->OpenMission(name)) {
            RunCommand(&g_Engine, u"LoadScript", name);
        }
    }
}

}  // namespace

qzWindow::qzWindow(const qzSharedString& title, const Rect& client, bool fullScreen, bool framed) {
    // The increment stands left of && so that it happens for every window, whatever the console
    // level; the message appears only when the count was 0.
    if (g_WindowCount++ == 0 && g_Console.GetLevel() > 1) {
        g_Console.Write(3, u"qzWindow: Windowing system inited");
    }
    fullScreen_ = fullScreen ? 1 : 0;
    framed_ = framed;
    outerRect_ = client;
    {
        // The inner block ends the publication, and with it the lock, as soon as the host window
        // is made.
        PublishedWindow published(this);
        const std::u16string text(title.View());
        handle_ = qz::platform::NativeWindow::Create(text, client, fullScreen, framed);
    }
    // A refusal by the host is no exception: handle_ stays null, the window then behaves like a
    // headless one, and the mouse cursor is left visible.
    if (handle_) {
        StoreOuterRect();
        qz::platform::ShowMouseCursor(false);
    }
}

std::unique_ptr<qzWindow> qzWindow::CreateHeadless(const Rect& client, bool fullScreen) {
    // Plain new because the default constructor is private, which std::make_unique could not
    // reach.
    std::unique_ptr<qzWindow> window(new qzWindow);
    ++g_WindowCount;
    window->fullScreen_ = fullScreen ? 1 : 0;
    window->outerRect_ = client;
    return window;
}

qzWindow::~qzWindow() {
    --g_WindowCount;
}

bool qzWindow::IsForeground() const {
    return !handle_ || handle_->HasFocus();
}

void qzWindow::StoreOuterRect() {
    if (!handle_) {
        return;
    }
    const Rect client = handle_->ClientRect();
    outerRect_ = handle_->OuterRect();
    // Margins are client minus outer, side by side. With client 100,100,900,700 and outer
    // 92,70,908,708 they are 8, 30, -8, -8: left and top are positive, right and bottom negative.
    frameMargins_ = {client.left - outerRect_.left, client.top - outerRect_.top,
                     client.right - outerRect_.right, client.bottom - outerRect_.bottom};
}

void qzWindow::Resize(int32_t width, int32_t height) {
    int32_t desktopWidth = 0, desktopHeight = 0;
    if (!handle_ || !qz::platform::DesktopSize(desktopWidth, desktopHeight)) {
        return;
    }
    // Half the spare space goes on each side: 800x600 on a 1920x1080 desktop lands at 560,240. A
    // size beyond the desktop gives a negative position, so the window sticks out evenly.
    handle_->MoveClient((desktopWidth - width) / 2, (desktopHeight - height) / 2, width, height);
    // The rectangles are read back from the host instead of being computed, as the frame adds to
    // the client size.
    StoreOuterRect();
}

void qzWindow::Show() {
    PublishedWindow published(this);
    if (handle_) {
        handle_->Show();
    }
}

void qzWindow::Minimize() {
    PublishedWindow published(this);
    if (handle_) {
        handle_->Minimize();
    }
}

void qzWindow::PumpMessages() {
    PublishedWindow published(this);
    // The callback captures nothing and gets its window from g_PublishedWindow, so the publication
    // above must last for the whole pump.
    qz::platform::PumpWindowMessages(
        [](qz::platform::NativeWindow* native, const WindowMessage& message) {
            // Messages of other windows get only the default handling, which does nothing.
            qzWindow* window = g_PublishedWindow;
            // A message without a native window counts as one for the published window.
            if (window && (!native || native == window->GetHandle())) {
                WindowProc(window, message);
            }
        });
    // The pump has told the window to close: the program ends in order.
    static bool lossLogged = false;
    // The flag is static, so the loss is logged once per process and not again in every later
    // frame.
    if (!lossLogged && qz::platform::DisplayLost()) {
        lossLogged = true;
        ConsolePrintf(&g_Console, "^1The display went away^7: the program ends");
    }
}

int64_t qzWindow::WindowProc(qzWindow* window, const WindowMessage& message) {
    if (!window) {
        return 0;
    }
    for (qzWindowHook* hook : g_WindowHooks) {
        for (uint32_t id : hook->messageIds) {
            if (id == message.id) {
                // Returns straight from the loop, so the hook list is not walked further after the
                // call. A hook that lists the drop message would also keep the files from
                // RunDroppedFile.
                return hook->Handle(window, message.id, message.wParam, message.lParam);
            }
        }
    }
    if (message.id == qz::platform::kMessageDropFiles) {
        for (const std::u16string& file : message.files) {
            RunDroppedFile(file);
        }
    }
    // Destroy, size, activate, quit, the system menu and the rest: the host window needs
    // nothing from us for them.
    return 0;
}

qzWindow* CreateMainWindow(const qzSharedString& title, const qzWindow::Rect& client,
                           bool fullScreen, bool framed) {
    // The caller owns the window and must check GetHandle(), since a window the host refused is
    // still returned.
    return new qzWindow(title, client, fullScreen, framed);
}
