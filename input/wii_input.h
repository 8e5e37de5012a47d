// The input system with Wii remotes: keyboard and mouse as in the plain variant, no joysticks,
// and up to four remotes found, connected and polled on a thread of their own through the
// remote library (input/wii_library.h).
//
// The thread turns each state report of the primary remote ("PrimaryWiiMote", 0 unless set)
// into samples of its 13 buttons (left, right, down, up, A, B, home, plus, minus, 1, 2 and the
// nunchuk's Z and C); each frame the main thread takes the samples and makes the frame's
// pressed, released and down flags. With a remote connected, codes 269-281 are its buttons,
// and the mouse buttons 255, 256 and 257 are A, B and C. With "InputHandler" 1 the remote's
// infrared pointer is the menu pointer.
//
// Threads: the button queues are shared under one lock; the stick, pointer, motion, extension
// and status values are atomics; a remote record is published only once complete; shutting
// down stops the thread and waits for it before the library's array is cleaned up. The thread
// polls every 1 ms. A button's down flag follows the last sample of the frame, so a press and
// release within one frame leave it up. "resX" / "resy" below 2 count as 1024 x 768.
#pragma once

#include "input/keyboard_mouse_input.h"
#include "input/wii_library.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct qzWiiRemote {
    static constexpr int kButtonCount = 13;
    struct Queue {
        uint16_t mask = 0;
        std::vector<bool> released;
        std::vector<bool> down;
        std::vector<bool> pressed;
    };

    std::atomic<float> stick[2];
    std::atomic<float> pointer[3];  // x (0..resX), y (0..resy), distance
    std::atomic<float> motion[3];
    std::atomic<float> extensionMotion[3];
    std::atomic<uint8_t> extensionPresent{0};
    std::atomic<float> status{100.0f};
    // The main thread's view of the frame.
    uint8_t released[kButtonCount] = {};
    uint8_t down[kButtonCount] = {};
    uint8_t pressed[kButtonCount] = {};
    qzIntPoint position;
    qzVector3 movement;
    qzFloatPair scale;
    Queue queues[kButtonCount];  // under the input's queue lock
};

class qzWiiInput final : public qzKeyboardMouseInput {
public:
    qzWiiInput() = default;
    ~qzWiiInput() override;

    void Init(qzWindow* window, bool exclusive) override;
    void Update(float frameTime) override;
    bool WasReleased(int32_t code) override;
    bool IsDown(int32_t code) override;
    bool WasPressed(int32_t code) override;
    bool IsActiveRepeat(int32_t code, float delay, float interval) override;
    bool IsActiveHeld(int32_t code, float holdTime) override;
    qzSharedString GetKeyName(int32_t code) override;
    qzVector3 GetMouseDelta(int32_t pointer) override;
    qzIntPoint GetMousePosition(int32_t pointer) override;
    qzFloatPair GetMouseScale(int32_t pointer) override;
    int32_t GetJoystickCount() override { return connected_.load(); }
    qzJoystickEffect* CreateJoystickEffect(int32_t, const qzSharedString&) override {
        return new qzNullJoystickEffect;
    }
    bool GetJoystickName(int32_t joystick, qzSharedString& name, int32_t& productId,
                         int32_t& instanceId) override;
    qzVector3 GetJoystickAxes(int32_t joystick) override;
    float GetJoystickAxis(int32_t joystick, int32_t index) override;
    qzVector3 GetRemoteData(int32_t remote, int32_t which) override;
    bool IsPointerOutside(int32_t) override { return false; }

    void Shutdown();
    // Remote records published by the polling thread so far.
    int32_t RemoteCount() const { return published_.load(); }
    // Waits (up to `seconds`) until the polling thread has published `count` records or ended.
    bool WaitForRemotes(int32_t count, float seconds) const;

private:
    void Poll();
    void ApplyEvent(qzWiiRemoteRecord& event, qzWiiRemote& remote);
    qzWiiRemote* Remote(int32_t index) const;
    // The button of a remote code, -1 for codes the remote does not answer.
    int32_t ButtonFor(int32_t code) const;
    // The first remote while it drives the pointer (InputHandler 1), else null.
    qzWiiRemote* PointerRemote() const;

    std::array<std::unique_ptr<qzWiiRemote>, 4> remotes_;
    std::atomic<int32_t> published_{0};
    std::atomic<int32_t> connected_{0};
    std::atomic<bool> running_{false};
    std::atomic<bool> threadDone_{true};
    int32_t primary_ = 0;
    std::mutex queueLock_;
    std::thread thread_;
    qzWiiRemoteRecord** array_ = nullptr;  // the library's, owned by the thread until joined
};
