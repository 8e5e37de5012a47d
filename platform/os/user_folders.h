// Folders of the user's session: the documents folder, where the engine keeps its write folder.
#pragma once

#include <string>

namespace qz::platform {

// The XDG documents folder (XDG_DOCUMENTS_DIR of the user-dirs file), else $HOME/Documents;
// "" when not even the home folder is known.
std::string DocumentsFolder();

}  // namespace qz::platform
