/*
 * Runs text commands in two ways. Queued ones wait in a deque that Run empties from the front
 * while hold, wait and time slice allow; immediate ones run inside LoadFile, where a qzNestedRun
 * is asked before each. Every queued entry carries its load depth, which Run keeps in running_
 * during the command so that a file loaded by it is numbered one deeper. Nested runs have no link
 * to each other and share the counters below, which the outermost run resets.
 */
#include "app/command_queue.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/text_lines.h"
#include "foundation/timer.h"

#include <algorithm>

qzCommandQueue g_CommandQueue;

void qzCommandQueue::Enqueue(const qzSharedString& command, const qzSharedString& arguments) {
    // Depth 0 marks a command that came from no file.
    queue_.push_back({command, arguments, 0});
}

namespace {

// A text with its control characters shown, for a report: a NUL would otherwise end the name
// early and make it read as another command's.
qzSharedString Visible(const qzSharedString& text) {
    std::u16string shown;
    for (char16_t ch : text.View()) {
        // Covers the codes below 0x20 and 0x7F; a line feed, code 10, becomes the four characters
        // \x0A.
        if (ch < 0x20 || ch == 0x7F) {
            shown += FormatString(u"\\x%02X", static_cast<int>(ch)).View();
        } else {
            shown += ch;
        }
    }
    return qzSharedString::FromWide(shown.data(), static_cast<int32_t>(shown.size()));
}

}  // namespace

qzSharedString VisibleCommandText(const qzSharedString& text) {
    return Visible(text);
}

void qzCommandQueue::Run(float slice) {
    qzTimer timer;
    timer.Start();
    float elapsed = 0.0f;
    while (!queue_.empty() && hold_ >= 0 && wait_ <= 0.0 && g_Engine.IsRunning()) {
        // The time is checked between commands, so a command that has begun always finishes. With
        // a slice of 0.25, commands of 0.2 s and 0.1 s both run and the third is left for the next
        // call. A slice of 0 skips the clock altogether.
        if (slice > 0.0f && (elapsed += timer.Lap()) >= slice) {
            return;
        }
        // The entry is taken out before it runs because the command may clear or extend the queue.
        // Popping afterwards could remove an entry that never ran.
        Entry entry = std::move(queue_.front());
        queue_.pop_front();
        running_ = entry.nesting;
        const bool ran = RunCommand(&g_Engine, entry.command, entry.arguments);
        running_ = 0;
        if (!ran) {
            ConsolePrintf(&g_Console, "Command ^1%ls(%ls)^7 failed executing",
                          Visible(entry.command).CStr(), Visible(entry.arguments).CStr());
        }
    }
    if (queue_.empty()) {
        loadRefusalReported_ = false;
    }
}

void qzCommandQueue::Tick(float frameTime, float slice) {
    // A wait of 0.05 s at 0.016 s a frame falls to -0.014 on the fourth tick, and the queue goes
    // on in that same tick. The overshoot is not carried into a later wait, since Wait overwrites
    // the value.
    if (wait_ > 0.0) {
        wait_ -= frameTime;
    }
    Run(slice);
}

void qzCommandQueue::Wait(float seconds) {
    // Not-a-number would hold the queue for ever; it waits as little as zero does.
    wait_ = seconds >= 0.001f ? seconds : 0.001f;
}

// A queued command may call this while it runs: its entry has already left the queue, so Run just
// finds nothing more to do.
void qzCommandQueue::Clear() {
    queue_.clear();
    running_ = 0;
    loadRefusalReported_ = false;
    hold_ = 0;
    wait_ = 0.0;
}

namespace {
int g_NestedDepth = 0;
int64_t g_NestedCommands = 0;  // run below the outermost level so far
bool g_NestedBudgetReported = false;
bool g_NestedDepthReported = false;
}  // namespace

qzNestedRun::qzNestedRun(const qzSharedString& what) : what_(what) {
    // Depths 0 to 31 pass, so 32 runs can be open at once and one more inside them is refused.
    allowed_ = g_NestedDepth < kMaxDepth;
    if (!allowed_) {
        // Once per outermost run: a script that runs itself twice over would be refused
        // thousands of times.
        if (!g_NestedDepthReported) {
            g_NestedDepthReported = true;
            ConsolePrintf(&g_Console, "%ls: commands nested more than %d deep, not run",
                          Visible(what).CStr(), kMaxDepth);
        }
        return;
    }
    // Only the outermost run starts a new budget. If each level did, a file that runs itself would
    // never use it up.
    if (g_NestedDepth++ == 0) {
        g_NestedCommands = 0;
        g_NestedBudgetReported = false;
        g_NestedDepthReported = false;
    }
}

