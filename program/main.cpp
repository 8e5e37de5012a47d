// The program's entry on this platform: the arguments joined by single blanks form the command
// line the engine's entry expects, and the program body is program/'s `RunEngine`.
#include "app/program_entry.h"
#include "platform/text/text.h"
#include "program/run_engine.h"

#include <string>

int main(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            line += ' ';
        }
        line += argv[i];
    }
    std::u16string wide = qz::platform::FromUtf8(line.data(), line.size());
    return ProgramEntry(qzSharedString::FromWide(wide.data(), static_cast<int32_t>(wide.size())),
                        &RunEngine);
}
