// Streams over files on the host's disk, as the folder file source hands them out.
//
// `qzDiskInputStream` opens its name (blanks around it trimmed) relative to the current folder,
// the data folder; when the file does not open its size is -1, and the file source hands out
// the missing-file stand-in instead. `qzDiskOutputStream` creates or empties its file under the
// write folder (the variable `WritePath`, put directly in front of the name, so a non-empty
// write folder ends in a backslash), making missing folders on the way; a file that still
// cannot be created gives a stream whose writes, seeks and flushes do nothing. Its name is the
// full path it wrote to.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/output_stream.h"
#include "platform/file_handle.h"

class qzDiskInputStream : public qzInputStream {
public:
    explicit qzDiskInputStream(const qzSharedString& name);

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

    bool IsOpen() const { return file_.IsOpen(); }

    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override;
    int32_t Write(const void* data, int32_t count) override;
    int Flush() override;

private:
    qz::platform::FileHandle file_;
};
