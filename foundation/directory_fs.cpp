/*
 * Answers file queries by joining the root to an engine name and handing the host path to the
 * platform layer. Look-ups and reads go through the root, while OpenWrite passes the bare name on
 * and leaves the placing to the output stream. Streams are allocated here and handed to the
 * caller.
 */
#include "foundation/directory_fs.h"

#include "foundation/disk_stream.h"
#include "platform/os/file.h"
#include "platform/os/folder_scan.h"
#include "platform/text/text.h"

namespace {

std::string HostPath(const qzSharedString& path) {
    return qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
}

}  // namespace

// Root and name as one engine path; the name itself under the data folder's empty root.
qzSharedString qzDirectoryFS::PathOf(const qzSharedString& name) const {
    return root_.IsEmpty() ? name : root_.Concat(name);
}

bool qzDirectoryFS::IsFile(const qzSharedString& name) {
    return !name.IsEmpty() && qz::platform::IsRegularFile(TrimmedHostPath(PathOf(name)));
}

bool qzDirectoryFS::CanCreate(const qzSharedString& name) {
    return !name.IsEmpty() && qz::platform::CanCreateFile(HostPath(root_.Concat(name).Trim()));
}

qzInputStream* qzDirectoryFS::OpenRead(const qzSharedString& name) {
    // The copy made under "Output\" keeps the name asked for, not the root in front of it.
    auto* stream = new qzDiskInputStream(PathOf(name), name);
    // The stream object exists even when its file did not open, so it is deleted here and the
    // caller gets null.
    if (!stream->IsOpen()) {
        delete stream;
        return nullptr;
    }
    return stream;
}

qzOutputStream* qzDirectoryFS::OpenWrite(const qzSharedString& name, int32_t flags) {
    return new qzDiskOutputStream(name);
}

bool qzDirectoryFS::FindFiles(std::vector<qzSharedString>& names, const qzSharedString& pattern,
                              bool prefix, bool sort) {
    qzSharedString folder;
    if (prefix) {
        // For the pattern "Maps\*.QZT" the slash is at 4, so the five characters "Maps\" go in
        // front of each entry found.
        int32_t slash = pattern.FindLastChar(u'\\', 1, pattern.Length() - 1);
        folder = pattern.Mid(0, slash + 1);
    }
    std::vector<std::string> entries = qz::platform::FindEntries(HostPath(root_.Concat(pattern)));
    if (entries.empty()) {
        return false;
    }
    for (const std::string& entry : entries) {
        std::u16string text = qz::platform::FromUtf8(entry.data(), entry.size());
        names.push_back(folder.Concat(
            qzSharedString::FromWide(text.data(), static_cast<int32_t>(text.size()))));
    }
    // Sorts the whole vector, so names the caller had collected before this call are reordered
    // along with the new ones.
    if (sort) {
        SortNamesNoCase(names);
    }
    return true;
}
