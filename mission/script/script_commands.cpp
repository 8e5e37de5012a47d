/*
 * Splits the command's arguments into a path and a frame count, runs the image for that many
 * frames and prints the resulting report. RunScriptImage does the run and returns its report as
 * lines, so it can be called without the command; Execute only parses and prints.
 */
#include "mission/script/script_commands.h"

#include "foundation/console.h"
#include "foundation/console_command.h"
#include "mission/script/builtin_script_nodes.h"
#include "mission/script/script_module.h"

#include <cstdio>

namespace {

QZ_CONSOLE_COMMAND(qzRunScriptImageCommand, u"RUNSCRIPTIMAGE");

constexpr int32_t kDefaultFrames = 60;
constexpr int32_t kMostFrames = 1000000;

// The path and the frame count of the arguments; false when they are not that.
bool ParseArguments(const qzSharedString& arguments, qzSharedString& path, int32_t& frames) {
    std::u16string_view text = arguments.View();
    auto trim = [](std::u16string_view& view) {
        while (!view.empty() && (view.front() == u' ' || view.front() == u'\t')) {
            view.remove_prefix(1);
        }
        while (!view.empty() && (view.back() == u' ' || view.back() == u'\t')) {
            view.remove_suffix(1);
        }
    };
    trim(text);
    frames = kDefaultFrames;
    // The last blank parts the path from the count, so a path may hold blanks, but then the count
    // must be given. "My Scripts\A.QZSI 42" works; without the 42, "Scripts\A.QZSI" is taken for
    // the count and refused.
    const size_t blank = text.find_last_of(u" \t");
    if (blank != std::u16string_view::npos) {
        std::u16string_view count = text.substr(blank + 1);
        int64_t value = 0;
        bool digits = !count.empty() && count.size() <= 9;
        // One character that is no digit, a minus sign included, clears the flag for good. "42"
        // builds 4, then 4 * 10 + 2.
        for (char16_t c : count) {
            digits = digits && c >= u'0' && c <= u'9';
            value = value * 10 + (c - u'0');
        }
        if (!digits || value > kMostFrames) {
            return false;
        }
        frames = static_cast<int32_t>(value);
        text = text.substr(0, blank);
        // With several blanks before the count, the cut above removes only the last one.
        trim(text);
    }
    // Reached with nothing but blank arguments; a lone "42" has no blank and counts as a path.
    if (text.empty()) {
        return false;
    }
    path = qzSharedString::FromWide(text.data(), static_cast<int32_t>(text.size()));
    return true;
}

void qzRunScriptImageCommand::Execute(const qzSharedString& arguments) {
    qzSharedString path;
    int32_t frames = 0;
    if (!ParseArguments(arguments, path, frames)) {
        ConsolePrintf(&g_Console,
                      "RUNSCRIPTIMAGE: give a script image and, if you like, the frames to run "
                      "(0 to %d)",
                      kMostFrames);
        return;
    }
    // Each line goes through "%s", so a percent sign in a path or node state is not read as a
    // format.
    for (const std::string& line : RunScriptImage(path, frames)) {
        ConsolePrintf(&g_Console, "%s", line.c_str());
    }
}

// Works per UTF-16 unit: a character outside ASCII becomes '?', one stored as a surrogate pair
// becomes two.
std::string Narrow(const qzSharedString& text) {
    std::string narrow;
    for (char16_t c : text.View()) {
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return narrow;
}

}  // namespace

std::vector<std::string> RunScriptImage(const qzSharedString& path, int32_t frames) {
    // Must come before the module is built, since an image looks up its node classes by id while
    // it loads.
    RegisterBuiltinScriptNodes();
    qzScriptModule module(path);
    std::vector<std::string> lines;
    // A missing, refused or truly empty image all show up here as zero nodes.
    if (module.Image().NodeCount() == 0) {
        lines.push_back("RUNSCRIPTIMAGE: " + Narrow(path) + " holds no script to run");
        return lines;
    }
    // With 0 frames the loop is skipped and the report shows the nodes as loaded.
    for (int32_t frame = 0; frame < frames; ++frame) {
        module.Update(1.0f / 60.0f);
    }
    char head[256];
    std::snprintf(head, sizeof head,
                  "RUNSCRIPTIMAGE: %s, %d nodes, ran %d frames, %zu calls waiting",
                  Narrow(path).c_str(), module.Image().NodeCount(), frames,
                  module.Scheduler().PendingCalls());
    lines.push_back(head);
    // The scheduler goes along as the run argument, because some nodes compute their value when it
    // is read.
    for (std::string& line : module.Image().Describe(&module.Scheduler())) {
        lines.push_back("  " + line);
    }
    return lines;
}

void RegisterScriptCommands(qzMLP& engine) {
    // Static, so the address given to the engine stays valid after this function returns.
    static qzRunScriptImageCommand runScriptImage;
    engine.AddCommand(&runScriptImage);
}
