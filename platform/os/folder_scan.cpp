#include "platform/os/folder_scan.h"

#include "platform/text/text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace qz::platform {

namespace {

std::u16string Folded(const std::string& utf8) {
    std::u16string text = FromUtf8(utf8.data(), utf8.size());
    for (char16_t& ch : text) {
        ch = ToUpper(ch);
    }
    return text;
}

bool Exists(const std::string& path) {
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

// Every entry of the folder except "." and "..", in byte order.
std::vector<std::string> ListFolder(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        return names;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(std::move(name));
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// The entry of the folder that spells `name` in some case; the first in byte order.
bool FindNoCase(const std::string& folder, const std::string& name, std::string& found) {
    const std::u16string wanted = Folded(name);
    for (const std::string& entry : ListFolder(folder)) {
        if (Folded(entry) == wanted) {
            found = entry;
            return true;
        }
    }
    return false;
}

bool MatchFolded(const char16_t* name, const char16_t* nameEnd, const char16_t* mask,
                 const char16_t* maskEnd) {
    // Iterative '*' matching with one backtrack point: linear for the masks the engine uses.
    const char16_t* starMask = nullptr;
    const char16_t* starName = nullptr;
    while (name < nameEnd) {
        if (mask < maskEnd && (*mask == u'?' || *mask == *name)) {
            ++mask;
            ++name;
        } else if (mask < maskEnd && *mask == u'*') {
            starMask = ++mask;
            starName = name;
        } else if (starMask) {
            mask = starMask;
            name = ++starName;
        } else {
            return false;
        }
    }
    while (mask < maskEnd && *mask == u'*') {
        ++mask;
    }
    return mask == maskEnd;
}

}  // namespace

std::string ResolvePathNoCase(const std::string& path) {
    std::string result;
    size_t start = 0;
    if (!path.empty() && path[0] == '/') {
        result = "/";
        start = 1;
    }
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        std::string component = path.substr(start, end - start);
        const bool last = end == path.size();
        if (component.empty() || component == "." || component == "..") {
            result += component;
        } else if (Exists(result + component)) {
            result += component;
        } else {
            std::string found;
            if (!FindNoCase(result, component, found)) {
                // Nothing further exists: the rest stays as the caller spelled it.
                return result + path.substr(start);
            }
            result += found;
        }
        if (last) {
            break;
        }
        result += '/';
        start = end + 1;
    }
    return result;
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0 && ::stat(ResolvePathNoCase(path).c_str(), &info) != 0) {
        return false;
    }
    return S_ISREG(info.st_mode);
}

bool CanCreateFile(const std::string& path) {
    std::string resolved = ResolvePathNoCase(path);
    struct stat info;
    if (::stat(resolved.c_str(), &info) == 0) {
        return S_ISREG(info.st_mode) && ::access(resolved.c_str(), W_OK) == 0;
    }
    size_t slash = resolved.rfind('/');
    std::string folder = slash == std::string::npos ? "." : resolved.substr(0, slash + 1);
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(folder.c_str(), W_OK) == 0;
}

bool MatchesWildcard(const std::string& name, const std::string& mask) {
    const std::u16string foldedName = Folded(name);
    const std::u16string foldedMask = Folded(mask);
    const char16_t* n = foldedName.data();
    const char16_t* nEnd = n + foldedName.size();
    const char16_t* m = foldedMask.data();
    const char16_t* mEnd = m + foldedMask.size();
    if (foldedMask.size() >= 2 && foldedMask.ends_with(u".*") &&
        foldedName.find(u'.') == std::u16string::npos && MatchFolded(n, nEnd, m, mEnd - 2)) {
        return true;
    }
    if (!foldedMask.empty() && foldedMask.back() == u'.') {
        // "*." and "name." ask for names without an extension.
        return foldedName.find(u'.') == std::u16string::npos && MatchFolded(n, nEnd, m, mEnd - 1);
    }
    return MatchFolded(n, nEnd, m, mEnd);
}

std::vector<std::string> FindEntries(const std::string& pattern) {
    size_t slash = pattern.rfind('/');
    std::string folder = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
    std::string mask = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    std::vector<std::string> found;
    if (mask.empty()) {
        return found;
    }
    if (!folder.empty()) {
        folder = ResolvePathNoCase(folder);
    }
    for (std::string& entry : ListFolder(folder)) {
        if (MatchesWildcard(entry, mask)) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

}  // namespace qz::platform
