// The sequential archive source: a chain of files without names, each a 32-bit signed size and
// that many bytes, handed out strictly in order to whoever opens the next file.
//
// It replays a known sequence of file opens (the start-up's configuration files, a level's
// loading) from one front-to-back read of the archive, through three 1 MB read-ahead buffers:
//
//     auto* boot = new qzFastFS(u"QZD\\Autoexec.cfg");
//     MountFileSystem(boot, true);
//     ... the opens the archive was recorded from ...
//     delete boot;
//
// Every open whose name does not end in .OGG, .QZL, .HLSL or .QZLS takes the next record,
// whatever the name; a record of size -1 stands for a missing file. Opens in another order than
// the recorded one get the wrong bytes: the archive cannot tell. A stream deleted before its
// end leaves the rest of its record to be taken as the next record's start, so callers read
// each file to its end.
//
// The archive comes from outside the program: a record whose size does not fit the bytes left
// reads as a missing file and ends the archive, and once the archive is used up it answers no
// more opens, so they go to the sources behind it. No read passes the archive's end.
#pragma once

#include "foundation/file_system.h"
#include "platform/os/archive_file.h"

#include <memory>

class qzFastFS;

// One record of a sequential archive. Its archive must outlive it.
class qzFastInputStream : public qzInputStream {
public:
    qzFastInputStream(qzFastFS* archive, int32_t size);

    // Skips forward from the current position whatever the origin; never backwards.
    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override { return position_; }
    int32_t Read(void* buffer, int32_t count) override;
    int GetCaps() override { return 3; }

private:
    qzFastFS* archive_;
    int32_t position_ = 0;
};

class qzFastFS : public qzFileSystem {
public:
    static constexpr int32_t kBufferSize = 0x100000;
    static constexpr int kBufferCount = 3;

    explicit qzFastFS(const qzSharedString& path);
    ~qzFastFS() override;

    qzInputStream* OpenRead(const qzSharedString& name) override { return FastOpen(name); }
    qzOutputStream* OpenWrite(const qzSharedString& name, int32_t flags) override {
        return nullptr;
    }

    // The next record, or null for the kinds never served from here and once the archive is
    // used up.
    qzFastInputStream* FastOpen(const qzSharedString& name);
    // The next bytes of the chain; fewer than `count` only at the archive's end.
    int32_t Read(void* destination, int32_t count);
    void Skip(int32_t count) { Read(nullptr, count); }

private:
    void RefillBuffer(int index);
    int64_t Remaining() const { return size_ - consumed_; }

    qzSharedString name_;
    qz::platform::ArchiveFile file_;
    int64_t size_ = 0;
    int64_t readAhead_ = 0;  // bytes of the file read into buffers so far
    int64_t consumed_ = 0;   // bytes of the chain handed out or skipped
    std::unique_ptr<uint8_t[]> buffers_;
    int32_t position_ = 0;  // inside the current buffer
    int current_ = 0;
    bool exhausted_ = false;
};
