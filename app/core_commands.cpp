#include "app/core_commands.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "app/service.h"
#include "foundation/console.h"
#include "foundation/directory_fs.h"
#include "foundation/disk_stream.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "platform/os/file.h"
#include "platform/os/instance_lock.h"
#include "platform/os/user_folders.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

qzSharedString g_ApplicationName(u"qzEngine Application");
int32_t g_LogLevel = 0;
uint8_t g_Windowed = 0;
uint8_t g_InitEngine = 1;
int32_t g_PixelShaderModelLimit = 40;
int32_t g_VertexShaderModelLimit = 40;

qzSharedString ApplicationFolderName(const qzSharedString& name) {
    std::u16string folder(name.View());
    bool onlyDots = true;
    for (char16_t& ch : folder) {
        if (ch < 0x20 ||
            std::u16string_view(u"\\/:*?\"<>|").find(ch) != std::u16string_view::npos) {
            ch = u'_';
        }
        onlyDots = onlyDots && ch == u'.';
    }
    if (onlyDots) {
        folder.assign(1, u'_');
    }
    return qzSharedString::FromWide(folder.data(), static_cast<int32_t>(folder.size()));
}

namespace {

class qzMapCommand;

// The MAP-made commands, oldest first; what is left at exit is deleted then. Only the process
// exit destroys the list, when no command runs any more: the engine's map is not touched, as
// its name compares need a collator that may be gone by then.
// A map that UNMAP removes while maps run (a word of the map itself may be that UNMAP) leaves
// the engine at once but is deleted only when the outermost map has ended, so no running map
// loops over freed words.
struct qzMapList {
    std::vector<qzMapCommand*> commands;
    std::vector<qzMapCommand*> removed;
    int32_t running = 0;
    void DeleteRemoved();
    ~qzMapList() {
        DeleteRemoved();
        removed = std::move(commands);
        DeleteRemoved();
    }
};

qzMapList& MapList() {
    static qzMapList list;
    return list;
}

// Runs each of its words with the arguments it is given.
class qzMapCommand final : public qzConsoleCommand {
public:
    qzMapCommand(const qzSharedString& name, std::vector<qzSharedString> words)
        : qzConsoleCommand(name), words_(std::move(words)) {}
    void Execute(const qzSharedString& arguments) override {
        qzMapList& list = MapList();
        ++list.running;
        // A word may name this map or another that names it back.
        {
            qzNestedRun nested(Name());
            for (const qzSharedString& word : words_) {
                if (!nested.Next()) {
                    break;
                }
                RunCommand(&g_Engine, word, arguments);
            }
        }
        if (--list.running == 0) {
            list.DeleteRemoved();
        }
    }

private:
    std::vector<qzSharedString> words_;
};

void qzMapList::DeleteRemoved() {
    std::vector<qzMapCommand*> done;
    done.swap(removed);
    for (qzMapCommand* command : done) {
        delete command;
    }
}

// The blank-separated words of a text; blanks in a row give empty words.
std::vector<qzSharedString> SplitWords(const qzSharedString& text) {
    std::vector<qzSharedString> words;
    int32_t start = 0;
    while (true) {
        int32_t blank = text.FindChar(u' ', 1, start);
        words.push_back(text.Mid(start, blank - start));
        if (blank >= text.Length()) {
            return words;
        }
        start = blank + 1;
    }
}

QZ_CONSOLE_COMMAND(qzBlockCommand, u"BLOCK");
QZ_CONSOLE_COMMAND(qzUnblockCommand, u"UNBLOCK");
QZ_CONSOLE_COMMAND(qzWaitCommand, u"WAIT");
QZ_CONSOLE_COMMAND(qzMapMakerCommand, u"MAP");
QZ_CONSOLE_COMMAND(qzUnmapCommand, u"UNMAP");
QZ_CONSOLE_COMMAND(qzAppNameCommand, u"APPNAME");
QZ_CONSOLE_COMMAND(qzWarningLevelCommand, u"WARNINGLEVEL");
QZ_CONSOLE_COMMAND(qzWindowedCommand, u"WINDOWED");
QZ_CONSOLE_COMMAND(qzDebugCommand, u"DEBUG");
QZ_CONSOLE_COMMAND(qzPixelShaderLimitCommand, u"FORCE_PSM");
QZ_CONSOLE_COMMAND(qzVertexShaderLimitCommand, u"FORCE_VSM");
QZ_CONSOLE_COMMAND(qzLanguageCommand, u"LANGUAGE");
QZ_CONSOLE_COMMAND(qzInitEngineCommand, u"INITENGINE");
QZ_CONSOLE_COMMAND(qzVarCommand, u"VAR");
QZ_CONSOLE_COMMAND(qzGetVarCommand, u"GETVAR");
QZ_CONSOLE_COMMAND(qzInstallServiceCommand, u"INSTALLSERVICE");
QZ_CONSOLE_COMMAND(qzUninstallServiceCommand, u"UNINSTALLSERVICE");
QZ_CONSOLE_COMMAND(qzDetectInstanceCommand, u"DETECTINSTANCE");
QZ_CONSOLE_COMMAND(qzFileCommand, u"FILE");
QZ_CONSOLE_COMMAND(qzLoadCommand, u"LOAD");
QZ_CONSOLE_COMMAND(qzPushMLPCommand, u"PUSHMLP");

void qzBlockCommand::Execute(const qzSharedString&) {
    g_CommandQueue.Block();
}

void qzUnblockCommand::Execute(const qzSharedString&) {
    g_CommandQueue.Unblock();
}

void qzWaitCommand::Execute(const qzSharedString& arguments) {
    g_CommandQueue.Wait(arguments.ToFloat());
}

void qzMapMakerCommand::Execute(const qzSharedString& arguments) {
    std::vector<qzSharedString> words = SplitWords(arguments);
    qzSharedString name = words.front();
    words.erase(words.begin());
    if (words.empty()) {
        words.emplace_back();
    }
    // Taking an existing name would leave that command in force and let UNMAP remove it later.
    if (g_Engine.Commands().count(name) != 0) {
        ConsolePrintf(&g_Console, "MAP: ^1%ls^7 is already a command", name.CStr());
        return;
    }
    auto* command = new qzMapCommand(name, std::move(words));
    g_Engine.AddCommand(command);
    MapList().commands.push_back(command);
}

void qzUnmapCommand::Execute(const qzSharedString& arguments) {
    const bool all = arguments.EqualsNoCase(u"ALL");
    std::vector<qzMapCommand*>& commands = MapList().commands;
    for (size_t i = commands.size(); i-- > 0;) {
        qzMapCommand* command = commands[i];
        if (all || command->Name().EqualsNoCase(arguments)) {
            g_Engine.RemoveCommand(command);
            commands.erase(commands.begin() + static_cast<ptrdiff_t>(i));
            MapList().removed.push_back(command);
        }
    }
}

void qzAppNameCommand::Execute(const qzSharedString& arguments) {
    g_ApplicationName = arguments;
}

void qzWarningLevelCommand::Execute(const qzSharedString& arguments) {
    const char16_t first = arguments.IsEmpty() ? u'\0' : arguments.CStr()[0];
    g_LogLevel = first >= u'0' && first <= u'2' ? first - u'0' : 3;
    g_Console.SetLevel(g_LogLevel);
}

void qzWindowedCommand::Execute(const qzSharedString&) {
    g_Windowed = 1;
}

void qzDebugCommand::Execute(const qzSharedString& arguments) {
    g_Debug = arguments.ToInt() != 0;
}

void qzPixelShaderLimitCommand::Execute(const qzSharedString& arguments) {
    g_PixelShaderModelLimit = arguments.ToInt();
}

void qzVertexShaderLimitCommand::Execute(const qzSharedString& arguments) {
    g_VertexShaderModelLimit = arguments.ToInt();
}

void qzLanguageCommand::Execute(const qzSharedString& arguments) {
    g_Engine.SetLanguage(arguments);
}

void qzInitEngineCommand::Execute(const qzSharedString& arguments) {
    g_InitEngine = arguments.ToInt() != 0;
}

void qzVarCommand::Execute(const qzSharedString& arguments) {
    const int32_t blank = arguments.FindChar(u' ');
    qzSharedString value;
    if (blank < arguments.Length()) {
        value = arguments.Tail(blank + 1);
    }
    g_Variables.Set(arguments.Mid(0, blank), value);
}

void qzGetVarCommand::Execute(const qzSharedString& arguments) {
    g_Console.Write(0, g_Variables.Get(arguments).Text());
}

void qzInstallServiceCommand::Execute(const qzSharedString&) {
    InstallService();
}

void qzUninstallServiceCommand::Execute(const qzSharedString&) {
    UninstallService();
}

// The write folder's file source, mounted by DETECTINSTANCE for the rest of the process.
std::unique_ptr<qzDirectoryFS>& WriteFolderSource() {
    static std::unique_ptr<qzDirectoryFS> source;
    return source;
}

// Ends the program as a second copy does, after saying why: the exit code alone tells a user
// nothing.
// Joined rather than formatted: the folder names may pass the formatter's limit.
[[noreturn]] void EndWithoutWriteFolder(std::initializer_list<std::u16string_view> why) {
    std::u16string line = u"^1DETECTINSTANCE: ";
    for (std::u16string_view part : why) {
        line += part;
    }
    line += u"; ending";
    g_Console.Write(0, qzSharedString::FromWide(line.data(), static_cast<int32_t>(line.size())));
    std::exit(-1);
}

std::u16string ErrorText(int error) {
    const char* text = std::strerror(error);
    return qz::platform::FromUtf8(text, std::strlen(text));
}

void qzDetectInstanceCommand::Execute(const qzSharedString&) {
    const std::string documents = qz::platform::DocumentsFolder();
    if (!documents.empty()) {
        std::u16string folder = qz::platform::FromUtf8(documents.data(), documents.size());
        qzSharedString documentsText =
            qzSharedString::FromWide(folder.data(), static_cast<int32_t>(folder.size()));
        const qzSharedString appFolder = ApplicationFolderName(g_ApplicationName);
        const qzSharedString folderPath =
            FormatString(u"%ls\\%ls\\", documentsText.CStr(), appFolder.CStr());
        // A name past the formatter's limit would come back empty and leave the write folder
        // where the program happens to run.
        const qzSharedString refusal = folderPath.IsEmpty()
                                           ? qzSharedString(u"the name is too long")
                                           : WriteFolderRefusal(folderPath);
        if (!refusal.IsEmpty()) {
            EndWithoutWriteFolder({u"the write folder for ", appFolder.View(), u" in ",
                                   documentsText.View(), u" cannot be made: ", refusal.View()});
        }
        g_Variables.Set(u"WritePath", folderPath);
        // Files the user saved override the shipped ones. A second run of the command replaces
        // the folder rather than stacking another one.
        std::unique_ptr<qzDirectoryFS>& source = WriteFolderSource();
        source = std::make_unique<qzDirectoryFS>(folderPath);
        MountFileSystem(source.get(), true);
    }
    const qzSharedString writePath = g_Variables.Get(u"WritePath").Text();
    const qzSharedString refusal = WriteFolderRefusal(writePath);
    if (!refusal.IsEmpty()) {
        EndWithoutWriteFolder({u"WritePath ", writePath.View(), u" is refused: ", refusal.View()});
    }
    if (!writePath.IsEmpty() && !qz::platform::MakeDirectories(qz::platform::NativePath(
                                    writePath.CStr(), writePath.Length()))) {
        const std::u16string error = ErrorText(errno);
        EndWithoutWriteFolder(
            {u"the write folder ", writePath.View(), u" cannot be made: ", error});
    }
    const qzSharedString guard = FormatString(u"%ls_tmp", writePath.CStr());
    const std::string guardPath = qz::platform::NativePath(guard.CStr(), guard.Length());
    if (!qz::platform::HoldInstanceFile(guardPath)) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            EndWithoutWriteFolder({u"another copy of ", g_ApplicationName.View(),
                                   u" is running (it holds ", guard.View(), u")"});
        }
        const std::u16string text = ErrorText(error);
        EndWithoutWriteFolder({u"the guard file ", guard.View(), u" cannot be made: ", text});
    }
}

