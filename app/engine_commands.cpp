/*
 * Builds the engine's built-in console commands and holds the code they run. `qzEngine::Init`
 * calls `CreateEngineCommands` while it has no commands yet, keeps the returned objects and
 * registers them; `RunCommand` then reaches an Execute with the text that follows the command
 * word. The bodies act mainly on `g_Engine`: its flags, its timing values and its video device,
 * which is null when headless, so the commands that draw on it check first. State that outlasts
 * one command is kept in two globals, in the archive list that OpenQZX and CloseQZX share, and in
 * the table of RTF sinks.
 */
#include "app/engine_commands.h"

#include "app/engine.h"
#include "app/extension_library.h"
#include "app/rtf_console_output.h"
#include "foundation/console.h"
#include "foundation/directory_fs.h"
#include "foundation/fast_table_fs.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// While this is 0, `qzEngine::UserInput` ignores the console key, and a console that is already
// open gets neither its closing keys nor other input.
uint8_t g_ConsoleKeyEnabled = 1;
// Becomes true once SLEEPTIME has run, whatever its argument. `sleepTime` alone cannot tell this,
// since its default of -1 is also a value the user may give.
bool g_SleepTimeChosen = false;

// Only the first character after leading blanks counts: "0" and "0.5" switch off, "1" and "10"
// switch on. Other text, or no argument, flips `current`.
bool ToggleFromArgument(const qzSharedString& arguments, bool current) {
    qzSharedString text = arguments.TrimLeft();
    if (!text.IsEmpty() && text.CStr()[0] == u'0') {
        return false;
    }
    if (!text.IsEmpty() && text.CStr()[0] == u'1') {
        return true;
    }
    return !current;
}

qzSharedString NextScreenshotName() {
    // Counted where the shots are written, not wherever reads happen to be served from.
    qzDirectoryFS writeFolder(g_Variables.Get(u"WritePath").Text());
    // Counting starts at 1 on every call, so a number freed by deleting a shot is used again.
    for (int32_t i = 1;; ++i) {
        // Pads the number to four digits: 7 gives Shot0007.TGA and 42 gives Shot0042.TGA, while
        // 12345 stays unpadded.
        const char16_t* filler = i <= 9 ? u"000" : i <= 99 ? u"00" : i <= 999 ? u"0" : u"";
        qzSharedString name = FormatString(u"Shot%ls%d.TGA", filler, i);
        // The second test ends the search before `++i` could overflow; that last name is returned
        // even if it is taken.
        if (!writeFolder.IsFile(name) || i == INT32_MAX) {
            return name;
        }
    }
}

