// The console on the terminal: each line to standard output, colour codes stripped ("^^" stays
// as one "^"), in UTF-8. The headless engine shows its console here when no display exists.
// Lines may carry text from files and the network: control characters (C0 but the tab, DEL, C1) are
// shown as "\xHH", so that no line can move the cursor, retitle the terminal or change its
// state.
#pragma once

#include "foundation/console.h"

class qzTerminalConsoleOutput : public qzConsoleOutput {
public:
    qzTerminalConsoleOutput();
    void Write(const qzSharedString& line) override;

    // The text without its colour codes.
    static qzSharedString StripColourCodes(const qzSharedString& line);
    // The text with its control characters as "\xHH".
    static qzSharedString EscapeControls(const qzSharedString& line);
};
