#include "app/mfc_console_dialog.h"

#include "app/engine.h"
#include "app/terminal_console_output.h"

qzMFCConsoleDialog::qzMFCConsoleDialog(qzConsole* hub) : hub_(hub) {
    SetName(u"qzEngine MFC Console");
}

void qzMFCConsoleDialog::Write(const qzSharedString& line) {
    // Stripped here, on the printing thread, so the window's thread gets text of its own.
    qzSharedString plain = qzTerminalConsoleOutput::StripColourCodes(line);
    {
        qzLockGuard guard(lock_);
        pending_.push_back(std::move(plain));
    }
    qzConsoleWindowWaker* waker = waker_.load();
    if (waker && !wakePosted_.exchange(true)) {
        waker->Wake();
    }
}

void qzMFCConsoleDialog::SetWaker(qzConsoleWindowWaker* waker) {
    waker_.store(waker);
    if (waker) {
        wakePosted_.store(true);
        waker->Wake();
    }
}

bool qzMFCConsoleDialog::Paint() {
    // Cleared before the lines are taken: a line that arrives after this wakes the window again.
    wakePosted_.store(false);
    std::vector<qzSharedString> lines;
    {
        qzLockGuard guard(lock_);
        lines.swap(pending_);
    }
    for (qzSharedString& line : lines) {
        if (shown_.size() >= kShownLines) {
            shown_.pop_front();
        }
        shown_.push_back(std::move(line));
    }
    return !lines.empty();
}

void qzMFCConsoleDialog::Execute(const qzSharedString& text) {
    if (text.IsEmpty()) {
        return;
    }
    // The hub the sink was made for, not `Owner()`: the main thread may be taking the sink off
    // the hub at this moment.
    hub_->Write(0, text);
    g_Engine.AddPendingCommandLine(text);
}
