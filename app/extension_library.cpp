/*
 * Loads an extension from a shared library, keeps the one live object in `g_XJEngine`, and passes
 * frame ticks and the end on to it through its function table. A new object takes over only after
 * the library, its entry and the object have all been checked, so a failed load leaves the earlier
 * extension running. Each function in the table may be null and is tested before its call.
 */
#include "app/extension_library.h"

#include "foundation/console.h"
#include "platform/os/shared_library.h"

#include <memory>

qzExtensionObject* g_XJEngine = nullptr;

int32_t CreateXJEngineFrom(const std::string& libraryFolder, const qzSharedString& folder) {
    std::string failure;
    void* library = qz::platform::LoadLibraryFrom(libraryFolder, kExtensionLibraryName, &failure);
    if (!library) {
        if (failure.empty()) {
            ConsolePrintf(&g_Console, "CreateXJEngine: no %s beside the program",
                          kExtensionLibraryName);
        } else {
            ConsolePrintf(&g_Console, "CreateXJEngine: %s cannot be loaded: %s",
                          kExtensionLibraryName, failure.c_str());
        }
        return 0;
    }
    auto entry = reinterpret_cast<qzCreateExtensionEntry>(
        qz::platform::FindLibraryEntry(library, "CreateXJEngine"));
    if (!entry) {
        ConsolePrintf(&g_Console, "CreateXJEngine: %s has no entry CreateXJEngine",
                      kExtensionLibraryName);
        qz::platform::FreeLibrary(library);
        return 0;
    }
    qzExtensionObject* object = entry();
    if (!object || !object->table) {
        // The library stays loaded: what it made before may still run from it.
        ConsolePrintf(&g_Console, "CreateXJEngine: %s made no extension", kExtensionLibraryName);
        return 0;
    }
    // A second load replaces the extension: the one before is told it ends, as at shut-down,
    // instead of being left running unseen.
    ReleaseExtension();
    // Set before `start` runs, so code that `start` calls back into already finds the new object.
    g_XJEngine = object;
    if (object->table->start) {
        // The narrow copy is freed when this block ends, so `start` must copy the text if it wants
        // to keep it.
        std::unique_ptr<char[]> narrow = folder.NewNarrow();
        object->table->start(object, kExtensionVersion, narrow.get());
    }
    return 0;
}

int32_t CreateXJEngine(const qzSharedString& folder) {
    return CreateXJEngineFrom(qz::platform::ProgramFolder(), folder);
}

void UpdateExtension(float frameTime) {
    if (g_XJEngine && g_XJEngine->table->update) {
        g_XJEngine->table->update(g_XJEngine, frameTime);
    }
}

void ReleaseExtension() {
    qzExtensionObject* object = g_XJEngine;
    // Cleared before the callbacks: an update or a second release made from inside them finds null
    // and does nothing.
    g_XJEngine = nullptr;
    if (!object) {
        return;
    }
    if (object->table->detach) {
        object->table->detach(object, 0);
    }
    // Last, because the table is reached through the object, which is not touched after this.
    if (object->table->destroy) {
        object->table->destroy(object);
    }
}
