// The symbolic key names ("QZK_ESCAPE", "QZK_MOUSE0", "QZK_WII0_A"...) and the key codes they
// stand for: one table, read by the input system's name maps and by the BIND command.
//
// Key codes are signed 32-bit: 0-254 keyboard keys by their keyboard scan code, 255-262 mouse
// buttons, 263-268 mouse directions and the wheel, then one block of 146 codes per joystick
// (269 + 146 j + b; b 0-127 buttons, 128-145 axis directions). Wii remote buttons take the first
// 13 codes of a joystick block. -1 is no key.
//
// The table keeps its order: a code with several names (255, 263, 269 are also range markers)
// maps back to the first of them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qzKeys {

constexpr int32_t kNone = -1;
constexpr int32_t kKeyboardCount = 255;  // codes 0-254
constexpr int32_t kMouseStart = 255;
constexpr int32_t kMouseButtonCount = 8;
constexpr int32_t kMouseAxisStart = 263;  // left, right, up, down, wheel up, wheel down
constexpr int32_t kMouseAxisEnd = 269;
constexpr int32_t kJoystickStart = 269;
constexpr int32_t kJoystickBlock = 146;
constexpr int32_t kJoystickButtonCount = 128;

constexpr int32_t kEscape = 1;
constexpr int32_t kGrave = 41;
constexpr int32_t kMouse0 = 255;
constexpr int32_t kMouseLeft = 263;
constexpr int32_t kMouseRight = 264;
constexpr int32_t kMouseUp = 265;
constexpr int32_t kMouseDown = 266;
constexpr int32_t kMouseWheelUp = 267;
constexpr int32_t kMouseWheelDown = 268;

constexpr int32_t JoystickCode(int32_t joystick, int32_t index) {
    return kJoystickStart + kJoystickBlock * joystick + index;
}

}  // namespace qzKeys

struct qzKeyNameEntry {
    const char* name;
    int32_t code;
};

// The 212 entries in table order.
const qzKeyNameEntry* KeyNameTable(size_t& count);
