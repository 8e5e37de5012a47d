#include "foundation/console.h"

#include "platform/text/format.h"

#include <algorithm>
#include <climits>
#include <vector>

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
    // Taken off the list first: a sink that removes itself as it goes (a library that ends the
    // process from inside a frame runs this while every sink is still in place) finds nothing.
    std::vector<qzConsoleOutput*> sinks;
    sinks.swap(sinks_);
    for (qzConsoleOutput* sink : sinks) {
        sink->owner_ = nullptr;
    }
    for (qzConsoleOutput* sink : sinks) {
        delete sink;
    }
}

void qzConsole::UpdateLevel() {
    qzLockGuard guard(lock_);
    int level = 0;
    for (qzConsoleOutput* sink : sinks_) {
        level = std::max(level, sink->GetLevel());
    }
    level_ = level;
    UpdateTakenLevel();
}

void qzConsole::UpdateTakenLevel() {
    int taken = INT_MIN;
    for (qzConsoleOutput* sink : sinks_) {
        taken = std::max(taken, sink->GetLevel());
    }
    takenLevel_ = taken;
}

void qzConsole::AddSink(qzConsoleOutput* sink) {
    qzLockGuard guard(lock_);
    sinks_.push_back(sink);
    sink->owner_ = this;
    sink->SetLevel(level_);
    UpdateTakenLevel();
}

void qzConsole::RemoveSink(qzConsoleOutput* sink) {
    qzLockGuard guard(lock_);
    auto found = std::find(sinks_.begin(), sinks_.end(), sink);
    if (found != sinks_.end()) {
        sinks_.erase(found);
        sink->owner_ = nullptr;
        UpdateTakenLevel();
    }
}

void qzConsole::SetLevel(int level) {
    qzLockGuard guard(lock_);
    level_ = level;
    for (qzConsoleOutput* sink : sinks_) {
        sink->SetLevel(level);
    }
    UpdateTakenLevel();
}

namespace {

// As FormatStringV, except that a message past the formatter's buffer comes back with its
// quoted texts (%s, %ls) shortened around "..." rather than as the empty text, so a message
// about an overlong name still says what happened.
qzSharedString FormatMessageV(const char* format, va_list args) {
    char16_t buffer[kFormatBufferChars];
    int n = qz::platform::FormatV(buffer, kFormatBufferChars, format, args);
    for (size_t longest : {size_t{1024}, size_t{256}, size_t{64}}) {
        if (n >= 0) {
            break;
        }
        n = qz::platform::FormatShortenedV(buffer, kFormatBufferChars, format, args, longest);
    }
    return qzSharedString::FromWide(buffer, std::max(n, 0));
}

}  // namespace

int qzConsole::Printf(int level, const char* format, va_list args) {
    // A line no sink would take is not formatted at all. The 8-bit format is expanded with its
    // bytes taken as characters U+0000-U+00FF, straight into the formatter's stack buffer; no
    // lock is held meanwhile.
    if (!Takes(level)) {
        return 0;
    }
    Write(level, FormatMessageV(format, args));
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
