// The virtual file system: every file the engine reads or writes is opened by name through
// the front-end operations here, which ask an ordered list of mounted file sources.
//
// A source is a `qzFileSystem`: the data folder or the write folder (`qzDirectoryFS`), an
// indexed or sequential archive (`qzFastTableFS`, `qzFastFS`) or a set of files preloaded into
// memory (`qzMemoryFS`). A read asks the sources from the front of the list and takes the
// first answer, so a source mounted in front overrides the ones behind it:
//
//     qzFastTableFS* level = new qzFastTableFS(u"QZD\\Town.QZX");
//     MountFileSystem(level, true);             // in front of the data folder
//     std::unique_ptr<qzInputStream> in = OpenFile(u"Maps\\Town.QZW");
//     if (in->Size() == -1) { ... no source has it; reads give zeros ... }
//     delete level;                             // deleting a source unmounts it
//
// The data folder (the current folder, empty root) is mounted from the start, at the back of
// the list. Writes always land under the write folder (variable `WritePath`), see
// foundation/disk_stream.h. `FileExists`, `IsFile` and `FindFiles` see only the folder and
// memory sources; archived files are reachable through `OpenFile` alone.
//
// Names are engine paths with backslashes, compared without regard to letter case. The list
// has no lock: mounting and the front-end operations belong to the main thread.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/output_stream.h"

#include <memory>
#include <vector>

// Set by the DEBUG console command: names holding a forward slash are reported.
extern bool g_Debug;

// A file source. The base answers "no" to everything; each source overrides what it serves.
// Its destructor unmounts it.
class qzFileSystem {
public:
    qzFileSystem() = default;
    virtual ~qzFileSystem();
    qzFileSystem(const qzFileSystem&) = delete;
    qzFileSystem& operator=(const qzFileSystem&) = delete;

    virtual bool Exists(const qzSharedString& name) { return false; }
    virtual bool IsFile(const qzSharedString& name) { return false; }
    virtual bool CanCreate(const qzSharedString& name) { return false; }
    // A new stream owned by the caller, or null when this source does not have the file.
    virtual qzInputStream* OpenRead(const qzSharedString& name) = 0;
    virtual qzOutputStream* OpenWrite(const qzSharedString& name, int32_t flags) = 0;
    // Appends the names matching the pattern; with `prefix` each name keeps the pattern's
    // folder in front, with `sort` the whole list is reordered without regard to case.
    virtual bool FindFiles(std::vector<qzSharedString>& names, const qzSharedString& pattern,
                           bool prefix, bool sort) {
        return false;
    }
};

// The mounted sources, index 0 asked first. The list does not own them.
std::vector<qzFileSystem*>& MountedFileSystems();
// In front overrides everything mounted; at the back only fills gaps.
void MountFileSystem(qzFileSystem* system, bool inFront);
// Removes the first entry equal to `system`; nothing when it is not mounted.
void UnmountFileSystem(qzFileSystem* system);
// The source over the data folder that is mounted from the start.
qzFileSystem& DataFolderFileSystem();

// A stream over the named file, or a stream of size -1 when no source has it. Never null.
std::unique_ptr<qzInputStream> OpenFile(const qzSharedString& name);
// A stream that writes the named file. Callers pass -1, 0x4000 or 0x8000 as flags; they are
// handed on to the sources, none of which looks at them. Never null.
std::unique_ptr<qzOutputStream> OpenFileForWrite(const qzSharedString& name, int32_t flags);
bool FileExists(const qzSharedString& name);
// False for folders.
bool IsFile(const qzSharedString& name);
// Asks every source in turn (results accumulate, duplicates stay). True when the list holds
// at least one name afterwards, also names that were in it before.
bool FindFiles(std::vector<qzSharedString>& names, const qzSharedString& pattern, bool prefix,
               bool sort);
// The names matching the pattern, without folder prefix, sorted without regard to case.
std::vector<qzSharedString> ListFiles(const qzSharedString& pattern);
// The names matching the pattern with its folder, sorted without regard to case, each once (a
// folder seen through two mounted sources lists its files twice).
std::vector<qzSharedString> FindDistinctFiles(const qzSharedString& pattern);

// Stable reorder ascending without regard to case: the order `FindFiles` sorts into.
void SortNamesNoCase(std::vector<qzSharedString>& names);
