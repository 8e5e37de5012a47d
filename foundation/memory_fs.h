// The memory file source: a set of files read once from the mounted sources into one block of
// memory and served from there by name.
//
// The dedicated server preloads its mission scripts this way, the level loader and the
// PRELOADFILES command their lists of files. A set is filled before it is mounted, so the
// preloading reads from the sources already mounted:
//
//     auto* scripts = new qzMemoryFS(u"Missions\\*.lua", true);  // this folder and below
//     MountFileSystem(scripts, true);
//
// Files of size 0 or missing ones are not kept, so they are looked for in the sources behind.
// Names match without regard to case; forward slashes in a name asked for are taken as
// backslashes.
#pragma once

#include "foundation/file_system.h"

#include <map>
#include <memory>
#include <vector>

class qzMemoryFS : public qzFileSystem {
public:
    qzMemoryFS() = default;
    // The files matching the pattern (with `recurse`, also in every sub-folder).
    qzMemoryFS(const qzSharedString& pattern, bool recurse);
    explicit qzMemoryFS(const std::vector<qzSharedString>& names);

    bool Exists(const qzSharedString& name) override { return IsFile(name); }
    bool IsFile(const qzSharedString& name) override;
    qzInputStream* OpenRead(const qzSharedString& name) override;
    qzOutputStream* OpenWrite(const qzSharedString& name, int32_t flags) override {
        return nullptr;
    }

    // Reads the named files through `OpenFile` into one new block, replacing what was held.
    void Preload(const std::vector<qzSharedString>& names);
    // Appends the names matching the pattern, with their folder, sorted; with `recurse` the
    // same mask is searched in every sub-folder (entries without an extension), depth first.
    static void FindFilesRecursive(std::vector<qzSharedString>& names,
                                   const qzSharedString& pattern, bool recurse);

private:
    struct Entry {
        int64_t offset;
        int32_t size;
    };
    struct LessNoCase {
        bool operator()(const qzSharedString& a, const qzSharedString& b) const {
            return a.LessNoCase(b);
        }
    };

    std::unique_ptr<uint8_t[]> block_;
    std::map<qzSharedString, Entry, LessNoCase> files_;
};
