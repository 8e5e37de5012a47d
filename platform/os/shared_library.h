// Optional libraries loaded at run time. Only a library that sits in the program's own folder
// is ever loaded, by its absolute path: the search path, the current folder and the
// environment play no part, so nothing outside the installation can slip code in.
#pragma once

#include <string>

namespace qz::platform {

// The folder that holds the running program, without a trailing slash; "" when unknown.
std::string ProgramFolder();

// Loads `fileName` (a bare file name, no folder part) from `folder`; null when the name has a
// folder part, the file is missing or it cannot be loaded. Loaded libraries stay loaded. On a
// null result `failure` (when given) says why: empty for a missing file, else the loader's
// reason.
void* LoadLibraryFrom(const std::string& folder, const std::string& fileName,
                      std::string* failure = nullptr);
// Null when the library has no such entry.
void* FindLibraryEntry(void* library, const char* name);
void FreeLibrary(void* library);

}  // namespace qz::platform
