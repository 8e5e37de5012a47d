// The engine's plain text logs: a host file to which lines are appended, each stamped with the
// local time, and on request echoed to the console.
//
//     qzLogFile log(u"Server.log", true);  // append: earlier runs' lines stay
//     log.SetEcho(true);
//     log.Printf("Player %ls joined", name.CStr());
//
// writes "2008-03-02 09:05:03.007 - Player Ann joined" and CR LF. With time stamps off, text is
// written as it is, without a line end. The path is a host file's, not a name in the engine's
// file sources. A log whose file could not be opened writes nothing; write failures are
// ignored.
//
// A log file has no lock: its owner writes to it from one thread.
#pragma once

#include "foundation/shared_string.h"
#include "platform/os/file_handle.h"
#include "platform/os/local_time.h"

#include <cstdarg>
#include <cstddef>
#include <functional>

class qzLogFile {
public:
    using Clock = std::function<qz::platform::LocalTime()>;

    // The longest line written, its time stamp and CR LF included; longer text is cut.
    static constexpr size_t kMaxLineBytes = 16384;

    qzLogFile(const qzSharedString& path, bool append);
    ~qzLogFile() { Close(); }
    qzLogFile(const qzLogFile&) = delete;
    qzLogFile& operator=(const qzLogFile&) = delete;

    // Without append the file starts empty; with it, lines go after what the file held.
    bool Open(const qzSharedString& path, bool append);
    void Close() { file_.Close(); }
    void CloseFile() { file_.Close(); }
    bool IsOpen() const { return file_.IsOpen(); }

    void SetTimeStamps(bool on) { timeStamps_ = on; }
    void SetEcho(bool on) { echo_ = on; }
    // Where the time stamps come from; the machine's local time unless replaced.
    void SetClock(Clock clock) { clock_ = std::move(clock); }

    void WriteText(const char* text);
    // Each character's low 8 bits.
    void WriteLine(const qzSharedString& line);
    // The 8-bit format is widened byte by byte and expanded as `FormatStringV` does (%ls takes
    // engine text); a result beyond 4,095 characters writes an empty line.
    void Printf(const char* format, ...);
    void PrintfV(const char* format, va_list args);
    void WriteRaw(const void* bytes, size_t count);

private:
    qz::platform::FileHandle file_;
    bool timeStamps_ = true;
    bool echo_ = false;
    Clock clock_ = qz::platform::CurrentLocalTime;
};
