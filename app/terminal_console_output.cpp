/*
 * Prints console lines on standard output. Write removes the colour codes while the text is still
 * UTF-16, converts the rest to UTF-8, adds the newline and flushes.
 */
#include "app/terminal_console_output.h"

#include "platform/text/text.h"

#include <cstdio>
#include <string>

qzTerminalConsoleOutput::qzTerminalConsoleOutput() {
    SetName(u"qzEngine terminal console");
}

// A '^' takes the character after it along, whatever that is: "^1Hi^7" gives "Hi" and "a^^b" gives
// "a^b". A '^' at the very end has no partner and is kept.
qzSharedString qzTerminalConsoleOutput::StripColourCodes(const qzSharedString& line) {
    std::u16string plain;
    const char16_t* text = line.CStr();
    const int32_t length = line.Length();
    for (int32_t i = 0; i < length; ++i) {
        if (text[i] == u'^' && i + 1 < length) {
            if (text[i + 1] == u'^') {
                plain += u'^';
            }
            // Steps over the second character so it is not read as a new '^': "^^1" gives "^1",
            // not an empty text.
            ++i;
            continue;
        }
        plain += text[i];
    }
    return qzSharedString::FromWide(plain.data(), static_cast<int32_t>(plain.size()));
}

void qzTerminalConsoleOutput::Write(const qzSharedString& line) {
    qzSharedString plain = StripColourCodes(line);
    std::string bytes = qz::platform::ToUtf8(plain.CStr(), plain.Length());
    bytes += '\n';
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    // Standard output sent to a file or pipe is buffered in blocks; the flush makes each line
    // appear at once there too.
    std::fflush(stdout);
}
