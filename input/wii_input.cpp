/*
 * Lets a Wii remote act as mouse buttons, pointer and joystick beside the ordinary keyboard and
 * mouse. Init starts a thread that connects the remotes, switches on the primary one's sensors and
 * turns its events into button samples, queued under queueLock_, and atomic analogue values.
 * Update drains the queues into the per-frame flags that the key queries read. published_ says how
 * many slots of remotes_ may be used, and Shutdown has to join the thread before it frees what the
 * thread works on.
 */
#include "input/wii_input.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "input/key_names.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The position is the button number, which ButtonFor reaches from key code 269 + b, so the order
// matters. Entries 11 and 12 are tested against the extension's own button words, which is why
// entry 11 can use the same bit as entry 10.
constexpr uint16_t kButtonMasks[qzWiiRemote::kButtonCount] = {
    0x0100, 0x0200, 0x0400, 0x0800, 0x0008, 0x0004, 0x0080,
    0x1000, 0x0010, 0x0002, 0x0001, 0x01,   0x02};
constexpr int kExtensionButtonStart = 11;

// "resX" and "resy": the pointer's range; a range below 2 pixels would divide by zero.
void PointerResolution(int32_t& width, int32_t& height) {
    width = g_Variables.Get(u"resX").GetInt(0);
    height = g_Variables.Get(u"resy").GetInt(0);
    // GetMouseDelta divides by half the range in whole numbers, and 1 / 2 is 0.
    if (width < 2) {
        width = 1024;
    }
    if (height < 2) {
        height = 768;
    }
}

// std::clamp passes NaN through, so it is filtered first and the target keeps its last value.
// Callers that pass infinite limits want just this filter.
void Store(std::atomic<float>& target, float value, float low, float high) {
    if (!std::isnan(value)) {
        target.store(std::clamp(value, low, high));
    }
}

// The steady clock does not jump when the system time is changed, so timeouts keep their length.
float SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
}

void SleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

// Destroying a std::thread that is still joinable ends the program, so the join in Shutdown is
// required here.
qzWiiInput::~qzWiiInput() {
    Shutdown();
}

void qzWiiInput::Shutdown() {
    CloseKeyboardAndMouse();
    // The loops in Poll test this flag; without clearing it first, the join below would never
    // return.
    running_.store(false);
    // The thread may still be searching or switching the camera on: wait for it before the
    // array it uses is cleaned up.
    if (thread_.joinable()) {
        thread_.join();
    }
    const qzWiiLibrary* library = WiiLibrary();
    if (array_ && library) {
        library->cleanup(array_, 4);
    }
    array_ = nullptr;
    // The counts drop to zero before the slots are freed, so Remote answers null instead of
    // handing out a freed remote.
    published_.store(0);
    connected_.store(0);
    for (auto& remote : remotes_) {
        remote.reset();
    }
}

void qzWiiInput::Init(qzWindow* window, bool exclusive) {
    // A thread that has finished is still joinable until it is joined, and assigning a new thread
    // over it would end the program.
    if (opened_ || thread_.joinable()) {
        Shutdown();
    }
    if (!OpenKeyboardAndMouse(window, exclusive)) {
        return;
    }
    // Read before the thread starts, so Poll can use primary_ without a lock.
    primary_ = g_Variables.Get(u"PrimaryWiiMote").GetInt(0);
    // Without the library the keyboard and mouse still work; no remote is ever published.
    if (!WiiLibrary()) {
        return;
    }
    running_.store(true);
    // Cleared before the thread exists. Done afterwards, it could overwrite the true of a thread
    // that ended at once, and WaitForRemotes would sit out its full time.
    threadDone_.store(false);
    thread_ = std::thread([this] {
        Poll();
        threadDone_.store(true);
    });
}

