/*
 * Turns SDL's input events into records buffered per open device, and plays force effects on
 * joysticks. Opening a device starts SDL's input parts once and installs an event watch, which
 * translates key, mouse and joystick button events and appends them to the devices concerned;
 * `Read` drains them. Nothing is recorded until the device has a buffer size and is acquired. The
 * device list, the buffers and the cursor position share one lock, because SDL calls a watch on
 * the thread that adds the event. Axes bypass the records: `ReadAxes` asks SDL for the current
 * values.
 */
#include "platform/input/input_devices.h"

#include "platform/text/text.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/window/sdl_functions.h"  // last: its functions load at first call

namespace qz::platform {

// What the event watch and the device's methods share; `acquired`, `capacity` and `records` are
// used under `g_lock`.
struct InputDevice::State {
    InputDeviceKind kind = InputDeviceKind::kKeyboard;
    bool acquired = false;
    // Starts at 0, which makes `Append` drop everything until `SetBufferSize` is called.
    uint32_t capacity = 0;
    std::deque<InputRecord> records;
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instanceId = -1;
    int32_t enumerationIndex = 0;
    SDL_Haptic* haptic = nullptr;
};

namespace {

// Every open device, filled by the event watch under the lock.
std::mutex g_lock;
// The pointers are not owned: each state belongs to its `InputDevice`, which adds it on
// construction and takes it out before the state is freed.
std::vector<InputDevice::State*> g_devices;
int32_t g_cursorX = 0;
int32_t g_cursorY = 0;

// Host scancodes and the scan codes the engine's key codes are. Keys the host has no code for
// of their own (ABNT_C2, UNDERLINE, AX, UNLABELED, WAKE) take host codes that no common
// keyboard sends, so every key name still has a way in.
struct HostKey {
    SDL_Scancode host;
    int32_t code;
};
// Order matters where two host keys share a code: both are understood as input, but the way back
// from code to host key takes the first. Code 43 thus leads to BACKSLASH, not NONUSHASH, and 160
// to MUTE, not AUDIOMUTE.
constexpr HostKey kHostKeys[] = {
    {SDL_SCANCODE_ESCAPE, 1},
    {SDL_SCANCODE_1, 2},
    {SDL_SCANCODE_2, 3},
    {SDL_SCANCODE_3, 4},
    {SDL_SCANCODE_4, 5},
    {SDL_SCANCODE_5, 6},
    {SDL_SCANCODE_6, 7},
    {SDL_SCANCODE_7, 8},
    {SDL_SCANCODE_8, 9},
    {SDL_SCANCODE_9, 10},
    {SDL_SCANCODE_0, 11},
    {SDL_SCANCODE_MINUS, 12},
    {SDL_SCANCODE_EQUALS, 13},
    {SDL_SCANCODE_BACKSPACE, 14},
    {SDL_SCANCODE_TAB, 15},
    {SDL_SCANCODE_Q, 16},
    {SDL_SCANCODE_W, 17},
    {SDL_SCANCODE_E, 18},
    {SDL_SCANCODE_R, 19},
    {SDL_SCANCODE_T, 20},
    {SDL_SCANCODE_Y, 21},
    {SDL_SCANCODE_U, 22},
    {SDL_SCANCODE_I, 23},
    {SDL_SCANCODE_O, 24},
    {SDL_SCANCODE_P, 25},
    {SDL_SCANCODE_LEFTBRACKET, 26},
    {SDL_SCANCODE_RIGHTBRACKET, 27},
    {SDL_SCANCODE_RETURN, 28},
    {SDL_SCANCODE_LCTRL, 29},
    {SDL_SCANCODE_A, 30},
    {SDL_SCANCODE_S, 31},
    {SDL_SCANCODE_D, 32},
    {SDL_SCANCODE_F, 33},
    {SDL_SCANCODE_G, 34},
    {SDL_SCANCODE_H, 35},
    {SDL_SCANCODE_J, 36},
    {SDL_SCANCODE_K, 37},
    {SDL_SCANCODE_L, 38},
    {SDL_SCANCODE_SEMICOLON, 39},
    {SDL_SCANCODE_APOSTROPHE, 40},
    {SDL_SCANCODE_GRAVE, 41},
    {SDL_SCANCODE_LSHIFT, 42},
    {SDL_SCANCODE_BACKSLASH, 43},
    {SDL_SCANCODE_NONUSHASH, 43},
    {SDL_SCANCODE_Z, 44},
    {SDL_SCANCODE_X, 45},
    {SDL_SCANCODE_C, 46},
    {SDL_SCANCODE_V, 47},
    {SDL_SCANCODE_B, 48},
    {SDL_SCANCODE_N, 49},
    {SDL_SCANCODE_M, 50},
    {SDL_SCANCODE_COMMA, 51},
    {SDL_SCANCODE_PERIOD, 52},
    {SDL_SCANCODE_SLASH, 53},
    {SDL_SCANCODE_RSHIFT, 54},
    {SDL_SCANCODE_KP_MULTIPLY, 55},
    {SDL_SCANCODE_LALT, 56},
    {SDL_SCANCODE_SPACE, 57},
    {SDL_SCANCODE_CAPSLOCK, 58},
    {SDL_SCANCODE_F1, 59},
    {SDL_SCANCODE_F2, 60},
    {SDL_SCANCODE_F3, 61},
    {SDL_SCANCODE_F4, 62},
    {SDL_SCANCODE_F5, 63},
    {SDL_SCANCODE_F6, 64},
    {SDL_SCANCODE_F7, 65},
    {SDL_SCANCODE_F8, 66},
    {SDL_SCANCODE_F9, 67},
    {SDL_SCANCODE_F10, 68},
    {SDL_SCANCODE_NUMLOCKCLEAR, 69},
    {SDL_SCANCODE_SCROLLLOCK, 70},
    {SDL_SCANCODE_KP_7, 71},
    {SDL_SCANCODE_KP_8, 72},
    {SDL_SCANCODE_KP_9, 73},
    {SDL_SCANCODE_KP_MINUS, 74},
    {SDL_SCANCODE_KP_4, 75},
    {SDL_SCANCODE_KP_5, 76},
    {SDL_SCANCODE_KP_6, 77},
    {SDL_SCANCODE_KP_PLUS, 78},
    {SDL_SCANCODE_KP_1, 79},
    {SDL_SCANCODE_KP_2, 80},
    {SDL_SCANCODE_KP_3, 81},
    {SDL_SCANCODE_KP_0, 82},
    {SDL_SCANCODE_KP_PERIOD, 83},
    {SDL_SCANCODE_NONUSBACKSLASH, 86},
    {SDL_SCANCODE_F11, 87},
    {SDL_SCANCODE_F12, 88},
    {SDL_SCANCODE_F13, 100},
    {SDL_SCANCODE_F14, 101},
    {SDL_SCANCODE_F15, 102},
    {SDL_SCANCODE_INTERNATIONAL2, 112},
    {SDL_SCANCODE_LANG1, 112},
    {SDL_SCANCODE_INTERNATIONAL1, 115},
    {SDL_SCANCODE_INTERNATIONAL4, 121},
    {SDL_SCANCODE_INTERNATIONAL5, 123},
    {SDL_SCANCODE_INTERNATIONAL3, 125},
    {SDL_SCANCODE_INTERNATIONAL6, 126},
    {SDL_SCANCODE_KP_EQUALS, 141},
    {SDL_SCANCODE_AUDIOPREV, 144},
    {SDL_SCANCODE_KP_AT, 145},
    {SDL_SCANCODE_KP_COLON, 146},
    {SDL_SCANCODE_INTERNATIONAL7, 147},
    {SDL_SCANCODE_LANG2, 148},
    {SDL_SCANCODE_STOP, 149},
    {SDL_SCANCODE_INTERNATIONAL8, 150},
    {SDL_SCANCODE_INTERNATIONAL9, 151},
    {SDL_SCANCODE_AUDIONEXT, 153},
    {SDL_SCANCODE_KP_ENTER, 156},
    {SDL_SCANCODE_RCTRL, 157},
    {SDL_SCANCODE_MUTE, 160},
    {SDL_SCANCODE_AUDIOMUTE, 160},
    {SDL_SCANCODE_CALCULATOR, 161},
    {SDL_SCANCODE_AUDIOPLAY, 162},
    {SDL_SCANCODE_AUDIOSTOP, 164},
    {SDL_SCANCODE_VOLUMEDOWN, 174},
    {SDL_SCANCODE_VOLUMEUP, 176},
    {SDL_SCANCODE_AC_HOME, 178},
    {SDL_SCANCODE_KP_COMMA, 179},
    {SDL_SCANCODE_KP_DIVIDE, 181},
    {SDL_SCANCODE_PRINTSCREEN, 183},
    {SDL_SCANCODE_RALT, 184},
    {SDL_SCANCODE_PAUSE, 197},
    {SDL_SCANCODE_HOME, 199},
    {SDL_SCANCODE_UP, 200},
    {SDL_SCANCODE_PAGEUP, 201},
    {SDL_SCANCODE_LEFT, 203},
    {SDL_SCANCODE_RIGHT, 205},
    {SDL_SCANCODE_END, 207},
    {SDL_SCANCODE_DOWN, 208},
    {SDL_SCANCODE_PAGEDOWN, 209},
    {SDL_SCANCODE_INSERT, 210},
    {SDL_SCANCODE_DELETE, 211},
    {SDL_SCANCODE_LGUI, 219},
    {SDL_SCANCODE_RGUI, 220},
    {SDL_SCANCODE_APPLICATION, 221},
    {SDL_SCANCODE_POWER, 222},
    {SDL_SCANCODE_SLEEP, 223},
    {SDL_SCANCODE_LANG6, 227},
    {SDL_SCANCODE_AC_SEARCH, 229},
    {SDL_SCANCODE_AC_BOOKMARKS, 230},
    {SDL_SCANCODE_AC_REFRESH, 231},
    {SDL_SCANCODE_AC_STOP, 232},
    {SDL_SCANCODE_AC_FORWARD, 233},
    {SDL_SCANCODE_AC_BACK, 234},
    {SDL_SCANCODE_COMPUTER, 235},
    {SDL_SCANCODE_MAIL, 236},
    {SDL_SCANCODE_MEDIASELECT, 237},
};

// 0 means no code: no entry of the table uses it, so callers can test for it.
int32_t CodeForHost(int32_t host) {
    for (const HostKey& key : kHostKeys) {
        if (key.host == host) {
            return key.code;
        }
    }
    return 0;
}

// The caller holds `g_lock`. A full buffer keeps its oldest records and drops the new one, until
// `Read` makes room.
void Append(InputDevice::State* device, uint32_t offset, uint32_t data) {
    if (!device->acquired || device->records.size() >= device->capacity) {
        return;
    }
    device->records.push_back({offset, data});
}

// Every open device of the kind gets its own copy of the record, so two open keyboards do not take
// input from each other. The caller holds `g_lock`.
void AppendToKind(InputDeviceKind kind, uint32_t offset, uint32_t data) {
    for (InputDevice::State* device : g_devices) {
        if (device->kind == kind) {
            Append(device, offset, data);
        }
    }
}

// Events give positions relative to their window, and adding the window's corner makes them
// desktop positions: (20, 30) in a window at (100, 50) is stored as (120, 80). Without a window
// the position is stored as it came. The caller holds `g_lock`.
void TrackCursor(uint32_t windowId, int32_t x, int32_t y) {
    int32_t left = 0, top = 0;
    if (SDL_Window* window = windowId ? SDL_GetWindowFromID(windowId) : nullptr) {
        SDL_GetWindowPosition(window, &left, &top);
    }
    g_cursorX = left + x;
    g_cursorY = top + y;
}

// Host buttons 1 left, 2 middle, 3 right, 4 and 5 the side buttons; the engine counts left,
// right, middle, side, side.
int32_t MouseButton(uint8_t host) {
    switch (host) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        default:
            // The side buttons 4 and 5 become 3 and 4. A host button of 0 would give -1, which the
            // range check in `Watch` drops.
            return host - 1;
    }
}

// Runs as SDL adds each event, before the program takes it from the queue. The record's offset
// tells the source: the key code for keyboards; 0, 4 and 8 for a mouse's two directions and wheel,
// 12 and up for its buttons; 48 and up for joystick buttons. Data is 0x80 for a press and 0 for a
// release.
int Watch(void*, SDL_Event* event) {
    std::lock_guard<std::mutex> guard(g_lock);
    switch (event->type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            // The host repeats held keys; the devices report changes only.
            if (event->key.repeat) {
                break;
            }
            const int32_t code = CodeForHost(event->key.keysym.scancode);
            if (code != 0) {
                AppendToKind(InputDeviceKind::kKeyboard, static_cast<uint32_t>(code),
                             event->type == SDL_KEYDOWN ? 0x80u : 0u);
            }
            break;
        }
        case SDL_MOUSEMOTION:
            // Mouse events SDL makes up from touches are left out; they move neither the cursor
            // position nor the mouse devices.
            if (event->motion.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            TrackCursor(event->motion.windowID, event->motion.x, event->motion.y);
            if (event->motion.xrel != 0) {
                // Movement is signed but travels as an unsigned word: -3 is stored as 0xFFFFFFFD,
                // and the reader casts it back.
                AppendToKind(InputDeviceKind::kMouse, 0, static_cast<uint32_t>(event->motion.xrel));
            }
            if (event->motion.yrel != 0) {
                AppendToKind(InputDeviceKind::kMouse, 4, static_cast<uint32_t>(event->motion.yrel));
            }
            break;
        case SDL_MOUSEWHEEL: {
            int32_t steps = event->wheel.y;
            // With a flipped direction SDL reports the opposite sign, so it is turned back here.
            if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                steps = -steps;
            }
            if (steps != 0) {
                // One wheel step counts as 120, so two steps the negative way give -240, stored as
                // 0xFFFFFF10.
                AppendToKind(InputDeviceKind::kMouse, 8, static_cast<uint32_t>(steps * 120));
            }
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            if (event->button.which == SDL_TOUCH_MOUSEID) {
                break;
            }
            TrackCursor(event->button.windowID, event->button.x, event->button.y);
            const int32_t button = MouseButton(event->button.button);
            if (button >= 0 && button < 8) {
                AppendToKind(InputDeviceKind::kMouse, 12u + static_cast<uint32_t>(button),
                             event->type == SDL_MOUSEBUTTONDOWN ? 0x80u : 0u);
            }
            break;
        }
        case SDL_JOYBUTTONDOWN:
        case SDL_JOYBUTTONUP:
            for (InputDevice::State* device : g_devices) {
                // Joysticks are told apart by instance id, which stays with the device while it is
                // attached, unlike its position in SDL's list. Button 3 is recorded at offset 51.
                if (device->kind == InputDeviceKind::kJoystick &&
                    device->instanceId == event->jbutton.which) {
                    Append(device, 48u + event->jbutton.button,
                           event->type == SDL_JOYBUTTONDOWN ? 0x80u : 0u);
                }
            }
            break;
        default:
            break;
    }
    // SDL ignores what a watch returns; the event stays in the queue either way.
    return 1;
}

