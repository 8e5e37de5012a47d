// The console hub: every line of text the engine prints passes through it.
//
// Any subsystem, on any thread, hands the hub a message and a level (0 normal output, 1 loader
// warnings, 2 debugging); the hub passes the text to each attached output sink whose own level
// is at least the message's. Sinks are the in-game console, the console window of the headless
// server, the terminal and the RTF log. The hub keeps no history. Messages may carry colour
// codes ("^" and a digit); the hub passes them on and each sink decides what to do with them.
//
// Writes are serialised under the hub's re-entrant lock, so every sink receives whole lines, one
// at a time, in the same order. A sink must therefore never wait for another thread that may
// itself be waiting to print.
//
// There is one hub, `g_Console`, alive from before the program's first line to its exit.
#pragma once

#include "foundation/lock.h"
#include "foundation/shared_string.h"

#include <atomic>
#include <cstdarg>
#include <vector>

class qzConsole;

// The base of every output sink.
class qzConsoleOutput {
public:
    qzConsoleOutput() : name_(u"qzEngine default console") {}
    virtual ~qzConsoleOutput() = default;

    virtual void SetLevel(int level);
    virtual int GetLevel() const { return level_; }
    virtual void Write(const qzSharedString& line) = 0;

    const qzSharedString& Name() const { return name_; }
    qzConsole* Owner() const { return owner_; }

protected:
    void SetName(const char16_t* name) { name_ = qzSharedString(name); }

private:
    friend class qzConsole;
    int level_ = 0;
    qzConsole* owner_ = nullptr;
    qzSharedString name_;
};

class qzConsole {
public:
    qzConsole();
    virtual ~qzConsole();
    qzConsole(const qzConsole&) = delete;
    qzConsole& operator=(const qzConsole&) = delete;

    // The level becomes the highest level among the sinks, and at least 0.
    virtual void UpdateLevel();
    // The hub owns the sinks it holds; a sink takes the hub's level when it is added.
    virtual void AddSink(qzConsoleOutput* sink);
    // Removes without deleting; a sink that is not held changes nothing.
    virtual void RemoveSink(qzConsoleOutput* sink);
    // Sets the hub's level and every sink's.
    virtual void SetLevel(int level);
    virtual int Printf(int level, const char* format, va_list args);
    virtual void Write(int level, const qzSharedString& text);

    int GetLevel() const { return level_; }
    // Whether some sink would receive a line of this level; read without the lock, so a sink
    // added meanwhile may miss the line as it would had the line come first.
    bool Takes(int level) const { return takenLevel_.load(std::memory_order_relaxed) >= level; }
    size_t SinkCount();

private:
    void UpdateTakenLevel();

    std::atomic<int> level_{0};  // read without the lock by the print functions' guards
    // The highest level among the sinks (their GetLevel), INT_MIN while there is none.
    std::atomic<int> takenLevel_{-2147483647 - 1};
    qzLock lock_;
    std::vector<qzConsoleOutput*> sinks_;
};

extern qzConsole g_Console;

// Print functions of every subsystem: level 0, level 1 (only when the hub's level is at least
// 0) and level 2 (only when it is at least 1). A line is formatted only when some sink will take
// it, so a line nobody reads costs no formatting and no allocation. All return 0.
// (No compiler format check: %ls takes UTF-16 text here, which the compiler's checker rejects.)
int ConsolePrintf(qzConsole* console, const char* format, ...);
int ConsolePrintfLevel1(qzConsole* console, const char* format, ...);
int ConsolePrintDebug(qzConsole* console, const char* format, ...);