qzNestedRun::~qzNestedRun() {
    // A refused run did not raise the depth; lowering it here would let later runs nest too deep.
    if (allowed_) {
        --g_NestedDepth;
    }
}

bool qzNestedRun::Next() {
    if (!allowed_ || ended_ || !g_Engine.IsRunning()) {
        ended_ = true;
        return false;
    }
    // At depth 1 nothing is counted, so an outermost file may have any length. Deeper levels share
    // one count: the 100,000th command still runs, the next is refused, and so is every nested one
    // after it until a new outermost run.
    if (g_NestedDepth > 1 && ++g_NestedCommands > kMaxCommands) {
        if (!g_NestedBudgetReported) {
            g_NestedBudgetReported = true;
            ConsolePrintf(&g_Console, "%ls: more than %d commands run at once, the rest not run",
                          Visible(what_).CStr(), static_cast<int>(kMaxCommands));
        }
        ended_ = true;
        return false;
    }
    return true;
}

bool qzCommandQueue::LoadFile(const qzSharedString& path, bool immediate) {
    std::unique_ptr<qzNestedRun> nested;
    if (immediate) {
        nested = std::make_unique<qzNestedRun>(path);
        if (!nested->Allowed()) {
            // False is kept for a missing file, and this one was never looked for.
            return true;
        }
    }
    // Outside a queued command running_ is 0, so a file loaded there gets depth 1. A line of depth
    // 32 that loads another file gives 33, which is refused.
    const int32_t nesting = running_ + 1;
    // Refusals are reported once until the queue has run empty: a file that loads itself
    // twice over is refused many times.
    if (!immediate && nesting > kMaxLoadNesting) {
        if (!loadRefusalReported_) {
            loadRefusalReported_ = true;
            ConsolePrintf(&g_Console, "%ls: command files loaded more than %d deep, not loaded",
                          Visible(path).CStr(), kMaxLoadNesting);
        }
        return true;
    }
    // A full queue could take no line, so the file is not even opened. One that fits in part is
    // queued line by line below.
    if (!immediate && queue_.size() >= kMaxQueued) {
        if (!loadRefusalReported_) {
            loadRefusalReported_ = true;
            ConsolePrintf(&g_Console, "%ls: the queue already holds %d commands, not loaded",
                          Visible(path).CStr(), static_cast<int>(queue_.size()));
        }
        return true;
    }
    std::vector<char> bytes;
    bool found = true;
    {
        std::unique_ptr<qzInputStream> in = OpenFile(path);
        found = in->Size() != -1;
        if (in->Size() > 0) {
            bytes.resize(static_cast<size_t>(in->Size()));
            // Cuts the buffer to what was really read; a negative result counts as 0 bytes.
            bytes.resize(static_cast<size_t>(
                std::max(in->ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size())), 0)));
        }
    }

    int64_t dropped = 0;
    auto handleLine = [&](const char* line, int32_t count) {
        if (count == 0 || line[0] == ';') {
            return;
        }
        // For "WAIT 2.5" the scan stops at 4, leaving "WAIT" and the 3 bytes after the blank. Just
        // that one blank is dropped; further ones stay in the arguments.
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
            if (nested->Next()) {
                RunCommand(&g_Engine, command, arguments);
            }
        } else if (queue_.size() < kMaxQueued) {
            queue_.push_back({command, arguments, nesting});
        } else {
            ++dropped;
        }
    };

    size_t position = 0;
    qzTextLine line;
    // For a queued load the first test succeeds without touching nested, which is null then. An
    // immediate one stops reading as soon as its run has ended.
    while ((!immediate || !nested->Ended()) &&
           TakeTextLine(bytes.data(), bytes.size(), position, line)) {
        if (line.length > static_cast<size_t>(kMaxLineBytes)) {
            ConsolePrintf(&g_Console, "%ls: a line of %d bytes is longer than %d and was skipped",
                          Visible(path).CStr(), static_cast<int>(line.length), kMaxLineBytes);
        } else {
            handleLine(bytes.data() + line.start, static_cast<int32_t>(line.length));
        }
    }
    if (dropped > 0) {
        ConsolePrintf(&g_Console, "%ls: the queue holds %d commands; %lld lines were not loaded",
                      Visible(path).CStr(), static_cast<int>(kMaxQueued),
                      static_cast<long long>(dropped));
    }
    return found;
}
