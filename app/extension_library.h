// The optional extension library: a separate library that, when it is installed next to the
// program, the console command INITXJ loads and starts; the engine then updates it every
// frame and tells it when the engine ends. Without the library nothing changes.
//
// The library is found only in the program's own folder ("XJEngine.so") and is reached through
// a plain C table: its entry "CreateXJEngine" takes no arguments and returns an object whose
// first member points at a `qzExtensionTable`.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <string>

extern "C" {
struct qzExtensionObject;
struct qzExtensionTable {
    void (*start)(qzExtensionObject* self, uint32_t version, const char* folder);
    void (*destroy)(qzExtensionObject* self);
    void* reserved[2];
    void (*detach)(qzExtensionObject* self, int32_t value);
    void (*update)(qzExtensionObject* self, float frameTime);
};
struct qzExtensionObject {
    const qzExtensionTable* table;
};
typedef qzExtensionObject* (*qzCreateExtensionEntry)(void);
}

constexpr uint32_t kExtensionVersion = 0x1020000;
constexpr const char* kExtensionLibraryName = "XJEngine.so";

// Null until a load succeeds; a later load replaces it, detaching and destroying the earlier one.
extern qzExtensionObject* g_XJEngine;

// Loads and starts the library from the program's folder with the 8-bit form of `folder`.
// Returns 0; a missing or unloadable library, a missing entry or no object leaves
// `g_XJEngine` as it was and logs one line saying which. A new extension replaces one loaded
// before, which is detached and destroyed first.
int32_t CreateXJEngine(const qzSharedString& folder);
// The same from a given folder (an absolute host path).
int32_t CreateXJEngineFrom(const std::string& libraryFolder, const qzSharedString& folder);

// Per frame, with the frame time in seconds.
void UpdateExtension(float frameTime);
// At the engine's end: detach, then destroy.
void ReleaseExtension();