void Register(InputDevice::State* state) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_devices.push_back(state);
}

}  // namespace

// The static's initialiser runs once, even with several threads calling, and its result is kept: a
// failed start is not tried again.
bool StartInputDevices() {
    static const bool started = [] {
        // Has to be set before SDL starts, or SDL would install its own handlers for interrupt and
        // terminate signals.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_JOYSTICK) != 0) {
            return false;
        }
        // Force feedback is optional: joysticks work without it.
        SDL_InitSubSystem(SDL_INIT_HAPTIC);
        // Added once for all devices; a second watch would record every event twice.
        SDL_AddEventWatch(Watch, nullptr);
        return true;
    }();
    return started;
}

// Moving the pointer does not move the state, so the registered address stays good. The state must
// be filled in beforehand, since the watch may read it as soon as it is registered.
InputDevice::InputDevice(std::unique_ptr<State> state) : state_(std::move(state)) {
    Register(state_.get());
}

InputDevice::~InputDevice() {
    {
        // The state leaves the list first, under the lock, so the watch cannot reach it while its
        // handles are being closed.
        std::lock_guard<std::mutex> guard(g_lock);
        g_devices.erase(std::remove(g_devices.begin(), g_devices.end(), state_.get()),
                        g_devices.end());
    }
    // The haptic handle was opened from the joystick, so it is closed before it.
    if (state_->haptic) {
        SDL_HapticClose(state_->haptic);
    }
    if (state_->joystick) {
        SDL_JoystickClose(state_->joystick);
    }
}

