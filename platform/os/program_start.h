// Starting another program: the shell service the game uses to open web links and the like.
//
// The program is found on the search path and receives exactly the arguments given, one vector
// entry each: no shell ever sees them, so no text in them can turn into a further command. The
// call does not wait for the program; its exit is collected in the background so that no
// finished child lingers.
#pragma once

#include <string>
#include <vector>

namespace qz::platform {

// arguments[0] is the program's name. False when it could not be started (not found, not
// executable, or no arguments at all).
bool StartProgram(const std::vector<std::string>& arguments);

}  // namespace qz::platform