// Stops early once the thread has ended, since no more remotes can appear. The count is read again
// at the end because the thread may publish its last remote and finish between the two tests of
// the loop.
bool qzWiiInput::WaitForRemotes(int32_t count, float seconds) const {
    const auto start = std::chrono::steady_clock::now();
    while (published_.load() < count && !threadDone_.load()) {
        if (SecondsSince(start) > seconds) {
            return false;
        }
        SleepMilliseconds(1);
    }
    return published_.load() >= count;
}

// Runs on the polling thread from start to end. The early returns leave array_ set, and Shutdown
// cleans it up after the join.
void qzWiiInput::Poll() {
    const qzWiiLibrary& library = *WiiLibrary();
    array_ = library.init(4);
    if (!array_) {
        return;
    }
    library.setTimeout(array_, 1, 100, 100);
    const int found = library.find(array_, 4, 5);
    if (found <= 0) {
        ConsolePrintf(&g_Console, "No wiimotes found.");
        return;
    }
    // Capped at 4, the size the array was created with, because the result is used as an index
    // limit below.
    const int connected = std::min(library.connect(array_, 4), 4);
    if (connected <= 0) {
        return;
    }
    connected_.store(connected);
    ConsolePrintf(&g_Console, "Connected to %i wiimotes (of %i found).\n", connected, found);
    // array_[primary_] would lie outside the connected remotes. Returning here leaves published_
    // at 0, so the queries fall back to keyboard and mouse.
    if (primary_ < 0 || primary_ >= connected) {
        return;
    }
    int32_t resX = 0, resY = 0;
    PointerResolution(resX, resY);
    for (int i = 0; i < connected && running_.load(); ++i) {
        auto remote = std::make_unique<qzWiiRemote>();
        for (int b = 0; b < qzWiiRemote::kButtonCount; ++b) {
            remote->queues[b].mask = kButtonMasks[b];
        }
        remotes_[static_cast<size_t>(i)] = std::move(remote);
        // Raised after the slot is filled and its masks are set, so a reader that sees the new
        // count finds a complete remote.
        published_.store(i + 1);
        qzWiiRemoteRecord* record = array_[i];
        library.setIrPosition(record, 0);
        library.setAspectRatio(record, 0);
        library.setIrVres(record, static_cast<unsigned>(resX), static_cast<unsigned>(resY));
        // Shifts one bit per remote: 16 for the first, 128 for the fourth. With the half-second
        // rumble, four remotes take about two seconds to announce.
        library.setLeds(record, 16 << i);
        library.rumble(record, 1);
        SleepMilliseconds(500);
        library.rumble(record, 0);
    }
    qzWiiRemoteRecord* primary = array_[primary_];
    struct Switch {
        int flag;
        void (*call)(qzWiiRemoteRecord*, int);
        const char* failure;
    };
    const Switch switches[] = {
        {0x80, library.setIr, "Unable to turn on the IR, ID:%i"},
        {0x20, library.motionSensing, "Unable to turn on the accelerometer, ID:%i"}};
    for (const Switch& item : switches) {
        const auto start = std::chrono::steady_clock::now();
        // The request is repeated about every millisecond until the flag shows in the state,
        // Shutdown clears running_, or 100 seconds pass. A timeout is reported and the code moves
        // on, so the buttons work without the sensor.
        while (!(primary->state & item.flag) && running_.load()) {
            item.call(primary, 1);
            if (SecondsSince(start) > 100.0f) {
                ConsolePrintf(&g_Console, item.failure, primary_);
                break;
            }
            SleepMilliseconds(1);
        }
    }
    while (running_.load()) {
        if (library.singlePoll(array_, primary_) != 0) {
            // The primary remote's events go to slot 0 whatever its own index, because the key
            // queries read Remote(0). Slot 0 exists here: had running_ been cleared before it was
            // filled, this loop would not be entered.
            ApplyEvent(*primary, *remotes_[0]);
        }
        // A real pause: a zero-length sleep would keep a core busy.
        SleepMilliseconds(1);
    }
}

