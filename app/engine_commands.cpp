#include "app/engine_commands.h"

#include "app/engine.h"
#include "app/extension_library.h"
#include "app/rtf_console_output.h"
#include "foundation/console.h"
#include "foundation/fast_table_fs.h"
#include "foundation/file_system.h"

#include <algorithm>

uint8_t g_ConsoleKeyEnabled = 1;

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

namespace {

QZ_CONSOLE_COMMAND(qzExitCommand, u"EXIT");
QZ_CONSOLE_COMMAND(qzTimeScalarCommand, u"TIMESCALAR");
QZ_CONSOLE_COMMAND(qzPrintMLPStackCommand, u"PRINTMLPSTACK");
QZ_CONSOLE_COMMAND(qzVersionCommand, u"VER");
QZ_CONSOLE_COMMAND(qzSleepTimeCommand, u"SLEEPTIME");
QZ_CONSOLE_COMMAND(qzConsoleKeyCommand, u"Console");
QZ_CONSOLE_COMMAND(qzRTFConsoleCommand, u"RTFCONSOLE");
QZ_CONSOLE_COMMAND(qzLanguageRefreshCommand, u"LANGUAGEREFRESH");

// The level archives that OpenQZX mounted and CloseQZX has not closed yet, oldest first.
struct qzOpenedArchive {
    qzSharedString name;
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
        if (!FileExists(path)) {
            return;
        }
        auto archive = std::make_unique<qzFastTableFS>(path);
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
        g_Engine.SetFlagBits(bit_, ToggleFromArgument(arguments, on));
    }

private:
    uint32_t bit_;
};

void qzExitCommand::Execute(const qzSharedString&) {
    g_Engine.Stop();
}

void qzTimeScalarCommand::Execute(const qzSharedString& arguments) {
    g_Engine.timeScalar = std::max(arguments.ToFloat(), 0.01f);
}

void qzPrintMLPStackCommand::Execute(const qzSharedString&) {
    const std::vector<qzMLP*>& stacked = g_Engine.StackedMLPs();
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
}

void qzConsoleKeyCommand::Execute(const qzSharedString& arguments) {
    g_ConsoleKeyEnabled = arguments.ToInt() != 0 ? 1 : 0;
}

void qzRTFConsoleCommand::Execute(const qzSharedString& arguments) {
    g_Console.AddSink(new qzRTFConsoleOutput(arguments));
}

void qzLanguageRefreshCommand::Execute(const qzSharedString&) {
    g_Engine.Language().Load();
}

void qzInitExtensionCommand::Execute(const qzSharedString&) {
    CreateXJEngine(FormatString(u"%ls\\Misc\\XJ", g_Engine.StartDirectory().CStr()));
}

}  // namespace

std::vector<std::unique_ptr<qzConsoleCommand>> CreateEngineCommands() {
    std::vector<std::unique_ptr<qzConsoleCommand>> commands;
    commands.push_back(std::make_unique<qzExitCommand>());
    const char16_t* toggles[] = {
        u"FPS", u"POLY", u"VERTEX", u"RENDERCALL", u"SHADERVAR", u"SHADERVARIGNORE", u"TEXSWITCH"};
    for (uint32_t i = 0; i < 7; ++i) {
        commands.push_back(
            std::make_unique<qzOverlayToggleCommand>(toggles[i], qzEngine::kOverlayFirst << i));
    }
    commands.push_back(std::make_unique<qzTimeScalarCommand>());
    commands.push_back(std::make_unique<qzPrintMLPStackCommand>());
    commands.push_back(std::make_unique<qzNotAvailableCommand>(u"WIREFRAME", u"wireframe drawing"));
    commands.push_back(std::make_unique<qzIgnoredCommand>(u"MEMREPORT"));
    commands.push_back(
        std::make_unique<qzNotAvailableCommand>(u"ACTIVATECONSOLE", u"in-game console"));
    commands.push_back(std::make_unique<qzNotAvailableCommand>(u"SCREENSHOT", u"screenshots"));
    commands.push_back(
        std::make_unique<qzNotAvailableCommand>(u"TEXDUMP", u"texture resource report"));
    commands.push_back(std::make_unique<qzVersionCommand>());
    commands.push_back(std::make_unique<qzSleepTimeCommand>());
    commands.push_back(std::make_unique<qzConsoleKeyCommand>());
    commands.push_back(std::make_unique<qzRTFConsoleCommand>());
    auto archives = std::make_shared<qzOpenedArchives>();
    commands.push_back(std::make_unique<qzOpenQZXCommand>(archives));
    commands.push_back(std::make_unique<qzCloseQZXCommand>(archives));
    commands.push_back(std::make_unique<qzLanguageRefreshCommand>());
    commands.push_back(std::make_unique<qzInitExtensionCommand>());
    return commands;
}
