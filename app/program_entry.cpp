/*
 * Turns the command line into variables and switches, then runs the engine. `ProgramEntry` keeps
 * the raw line, splits it, sets the variables and only then applies the switches, so a service
 * started by a switch already finds the line and every variable in place. An item such as
 * "OutputFiles=1" counts both as a variable and as a switch.
 */
#include "app/program_entry.h"

#include "app/run_engine.h"
#include "app/service.h"
#include "foundation/property_list.h"
#include "foundation/startup_switches.h"
#include "platform/os/file.h"

namespace {
qzSharedString g_EntryCommandLine;
}

const qzSharedString& EntryCommandLine() {
    return g_EntryCommandLine;
}

std::vector<qzSharedString> SplitCommandLine(const qzSharedString& commandLine) {
    std::vector<qzSharedString> items;
    int32_t start = 0;
    const int32_t length = commandLine.Length();
    while (true) {
        // With no blank left the result is not below the length, so the last piece runs to the end
        // and the loop stops. "a  b" gives "a", "" and "b".
        int32_t blank = commandLine.FindChar(u' ', 1, start);
        items.push_back(commandLine.Mid(start, blank - start));
        if (blank >= length) {
            break;
        }
        start = blank + 1;
    }
    return items;
}

bool ParseCommandLine(const std::vector<qzSharedString>& items) {
    for (const qzSharedString& item : items) {
        // Tested first, so "Service=a.cfg" names a configuration file and starts no service.
        if (item.EndsWithNoCase(u".CFG")) {
            g_ConfigFileName = item;
        } else if (item.StartsWithNoCase(u"OutputFiles=1")) {
            g_OutputFiles = 1;
        } else if (item.StartsWithNoCase(u"ForcePath=1")) {
            std::string program = qz::platform::ExecutablePath();
            size_t slash = program.rfind('/');
            if (slash != std::string::npos) {
                // The slash is dropped except at the root: "/opt/x/prog" gives "/opt/x", "/prog"
                // gives "/".
                qz::platform::SetCurrentDirectory(program.substr(0, slash + (slash == 0 ? 1 : 0)));
            }
        } else if (item.StartsWithNoCase(u"Service=")) {
            StartServiceDispatcher(item.Tail(8));
        }
    }
    return true;
}

int ProgramEntry(const qzSharedString& commandLine) {
    g_EntryCommandLine = commandLine;
    std::vector<qzSharedString> items = SplitCommandLine(commandLine);
    for (const qzSharedString& item : items) {
        int32_t equals = item.FindChar(u'=');
        // An item without "=" sets nothing; "A=b=c" sets A to "b=c".
        if (equals < item.Length()) {
            g_Variables.Set(item.Mid(0, equals), item.Tail(equals + 1));
        }
    }
    ParseCommandLine(items);
    // A service run has already run the program body on its own thread; the process ends with
    // the service instead of starting the whole program a second time.
    if (ServiceHasRun()) {
        return 0;
    }
    return RunEngine();
}