void qzWiiInput::ApplyEvent(qzWiiRemoteRecord& event, qzWiiRemote& remote) {
    switch (event.event) {
        case 1: {
            for (int b = 0; b < qzWiiRemote::kButtonCount; ++b) {
                const bool extension = b >= kExtensionButtonStart;
                const uint16_t pressed = extension ? event.extensionPressed : event.pressed;
                const uint16_t held = extension ? event.extensionHeld : event.held;
                const uint16_t released = extension ? event.extensionReleased : event.released;
                qzWiiRemote::Queue& queue = remote.queues[b];
                // Taken per button, so Update may swap the queues in the middle of an event; the
                // remaining buttons then arrive in the next frame. The queues grow until Update
                // empties them.
                std::lock_guard<std::mutex> guard(queueLock_);
                queue.released.push_back((released & queue.mask) != 0);
                queue.down.push_back((pressed & queue.mask) != 0);
                // A new press is a pressed bit that is not yet held. With mask 8, pressed 8 and
                // held 0 give true; when held is 8 as well, the button is down but not newly
                // pressed.
                queue.pressed.push_back((pressed & queue.mask) != 0 && !(held & queue.mask));
            }
            if (event.extensionType == 1) {
                const float magnitude = std::clamp(event.stickMagnitude, 0.0f, 1.0f);
                const float angle = std::clamp(event.stickAngle, 0.0f, 360.0f) * 0.017453292f;
                // The angle is in degrees, and y is negated so that 0 degrees at full magnitude
                // gives (0, -1) and 90 degrees gives (1, 0).
                Store(remote.stick[0], std::sin(angle) * magnitude, -1.0f, 1.0f);
                Store(remote.stick[1], -std::cos(angle) * magnitude, -1.0f, 1.0f);
                const float* m = event.extensionMotion;
                // The second and third axes change places and all three are scaled: an input of
                // (1, 2, 3) is stored as (-3, -360, 240).
                Store(remote.extensionMotion[0], m[0] * -3.0f, -INFINITY, INFINITY);
                Store(remote.extensionMotion[1], m[2] * -3.0f * 40.0f, -INFINITY, INFINITY);
                Store(remote.extensionMotion[2], m[1] * 3.0f * 40.0f, -INFINITY, INFINITY);
            }
            if (event.state & 0x20) {
                for (int i = 0; i < 3; ++i) {
                    Store(remote.motion[i], event.orientation[i], -INFINITY, INFINITY);
                }
            }
            if (event.state & 0x80) {
                int32_t resX = 0, resY = 0;
                PointerResolution(resX, resY);
                // A coordinate of 0 is not stored, so the pointer keeps its last value on that
                // axis instead of jumping to the edge.
                if (event.cursorX != 0) {
                    remote.pointer[0].store(static_cast<float>(std::clamp(event.cursorX, 0, resX)));
                }
                if (event.cursorY != 0) {
                    remote.pointer[1].store(static_cast<float>(std::clamp(event.cursorY, 0, resY)));
                }
                if (event.distance != 0.0f && !std::isnan(event.distance)) {
                    remote.pointer[2].store(event.distance);
                }
            }
            break;
        }
        case 4:
        case 5:
            ConsolePrintf(&g_Console, "WiiMote disconnected..");
            break;
        case 6:
            remote.status.store(event.status);
            break;
        case 7:
            remote.extensionPresent.store(1);
            break;
        case 8:
        case 10:
        case 12:
            remote.extensionPresent.store(0);
            break;
        default:
            break;
    }
}

