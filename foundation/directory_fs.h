// The file source over a host folder: the data folder (empty root, names relative to the
// current folder) and, in front of it, the user's write folder.
//
// The root is put directly in front of every name, so a non-empty root ends in a backslash.
// Names resolve without regard to letter case on every host. Writes ignore the root: every
// file written lands under the write folder (see foundation/disk_stream.h).
//
//     auto* user = new qzDirectoryFS(writeFolder);   // "…\Documents\Game\"
//     MountFileSystem(user, true);
#pragma once

#include "foundation/file_system.h"

class qzDirectoryFS : public qzFileSystem {
public:
    explicit qzDirectoryFS(const qzSharedString& root) : root_(root) {}

    bool Exists(const qzSharedString& name) override { return IsFile(name); }
    // Only files: a folder answers false.
    bool IsFile(const qzSharedString& name) override;
    bool CanCreate(const qzSharedString& name) override;
    qzInputStream* OpenRead(const qzSharedString& name) override;
    // Always a stream, even when its file could not be created.
    qzOutputStream* OpenWrite(const qzSharedString& name, int32_t flags) override;
    // Files and folders alike, in the host's order unless `sort` is set.
    bool FindFiles(std::vector<qzSharedString>& names, const qzSharedString& pattern, bool prefix,
                   bool sort) override;

    const qzSharedString& Root() const { return root_; }

private:
    qzSharedString PathOf(const qzSharedString& name) const;

    qzSharedString root_;
};
