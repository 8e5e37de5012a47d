/*
 * Feeds made-up input to SDL along two paths. Key, mouse and text posts fill a zeroed SDL_Event
 * and push it, after StartInputDevices has put the event watch in place to see it. Virtual
 * joysticks are attached and opened, and their handles are kept in one shared map under the
 * enumeration index, where the setters and the detach look them up.
 */
#include "platform/input/input_injection.h"

#include "platform/input/input_devices.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/window/sdl_functions.h"  // last: its functions load at first call

namespace qz::platform {

namespace {

// Virtual joysticks stay open here while attached, so their values can be set.
std::map<int32_t, SDL_Joystick*>& OpenVirtual() {
    // Built at first use and not locked, so the joystick functions here must not run on two
    // threads at once.
    static std::map<int32_t, SDL_Joystick*> open;
    return open;
}

// SDL counts left 1, middle 2, right 3, while the engine puts right before middle, so those two
// are mapped by name. The side buttons only shift by one: 3 becomes 4.
uint8_t HostButton(int32_t button) {
    switch (button) {
        case 0:
            return SDL_BUTTON_LEFT;
        case 1:
            return SDL_BUTTON_RIGHT;
        case 2:
            return SDL_BUTTON_MIDDLE;
        default:
            return static_cast<uint8_t>(button + 1);
    }
}

}  // namespace

bool PostKey(int32_t code, bool down) {
    const int32_t host = HostScancodeForKeyboardCode(code);
    // The code is checked first, so an unknown one returns false without starting the devices.
    if (host == 0 || !StartInputDevices()) {
        return false;
    }
    SDL_Event event{};
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(host);
    event.key.keysym.sym = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(host));
    // SDL_PushEvent gives 1 when queued, 0 when a filter took the event and a negative value on
    // error; the last two both count as failure.
    return SDL_PushEvent(&event) == 1;
}

void PostMouseMotion(int32_t x, int32_t y, int32_t dx, int32_t dy) {
    if (!StartInputDevices()) {
        return;
    }
    SDL_Event event{};
    event.type = SDL_MOUSEMOTION;
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = dx;
    event.motion.yrel = dy;
    SDL_PushEvent(&event);
}

void PostMouseButton(int32_t button, bool down, int32_t x, int32_t y) {
    if (!StartInputDevices()) {
        return;
    }
    SDL_Event event{};
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = HostButton(button);
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    SDL_PushEvent(&event);
}

void PostMouseWheel(int32_t steps) {
    if (!StartInputDevices()) {
        return;
    }
    SDL_Event event{};
    event.type = SDL_MOUSEWHEEL;
    event.wheel.y = steps;
    event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&event);
}

void PostText(const std::string& utf8) {
    if (!StartInputDevices()) {
        return;
    }
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    // At most the buffer size less one is copied, in bytes; the zeroed event supplies the
    // terminator. Longer text is cut.
    const size_t count = std::min(utf8.size(), sizeof(event.text.text) - 1);
    std::memcpy(event.text.text, utf8.data(), count);
    SDL_PushEvent(&event);
}

void DiscardPostedEvents() {
    // Without the event subsystem there is no queue to flush. Records the devices have already
    // collected stay in their buffers.
    if (SDL_WasInit(SDL_INIT_EVENTS)) {
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
}

int32_t AttachVirtualJoystick(int32_t axes, int32_t buttons, int32_t hats) {
    if (!StartInputDevices()) {
        return -1;
    }
    const int index =
        SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, hats);
    if (index < 0) {
        return -1;
    }
    // The setters need an open handle, not an index, so a joystick that cannot be opened is
    // detached again.
    SDL_Joystick* joystick = SDL_JoystickOpen(index);
    if (!joystick) {
        SDL_JoystickDetachVirtual(index);
        return -1;
    }
    OpenVirtual()[index] = joystick;
    return index;
}

void DetachVirtualJoystick(int32_t index) {
    auto found = OpenVirtual().find(index);
    if (found != OpenVirtual().end()) {
        SDL_JoystickClose(found->second);
        OpenVirtual().erase(found);
    }
    SDL_JoystickDetachVirtual(index);
    SDL_JoystickUpdate();
}

void SetVirtualJoystickAxis(int32_t index, int32_t axis, int16_t value) {
    auto found = OpenVirtual().find(index);
    // An index that is not attached is ignored. The value is in SDL's raw range, -32768..32767,
    // not the -1000..1000 of ReadAxes.
    if (found != OpenVirtual().end()) {
        SDL_JoystickSetVirtualAxis(found->second, axis, value);
    }
}

void SetVirtualJoystickButton(int32_t index, int32_t button, bool down) {
    auto found = OpenVirtual().find(index);
    if (found != OpenVirtual().end()) {
        SDL_JoystickSetVirtualButton(found->second, button, down ? SDL_PRESSED : SDL_RELEASED);
    }
}

}  // namespace qz::platform
