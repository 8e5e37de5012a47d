/*
 * Reads buffered keyboard and mouse records into two device states and derives the movement,
 * position and scale of the pointer. After opening, a frame runs UpdateKeyboard, UpdateMouse and
 * then UpdatePointer, which needs the new movement in full screen and may cancel button changes
 * that UpdateMouse has just applied. Queries by key code go to the device states, except that
 * presses of the mouse direction codes are worked out from the movement. Closing resets the shared
 * state, so the devices can be opened again.
 */
#include "input/keyboard_mouse_input.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "input/key_names.h"
#include "platform/window/native_window.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

using qz::platform::InputDevice;
using qz::platform::InputRecord;

namespace {

// These sizes are used for the device's own buffer as well as for the record array, so one Read
// has room for a full buffer.
constexpr uint32_t kKeyboardBuffer = 32;
constexpr uint32_t kMouseBuffer = 512;

// Casting a float outside the int32_t range is undefined, so such values saturate: 3e9 gives
// INT32_MAX. The negated comparison also catches NaN, which fails both sign tests and becomes 0.
int32_t Truncate(float value) {
    if (!(std::fabs(value) < 2147483520.0f)) {
        return value > 0 ? INT32_MAX : (value < 0 ? INT32_MIN : 0);
    }
    return static_cast<int32_t>(value);
}

}  // namespace

void VirtualResolution(int32_t& width, int32_t& height) {
    width = g_Variables.Get(u"VirtualRTx").GetInt(800);
    height = g_Variables.Get(u"VirtualRTy").GetInt(600);
    // A zero or negative size would divide by zero in the scale and empty the clamp range.
    if (width <= 0) {
        width = 800;
    }
    if (height <= 0) {
        height = 600;
    }
}

// The mouse state starts at 255 with 8 buttons, codes 255 to 262. The direction and wheel codes
// 263 to 268 are not buttons; KeyboardMousePressed computes them.
qzKeyboardMouseInput::qzKeyboardMouseInput()
    : keyboard_(0, qzKeys::kKeyboardCount, kKeyboardBuffer),
      mouse_(qzKeys::kMouseStart, qzKeys::kMouseButtonCount, kMouseBuffer) {}

qzKeyboardMouseInput::~qzKeyboardMouseInput() = default;

bool qzKeyboardMouseInput::OpenKeyboardAndMouse(qzWindow* window, bool exclusive) {
    window_ = window;
    // Set before a step can fail, so that a later Init sees a half-finished opening and closes it
    // first. A keyboard opened before the mouse failed stays in place until then.
    opened_ = true;
    if (!qz::platform::StartInputDevices()) {
        LogPrintfVerbose(&g_Console, "ENGINE: Failed initing input");
        return false;
    }
    keyboardDevice_ = InputDevice::OpenKeyboard();
    if (!keyboardDevice_ || !keyboardDevice_->SetBufferSize(kKeyboardBuffer) ||
        !keyboardDevice_->Acquire()) {
        return false;
    }
    LogPrintfVerbose(&g_Console, "ENGINE: Keyboard inited");
    mouseDevice_ = InputDevice::OpenMouse();
    if (!mouseDevice_ || !mouseDevice_->SetBufferSize(kMouseBuffer) || !mouseDevice_->Acquire()) {
        return false;
    }
    LogPrintfVerbose(&g_Console, "ENGINE: Mouse inited");
    return true;
}

// Also works after a partial opening, because each device is checked before it is released. The
// window pointer is kept.
void qzKeyboardMouseInput::CloseKeyboardAndMouse() {
    if (keyboardDevice_) {
        keyboardDevice_->Unacquire();
    }
    if (mouseDevice_) {
        mouseDevice_->Unacquire();
    }
    keyboardDevice_.reset();
    mouseDevice_.reset();
    keyboard_.Reset();
    ClearTextReceivers();
    mouse_.Reset();
    movement_ = {};
    position_ = {};
    scale_ = {};
    opened_ = false;
}

