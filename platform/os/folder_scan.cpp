#include "platform/os/folder_scan.h"

#include "platform/text/text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace qz::platform {

namespace {

std::u16string Folded(const std::string& utf8) {
    std::u16string text = FromUtf8(utf8.data(), utf8.size());
    for (char16_t& ch : text) {
        ch = ToUpper(ch);
    }
    return text;
}

// The folded form as a key of the listing cache: plain ASCII upper-cased byte by byte (what
// `Folded` gives it), anything else through `Folded`.
std::string FoldedKey(const char* name, size_t length) {
    std::string key(name, length);
    for (char& ch : key) {
        if (static_cast<unsigned char>(ch) >= 0x80) {
            std::u16string folded = Folded(key);
            return ToUtf8(folded.data(), folded.size());
        }
        if (ch >= 'a' && ch <= 'z') {
            ch = static_cast<char>(ch - 32);
        }
    }
    return key;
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

// Listings of the folders that names were resolved in, with every name folded once, so that
// resolving a name in another case, or finding that a name is missing, is a hash look-up
// instead of a folder scan. A listing is used only while the folder is the same folder with the
// same change times as when it was read, and the engine's own writes drop every listing.
//
// File times come from a clock that advances in ticks of a few milliseconds, so a change made
// within the tick of an earlier one can leave the times as they were. A listing read within
// kSettleNanoseconds of the folder's last modification is therefore read again at its next use.
class ListingCache {
public:
    enum class Answer { kFound, kMissing, kMaybeMissing, kUnknown };

    // Resolves each component of the path through the listings. kUnknown when a folder could
    // not be listed; the caller then asks the host directly.
    Answer Resolve(const std::string& path, std::string& resolved) {
        std::lock_guard<std::mutex> guard(mutex_);
        resolved.clear();
        size_t start = 0;
        if (!path.empty() && path[0] == '/') {
            resolved.push_back('/');
            start = 1;
        }
        while (start <= path.size()) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) {
                end = path.size();
            }
            const bool last = end == path.size();
            const char* component = path.data() + start;
            const size_t length = end - start;
            if (length == 0 || (length == 1 && component[0] == '.') ||
                (length == 2 && component[0] == '.' && component[1] == '.')) {
                resolved.append(component, length);
            } else {
                // A name present in exact case is taken from the listing as it stands: a
                // stale entry shows when the next folder or the file itself fails to open.
                Listing* listing = Cached(resolved);
                std::string_view exact(component, length);
                if (!listing || !listing->exact.contains(exact)) {
                    listing = Fresh(resolved);
                    if (!listing) {
                        return Answer::kUnknown;
                    }
                }
                if (listing->exact.contains(exact)) {
                    resolved.append(component, length);
                } else {
                    auto found = listing->folded.find(FoldedKey(component, length));
                    if (found == listing->folded.end()) {
                        resolved.append(path, start, std::string::npos);
                        return listing->timesFollowEntries ? Answer::kMissing
                                                           : Answer::kMaybeMissing;
                    }
                    resolved += found->second;
                }
            }
            if (last) {
                break;
            }
            resolved += '/';
            start = end + 1;
        }
        return Answer::kFound;
    }

    void ForgetAll() {
        std::lock_guard<std::mutex> guard(mutex_);
        listings_.clear();
    }

private:
    static constexpr int64_t kSettleNanoseconds = 50'000'000;
    static constexpr size_t kMostFolders = 512;