namespace {

// The Execute bodies of these classes follow further down. A new command also needs its line in
// `CreateEngineCommands`, or the engine does not know its word.
QZ_CONSOLE_COMMAND(qzExitCommand, u"EXIT");
QZ_CONSOLE_COMMAND(qzTimeScalarCommand, u"TIMESCALAR");
QZ_CONSOLE_COMMAND(qzPrintMLPStackCommand, u"PRINTMLPSTACK");
QZ_CONSOLE_COMMAND(qzVersionCommand, u"VER");
QZ_CONSOLE_COMMAND(qzWireframeCommand, u"WIREFRAME");
QZ_CONSOLE_COMMAND(qzScreenshotCommand, u"SCREENSHOT");
QZ_CONSOLE_COMMAND(qzTexDumpCommand, u"TEXDUMP");
QZ_CONSOLE_COMMAND(qzActivateConsoleCommand, u"ACTIVATECONSOLE");
QZ_CONSOLE_COMMAND(qzSleepTimeCommand, u"SLEEPTIME");
QZ_CONSOLE_COMMAND(qzConsoleKeyCommand, u"Console");
QZ_CONSOLE_COMMAND(qzRTFConsoleCommand, u"RTFCONSOLE");
QZ_CONSOLE_COMMAND(qzLanguageRefreshCommand, u"LANGUAGEREFRESH");

// The level archives that OpenQZX mounted and CloseQZX has not closed yet, oldest first.
struct qzOpenedArchive {
    qzSharedString name;
    // The list entry is the sole owner, so erasing it destroys the archive.
    std::unique_ptr<qzFastTableFS> archive;
};
using qzOpenedArchives = std::vector<qzOpenedArchive>;

qzSharedString LevelArchivePath(const qzSharedString& name) {
    return FormatString(u"QZD\\%ls.QZX", name.CStr());
}

class qzOpenQZXCommand final : public qzConsoleCommand {
public:
    explicit qzOpenQZXCommand(std::shared_ptr<qzOpenedArchives> archives)
        : qzConsoleCommand(u"OpenQZX"), archives_(std::move(archives)) {}
    void Execute(const qzSharedString& arguments) override {
        const qzSharedString path = LevelArchivePath(arguments);
        // A missing archive is passed over without a message, and nothing is mounted or listed.
        if (!FileExists(path)) {
            return;
        }
        auto archive = std::make_unique<qzFastTableFS>(path);
        // The mount gets a plain pointer. Moving the unique_ptr into the list afterwards does not
        // move the archive itself, so that pointer stays valid for as long as the entry exists.
        MountFileSystem(archive.get(), true);
        archives_->push_back({arguments, std::move(archive)});
    }

private:
    std::shared_ptr<qzOpenedArchives> archives_;
};

// Closes the archive opened under the same name (the newest one when opened twice), wherever
// it now stands in the list: a source mounted in front of it since (the write folder) stays.
class qzCloseQZXCommand final : public qzConsoleCommand {
public:
    explicit qzCloseQZXCommand(std::shared_ptr<qzOpenedArchives> archives)
        : qzConsoleCommand(u"CloseQZX"), archives_(std::move(archives)) {}
    void Execute(const qzSharedString& arguments) override {
        if (!FileExists(LevelArchivePath(arguments))) {
            return;
        }
        // The test comes before the decrement, so an unsigned index is fine: with two entries it
        // visits 1, then 0, and with none the body does not run.
        for (size_t i = archives_->size(); i-- > 0;) {
            if ((*archives_)[i].name.EqualsNoCase(arguments)) {
                archives_->erase(archives_->begin() + static_cast<ptrdiff_t>(i));
                return;
            }
        }
    }

private:
    std::shared_ptr<qzOpenedArchives> archives_;
};
QZ_CONSOLE_COMMAND(qzInitExtensionCommand, u"INITXJ");

class qzOverlayToggleCommand final : public qzConsoleCommand {
public:
    qzOverlayToggleCommand(const char16_t* name, uint32_t bit)
        : qzConsoleCommand(name), bit_(bit) {}
    void Execute(const qzSharedString& arguments) override {
        const bool on = (g_Engine.Flags() & bit_) != 0;
        // `SetFlagBits` changes just this bit atomically, so a `Stop` from another thread between
        // the read above and this write is not undone.
        g_Engine.SetFlagBits(bit_, ToggleFromArgument(arguments, on));
    }

private:
    uint32_t bit_;
};

void qzExitCommand::Execute(const qzSharedString&) {
    // Only clears the run bit: the current frame goes on to its end, including the command lines
    // still pending.
    g_Engine.Stop();
}

void qzTimeScalarCommand::Execute(const qzSharedString& arguments) {
    // The lower limit keeps scaled time moving forward: an argument of 0 or -2 gives 0.01.
    g_Engine.timeScalar = std::max(arguments.ToFloat(), 0.01f);
}

void qzPrintMLPStackCommand::Execute(const qzSharedString&) {
    const std::vector<qzMLP*>& stacked = g_Engine.StackedMLPs();
    // The current process is not in the covered list, hence the extra 1. It is counted even when
    // null: two covered processes give "3 entries", at positions 0 to 2 from the bottom up.
    ConsolePrintf(&g_Console, "MLPStack has %d entries", static_cast<int>(stacked.size()) + 1);
    auto print = [](int position, const qzMLP* mlp) {
        if (mlp) {
            ConsolePrintf(&g_Console, "%d. %ls", position, mlp->name.CStr());
        } else {
            ConsolePrintf(&g_Console, "%d. null", position);
        }
    };
    int position = 0;
    for (const qzMLP* mlp : stacked) {
        print(position++, mlp);
    }
    print(position, g_Engine.CurrentMLP());
}

void qzVersionCommand::Execute(const qzSharedString&) {
    g_Console.Write(0, g_Engine.VersionText());
}

void qzSleepTimeCommand::Execute(const qzSharedString& arguments) {
    g_Engine.sleepTime = arguments.ToFloat();
    g_SleepTimeChosen = true;
}

void qzConsoleKeyCommand::Execute(const qzSharedString& arguments) {
    g_ConsoleKeyEnabled = arguments.ToInt() != 0 ? 1 : 0;
}

// Opens the in-game console whatever the console key's flag.
void qzActivateConsoleCommand::Execute(const qzSharedString&) {
    // `OpenConsole` does nothing without a console, so the check is here to tell the user why.
    if (!g_Engine.ConsoleMLP()) {
        ConsolePrintf(&g_Console,
                      "ACTIVATECONSOLE: there is no in-game console without a video "
                      "device");
        return;
    }
    g_Engine.OpenConsole();
}

// The RTF sinks the command made, one per file name: a second RTFCONSOLE on a file replaces its
// sink, which closes the file before it is made anew, so repeating the command in a script
// holds one open file and not one more each time. The hub deletes what is left at exit.
struct RTFSink {
    qzSharedString fileName;
    qzRTFConsoleOutput* sink;
};

std::vector<RTFSink>& RTFSinks() {
    // Holds plain pointers, so destroying the table at exit does not delete the sinks a second
    // time after the hub.
    static std::vector<RTFSink> sinks;
    return sinks;
}

void qzRTFConsoleCommand::Execute(const qzSharedString& arguments) {
    std::vector<RTFSink>& sinks = RTFSinks();
    for (auto it = sinks.begin(); it != sinks.end(); ++it) {
        if (it->fileName.EqualsNoCase(arguments)) {
            // The hub must let go of the sink before it is deleted, or it would keep a dangling
            // pointer.
            g_Console.RemoveSink(it->sink);
            delete it->sink;
            sinks.erase(it);
            // The erase made `it` invalid, so the loop must end here; one match is enough, as a
            // name is listed once at most.
            break;
        }
    }
    auto* sink = new qzRTFConsoleOutput(arguments);
    g_Console.AddSink(sink);
    sinks.push_back({arguments, sink});
}

void qzLanguageRefreshCommand::Execute(const qzSharedString&) {
    g_Engine.Language().Load();
}

void qzWireframeCommand::Execute(const qzSharedString& arguments) {
    qzFrameDevice* video = g_Engine.Video();
    if (video) {
        video->SetWireframe(ToggleFromArgument(arguments, video->IsWireframe()));
    }
}

void qzScreenshotCommand::Execute(const qzSharedString&) {
    qzFrameDevice* video = g_Engine.Video();
    if (!video) {
        ConsolePrintf(&g_Console, "SCREENSHOT: there is no video device to capture");
        return;
    }
    std::vector<uint32_t> pixels;
    int32_t width = 0;
    int32_t height = 0;
    // The header stores each side in 16 bits and `Write` takes a 32-bit signed length, so larger
    // pictures are refused. The sign tests come first, so that the casts to size_t see positive
    // numbers only.
    if (!video->CaptureFrontBuffer(pixels, width, height) || width <= 0 || height <= 0 ||
        width > 0xFFFF || height > 0xFFFF ||
        pixels.size() < static_cast<size_t>(width) * static_cast<size_t>(height) ||
        18 + static_cast<size_t>(width) * static_cast<size_t>(height) * 3 > INT32_MAX) {
        ConsolePrintfLevel1(&g_Console, "SCREENSHOT: the picture could not be read");
        return;
    }
    const qzSharedString name = NextScreenshotName();
    // An 18-byte header plus three bytes a pixel: 1920 x 1080 makes 6220818 bytes. Header fields
    // not set below stay 0.
    std::vector<uint8_t> file(18 + static_cast<size_t>(width) * static_cast<size_t>(height) * 3, 0);
    file[2] = 2;  // uncompressed true colour
    // Sizes are stored low byte first: a width of 1920 (0x0780) becomes 0x80, 0x07.
    file[12] = static_cast<uint8_t>(width);
    file[13] = static_cast<uint8_t>(width >> 8);
    file[14] = static_cast<uint8_t>(height);
    file[15] = static_cast<uint8_t>(height >> 8);
    file[16] = 24;
    // The file's first row is the picture's bottom one; each pixel keeps blue, green, red.
    uint8_t* out = file.data() + 18;
    for (int32_t y = height; y-- > 0;) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        // A pixel 0x00112233 is written as 0x33, 0x22, 0x11; its top byte is dropped.
        for (int32_t x = 0; x < width; ++x) {
            *out++ = static_cast<uint8_t>(row[x]);
            *out++ = static_cast<uint8_t>(row[x] >> 8);
            *out++ = static_cast<uint8_t>(row[x] >> 16);
        }
    }
    std::unique_ptr<qzOutputStream> stream = OpenFileForWrite(name, -1);
    // A short write skips the flush; a failed flush also counts as not written, since buffered
    // bytes may fail only then.
    const bool written = stream->Write(file.data(), static_cast<int32_t>(file.size())) ==
                             static_cast<int32_t>(file.size()) &&
                         stream->Flush() == 0;
    // Copied now because the stream is gone when the messages below print it.
    const qzSharedString path = stream->Name();
    stream.reset();
    if (written) {
        ConsolePrintf(&g_Console, "SCREENSHOT: %ls written (%d x %d)", path.CStr(), width, height);
    } else {
        ConsolePrintfLevel1(&g_Console, "SCREENSHOT: %ls was not written", path.CStr());
    }
    // The capture and the write are no part of the game's frame time.
    g_Engine.RestartFrameTimer();
}

