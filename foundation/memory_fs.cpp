/*
 * Loads a set of files into one memory block and serves them by name. Preload measures the files
 * and assigns offsets, then reads each into its slot; the map of names to offset and size drives
 * every later lookup. OpenRead hands out streams that point into the block, so they must be gone
 * before another Preload or the destructor frees it.
 */
#include "foundation/memory_fs.h"

#include "foundation/memory_stream.h"

#include <climits>

namespace {

// Folder links can make a loop; no real data tree is nested this deep.
constexpr int kMaxFolderDepth = 32;

void FindFilesBelow(std::vector<qzSharedString>& names, const qzSharedString& pattern, bool recurse,
                    int depth) {
    FindFiles(names, pattern, true, true);
    if (!recurse || depth >= kMaxFolderDepth) {
        return;
    }
    // Splits the pattern so the mask can be reused one level down: "Missions\*.lua" gives
    // "Missions" and "*.lua", and a sub-folder "Missions\Intro" is then searched as
    // "Missions\Intro\*.lua".
    int32_t slash = pattern.FindLastChar(u'\\', 1, pattern.Length() - 1);
    qzSharedString folder = pattern.Mid(0, slash);
    qzSharedString mask = pattern.Tail(slash + 1);
    std::vector<qzSharedString> folders;
    FindFiles(folders, FormatString(u"%ls\\*.", folder.CStr()), true, true);
    for (const qzSharedString& sub : folders) {
        FindFilesBelow(names, FormatString(u"%ls\\%ls", sub.CStr(), mask.CStr()), true, depth + 1);
    }
}

}  // namespace

qzMemoryFS::qzMemoryFS(const qzSharedString& pattern, bool recurse) {
    std::vector<qzSharedString> names;
    FindFilesRecursive(names, pattern, recurse);
    Preload(names);
}

qzMemoryFS::qzMemoryFS(const std::vector<qzSharedString>& names) {
    Preload(names);
}

bool qzMemoryFS::IsFile(const qzSharedString& name) {
    return !name.IsEmpty() && files_.count(name) != 0;
}

qzInputStream* qzMemoryFS::OpenRead(const qzSharedString& name) {
    qzSharedString key = name;
    if (key.FindChar(u'/') != key.Length()) {
        // The key is detached before the in-place edits, so that the caller's name keeps its
        // slashes.
        key.MakeUnique();
        for (int32_t i = 0; i < key.Length(); ++i) {
            if (*key.CharAt(i) == u'/') {
                *key.CharAt(i) = u'\\';
            }
        }
    }
    auto found = files_.find(key);
    if (found == files_.end()) {
        return nullptr;
    }
    return new qzMemoryInputStream(block_.get() + found->second.offset, found->second.size);
}

void qzMemoryFS::Preload(const std::vector<qzSharedString>& names) {
    std::map<qzSharedString, Entry, LessNoCase> files;
    int64_t total = 0;
    for (const qzSharedString& name : names) {
        int32_t size = OpenFile(name)->Size();
        // One block holds every file; what would pass the streams' 32-bit reach stays on disk.
        if (size > 0 && total + size <= INT32_MAX) {
            // A repeated name, even in different case, keeps its first entry and adds nothing to
            // total. Sizes 100 and 50 get offsets 0 and 100.
            if (files.try_emplace(name, Entry{total, size}).second) {
                total += size;
            }
        }
    }
    auto block = std::make_unique<uint8_t[]>(static_cast<size_t>(total));
    for (const auto& [name, entry] : files) {
        std::unique_ptr<qzInputStream> in = OpenFile(name);
        // A file that changed between the passes fills its place as far as it can.
        int32_t got = in->Size() > 0 ? in->Read(block.get() + entry.offset, entry.size) : 0;
        // With 60 of 100 bytes read, the last 40 are zeroed; a negative result clears the whole
        // slot.
        std::fill(block.get() + entry.offset + std::max(got, 0),
                  block.get() + entry.offset + entry.size, uint8_t{0});
    }
    // The old set is replaced only after all reading is done, so it stays usable if a read throws.
    block_ = std::move(block);
    files_ = std::move(files);
}

void qzMemoryFS::FindFilesRecursive(std::vector<qzSharedString>& names,
                                    const qzSharedString& pattern, bool recurse) {
    FindFilesBelow(names, pattern, recurse, 0);
}