std::unique_ptr<InputDevice> InputDevice::OpenKeyboard() {
    if (!StartInputDevices()) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->kind = InputDeviceKind::kKeyboard;
    return std::unique_ptr<InputDevice>(new InputDevice(std::move(state)));
}

std::unique_ptr<InputDevice> InputDevice::OpenMouse() {
    if (!StartInputDevices()) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->kind = InputDeviceKind::kMouse;
    return std::unique_ptr<InputDevice>(new InputDevice(std::move(state)));
}

std::unique_ptr<InputDevice> InputDevice::OpenJoystick(int32_t index) {
    if (!StartInputDevices()) {
        return nullptr;
    }
    // `index` is a position in SDL's current list and can mean another device once one is plugged
    // in or removed.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->kind = InputDeviceKind::kJoystick;
    state->joystick = joystick;
    state->instanceId = SDL_JoystickInstanceID(joystick);
    state->enumerationIndex = index;
    // Failure here leaves `haptic` null and the joystick still opens, just without force feedback.
    if (SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(joystick) == SDL_TRUE) {
        state->haptic = SDL_HapticOpenFromJoystick(joystick);
    }
    return std::unique_ptr<InputDevice>(new InputDevice(std::move(state)));
}

bool InputDevice::SetBufferSize(uint32_t size) {
    if (size == 0) {
        return false;
    }
    std::lock_guard<std::mutex> guard(g_lock);
    // A smaller size does not discard waiting records. With 10 waiting and a new size of 4,
    // nothing is added until `Read` has brought them down to 3.
    state_->capacity = size;
    return true;
}