// The queue reads a missing file as an empty one, as the engine's own optional files want; a
// file a user names is said to be missing, or to be no file (a folder, a FIFO, a device).
void ReportUnreadCommandFile(const char* command, const qzSharedString& path) {
    const qzSharedString shown = VisibleCommandText(path);
    // No mounted source serves it: something on the disk under that name is no regular file.
    if (qz::platform::FileExists(
            qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length())))) {
        ConsolePrintf(&g_Console, "%s: ^1%ls^7 is not a file that can be read", command,
                      shown.CStr());
    } else {
        ConsolePrintf(&g_Console, "%s: ^1%ls^7 was not found", command, shown.CStr());
    }
}

void qzFileCommand::Execute(const qzSharedString& arguments) {
    if (!g_CommandQueue.LoadFile(arguments, true)) {
        ReportUnreadCommandFile("FILE", arguments);
    }
}

void qzLoadCommand::Execute(const qzSharedString& arguments) {
    if (!g_CommandQueue.LoadFile(arguments, false)) {
        ReportUnreadCommandFile("LOAD", arguments);
    }
}

std::vector<qzMLPFactory*>& MLPFactories() {
    static std::vector<qzMLPFactory*> factories;
    return factories;
}

// The factories of processes still to come are not registered: their names say that they are
// not available; any other unknown name fails as the command's own text says.
void qzPushMLPCommand::Execute(const qzSharedString& arguments) {
    const int32_t blank = arguments.FindChar(u' ');
    const qzSharedString name = arguments.Mid(0, blank);
    for (qzMLPFactory* factory : MLPFactories()) {
        if (factory->name.EqualsNoCase(name)) {
            const qzSharedString rest =
                blank < 0 ? qzSharedString() : arguments.Mid(blank + 1, arguments.Length());
            // A factory that cannot make its process has said why; nothing is pushed, and the
            // queue goes on all the same so that a BLOCK after the line does not wait forever.
            if (qzMLP* mlp = factory->Create(rest)) {
                g_Engine.PushMLP(mlp, true);
            }
            if (factory->unblock) {
                g_CommandQueue.Resume();
            }
            return;
        }
    }
    static const struct {
        const char16_t* factory;
        const char16_t* missing;
    } kPlanned[] = {
        {u"qzServerMLP", u"dedicated server process"},
    };
    for (const auto& planned : kPlanned) {
        if (name.EqualsNoCase(planned.factory)) {
            ConsolePrintf(&g_Console, "PUSHMLP %ls is not available yet: this version has no %ls",
                          planned.factory, planned.missing);
            return;
        }
    }
    ConsolePrintf(&g_Console, "PushMLP ^1%ls^7 failed", arguments.CStr());
}

}  // namespace