// Opens the graphical console whatever the console key's setting.
void qzTexDumpCommand::Execute(const qzSharedString& arguments) {
    qzFrameDevice* video = g_Engine.Video();
    if (video) {
        // The number is passed as unsigned, so -1 arrives as 0xFFFFFFFF.
        video->PrintResourceStats(static_cast<uint32_t>(arguments.ToInt()));
    }
}

void qzInitExtensionCommand::Execute(const qzSharedString&) {
    // Built from the start directory, so a file dialog that moved the current folder does not
    // matter.
    CreateXJEngine(FormatString(u"%ls\\Misc\\XJ", g_Engine.StartDirectory().CStr()));
}

}  // namespace

// The caller must keep the returned objects for as long as they are registered, because the
// engine's `AddCommand` is given plain pointers.
std::vector<std::unique_ptr<qzConsoleCommand>> CreateEngineCommands() {
    std::vector<std::unique_ptr<qzConsoleCommand>> commands;
    commands.push_back(std::make_unique<qzExitCommand>());
    // The order is tied to the flag bits: FPS gets bit 2 (value 4), POLY bit 3, and so on to
    // TEXSWITCH at bit 8 (256). These seven bits are exactly `kOverlayMask`.
    const char16_t* toggles[] = {
        u"FPS", u"POLY", u"VERTEX", u"RENDERCALL", u"SHADERVAR", u"SHADERVARIGNORE", u"TEXSWITCH"};
    for (uint32_t i = 0; i < 7; ++i) {
        commands.push_back(
            std::make_unique<qzOverlayToggleCommand>(toggles[i], qzEngine::kOverlayFirst << i));
    }
    commands.push_back(std::make_unique<qzTimeScalarCommand>());
    commands.push_back(std::make_unique<qzPrintMLPStackCommand>());
    commands.push_back(std::make_unique<qzWireframeCommand>());
    commands.push_back(std::make_unique<qzIgnoredCommand>(u"MEMREPORT"));
    commands.push_back(std::make_unique<qzActivateConsoleCommand>());
    commands.push_back(std::make_unique<qzScreenshotCommand>());
    commands.push_back(std::make_unique<qzTexDumpCommand>());
    commands.push_back(std::make_unique<qzVersionCommand>());
    commands.push_back(std::make_unique<qzSleepTimeCommand>());
    commands.push_back(std::make_unique<qzConsoleKeyCommand>());
    commands.push_back(std::make_unique<qzRTFConsoleCommand>());
    // Both commands hold this one list, so CloseQZX finds what OpenQZX mounted; it goes when the
    // last of the two is destroyed.
    auto archives = std::make_shared<qzOpenedArchives>();
    commands.push_back(std::make_unique<qzOpenQZXCommand>(archives));
    commands.push_back(std::make_unique<qzCloseQZXCommand>(archives));
    commands.push_back(std::make_unique<qzLanguageRefreshCommand>());
    commands.push_back(std::make_unique<qzInitExtensionCommand>());
    return commands;
}