bool InputDevice::Acquire() {
    std::lock_guard<std::mutex> guard(g_lock);
    // A joystick that has been unplugged cannot be acquired; keyboards and mice have no such test.
    if (state_->joystick && !SDL_JoystickGetAttached(state_->joystick)) {
        return false;
    }
    state_->acquired = true;
    return true;
}

void InputDevice::Unacquire() {
    std::lock_guard<std::mutex> guard(g_lock);
    state_->acquired = false;
    // Records left here would be handed out as fresh input after the next `Acquire`.
    state_->records.clear();
}

bool InputDevice::Acquired() const {
    std::lock_guard<std::mutex> guard(g_lock);
    return state_->acquired;
}

// False means the device is not acquired, true with a count of 0 that nothing is waiting. Records
// beyond `capacity` stay for the next call, oldest first.
bool InputDevice::Read(InputRecord* records, uint32_t capacity, uint32_t& count) {
    count = 0;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!state_->acquired) {
        return false;
    }
    // An unplugged joystick loses its acquisition and its waiting records, so the caller sees the
    // loss as a plain unacquired device.
    if (state_->joystick && !SDL_JoystickGetAttached(state_->joystick)) {
        state_->acquired = false;
        state_->records.clear();
        return false;
    }
    while (count < capacity && !state_->records.empty()) {
        records[count++] = state_->records.front();
        state_->records.pop_front();
    }
    return true;
}

