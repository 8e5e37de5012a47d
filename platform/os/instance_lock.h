// The single-instance guard: a file that one running program holds exclusively.
#pragma once

#include <string>

namespace qz::platform {

// Creates (or empties) the file and holds an exclusive lock on it for the rest of the process.
// False when the file cannot be created or another holder has it locked, also another holder
// in this same process.
bool HoldInstanceFile(const std::string& path);

}  // namespace qz::platform
