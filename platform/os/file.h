// Files, folders and the program's own location on the host file system.
//
// Engine paths use backslashes; `NativePath` turns one into a host path (UTF-8, forward
// slashes). Everything else here takes host paths.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace qz::platform {

std::string NativePath(const char16_t* enginePath, size_t count);

bool ReadWholeFile(const std::string& path, std::vector<char>& bytes);
// Creates or truncates the file; false with errno set when it cannot.
bool WriteWholeFile(const std::string& path, const void* data, size_t size);
bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);
bool MakeDirectories(const std::string& path);

// The full path of the running program, or "" when it cannot be found.
std::string ExecutablePath();
bool SetCurrentDirectory(const std::string& path);
std::string CurrentDirectory();

}  // namespace qz::platform