bool InputDevice::ReadAxes(int32_t axes[8]) {
    // `Acquired` takes `g_lock` itself, and the mutex is not recursive, so the lock must not be
    // held here. On false, `axes` is left as it was.
    if (!state_->joystick || !Acquired()) {
        return false;
    }
    if (!SDL_JoystickGetAttached(state_->joystick)) {
        return false;
    }
    // Host axes 0-5 are X, Y, Z and the three rotations; 6 and 7 the two sliders.
    static constexpr int kSlot[8] = {0, 1, 2, 5, 6, 7, 3, 4};
    const int hostAxes = SDL_JoystickNumAxes(state_->joystick);
    // Slots without a host axis read 0, the centre.
    for (int i = 0; i < 8; ++i) {
        axes[i] = 0;
    }
    for (int axis = 0; axis < hostAxes && axis < 8; ++axis) {
        // Each half has its own divisor: -16384 gives -500 and 16384 gives 500. Dividing both by
        // 32768 would stop the positive end at 999.
        const int32_t value = SDL_JoystickGetAxis(state_->joystick, axis);
        // -32768..32767 onto -1000..1000, with both ends reached.
        axes[kSlot[axis]] = value < 0 ? value * 1000 / 32768 : value * 1000 / 32767;
    }
    return true;
}

