// The Wii remote library as the input system calls it: loaded at run time, by absolute path,
// from "libwiiuse.so" in the program's own folder; absent means no remotes, and so does a
// library that lacks any call the program makes. Tests build a stand-in library with this
// record layout.
//
// The library hands out an array of remote records; the program reads the fields below of the
// record, which is the layout the program's build of the library is made with (a build whose
// record differs needs a shim exporting these calls over this record).
#pragma once

#include <cstdint>
#include <string>

extern "C" {

struct qzWiiRemoteRecord {
    int32_t id;
    int32_t state;  // 0x20 accelerometer on, 0x80 camera on
    int32_t
        event;  // of the last poll: 1 state, 4/5 disconnect, 6 status, 7 nunchuk in, 8/10/12 out
    uint16_t pressed;  // button masks of the remote: down now, held since before, released
    uint16_t held;
    uint16_t released;
    uint16_t reserved;
    int32_t extensionType;  // 1 nunchuk
    uint8_t extensionPressed;
    uint8_t extensionHeld;
    uint8_t extensionReleased;
    uint8_t reserved2;
    float stickAngle;      // degrees
    float stickMagnitude;  // 0..1
    float extensionMotion[3];
    float orientation[3];
    int32_t cursorX;  // infrared cursor
    int32_t cursorY;
    float distance;
    float status;
};
}

// Every entry point the input system knows; the ones it calls are required.
struct qzWiiLibrary {
    qzWiiRemoteRecord** (*init)(int count) = nullptr;
    void (*setTimeout)(qzWiiRemoteRecord** remotes, int count, uint8_t normal,
                       uint8_t expansion) = nullptr;
    int (*find)(qzWiiRemoteRecord** remotes, int count, int timeoutSeconds) = nullptr;
    int (*connect)(qzWiiRemoteRecord** remotes, int count) = nullptr;
    void (*setIrPosition)(qzWiiRemoteRecord* remote, int position) = nullptr;
    void (*setAspectRatio)(qzWiiRemoteRecord* remote, int aspect) = nullptr;
    void (*setIrVres)(qzWiiRemoteRecord* remote, unsigned x, unsigned y) = nullptr;
    void (*setLeds)(qzWiiRemoteRecord* remote, int leds) = nullptr;
    void (*rumble)(qzWiiRemoteRecord* remote, int on) = nullptr;
    void (*setIr)(qzWiiRemoteRecord* remote, int on) = nullptr;
    void (*motionSensing)(qzWiiRemoteRecord* remote, int on) = nullptr;
    int (*singlePoll)(qzWiiRemoteRecord** remotes, int index) = nullptr;
    void (*cleanup)(qzWiiRemoteRecord** remotes, int count) = nullptr;
};

// Loads the library from `folder` (the program's folder when empty); once loaded it stays, and
// later calls report true. False when the file is missing or lacks a call the input system
// makes.
bool LoadWiiLibrary(const std::string& folder = std::string());
// The loaded entry points; null before a successful load.
const qzWiiLibrary* WiiLibrary();
