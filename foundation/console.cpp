#include "foundation/console.h"

#include <algorithm>

void qzConsoleOutput::SetLevel(int level) {
    level_ = level;
    if (owner_) {
        owner_->UpdateLevel();
    }
}

qzConsole::qzConsole() {
    UpdateLevel();
}

qzConsole::~qzConsole() {
    qzLockGuard guard(lock_);
    for (qzConsoleOutput* sink : sinks_) {
        delete sink;
    }
    sinks_.clear();
}

void qzConsole::UpdateLevel() {
    qzLockGuard guard(lock_);
    int level = 0;
    for (qzConsoleOutput* sink : sinks_) {
        level = std::max(level, sink->GetLevel());
    }
    level_ = level;
}

void qzConsole::AddSink(qzConsoleOutput* sink) {
    qzLockGuard guard(lock_);
    sinks_.push_back(sink);
    sink->owner_ = this;
    sink->SetLevel(level_);
}

void qzConsole::RemoveSink(qzConsoleOutput* sink) {
    qzLockGuard guard(lock_);
    auto found = std::find(sinks_.begin(), sinks_.end(), sink);
    if (found != sinks_.end()) {
        sinks_.erase(found);
        sink->owner_ = nullptr;
    }
}

void qzConsole::SetLevel(int level) {
    qzLockGuard guard(lock_);
    level_ = level;
    for (qzConsoleOutput* sink : sinks_) {
        sink->SetLevel(level);
    }
}

int qzConsole::Printf(int level, const char* format, va_list args) {
    // The 8-bit format is widened byte by byte, then expanded; no lock is held meanwhile.
    qzSharedString wideFormat = qzSharedString::FromNarrow(format);
    Write(level, FormatStringV(wideFormat.CStr(), args));
    return 0;
}

void qzConsole::Write(int level, const qzSharedString& text) {
    qzLockGuard guard(lock_);
    for (qzConsoleOutput* sink : sinks_) {
        if (sink->GetLevel() >= level) {
            sink->Write(text);
        }
    }
}

size_t qzConsole::SinkCount() {
    qzLockGuard guard(lock_);
    return sinks_.size();
}

int ConsolePrintf(qzConsole* console, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int result = console->Printf(0, format, args);
    va_end(args);
    return result;
}

int ConsolePrintfLevel1(qzConsole* console, const char* format, ...) {
    if (console->GetLevel() < 0) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    int result = console->Printf(1, format, args);
    va_end(args);
    return result;
}

int ConsolePrintDebug(qzConsole* console, const char* format, ...) {
    if (console->GetLevel() < 1) {
        return 0;
    }
    va_list args;
    va_start(args, format);
    int result = console->Printf(2, format, args);
    va_end(args);
    return result;
}