bool InputDevice::Describe(std::u16string& name, uint8_t product[16], uint8_t instance[16]) const {
    if (!state_->joystick) {
        return false;
    }
    const char* hostName = SDL_JoystickName(state_->joystick);
    name = hostName ? FromUtf8(hostName, std::strlen(hostName)) : std::u16string();
    const SDL_JoystickGUID guid = SDL_JoystickGetGUID(state_->joystick);
    std::memcpy(product, guid.data, 16);
    // The host has no identifier per attached device: the product's with the enumeration
    // position in its last four bytes tells two equal devices apart.
    std::memcpy(instance, guid.data, 16);
    for (int i = 0; i < 4; ++i) {
        // Low byte first: position 2 ends the identifier in 02 00 00 00. The position is the one
        // used to open the device, so the same device may get another identifier when the list
        // changes.
        instance[12 + i] = static_cast<uint8_t>(state_->enumerationIndex >> (8 * i));
    }
    return true;
}

bool InputDevice::HasForceFeedback() const {
    return state_->haptic != nullptr;
}

bool InputDevice::SetAutoCenter(bool on) {
    if (!state_->haptic) {
        return true;  // nothing centres a device without force feedback
    }
    // A device that cannot switch its centring counts as having it off, so asking for off succeeds
    // and asking for on fails.
    if (!(SDL_HapticQuery(state_->haptic) & SDL_HAPTIC_AUTOCENTER)) {
        return !on;
    }
    return SDL_HapticSetAutocenter(state_->haptic, on ? 100 : 0) == 0;
}

InputDeviceKind InputDevice::Kind() const {
    return state_->kind;
}

// Brings the axis values up to date and sends button changes through `Watch`, which takes
// `g_lock`; a caller holding the lock would block itself.
void PollJoysticks() {
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
        SDL_JoystickUpdate();
    }
}

int32_t JoystickCount() {
    if (!StartInputDevices()) {
        return 0;
    }
    // SDL reports an error as a negative count, which becomes 0 here.
    return std::max(0, SDL_NumJoysticks());
}

int32_t KeyboardCodeForHost(int32_t hostScancode) {
    return CodeForHost(hostScancode);
}