void qzWiiInput::Update(float frameTime) {
    UpdateKeyboard(frameTime);
    UpdateMouse(frameTime);
    // Must follow UpdateMouse, whose movement and button changes it uses.
    UpdatePointer(true);
    const int32_t count = published_.load();
    for (int32_t r = 0; r < count; ++r) {
        qzWiiRemote& remote = *remotes_[static_cast<size_t>(r)];
        qzWiiRemote::Queue taken[qzWiiRemote::kButtonCount];
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            for (int b = 0; b < qzWiiRemote::kButtonCount; ++b) {
                // Swapping with empty vectors empties the queues while the lock is held briefly;
                // the samples are scanned after it is released, so the polling thread is not held
                // up.
                taken[b].released.swap(remote.queues[b].released);
                taken[b].down.swap(remote.queues[b].down);
                taken[b].pressed.swap(remote.queues[b].pressed);
            }
        }
        for (int b = 0; b < qzWiiRemote::kButtonCount; ++b) {
            const auto any = [](const std::vector<bool>& samples) {
                return std::find(samples.begin(), samples.end(), true) != samples.end();
            };
            // One true sample is enough, so a tap that starts and ends between two frames still
            // reports both its press and its release. Without samples both flags become false.
            remote.released[b] = any(taken[b].released);
            remote.pressed[b] = any(taken[b].pressed);
            // The last sample: a press and release in one frame leaves the button up.
            if (!taken[b].down.empty()) {
                // With no samples the flag is left alone, so a held button that sends no events
                // stays down.
                remote.down[b] = taken[b].down.back();
            }
        }
    }
}

// The remote stays owned by remotes_; the pointer is good until Shutdown.
qzWiiRemote* qzWiiInput::Remote(int32_t index) const {
    if (index < 0 || index >= published_.load()) {
        return nullptr;
    }
    return remotes_[static_cast<size_t>(index)].get();
}

// Returns the button of the first remote that answers for a key code, or -1 to leave the code to
// the keyboard and mouse. While a remote is there it takes over mouse codes 255 to 257, so button
// 4 is reached both by 255 and by 273 (269 + 4).
int32_t qzWiiInput::ButtonFor(int32_t code) const {
    if (connected_.load() <= 0 || !Remote(0)) {
        return -1;
    }
    switch (code) {
        case 255:
            return 4;
        case 256:
            return 5;
        case 257:
            return 12;
        default:
            break;
    }
    if (code >= qzKeys::kJoystickStart &&
        code < qzKeys::kJoystickStart + qzWiiRemote::kButtonCount) {
        return code - qzKeys::kJoystickStart;
    }
    return -1;
}

bool qzWiiInput::IsDown(int32_t code) {
    const int32_t button = ButtonFor(code);
    if (button >= 0) {
        // ButtonFor gives a button only when Remote(0) exists, so the pointer needs no test here.
        return Remote(0)->down[button] != 0;
    }
    // Joystick codes beyond the remote's 13 buttons, or any of them without a remote, belong to
    // neither keyboard nor mouse.
    if (code >= qzKeys::kJoystickStart) {
        return false;
    }
    return KeyboardMouseDown(code);
}

bool qzWiiInput::WasPressed(int32_t code) {
    const int32_t button = ButtonFor(code);
    if (button >= 0) {
        return Remote(0)->pressed[button] != 0;
    }
    if (code >= qzKeys::kJoystickStart) {
        return false;
    }
    return KeyboardMousePressed(code);
}

bool qzWiiInput::WasReleased(int32_t code) {
    const int32_t button = ButtonFor(code);
    if (button >= 0) {
        return Remote(0)->released[button] != 0;
    }
    if (code >= qzKeys::kJoystickStart) {
        return false;
    }
    return KeyboardMouseReleased(code);
}

bool qzWiiInput::IsActiveHeld(int32_t code, float holdTime) {
    if (WasPressed(code)) {
        return true;
    }
    // No hold time is kept for remote buttons, so they are active just in the frame of the press.
    if (ButtonFor(code) >= 0) {
        return false;
    }
    qzDeviceState* state = DeviceFor(code);
    return state && state->IsActiveHeld(code, holdTime);
}

bool qzWiiInput::IsActiveRepeat(int32_t code, float delay, float interval) {
    if (WasPressed(code)) {
        return true;
    }
    // Remote buttons do not repeat either; their press was already answered above.
    if (ButtonFor(code) >= 0) {
        return false;
    }
    qzDeviceState* state = DeviceFor(code);
    return state && state->IsActiveRepeat(code, delay, interval);
}

