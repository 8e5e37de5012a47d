/*
 * Keeps one process-wide ordered list of source pointers and answers requests by walking it from
 * index 0. Opens and existence tests stop at the first source that answers, while pattern searches
 * visit every source and gather names into one vector. The list is built on first use with the
 * data folder already in it, so no separate start-up call is needed. It holds bare pointers, and a
 * source takes itself out in its base destructor.
 */
#include "foundation/file_system.h"

#include "foundation/console.h"
#include "foundation/directory_fs.h"
#include "foundation/null_stream.h"

#include <algorithm>

bool g_Debug = false;

namespace {

// The list outlives every source that may still unmount itself at exit: sources destroyed
// after it find it gone and leave it alone.
bool g_MountListGone = false;

struct MountList {
    std::vector<qzFileSystem*> systems;
    ~MountList() { g_MountListGone = true; }
};

qzDirectoryFS& DataFolderSource() {
    static qzDirectoryFS source{qzSharedString()};
    return source;
}

MountList& Mounted() {
    // The data folder is built before the list, so it is destroyed after it.
    static qzDirectoryFS& dataFolder = DataFolderSource();
    static MountList list{{&dataFolder}};
    return list;
}

// Reports a forward slash while debugging; true when the name holds one.
bool DebugCheckName(const qzSharedString& name) {
    // `FindChar` gives the length when the character is absent, so equality means there is no
    // slash.
    if (!g_Debug || name.FindChar(u'/') == name.Length()) {
        return false;
    }
    ConsolePrintf(&g_Console, "^1%ls is an invalid filename", name.CStr());
    return true;
}

}  // namespace

qzFileSystem::~qzFileSystem() {
    // The derived part is already destroyed here, so the pointer may be compared but no virtual
    // operation called through it; unmounting only compares.
    UnmountFileSystem(this);
}

std::vector<qzFileSystem*>& MountedFileSystems() {
    return Mounted().systems;
}

void MountFileSystem(qzFileSystem* system, bool inFront) {
    std::vector<qzFileSystem*>& systems = MountedFileSystems();
    // Duplicates are not filtered: a source mounted twice is asked twice and needs two unmounts.
    systems.insert(inFront ? systems.begin() : systems.end(), system);
}

void UnmountFileSystem(qzFileSystem* system) {
    if (g_MountListGone) {
        return;
    }
    std::vector<qzFileSystem*>& systems = MountedFileSystems();
    auto found = std::find(systems.begin(), systems.end(), system);
    if (found != systems.end()) {
        systems.erase(found);
    }
}

qzFileSystem& DataFolderFileSystem() {
    // Builds the list if this is its first use, so that the returned source is already mounted.
    Mounted();
    return DataFolderSource();
}

std::unique_ptr<qzInputStream> OpenFile(const qzSharedString& name) {
    DebugCheckName(name);
    for (qzFileSystem* system : MountedFileSystems()) {
        if (qzInputStream* stream = system->OpenRead(name)) {
            return std::unique_ptr<qzInputStream>(stream);
        }
    }
    return std::make_unique<qzNullInputStream>(name);
}

std::unique_ptr<qzOutputStream> OpenFileForWrite(const qzSharedString& name, int32_t flags) {
    for (qzFileSystem* system : MountedFileSystems()) {
        // Mount order decides writes too: the first source to return a stream gets the file, and
        // the ones behind it are not asked.
        if (qzOutputStream* stream = system->OpenWrite(name, flags)) {
            return std::unique_ptr<qzOutputStream>(stream);
        }
    }
    return std::make_unique<qzNullOutputStream>(name);
}

bool FileExists(const qzSharedString& name) {
    DebugCheckName(name);
    for (qzFileSystem* system : MountedFileSystems()) {
        if (system->Exists(name)) {
            return true;
        }
    }
    return false;
}

bool IsFile(const qzSharedString& name) {
    DebugCheckName(name);
    for (qzFileSystem* system : MountedFileSystems()) {
        if (system->IsFile(name)) {
            return true;
        }
    }
    return false;
}

bool FindFiles(std::vector<qzSharedString>& names, const qzSharedString& pattern, bool prefix,
               bool sort) {
    // The debugging flag changes the result here: with it set, a pattern holding a slash finds
    // nothing and leaves `names` untouched; otherwise the pattern goes to the sources as it is.
    if (DebugCheckName(pattern)) {
        return false;
    }
    for (qzFileSystem* system : MountedFileSystems()) {
        // The source's own result is dropped, since the return value depends only on whether the
        // shared list ends up empty.
        system->FindFiles(names, pattern, prefix, sort);
    }
    return !names.empty();
}

std::vector<qzSharedString> ListFiles(const qzSharedString& pattern) {
    std::vector<qzSharedString> names;
    FindFiles(names, pattern, false, true);
    return names;
}

std::vector<qzSharedString> FindDistinctFiles(const qzSharedString& pattern) {
    std::vector<qzSharedString> names;
    FindFiles(names, pattern, true, true);
    // `std::unique` drops only neighbouring repeats, so this relies on the sort requested above.
    // `A.txt`, `a.TXT`, `B.txt` becomes `A.txt`, `B.txt`: the first spelling of a run stays.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const qzSharedString& a, const qzSharedString& b) {
                                return a.EqualsNoCase(b);
                            }),
                names.end());
    return names;
}

void SortNamesNoCase(std::vector<qzSharedString>& names) {
    // Stability keeps names that differ only in case in the order they were found.
    std::stable_sort(
        names.begin(), names.end(),
        [](const qzSharedString& a, const qzSharedString& b) { return a.LessNoCase(b); });
}
