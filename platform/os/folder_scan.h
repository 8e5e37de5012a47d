// Host folders seen the way the engine expects them: names without regard to letter case, and
// folder listings filtered by Windows wildcards.
//
// The engine's data is authored on a file system that ignores case, so its files ask for
// "Models\Car.QZM" where the disk may hold "models/car.qzm". `ResolvePathNoCase` walks a host
// path component by component and replaces each one by the entry that exists under that name
// in another case; `FindEntries` lists a folder for a pattern such as "vehicles/*.qzc".
// When several entries of one folder differ only in case, the first in byte order is used, so
// the choice does not depend on the order the host lists them in.
//
// All paths here are host paths (UTF-8, forward slashes); see `NativePath` in platform/os/file.h.
#pragma once

#include <string>
#include <vector>

namespace qz::platform {

// The path with every component that exists in some letter case replaced by its spelling on
// disk. Resolution stops at the first component that exists in no case; that component and
// the rest are kept as given (so a path to be created keeps the caller's spelling).
std::string ResolvePathNoCase(const std::string& path);

// The same resolution, telling whether every component was found. The folders' listings are
// kept between calls (each checked against its folder's change times before it answers that a
// name is missing), so a look-up in a large folder costs a hash look-up, not a folder scan.
// kMissing is certain: the folder's file system keeps its change times with its entries.
// kMaybeMissing is the same answer from a folder whose file system may not (the host's process
// and device folders): the caller asks the host for the name itself. kUnknown when a folder
// could not be listed: `resolved` is then the answer of a scan.
enum class PathLookup { kFound, kMissing, kMaybeMissing, kUnknown };
PathLookup FindPathNoCase(const std::string& path, std::string& resolved);

// Drops every kept folder listing. Everything here that creates, removes or renames files
// calls it, and so does changing the current folder.
void ForgetFolderListings();

// True for a regular file (not a folder), found without regard to case.
bool IsRegularFile(const std::string& path);

// True when the file could be opened for writing: an existing writable file, or a missing
// file in a writable folder. Changes nothing.
bool CanCreateFile(const std::string& path);

// Windows wildcard match without regard to case: '*' any run of characters, '?' one
// character, a mask ending in '.' matches only names without an extension, and a mask ending
// in ".*" also matches names without one ("*.*" matches every name).
bool MatchesWildcard(const std::string& name, const std::string& mask);

// The entries (files and folders, never "." or "..") of the pattern's folder whose names match
// the pattern's last component, in byte order. The folder is found without regard to case.
// Empty when the folder does not exist or nothing matches.
std::vector<std::string> FindEntries(const std::string& pattern);

}  // namespace qz::platform
