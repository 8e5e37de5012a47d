/*
 * Feeds lines typed on standard input to g_Engine from a single reader thread. Two atomic flags
 * steer it: g_Started lets one reader start per process, and g_Accepting tells that reader whether
 * a line may still be queued. The reader only queues text and never runs a command itself.
 */
#include "app/terminal_console_input.h"

#include "app/engine.h"
#include "foundation/thread.h"
#include "platform/os/terminal.h"
#include "platform/text/text.h"

#include <atomic>
#include <string>

namespace {

std::atomic<bool> g_Started{false};
std::atomic<bool> g_Accepting{false};

uint32_t ReadTerminalLines(qzThread**, void*) {
    std::string line;
    while (qz::platform::ReadStandardInputLine(line)) {
        // Tested after the blocking read, so a stop is noticed when the next line arrives; that
        // line is dropped and the thread ends.
        if (!g_Accepting.load()) {
            break;
        }
        std::u16string wide = qz::platform::FromUtf8(line.data(), line.size());
        // An empty line is skipped, and the reading goes on.
        if (!wide.empty()) {
            g_Engine.AddPendingCommandLine(
                qzSharedString::FromWide(wide.data(), static_cast<int32_t>(wide.size())));
        }
    }
    return 0;
}

}  // namespace

void StartTerminalConsoleInput() {
    // Must be set before the thread starts, or a fast first line would find the flag false and end
    // the reader.
    g_Accepting.store(true);
    // The exchange reads and sets in one step, so of two callers at once only one sees false and
    // starts the thread.
    if (g_Started.exchange(true)) {
        return;
    }
    qzThread* reader = nullptr;
    qzThread::Start(&reader, ReadTerminalLines, nullptr, 0.5f);
    qzThread::Close(&reader);
}

void StopTerminalConsoleInput() {
    g_Accepting.store(false);
}