int32_t HostScancodeForKeyboardCode(int32_t code) {
    for (const HostKey& key : kHostKeys) {
        if (key.code == code) {
            return key.host;
        }
    }
    return 0;
}

std::u16string KeyboardKeyName(int32_t code) {
    const int32_t host = HostScancodeForKeyboardCode(code);
    if (host == 0) {
        return {};
    }
    // SDL names the key by its place on the keyboard, so the name does not follow the user's
    // layout.
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(host));
    return name ? FromUtf8(name, std::strlen(name)) : std::u16string();
}

// Gives the last position seen in an event or set by `SetCursorPosition`, without asking the host;
// (0, 0) before either. The lock keeps x and y from the same update.
void CursorPosition(int32_t& x, int32_t& y) {
    std::lock_guard<std::mutex> guard(g_lock);
    x = g_cursorX;
    y = g_cursorY;
}

void SetCursorPosition(int32_t x, int32_t y) {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_cursorX = x;
        g_cursorY = y;
    }
    // The lock is released by now: a motion event raised by the warp would run `Watch`, which
    // takes it again. Without video or a focused window only the stored position changes.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetMouseFocus()) {
        SDL_WarpMouseGlobal(x, y);
    }
}

namespace {

// Builds SDL's form of a description, for the first upload and for every update alike.
SDL_HapticEffect HostEffect(const ForceEffectDescription& d) {
    SDL_HapticEffect effect;
    // The effect is a union of all kinds; clearing it leaves delay, envelope and trigger button at
    // 0 for whichever kind is filled in.
    std::memset(&effect, 0, sizeof(effect));
    const uint32_t length =
        d.durationMs < 0 ? SDL_HAPTIC_INFINITY : static_cast<uint32_t>(d.durationMs);
    // Scales magnitude to SDL's range, then applies the gain: magnitude 5000 gives 16383, and a
    // gain of 5000 halves that to 8191. Both inputs are clamped first, so the products stay below
    // 328 million and fit 32 bits.
    auto level = [&](int32_t magnitude) {
        const int32_t scaled = std::clamp(magnitude, -10000, 10000) * 32767 / 10000;
        return static_cast<Sint16>(scaled * std::clamp(d.gain, 0, 10000) / 10000);
    };
    SDL_HapticDirection direction{};
    direction.type = SDL_HAPTIC_POLAR;
    // SDL's polar directions are also in hundredths of a degree, so the value passes unchanged:
    // 9000 is a quarter turn.
    direction.dir[0] = d.directionCentidegrees;
    switch (d.type) {
        case ForceEffectDescription::kConstant:
            effect.type = SDL_HAPTIC_CONSTANT;
            effect.constant.direction = direction;
            effect.constant.length = length;
            effect.constant.level = level(d.magnitude);
            break;
        case ForceEffectDescription::kRamp:
            effect.type = SDL_HAPTIC_RAMP;
            effect.ramp.direction = direction;
            effect.ramp.length = length;
            effect.ramp.start = level(d.magnitude);
            effect.ramp.end = level(d.endMagnitude);
            break;
        case ForceEffectDescription::kSpring:
        case ForceEffectDescription::kDamper:
        case ForceEffectDescription::kInertia:
        case ForceEffectDescription::kFriction: {
            static constexpr uint16_t kTypes[] = {SDL_HAPTIC_SPRING, SDL_HAPTIC_DAMPER,
                                                  SDL_HAPTIC_INERTIA, SDL_HAPTIC_FRICTION};
            // The subtraction needs the four enumerators to follow one another in the table's
            // order.
            effect.type = kTypes[d.type - ForceEffectDescription::kSpring];
            effect.condition.direction = direction;
            effect.condition.length = length;
            const Sint16 coefficient = level(d.magnitude);
            // SDL keeps these per axis, for up to three. Both sides get the same coefficient and
            // full saturation, so the effect is symmetric and its force is not capped early.
            for (int axis = 0; axis < 3; ++axis) {
                effect.condition.right_sat[axis] = 0xFFFF;
                effect.condition.left_sat[axis] = 0xFFFF;
                effect.condition.right_coeff[axis] = coefficient;
                effect.condition.left_coeff[axis] = coefficient;
            }
            break;
        }
        default: {
            static constexpr uint16_t kTypes[] = {SDL_HAPTIC_SINE, SDL_HAPTIC_LEFTRIGHT,
                                                  SDL_HAPTIC_TRIANGLE, SDL_HAPTIC_SAWTOOTHUP,
                                                  SDL_HAPTIC_SAWTOOTHDOWN};
            // The host has no square wave: a sine of the same period stands in for it.
            const int index = d.type - ForceEffectDescription::kSine;
            // Types without a case above land here, so the enumerators from `kSine` on must match
            // the table's order. Index 1 is the square wave; its entry holds the place for those
            // after it.
            effect.type = index == 1 ? SDL_HAPTIC_SINE : kTypes[index];
            effect.periodic.direction = direction;
            effect.periodic.length = length;
            // The period is 16 bits wide in SDL: unclamped, 70000 would wrap to 4464.
            effect.periodic.period = static_cast<Uint16>(std::clamp(d.periodMs, 1, 65535));
            effect.periodic.magnitude = level(d.magnitude);
            break;
        }
    }
    return effect;
}

}  // namespace

