#include "app/extension_library.h"

#include "platform/os/shared_library.h"

#include <memory>

qzExtensionObject* g_XJEngine = nullptr;

int32_t CreateXJEngineFrom(const std::string& libraryFolder, const qzSharedString& folder) {
    void* library = qz::platform::LoadLibraryFrom(libraryFolder, kExtensionLibraryName);
    if (!library) {
        return 0;
    }
    auto entry = reinterpret_cast<qzCreateExtensionEntry>(
        qz::platform::FindLibraryEntry(library, "CreateXJEngine"));
    if (!entry) {
        qz::platform::FreeLibrary(library);
        return 0;
    }
    qzExtensionObject* object = entry();
    if (!object || !object->table) {
        return 0;  // the library stays loaded
    }
    g_XJEngine = object;
    if (object->table->start) {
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
    g_XJEngine = nullptr;
    if (!object) {
        return;
    }
    if (object->table->detach) {
        object->table->detach(object, 0);
    }
    if (object->table->destroy) {
        object->table->destroy(object);
    }
}
