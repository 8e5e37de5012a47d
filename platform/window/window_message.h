// The messages the game window hands to the engine, made from the host's window events.
//
// The engine's window procedure and its hooks were written against numbered window messages
// with two parameters; the pump (platform/window/native_window.h) builds the same messages from the
// host's events, so hooks keep their message lists and the procedure its switch. Only the
// messages the engine reacts to are made.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::platform {

enum WindowMessageId : uint32_t {
    kMessageDestroy = 0x0002,
    kMessageMove = 0x0003,      // lParam: client left in the low 16 bits, top in the high 16 bits
    kMessageSize = 0x0005,      // lParam: client width low, height high
    kMessageActivate = 0x0006,  // wParam: 1 gained, 0 lost
    kMessageClose = 0x0010,
    kMessageQuit = 0x0012,
    kMessageKeyDown = 0x0100,  // wParam: virtual key code; lParam: scan code in bits 16 to 23
    kMessageChar = 0x0102,     // wParam: one UTF-16 code unit
    kMessageSysCommand = 0x0112,
    kMessageEnterSizeMove = 0x0231,
    kMessageDropFiles = 0x0233,  // files: the dropped names, in drop order
};

struct WindowMessage {
    uint32_t id = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // Engine paths (backslashes) of the files of one drop.
    std::vector<std::u16string> files;
};

}  // namespace qz::platform
