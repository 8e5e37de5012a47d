// The command queue: runs command files (the start-up configuration, scripts) line by line
// through the engine's command dispatch, with a hold counter and a wait timer so that a script
// can pause for work that takes frames.
//
// BLOCK lowers the hold counter; the queue runs only while it is 0 or more, so every BLOCK
// needs one `Resume` (long work calls it when done) or a single UNBLOCK. WAIT holds the queue
// for a number of seconds of game time, counted down by `Tick`, which the main loop calls once
// per frame. A command that blocks or waits takes effect before the next queued line.
//
// Command files are 8-bit text: one command per line, ended by a line feed, or by a carriage
// return whose next byte is dropped (foundation/text_lines.h: files written on Linux and on
// Windows read alike); empty lines and lines starting with ";" are skipped; the command name
// ends at the first blank and the rest is its argument text. Lines longer than 1,024 bytes are
// skipped whole and reported, so that no command ever runs cut short.
//
// Scripts cannot hold the program: a stop (EXIT, the window's close, the service's stop) ends
// a run between two commands, files loaded by files nest at most `kMaxLoadNesting` deep, the
// queue holds at most `kMaxQueued` commands, and the main loop's `Tick` runs commands for at
// most `kTickSlice` seconds before it lets the frame go on (the rest runs in the next frames).
// A repeatable run (a fixed frame clock) ticks without the slice: otherwise a slow command
// (a SCREENSHOT on a loaded machine) would push the WAIT after it into the next frame, and the
// script's times would follow the wall clock.
// Commands that run further commands at once (FILE, MAP-made commands) go through a
// `qzNestedRun`.
//
// There is one queue, `g_CommandQueue`. The commands that steer it (BLOCK, WAIT, FILE, LOAD...)
// are the core commands (app/core_commands.h), which the start-up registers on the engine.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

class qzCommandQueue {
public:
    static constexpr int32_t kMaxLineBytes = 1024;
    static constexpr int32_t kMaxLoadNesting = 32;
    static constexpr size_t kMaxQueued = 100000;
    static constexpr float kTickSlice = 0.25f;

    qzCommandQueue() = default;
    qzCommandQueue(const qzCommandQueue&) = delete;
    qzCommandQueue& operator=(const qzCommandQueue&) = delete;

    void Enqueue(const qzSharedString& command, const qzSharedString& arguments);
    // Runs queued commands while the queue is neither held nor waiting and the engine runs;
    // with a positive `slice`, for about that many seconds at most.
    void Run(float slice = 0.0f);
    // Counts the wait down by the frame time, then runs for `slice` seconds at most (0: until
    // the queue is empty, held or waiting).
    void Tick(float frameTime, float slice = kTickSlice);
    // Releases one BLOCK.
    void Resume() { ++hold_; }
    void Block() { --hold_; }
    void Unblock() { hold_ = 0; }
    void Wait(float seconds);
    // Immediate: every line runs at once, hold and wait not consulted, unknown commands dropped
    // silently. Else the lines go to the end of the queue. A missing file is an empty one;
    // false tells the caller it was missing.
    bool LoadFile(const qzSharedString& path, bool immediate);

    int32_t HoldCount() const { return hold_; }
    double WaitTime() const { return wait_; }
    size_t Count() const { return queue_.size(); }
    // Empties the queue and clears hold and wait.
    void Clear();

private:
    struct Entry {
        qzSharedString command;
        qzSharedString arguments;
        int32_t nesting;  // how many LOADs deep the line came from
    };
    std::deque<Entry> queue_;
    int32_t hold_ = 0;
    // Double: a frame far shorter than the float spacing at the wait's size would round away
    // and stretch the wait without bound when frames are fast.
    double wait_ = 0.0;
    int32_t running_ = 0;  // the nesting of the entry being run
    bool loadRefusalReported_ = false;
};

// One level of commands run at once by another command. A run nested more than `kMaxDepth`
// deep (a file that runs itself, a MAP word naming its own map) is refused with a log line
// naming `what`, and so is every further command once `kMaxCommands` ran below the outermost
// level, which ends a script that runs itself several times over. `Next` is asked before each
// command: false once the run is refused, the budget is spent or the engine stops.
class qzNestedRun {
public:
    static constexpr int kMaxDepth = 32;
    static constexpr int64_t kMaxCommands = 100000;

    explicit qzNestedRun(const qzSharedString& what);
    ~qzNestedRun();
    qzNestedRun(const qzNestedRun&) = delete;
    qzNestedRun& operator=(const qzNestedRun&) = delete;

    bool Allowed() const { return allowed_; }
    bool Next();
    // Whether a `Next` said no: nothing more runs at this level.
    bool Ended() const { return ended_; }

private:
    qzSharedString what_;
    bool allowed_;
    bool ended_ = false;
};

extern qzCommandQueue g_CommandQueue;

// A text from a command file with its control characters written out ("\x00"), for reports.
qzSharedString VisibleCommandText(const qzSharedString& text);
