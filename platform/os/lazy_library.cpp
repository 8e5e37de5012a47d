/*
 * Loads each shared library on the first request for one of its functions and looks names up in
 * it. LazyEntry picks a slot of one process-wide table, fills it once and then searches it. A
 * failed load or look-up ends the process, so callers never get a null address.
 */
#include "platform/os/lazy_library.h"

#include <dlfcn.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace qz::platform {
namespace {

struct Loaded {
    const char* fileName;
    std::once_flag once;
    // Atomic because LazyLibraryLoaded reads it without passing through `once`.
    std::atomic<void*> handle{nullptr};
};

// Indexed by LazyLibrary's value, so the entries must keep the enumerators' order: kX11 is 1 and
// picks QZ_SONAME_X11.
std::array<Loaded, 9>& Libraries() {
    static std::array<Loaded, 9> libraries{{
        {QZ_SONAME_SDL, {}, {}},
        {QZ_SONAME_X11, {}, {}},
        {QZ_SONAME_FREETYPE, {}, {}},
        {QZ_SONAME_FONTCONFIG, {}, {}},
        {QZ_SONAME_TIFF, {}, {}},
        {QZ_SONAME_SPIRV_CROSS, {}, {}},
        {QZ_SONAME_MEDIA, {}, {}},
        {QZ_SONAME_MEDIA_VIDEO, {}, {}},
        {QZ_SONAME_CURL, {}, {}},
    }};
    return libraries;
}

[[noreturn]] void Missing(const char* what, const char* reason) {
    std::fprintf(stderr, "qz: %s: %s (reinstall the program's libraries)\n", what,
                 reason ? reason : "not found");
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace

void* LazyEntry(LazyLibrary library, const char* name) {
    Loaded& loaded = Libraries()[static_cast<size_t>(library)];
    // Threads racing here wait until the handle is stored.
    std::call_once(loaded.once, [&loaded] {
        void* handle = ::dlopen(loaded.fileName, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            Missing(loaded.fileName, ::dlerror());
        }
        loaded.handle.store(handle);
    });
    void* entry = ::dlsym(loaded.handle.load(), name);
    if (!entry) {
        Missing(name, ::dlerror());
    }
    return entry;
}

bool LazyLibraryLoaded(LazyLibrary library) {
    return Libraries()[static_cast<size_t>(library)].handle.load() != nullptr;
}

}  // namespace qz::platform
