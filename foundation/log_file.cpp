#include "foundation/log_file.h"

#include "foundation/console.h"
#include "platform/os/file.h"

#include <cstdio>
#include <cstring>
#include <string>

qzLogFile::qzLogFile(const qzSharedString& path, bool append) {
    Open(path, append);
}

bool qzLogFile::Open(const qzSharedString& path, bool append) {
    using Mode = qz::platform::FileHandle::Mode;
    std::string hostPath =
        qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
    return file_.Open(hostPath, append ? Mode::kAppend : Mode::kTruncate);
}

void qzLogFile::WriteText(const char* text) {
    if (!text) {
        text = "";
    }
    if (timeStamps_) {
        const qz::platform::LocalTime now = clock_();
        char stamp[96];
        int stampLength =
            std::snprintf(stamp, sizeof stamp, "%d-%02d-%02d %02d:%02d:%02d.%03d - ", now.year,
                          now.month, now.day, now.hour, now.minute, now.second, now.milliseconds);
        std::string line(stamp, static_cast<size_t>(std::max(stampLength, 0)));
        size_t room = kMaxLineBytes - 2 - line.size();
        line.append(text, std::min(std::strlen(text), room));
        line += "\r\n";
        WriteRaw(line.data(), line.size());
    } else {
        WriteRaw(text, std::strlen(text));
    }
    if (echo_) {
        // Handed to the console as it is: a log line is text, not a format.
        g_Console.Write(0, qzSharedString::FromNarrow(text));
    }
}

void qzLogFile::WriteLine(const qzSharedString& line) {
    std::string bytes(static_cast<size_t>(line.Length()), '\0');
    const char16_t* chars = line.CStr();
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(chars[i] & 0xFF);
    }
    WriteText(bytes.c_str());
}

void qzLogFile::Printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintfV(format, args);
    va_end(args);
}

void qzLogFile::PrintfV(const char* format, va_list args) {
    qzSharedString wideFormat = qzSharedString::FromNarrow(format);
    WriteLine(FormatStringV(wideFormat.CStr(), args));
}

void qzLogFile::WriteRaw(const void* bytes, size_t count) {
    // Each write reaches the file at once, as an unbuffered write would: a reader of the log,
    // or a crash right after, sees every line written so far.
    if (file_.IsOpen() && count > 0) {
        file_.Write(bytes, count);
        file_.Flush();
    }
}
