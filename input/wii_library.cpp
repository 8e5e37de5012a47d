/*
 * Opens the remote library at run time and fills a process-wide table of its entry points, which
 * the rest of the program reaches through a pointer. The load works on a local table and copies it
 * to the shared one once the required calls have been found, so that pointer is either null or
 * leads to a full table. Nothing here locks the shared table, so a load must not overlap other
 * calls.
 */
#include "input/wii_library.h"

#include "platform/os/shared_library.h"

namespace {

qzWiiLibrary g_library;
bool g_loaded = false;

// Looked up although never called: the library's full surface, as its users list it.
const char* const kUnusedEntries[] = {
    "wiiuse_version",
    "wiiuse_disconnected",
    "wiiuse_toggle_rumble",
    "wiiuse_read_data",
    "wiiuse_write_data",
    "wiiuse_status",
    "wiiuse_get_by_id",
    "wiiuse_set_flags",
    "wiiuse_set_smooth_alpha",
    "wiiuse_set_bluetooth_stack",
    "wiiuse_set_orient_threshold",
    "wiiuse_resync",
    "wiiuse_set_accel_threshold",
    "wiiuse_disconnect",
    "wiiuse_poll",
    "wiiuse_set_ir_sensitivity",
    "wiiuse_set_nunchuk_orient_threshold",
    "wiiuse_set_nunchuk_accel_threshold",
};

// The function type is deduced from the table's field, and the cast checks nothing, so the field's
// signature must match the library's.
template <typename Function>
bool Find(void* library, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(qz::platform::FindLibraryEntry(library, name));
    return entry != nullptr;
}

}  // namespace

bool LoadWiiLibrary(const std::string& folder) {
    if (g_loaded) {
        return true;
    }
    void* library = qz::platform::LoadLibraryFrom(
        folder.empty() ? qz::platform::ProgramFolder() : folder, "libwiiuse.so");
    if (!library) {
        return false;
    }
    // The results are dropped, so a library without some of these names still loads.
    for (const char* name : kUnusedEntries) {
        qz::platform::FindLibraryEntry(library, name);
    }
    qzWiiLibrary entries;
    // A library that lacks a call the input system makes counts as absent.
    const bool complete = Find(library, "wiiuse_init", entries.init) &&
                          Find(library, "wiiuse_set_timeout", entries.setTimeout) &&
                          Find(library, "wiiuse_find", entries.find) &&
                          Find(library, "wiiuse_connect", entries.connect) &&
                          Find(library, "wiiuse_set_ir_position", entries.setIrPosition) &&
                          Find(library, "wiiuse_set_aspect_ratio", entries.setAspectRatio) &&
                          Find(library, "wiiuse_set_ir_vres", entries.setIrVres) &&
                          Find(library, "wiiuse_set_leds", entries.setLeds) &&
                          Find(library, "wiiuse_rumble", entries.rumble) &&
                          Find(library, "wiiuse_set_ir", entries.setIr) &&
                          Find(library, "wiiuse_motion_sensing", entries.motionSensing) &&
                          Find(library, "wiiuse_singlepoll_win32", entries.singlePoll) &&
                          Find(library, "wiiuse_cleanup", entries.cleanup);
    // The chain above stops at the first missing entry; the library can be freed because its
    // addresses are only in the local table.
    if (!complete) {
        qz::platform::FreeLibrary(library);
        return false;
    }
    // From here on the library must stay open, because the shared table points into it.
    g_library = entries;
    g_loaded = true;
    return true;
}

const qzWiiLibrary* WiiLibrary() {
    return g_loaded ? &g_library : nullptr;
}
