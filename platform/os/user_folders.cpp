/*
 * Finds the user's documents folder and login name from the environment, the user-dirs file and
 * the user database. DocumentsFolder tries the user-dirs file first and falls back to the home
 * folder when the parser returns an empty text.
 */
#include "platform/os/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace qz::platform {

std::string DocumentsFromUserDirsText(const std::string& text, const std::string& home) {
    std::istringstream in(text);
    std::string line;
    const std::string key = "XDG_DOCUMENTS_DIR=";
    while (std::getline(in, line)) {
        // The key must start the line, so commented-out or indented entries do not count.
        if (line.compare(0, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.compare(0, 5, "$HOME") == 0) {
            value = home + value.substr(5);
        }
        // A value that is not absolute is passed over and the search goes on; the first usable
        // line wins.
        if (!value.empty() && value.front() == '/') {
            return value;
        }
    }
    return "";
}

namespace {

// A file that cannot be opened yields empty text, and so an empty result.
std::string DocumentsFromUserDirs(const std::string& file, const std::string& home) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return DocumentsFromUserDirsText(text.str(), home);
}

}  // namespace

std::string DocumentsFolder() {
    const char* home = std::getenv("HOME");
    const std::string homeText = home ? home : "";
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored in favour of ~/.config.
    std::string configFolder =
        config && config[0] == '/' ? config : (homeText.empty() ? "" : homeText + "/.config");
    if (!configFolder.empty()) {
        std::string documents = DocumentsFromUserDirs(configFolder + "/user-dirs.dirs", homeText);
        if (!documents.empty()) {
            return documents;
        }
    }
    return homeText.empty() ? "" : homeText + "/Documents";
}

std::string UserName() {
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf may return -1 for no fixed limit.
    std::vector<char> buffer(bufferSize > 0 ? static_cast<size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr || found->pw_name == nullptr) {
        return "";
    }
    // pw_name points into `buffer`, so the name is copied out before the buffer goes.
    return found->pw_name;
}

}  // namespace qz::platform
