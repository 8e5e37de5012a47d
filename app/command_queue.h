// The command queue: runs command files (the start-up configuration, scripts) line by line
// through the engine's command dispatch, with a hold counter and a wait timer so that a script
// can pause for work that takes frames.
//
// BLOCK lowers the hold counter; the queue runs only while it is 0 or more, so every BLOCK
// needs one `Resume` (long work calls it when done) or a single UNBLOCK. WAIT holds the queue
// for a number of seconds of game time, counted down by `Tick`, which the main loop calls once
// per frame. A command that blocks or waits takes effect before the next queued line.
//
// Command files are 8-bit text: one command per line, ended by a carriage return whose next
// byte is dropped (line feeds alone end nothing); empty lines and lines starting with ";" are
// skipped; the command name ends at the first blank and the rest is its argument text. Lines
// longer than 1,024 bytes are skipped whole and reported, so that no command ever runs cut
// short.
//
// There is one queue, `g_CommandQueue`; building it registers the core commands on the engine.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <utility>
#include <vector>

class qzCommandQueue {
public:
    static constexpr int32_t kMaxLineBytes = 1024;

    qzCommandQueue();
    qzCommandQueue(const qzCommandQueue&) = delete;
    qzCommandQueue& operator=(const qzCommandQueue&) = delete;

    void Enqueue(const qzSharedString& command, const qzSharedString& arguments);
    // Runs queued commands while the queue is neither held nor waiting.
    void Run();
    // Counts the wait down by the frame time, then runs.
    void Tick(float frameTime);
    // Releases one BLOCK.
    void Resume() { ++hold_; }
    void Block() { --hold_; }
    void Unblock() { hold_ = 0; }
    void Wait(float seconds);
    // Immediate: every line runs at once, hold and wait not consulted, unknown commands dropped
    // silently. Else the lines go to the end of the queue. A missing file is an empty one.
    void LoadFile(const qzSharedString& path, bool immediate);

    int32_t HoldCount() const { return hold_; }
    double WaitTime() const { return wait_; }
    size_t Count() const { return queue_.size(); }
    // Empties the queue and clears hold and wait.
    void Clear();

private:
    std::vector<std::pair<qzSharedString, qzSharedString>> queue_;
    int32_t hold_ = 0;
    // Double: a frame far shorter than the float spacing at the wait's size would round away
    // and stretch the wait without bound when frames are fast.
    double wait_ = 0.0;
};

extern qzCommandQueue g_CommandQueue;