void qzKeyboardMouseInput::UpdateKeyboard(float frameTime) {
    if (!keyboardDevice_) {
        return;
    }
    InputRecord records[kKeyboardBuffer];
    uint32_t count = 0;
    if (!keyboardDevice_->Read(records, kKeyboardBuffer, count)) {
        // Not acquired (focus elsewhere): the keys keep their state until it comes back.
        keyboardDevice_->Acquire();
        keyboard_.ClearEvents();
        return;
    }
    keyboard_.ClearEvents();
    keyboard_.BeginFrame(frameTime);
    for (uint32_t i = 0; i < count; ++i) {
        // Keyboard codes start at 0, so the record's offset is the key code itself. Bit 0x80 of
        // the data means down: offset 1 with data 0x80 is a press of escape.
        keyboard_.Apply(static_cast<int32_t>(records[i].offset), (records[i].data & 0x80u) != 0);
    }
    // Runs after the records are applied, so the receivers work from this frame's keys; a failed
    // read returns before this point.
    UpdateTextReceivers();
}

void qzKeyboardMouseInput::UpdateMouse(float frameTime) {
    mouse_.ClearEvents();
    InputRecord records[kMouseBuffer];
    uint32_t count = 0;
    // Without a mouse device count stays 0 and the frame still completes with zero movement. A
    // failed read does the same but also releases the buttons, unlike the keyboard, whose keys
    // keep their state.
    if (mouseDevice_ && !mouseDevice_->Read(records, kMouseBuffer, count)) {
        count = 0;
        mouseDevice_->Acquire();
        mouse_.ReleaseAll();
    }
    mouse_.BeginFrame(frameTime);
    float x = 0.0f, y = 0.0f, wheel = 0.0f;
    for (uint32_t i = 0; i < count; ++i) {
        const InputRecord& record = records[i];
        // Movement is a signed amount in an unsigned field: 0xFFFFFFFD becomes -3.
        const auto data = static_cast<int32_t>(record.data);
        if (record.offset == 0) {
            x += static_cast<float>(data);
        } else if (record.offset == 4) {
            y += static_cast<float>(data);
        } else if (record.offset == 8) {
            // A forward roll reads as negative movement: wheel up.
            wheel -= static_cast<float>(data);
        } else if (record.offset >= 12 && record.offset < 20) {
            // Button offsets 12 to 19 map to key codes 255 to 262: 12 + 243 = 255, the first mouse
            // button.
            mouse_.Apply(static_cast<int32_t>(record.offset) + 243, (record.data & 0x80u) != 0);
        }
    }
    // Replaced rather than added to, so a frame without records reports no movement.
    movement_ = {x, y, wheel};
}

// The margins are added on all four sides, so a negative right margin pulls that edge inwards: 500
// with a margin of -8 gives 492. Without a window the result is the virtual resolution itself,
// which makes the scale 1.
qzWindow::Rect qzKeyboardMouseInput::ClientRect(int32_t virtualWidth, int32_t virtualHeight) const {
    if (!window_) {
        return {0, 0, virtualWidth, virtualHeight};
    }
    const qzWindow::Rect& outer = window_->OuterRect();
    const qzWindow::Rect& margins = window_->FrameMargins();
    return {outer.left + margins.left, outer.top + margins.top, outer.right + margins.right,
            outer.bottom + margins.bottom};
}

qzFloatPair qzKeyboardMouseInput::ScaleFor(const qzWindow::Rect& client, int32_t virtualWidth,
                                           int32_t virtualHeight) const {
    if (!g_Engine.Video()) {
        return {1.0f, 1.0f};
    }
    // Window pixels per virtual pixel: a client area 1600 wide over a virtual width of 800 gives
    // 2.0. The callers pass sizes from VirtualResolution, which are positive, so the division is
    // defined.
    qzFloatPair scale{static_cast<float>(client.right - client.left) / virtualWidth,
                      static_cast<float>(client.bottom - client.top) / virtualHeight};
    // A window of no size would make every position infinite.
    if (!(scale.x > 0.0f)) {
        scale.x = 1.0f;
    }
    if (!(scale.y > 0.0f)) {
        scale.y = 1.0f;
    }
    return scale;
}

