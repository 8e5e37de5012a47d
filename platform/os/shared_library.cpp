/*
 * Finds the program's folder and opens, searches and closes dynamic libraries; the handle from
 * LoadLibraryFrom is what FindLibraryEntry and FreeLibrary take, and both accept null.
 */
#include "platform/os/shared_library.h"

#include "platform/os/file.h"

#include <dlfcn.h>

namespace qz::platform {

std::string ProgramFolder() {
    std::string path = ExecutablePath();
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

void* LoadLibraryFrom(const std::string& folder, const std::string& fileName,
                      std::string* failure) {
    if (failure) {
        failure->clear();
    }
    // A path that starts with a slash keeps dlopen from searching its library folders. Names such
    // as "sub/x.so" or ".." are refused with `failure` left empty.
    if (folder.empty() || folder[0] != '/' || fileName.empty() ||
        fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") {
        return nullptr;
    }
    const std::string path = folder + "/" + fileName;
    if (!FileExists(path)) {
        return nullptr;
    }
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library && failure) {
        // dlerror forgets its message once read, so it is read a single time.
        const char* reason = ::dlerror();
        *failure = reason ? reason : "the file is no loadable library";
    }
    return library;
}

void* FindLibraryEntry(void* library, const char* name) {
    return library ? ::dlsym(library, name) : nullptr;
}

void FreeLibrary(void* library) {
    if (library) {
        ::dlclose(library);
    }
}

}  // namespace qz::platform
