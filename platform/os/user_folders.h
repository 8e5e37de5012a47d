// The user's session: the documents folder, where the engine keeps its write folder, and the
// user's login name, which names a new player.
#pragma once

#include <string>

namespace qz::platform {

// The XDG documents folder (XDG_DOCUMENTS_DIR of the user-dirs file), else $HOME/Documents;
// "" when not even the home folder is known.
std::string DocumentsFolder();

// The documents folder a user-dirs file's text names: XDG_DOCUMENTS_DIR="$HOME/Documents" (only
// $HOME is expanded, and only at the start); "" when it names no absolute folder.
std::string DocumentsFromUserDirsText(const std::string& text, const std::string& home);

// The login name of the user the process runs as (UTF-8), from the user database; "" when it
// cannot be read.
std::string UserName();

}  // namespace qz::platform