void qzKeyboardMouseInput::UpdatePointer(bool wiiClamp) {
    int32_t width = 0, height = 0;
    VirtualResolution(width, height);
    if (window_ && window_->IsFullScreen()) {
        position_.x += Truncate(movement_.x);
        position_.y += Truncate(movement_.y);
        scale_ = {1.0f, 1.0f};
        // Full screen counts as inside, so the release at the end of this method is not taken.
        cursorInside_ = 1;
        if (!wiiClamp) {
            qz::platform::ShowMouseCursor(false);
        }
    } else {
        int32_t cursorX = 0, cursorY = 0;
        qz::platform::CursorPosition(cursorX, cursorY);
        const qzWindow::Rect client = ClientRect(width, height);
        cursorInside_ = client.left <= cursorX && cursorX < client.right && client.top <= cursorY &&
                        cursorY < client.bottom;
        scale_ = ScaleFor(client, width, height);
        // From screen to virtual pixels: cursor 500 with the client area starting at 100 and a
        // scale of 2 gives 200. ScaleFor never returns 0, so the division is defined.
        position_.x = Truncate(static_cast<float>(cursorX - client.left) / scale_.x);
        position_.y = Truncate(static_cast<float>(cursorY - client.top) / scale_.y);
    }
    const int32_t edge = wiiClamp ? 0 : 1;
    position_.x = std::clamp(position_.x, 0, width - edge);
    position_.y = std::clamp(position_.y, 0, height - edge);
    // Drops button events and button states; movement_ still holds what UpdateMouse summed.
    if (!cursorInside_) {
        mouse_.ClearEvents();
        mouse_.ReleaseAll();
    }
}

// The reverse of the windowed path in UpdatePointer: virtual 200 at scale 2 in a client area
// starting at 100 moves the cursor to 500. Truncation can cost a pixel on the way back: at scale
// 1.5, position 1 is sent as pixel 1 and reads back as 0. The position is stored unclamped until
// the next UpdatePointer.
void qzKeyboardMouseInput::SetMousePosition(int32_t pointer, qzIntPoint position) {
    int32_t width = 0, height = 0;
    VirtualResolution(width, height);
    position_ = position;
    const qzWindow::Rect client = ClientRect(width, height);
    scale_ = ScaleFor(client, width, height);
    qz::platform::SetCursorPosition(
        client.left + Truncate(static_cast<float>(position.x) * scale_.x),
        client.top + Truncate(static_cast<float>(position.y) * scale_.y));
}

// Null when neither state owns the code, so callers must test the result.
qzDeviceState* qzKeyboardMouseInput::DeviceFor(int32_t code) {
    if (keyboard_.Owns(code)) {
        return &keyboard_;
    }
    if (mouse_.Owns(code)) {
        return &mouse_;
    }
    return nullptr;
}

bool qzKeyboardMouseInput::KeyboardMouseDown(int32_t code) const {
    return keyboard_.IsDown(code) || mouse_.IsDown(code);
}

bool qzKeyboardMouseInput::KeyboardMousePressed(int32_t code) {
    if (code >= qzKeys::kMouseAxisStart && code < qzKeys::kMouseAxisEnd) {
        // Through the pointer's own movement, which a remote may stand in for.
        const qzVector3 delta = GetMouseDelta(0);
        // Codes come in pairs per axis, the even offset being the negative direction. Code 266 has
        // offset 3, so axis 1 and the positive side: delta.y above 0. Just the sign of v matters,
        // and the code reads as pressed in each frame with such movement.
        const int32_t axis = (code - qzKeys::kMouseAxisStart) / 2;
        const float movement = axis == 0 ? delta.x : (axis == 1 ? delta.y : delta.z);
        const float v = std::clamp(movement * 5.0f, -1.0f, 1.0f);
        return (code - qzKeys::kMouseAxisStart) % 2 == 0 ? v < 0.0f : v > 0.0f;
    }
    return keyboard_.WasPressed(code) || mouse_.WasPressed(code);
}

bool qzKeyboardMouseInput::KeyboardMouseReleased(int32_t code) const {
    return keyboard_.WasReleased(code) || mouse_.WasReleased(code);
}

bool qzKeyboardMouseInput::KeyboardMouseKeyName(int32_t code, qzSharedString& name) const {
    qzLanguage& language = g_Engine.Language();
    if (code >= 0 && code < qzKeys::kKeyboardCount) {
        const std::u16string host = qz::platform::KeyboardKeyName(code);
        if (!host.empty()) {
            name = qzSharedString::FromWide(host.data(), static_cast<int32_t>(host.size()));
        } else {
            // A key the system has no name for is shown as a translated word followed by its code.
            name = FormatString(u"%ls %d", language.GetText(32769).CStr(), code);
        }
        return true;
    }
    if (code >= qzKeys::kMouseStart && code < qzKeys::kMouseAxisEnd) {
        // The text ids follow the codes: 255 gives 32770 and 268 gives 32783.
        name = language.GetText(32515 + code);
        return true;
    }
    return false;
}