qzSharedString qzWiiInput::GetKeyName(int32_t code) {
    qzSharedString name;
    if (KeyboardMouseKeyName(code, name)) {
        return name;
    }
    // Reached for codes outside 0 to 268, the remote's buttons among them.
    return g_Engine.Language().GetText(u"Empty");
}

// The variable is read at each call, so a change takes effect at once. Null sends the pointer
// methods to the ordinary mouse.
qzWiiRemote* qzWiiInput::PointerRemote() const {
    return g_Variables.Get(u"InputHandler").GetInt(0) == 1 ? Remote(0) : nullptr;
}

qzVector3 qzWiiInput::GetMouseDelta(int32_t pointer) {
    qzWiiRemote* const steering = PointerRemote();
    if (steering == nullptr) {
        return qzKeyboardMouseInput::GetMouseDelta(pointer);
    }
    int32_t resX = 0, resY = 0;
    PointerResolution(resX, resY);
    const float halfX = static_cast<float>(resX / 2);
    const float halfY = static_cast<float>(resY / 2);
    qzWiiRemote& remote = *steering;
    // This is the distance from the centre, not the movement since the last frame, so a remote
    // held off centre keeps steering. With a range of 1024, pointer 768 gives 5 * 256 / 512 = 2.5,
    // and the limits are -5 and 5. The z part is 0, so the wheel codes do not fire meanwhile.
    remote.movement = {5.0f * (remote.pointer[0].load() - halfX) / halfX,
                       5.0f * (remote.pointer[1].load() - halfY) / halfY, 0.0f};
    return remote.movement;
}

qzIntPoint qzWiiInput::GetMousePosition(int32_t pointer) {
    qzWiiRemote* const steering = PointerRemote();
    if (steering == nullptr) {
        return qzKeyboardMouseInput::GetMousePosition(pointer);
    }
    qzWiiRemote& remote = *steering;
    // In the units of PointerResolution, not of the virtual resolution the mouse position uses.
    remote.position = {static_cast<int32_t>(remote.pointer[0].load()),
                       static_cast<int32_t>(remote.pointer[1].load())};
    return remote.position;
}

qzFloatPair qzWiiInput::GetMouseScale(int32_t pointer) {
    qzWiiRemote* const steering = PointerRemote();
    if (steering == nullptr) {
        return qzKeyboardMouseInput::GetMouseScale(pointer);
    }
    qzWiiRemote& remote = *steering;
    // Both parts carry the last stored distance rather than a window scale.
    remote.scale = {remote.pointer[2].load(), remote.pointer[2].load()};
    return remote.scale;
}

// Succeeds for any number, whether or not such a remote is connected.
bool qzWiiInput::GetJoystickName(int32_t joystick, qzSharedString& name, int32_t& productId,
                                 int32_t& instanceId) {
    name = FormatString(u"WiiRemote%d", joystick);
    productId = 0;
    instanceId = 0;
    return true;
}

qzVector3 qzWiiInput::GetJoystickAxes(int32_t joystick) {
    qzWiiRemote* remote = Remote(joystick);
    if (!remote) {
        return {};
    }
    return {remote->stick[0].load(), remote->stick[1].load(), 0.0f};
}

float qzWiiInput::GetJoystickAxis(int32_t joystick, int32_t index) {
    qzWiiRemote* remote = Remote(joystick);
    if (!remote || index < 0 || index > 5) {
        return 0.0f;
    }
    // Indexes 0 to 2 are the pointer and 3 to 5 the motion, so 4 reads motion[1].
    return index < 3 ? remote->pointer[index].load() : remote->motion[index - 3].load();
}

qzVector3 qzWiiInput::GetRemoteData(int32_t remote, int32_t which) {
    qzWiiRemote* record = Remote(remote);
    if (!record || which < 0 || which > 1) {
        return {};
    }
    std::atomic<float>* values = which == 0 ? record->motion : record->extensionMotion;
    // The three values are loaded one at a time, so a set can mix two events if the polling thread
    // writes in between.
    return {values[0].load(), values[1].load(), values[2].load()};
}
