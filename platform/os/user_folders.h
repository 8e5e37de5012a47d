// Folders of the user's session: the documents folder, where the engine keeps its write folder.
#pragma once

#include <string>

namespace qz::platform {

// The XDG documents folder (XDG_DOCUMENTS_DIR of the user-dirs file), else $HOME/Documents;
// "" when not even the home folder is known.
std::string DocumentsFolder();

// The documents folder a user-dirs file's text names: XDG_DOCUMENTS_DIR="$HOME/Documents" (only
// $HOME is expanded, and only at the start); "" when it names no absolute folder.
std::string DocumentsFromUserDirsText(const std::string& text, const std::string& home);

}  // namespace qz::platform
