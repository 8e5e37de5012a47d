// Collects what the engine prints to the console hub while a test runs.
#pragma once

#include "foundation/console.h"

#include <string>
#include <vector>

// Lines pile up from construction on, so create it before the code whose output is to be checked.
class LogCapture {
public:
    // The sink keeps a reference to lines_, which is declared before sink_ and so already
    // constructed here.
    LogCapture() : sink_(new Sink(lines_)) {
        g_Console.AddSink(sink_);
        sink_->SetLevel(2);  // debugging lines too
        g_Console.UpdateLevel();
    }
    ~LogCapture() {
        // Taken off the hub before it is deleted, so the hub is not left with a dangling pointer.
        g_Console.RemoveSink(sink_);
        delete sink_;
        g_Console.UpdateLevel();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const std::vector<std::u16string>& Lines() const { return lines_; }
    size_t Count(const std::u16string& line) const {
        size_t n = 0;
        for (const std::u16string& l : lines_) {
            // Adds 1 for an exact match of the whole line; a part of a line does not count.
            n += l == line;
        }
        return n;
    }
    void Clear() { lines_.clear(); }

private:
    class Sink : public qzConsoleOutput {
    public:
        explicit Sink(std::vector<std::u16string>& lines) : lines_(lines) {}
        void Write(const qzSharedString& line) override { lines_.emplace_back(line.View()); }

    private:
        std::vector<std::u16string>& lines_;
    };

    std::vector<std::u16string> lines_;
    Sink* sink_;
};
