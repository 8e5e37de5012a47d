// Lines typed on the program's terminal (its standard input).
#pragma once

#include <string>

namespace qz::platform {

// Blocks for the next line of standard input, without its line end ("\n" or "\r\n"). False at
// the end of the input or on a read error.
bool ReadStandardInputLine(std::string& line);

}  // namespace qz::platform