std::unique_ptr<ForceEffect> ForceEffect::Create(InputDevice& joystick,
                                                 const ForceEffectDescription& description) {
    SDL_Haptic* haptic = joystick.state_->haptic;
    if (!haptic) {
        return nullptr;
    }
    SDL_HapticEffect effect = HostEffect(description);
    const int id = SDL_HapticNewEffect(haptic, &effect);
    // SDL returns a negative id when the device cannot take the effect, for instance when it lacks
    // the kind or has no room left.
    if (id < 0) {
        return nullptr;
    }
    std::unique_ptr<ForceEffect> result(new ForceEffect);
    // The handle is borrowed: the device closes it in its destructor, so an effect has to be
    // destroyed before its joystick.
    result->haptic_ = haptic;
    result->id_ = id;
    result->description_ = description;
    return result;
}

ForceEffect::~ForceEffect() {
    if (haptic_ && id_ >= 0) {
        SDL_HapticDestroyEffect(static_cast<SDL_Haptic*>(haptic_), id_);
    }
}

bool ForceEffect::Start(uint32_t iterations) {
    // A count of 0 means repeat until stopped.
    return SDL_HapticRunEffect(static_cast<SDL_Haptic*>(haptic_), id_,
                               iterations == 0 ? SDL_HAPTIC_INFINITY : iterations) == 0;
}

bool ForceEffect::Stop() {
    return SDL_HapticStopEffect(static_cast<SDL_Haptic*>(haptic_), id_) == 0;
}

// Rebuilds the effect from the stored description and sends it to the same id. SDL does not let an
// update change the effect's kind; the setters below alter only numbers.
bool ForceEffect::Download() {
    SDL_HapticEffect effect = HostEffect(description_);
    return SDL_HapticUpdateEffect(static_cast<SDL_Haptic*>(haptic_), id_, &effect) == 0;
}

// Without `download` the value is just stored and the call succeeds, so magnitude and gain can be
// changed together and sent in one upload. For a ramp this moves the start level and leaves the
// end.
bool ForceEffect::SetMagnitude(int32_t magnitude, bool download) {
    description_.magnitude = std::clamp(magnitude, -10000, 10000);
    return !download || Download();
}

// The gain belongs to this effect alone and takes effect through `level` in `HostEffect`; 10000
// leaves the magnitude as it is.
bool ForceEffect::SetGain(int32_t gain, bool download) {
    description_.gain = std::clamp(gain, 0, 10000);
    return !download || Download();
}

}  // namespace qz::platform
