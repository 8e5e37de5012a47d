// The console of the headless server's window, apart from the toolkit: a console sink whose lines
// wait in a locked list until the window's own thread shows them, the lines the window shows, and
// the hand-over of typed commands to the engine. app/console_window.h puts it on screen.
//
// Three threads meet here. Any thread prints through the hub, which calls `Write` under its lock;
// `Write` takes the dialog's lock only to append and then wakes the window. The window's thread
// calls `Paint` to take the waiting lines and `Execute` with what the user typed; it never waits
// for the hub while it holds the dialog's lock, so the two locks cannot deadlock. Typed commands
// reach the main thread only as the engine's pending command lines.
//
// The hub holds the sink but must not delete it: whoever opened the window takes the sink off the
// hub before the window goes, and deletes it after.
#pragma once

#include "foundation/console.h"
#include "foundation/lock.h"

#include <atomic>
#include <deque>
#include <vector>

// Asks the window's thread to show new lines; called from any thread, must not block.
class qzConsoleWindowWaker {
public:
    virtual ~qzConsoleWindowWaker() = default;
    virtual void Wake() = 0;
};

class qzMFCConsoleDialog : public qzConsoleOutput {
public:
    // The window keeps the newest lines only.
    static constexpr size_t kShownLines = 33;

    // `hub` is where typed commands are echoed; the sink is added to it by the caller.
    explicit qzMFCConsoleDialog(qzConsole* hub = &g_Console);

    // Any thread: the line without colour codes joins the waiting lines.
    void Write(const qzSharedString& line) override;

    // The window's thread: set once the window can show lines, cleared before it goes. Lines
    // written before that wait for the first paint.
    void SetWaker(qzConsoleWindowWaker* waker);
    // The window's thread: moves the waiting lines to the shown ones; true when any moved.
    bool Paint();
    const std::deque<qzSharedString>& ShownLines() const { return shown_; }
    // The window's thread: runs what the user typed. Empty text does nothing; otherwise it is
    // echoed through the hub and handed to the engine, which runs it at the end of its frame.
    void Execute(const qzSharedString& text);

private:
    qzConsole* hub_;
    qzLock lock_;
    std::vector<qzSharedString> pending_;  // under lock_
    std::atomic<qzConsoleWindowWaker*> waker_{nullptr};
    std::atomic<bool> wakePosted_{false};  // one wake at a time, however many lines arrive
    std::deque<qzSharedString> shown_;     // the window's thread only
};
