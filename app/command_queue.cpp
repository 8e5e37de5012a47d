#include "app/command_queue.h"

#include "app/core_commands.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/file_system.h"

#include <algorithm>

// After the engine: building the queue registers the core commands on it.
__attribute__((init_priority(111))) qzCommandQueue g_CommandQueue;

qzCommandQueue::qzCommandQueue() {
    RegisterCoreCommands();
}

void qzCommandQueue::Enqueue(const qzSharedString& command, const qzSharedString& arguments) {
    queue_.emplace_back(command, arguments);
}

void qzCommandQueue::Run() {
    while (!queue_.empty() && hold_ >= 0 && wait_ <= 0.0) {
        auto [command, arguments] = queue_.front();
        queue_.erase(queue_.begin());
        if (!RunCommand(&g_Engine, command, arguments)) {
            ConsolePrintf(&g_Console, "Command ^1%ls(%ls)^7 failed executing", command.CStr(),
                          arguments.CStr());
        }
    }
}

void qzCommandQueue::Tick(float frameTime) {
    if (wait_ > 0.0) {
        wait_ -= frameTime;
    }
    Run();
}

void qzCommandQueue::Wait(float seconds) {
    // Not-a-number would hold the queue for ever; it waits as little as zero does.
    wait_ = seconds >= 0.001f ? seconds : 0.001f;
}

void qzCommandQueue::Clear() {
    queue_.clear();
    hold_ = 0;
    wait_ = 0.0;
}

namespace {
// Files run at once may run further files; a file that runs itself would recurse for ever.
constexpr int kMaxImmediateNesting = 32;
int g_ImmediateNesting = 0;
}  // namespace

void qzCommandQueue::LoadFile(const qzSharedString& path, bool immediate) {
    if (immediate && g_ImmediateNesting >= kMaxImmediateNesting) {
        ConsolePrintf(&g_Console, "%ls: command files nested more than %d deep, not run",
                      path.CStr(), kMaxImmediateNesting);
        return;
    }
    struct NestingScope {
        bool counted;
        explicit NestingScope(bool immediate) : counted(immediate) {
            g_ImmediateNesting += counted;
        }
        ~NestingScope() { g_ImmediateNesting -= counted; }
    } nesting(immediate);
    std::vector<char> bytes;
    {
        std::unique_ptr<qzInputStream> in = OpenFile(path);
        if (in->Size() > 0) {
            bytes.resize(static_cast<size_t>(in->Size()));
            bytes.resize(static_cast<size_t>(
                std::max(in->ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size())), 0)));
        }
    }

    auto handleLine = [&](const char* line, int32_t count) {
        if (count == 0 || line[0] == ';') {
            return;
        }
        int32_t blank = 0;
        while (blank < count && line[blank] != ' ') {
            ++blank;
        }
        qzSharedString command = qzSharedString::FromNarrowBytes(line, blank);
        qzSharedString arguments;
        if (blank < count) {
            arguments = qzSharedString::FromNarrowBytes(line + blank + 1, count - blank - 1);
        }
        if (immediate) {
            RunCommand(&g_Engine, command, arguments);
        } else {
            Enqueue(command, arguments);
        }
    };

    const size_t size = bytes.size();
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && bytes[end] != '\r') {
            ++end;
        }
        const size_t count = end - start;
        if (count > static_cast<size_t>(kMaxLineBytes)) {
            ConsolePrintf(&g_Console, "%ls: a line of %d bytes is longer than %d and was skipped",
                          path.CStr(), static_cast<int>(count), kMaxLineBytes);
        } else {
            handleLine(bytes.data() + start, static_cast<int32_t>(count));
        }
        // The byte after the carriage return goes too, whatever it is.
        start = end + 2;
    }
}
