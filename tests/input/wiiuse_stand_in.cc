// A stand-in for the Wii remote library, built by the tests as libwiiuse.so next to the test
// program: it "finds" and "connects" the remotes the test asks for, switches the camera and the
// accelerometer on at the first request, and hands out queued state reports one per poll.
#include "input/wii_library.h"

#include <cstring>
#include <deque>
#include <mutex>

namespace {

std::mutex g_lock;
int g_found = 1;
qzWiiRemoteRecord g_records[4];
qzWiiRemoteRecord* g_array[4];
std::deque<qzWiiRemoteRecord> g_events;
int g_cleanups = 0;

}  // namespace

extern "C" {

// Test controls.
__attribute__((visibility("default"))) void standin_reset(int found) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_found = found;
    g_events.clear();
    g_cleanups = 0;
}
__attribute__((visibility("default"))) void standin_queue(const qzWiiRemoteRecord* event) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_events.push_back(*event);
}
__attribute__((visibility("default"))) int standin_pending() {
    std::lock_guard<std::mutex> guard(g_lock);
    return static_cast<int>(g_events.size());
}
__attribute__((visibility("default"))) int standin_cleanups() {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_cleanups;
}

// The library's calls.
qzWiiRemoteRecord** wiiuse_init(int count) {
    std::memset(g_records, 0, sizeof(g_records));
    for (int i = 0; i < 4; ++i) {
        g_records[i].id = i + 1;
        g_array[i] = &g_records[i];
    }
    return g_array;
}
void wiiuse_set_timeout(qzWiiRemoteRecord**, int, uint8_t, uint8_t) {}
int wiiuse_find(qzWiiRemoteRecord**, int, int) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_found;
}
int wiiuse_connect(qzWiiRemoteRecord**, int) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_found;
}
void wiiuse_set_ir_position(qzWiiRemoteRecord*, int) {}
void wiiuse_set_aspect_ratio(qzWiiRemoteRecord*, int) {}
void wiiuse_set_ir_vres(qzWiiRemoteRecord*, unsigned, unsigned) {}
void wiiuse_set_leds(qzWiiRemoteRecord*, int) {}
void wiiuse_rumble(qzWiiRemoteRecord*, int) {}
void wiiuse_set_ir(qzWiiRemoteRecord* remote, int on) {
    if (on) {
        remote->state |= 0x80;
    }
}
void wiiuse_motion_sensing(qzWiiRemoteRecord* remote, int on) {
    if (on) {
        remote->state |= 0x20;
    }
}
int wiiuse_singlepoll_win32(qzWiiRemoteRecord** remotes, int index) {
    std::lock_guard<std::mutex> guard(g_lock);
    if (g_events.empty()) {
        return 0;
    }
    qzWiiRemoteRecord& remote = *remotes[index];
    const int state = remote.state;
    remote = g_events.front();
    remote.state |= state;
    g_events.pop_front();
    return 1;
}
void wiiuse_cleanup(qzWiiRemoteRecord**, int) {
    std::lock_guard<std::mutex> guard(g_lock);
    ++g_cleanups;
}
}
