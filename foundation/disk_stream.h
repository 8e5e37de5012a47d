// Streams over files on the host's disk, as the folder file source hands them out.
//
// `qzDiskInputStream` opens its name (blanks around it trimmed) relative to the current folder,
// the data folder; when the file does not open its size is -1, and the file source hands out
// the missing-file stand-in instead. `qzDiskOutputStream` creates or empties its file under the
// write folder (the variable `WritePath`, put directly in front of the name, so a non-empty
// write folder ends in a backslash), making missing folders on the way; a file that still
// cannot be created gives a stream whose writes, seeks and flushes do nothing. Its name is the
// full path it wrote to.
//
// Names reaching the write folder come from data and console commands, so they are normalised
// first (forward slashes become backslashes, empty and "." parts go) and a name that would
// leave the folder (a ".." part, an absolute path) is refused with a log line: its stream
// writes nothing.
//
// The write folder is the user's choice: absolute, or relative to the current folder as the
// empty default is. It holds no ".." parts and its name fits the host; a write under any
// other folder is refused with a log line. Nothing below the write
// folder may be a symbolic link: a link planted there never takes a write elsewhere. A file
// that cannot be created, and the first write or flush that fails (a full disk), are reported
// once per stream; a flush that fails gives -1.
//
// With the start-up switch "OutputFiles=1" every file a disk input stream opens is also copied
// to "Output\<name>" under the write folder.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/output_stream.h"
#include "platform/os/file_handle.h"

#include <string>

class qzDiskInputStream : public qzInputStream {
public:
    explicit qzDiskInputStream(const qzSharedString& name);
    // `copyName` names the "Output\" copy: the name the engine asked for, without a root.
    qzDiskInputStream(const qzSharedString& path, const qzSharedString& copyName);

    bool IsOpen() const { return file_.IsOpen(); }

    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;
    int GetCaps() override { return 3; }

private:
    qz::platform::FileHandle file_;
};

class qzDiskOutputStream : public qzOutputStream {
public:
    explicit qzDiskOutputStream(const qzSharedString& name);
    ~qzDiskOutputStream() override;

    bool IsOpen() const { return file_.IsOpen(); }

    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t Write(const void* data, int32_t count) override;
    int Flush() override;

    // Whether a write or flush has failed, or the file was never created.
    bool Failed() const { return failed_; }

private:
    void ReportFailure(const char* what);

    qz::platform::FileHandle file_;
    bool failed_ = false;
    bool reported_ = false;
};

// The host path of an engine name as the disk input stream opens it: blanks and NULs trimmed as
// `qzSharedString::Trim` trims them, backslashes turned into the host's separators.
std::string TrimmedHostPath(const qzSharedString& name);

// Why the folder cannot be the write folder, or the empty text when it can. The empty folder
// (the data folder, before the write folder is known) can.
qzSharedString WriteFolderRefusal(const qzSharedString& folder);

// The name as it is placed under the write folder; false when it would leave the folder.
bool NormalizeWriteName(const qzSharedString& name, qzSharedString& normalized);

// A write worked out by the thread that owns the variables, for a writer on another thread
// (the background image saver): the host's write folder, the host path below it, and the
// engine name of the whole for messages. Nothing in it is shared with engine strings.
struct qzHostWriteTarget {
    std::string folder;
    std::string relative;
    std::u16string name;
};

// False, with the line a disk output stream logs, when the name would leave the write folder
// or the write folder is refused.
bool ResolveWriteTarget(const qzSharedString& name, qzHostWriteTarget& target);

// Creates (or empties) the file and writes the bytes, under the rules of the disk output
// stream; safe on any thread. A failure is reported as the stream reports it ("... could not
// be written: why") and gives false.
bool WriteHostFile(const qzHostWriteTarget& target, const void* bytes, size_t count);