void AddMLPFactory(qzMLPFactory* factory) {
    MLPFactories().push_back(factory);
}

qzMLP* CreateMLP(const qzSharedString& name, const qzSharedString& arguments) {
    for (qzMLPFactory* factory : MLPFactories()) {
        if (factory->name.EqualsNoCase(name)) {
            return factory->Create(arguments);
        }
    }
    return nullptr;
}

void RemoveMLPFactory(qzMLPFactory* factory) {
    auto& factories = MLPFactories();
    auto found = std::find(factories.begin(), factories.end(), factory);
    if (found != factories.end()) {
        factories.erase(found);
    }
}

void RegisterCoreCommands() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    MapList();  // built now, so it outlives nothing it must clean up after

    static qzBlockCommand block;
    static qzUnblockCommand unblock;
    static qzWaitCommand wait;
    static qzMapMakerCommand map;
    static qzUnmapCommand unmap;
    static qzAppNameCommand appName;
    static qzWarningLevelCommand warningLevel;
    static qzWindowedCommand windowed;
    static qzDebugCommand debug;
    static qzPixelShaderLimitCommand pixelShaderLimit;
    static qzVertexShaderLimitCommand vertexShaderLimit;
    static qzLanguageCommand language;
    static qzInitEngineCommand initEngine;
    static qzVarCommand var;
    static qzGetVarCommand getVar;
    static qzInstallServiceCommand installService;
    static qzUninstallServiceCommand uninstallService;
    static qzDetectInstanceCommand detectInstance;
    static qzFileCommand file;
    static qzLoadCommand load;
    static qzPushMLPCommand pushMlp;
    // Accepted and without effect by design.
    static qzIgnoredCommand editor(u"EDITOR"), memDebug(u"MEMDEBUG"), set(u"SET");

    qzConsoleCommand* commands[] = {&block,
                                    &unblock,
                                    &wait,
                                    &map,
                                    &unmap,
                                    &appName,
                                    &warningLevel,
                                    &windowed,
                                    &debug,
                                    &editor,
                                    &pixelShaderLimit,
                                    &vertexShaderLimit,
                                    &language,
                                    &initEngine,
                                    &memDebug,
                                    &set,
                                    &pushMlp,
                                    &var,
                                    &getVar,
                                    &installService,
                                    &uninstallService,
                                    &detectInstance,
                                    &file,
                                    &load};
    for (qzConsoleCommand* command : commands) {
        g_Engine.AddCommand(command);
    }
}
