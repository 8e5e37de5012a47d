// The console on the terminal: each line to standard output, colour codes stripped ("^^" stays
// as one "^"), in UTF-8. The headless engine shows its console here when no display exists.
#pragma once

#include "foundation/console.h"

class qzTerminalConsoleOutput : public qzConsoleOutput {
public:
    qzTerminalConsoleOutput();
    void Write(const qzSharedString& line) override;

    // The text without its colour codes.
    static qzSharedString StripColourCodes(const qzSharedString& line);
};