    struct StringHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };
    struct Listing {
        dev_t device = 0;
        ino_t inode = 0;
        timespec modified{};
        timespec changed{};
        bool settled = false;
        // Whether adding or removing an entry always moves the folder's change times, as on
        // the file systems of disks and of memory; not so for the host's process and device
        // folders, whose entries come and go unannounced.
        bool timesFollowEntries = false;
        std::unordered_set<std::string, StringHash, std::equal_to<>> exact;
        // Folded name to the first entry in byte order that folds to it.
        std::unordered_map<std::string, std::string> folded;
    };

    static bool TimesFollowEntries(DIR* dir) {
        struct statfs system;
        if (::fstatfs(::dirfd(dir), &system) != 0) {
            return false;
        }
        switch (static_cast<uint64_t>(system.f_type)) {
            case 0xEF53:      // ext2, ext3, ext4
            case 0x01021994:  // tmpfs
            case 0x58465342:  // xfs
            case 0x9123683E:  // btrfs
            case 0x794C7630:  // overlayfs
            case 0xF2F52010:  // f2fs
                return true;
            default:
                return false;
        }
    }

    static int64_t Nanoseconds(const timespec& time) {
        return static_cast<int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
    }
    static bool Same(const timespec& a, const timespec& b) {
        return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
    }

    Listing* Cached(const std::string& folder) {
        auto found = listings_.find(folder);
        return found == listings_.end() ? nullptr : &found->second;
    }

    // The folder's listing, checked against the folder or read again; null when the folder
    // cannot be listed.
    Listing* Fresh(const std::string& folder) {
        struct stat info;
        const char* host = folder.empty() ? "." : folder.c_str();
        if (::stat(host, &info) != 0 || !S_ISDIR(info.st_mode)) {
            listings_.erase(folder);
            return nullptr;
        }
        Listing* listing = Cached(folder);
        if (listing && listing->settled && listing->device == info.st_dev &&
            listing->inode == info.st_ino && Same(listing->modified, info.st_mtim) &&
            Same(listing->changed, info.st_ctim)) {
            return listing;
        }
        DIR* dir = ::opendir(host);
        if (!dir) {
            listings_.erase(folder);
            return nullptr;
        }
        if (!listing && listings_.size() >= kMostFolders) {
            listings_.clear();
        }
        listing = &listings_[folder];
        listing->device = info.st_dev;
        listing->inode = info.st_ino;
        listing->modified = info.st_mtim;
        listing->changed = info.st_ctim;
        listing->timesFollowEntries = TimesFollowEntries(dir);
        listing->exact.clear();
        listing->folded.clear();
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(std::move(name));
            }
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        listing->exact.reserve(names.size());
        listing->folded.reserve(names.size());
        for (std::string& name : names) {
            listing->folded.try_emplace(FoldedKey(name.data(), name.size()), name);
            listing->exact.insert(std::move(name));
        }
        timespec now;
        ::clock_gettime(CLOCK_REALTIME, &now);
        // Adding, removing or renaming an entry sets the modification time to the clock's
        // present tick, which lies past a modification time that is older than a tick.
        listing->settled = Nanoseconds(now) - Nanoseconds(info.st_mtim) > kSettleNanoseconds;
        return listing;
    }

    std::mutex mutex_;
    std::unordered_map<std::string, Listing> listings_;
};

ListingCache& TheListingCache() {
    static ListingCache cache;
    return cache;
}

// The resolution without the cache: a host call per component, a scan per folder.
std::string ResolveByScanning(const std::string& path) {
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

PathLookup FindPathNoCase(const std::string& path, std::string& resolved) {
    switch (TheListingCache().Resolve(path, resolved)) {
        case ListingCache::Answer::kFound:
            return PathLookup::kFound;
        case ListingCache::Answer::kMissing:
            return PathLookup::kMissing;
        case ListingCache::Answer::kMaybeMissing:
            return PathLookup::kMaybeMissing;
        case ListingCache::Answer::kUnknown:
            break;
    }
    resolved = ResolveByScanning(path);
    return PathLookup::kUnknown;
}

void ForgetFolderListings() {
    TheListingCache().ForgetAll();
}

std::string ResolvePathNoCase(const std::string& path) {
    std::string resolved;
    FindPathNoCase(path, resolved);
    return resolved;
}

bool IsRegularFile(const std::string& path) {
    struct stat info;
    std::string resolved;
    PathLookup lookup = FindPathNoCase(path, resolved);
    if (lookup == PathLookup::kMissing) {
        return false;
    }
    if (lookup == PathLookup::kMaybeMissing) {
        // Folders whose listings change without a change time still answer by name.
        return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    if (::stat(resolved.c_str(), &info) != 0) {
        if (lookup == PathLookup::kUnknown) {
            return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
        }
        // The listing was behind the folder: read it again.
        ForgetFolderListings();
        if (FindPathNoCase(path, resolved) == PathLookup::kMissing ||
            ::stat(resolved.c_str(), &info) != 0) {
            return false;
        }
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
