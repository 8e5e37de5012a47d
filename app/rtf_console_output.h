// A console sink that keeps everything printed in an RTF document, with the console's colour
// codes turned into text colours; the `RTFCONSOLE` command adds one to the console hub:
//
//     g_Console.AddSink(new qzRTFConsoleOutput(u"Console.rtf"));
//
// The file is created anew under the write folder (see OpenFileForWrite). Every line becomes
// one paragraph, and each write ends the file with the document's closing brace, so the file
// opens as a complete document at any moment, also while the program still runs or after it
// crashed. Colour codes: "^1" to "^7" select red, green, yellow, blue, cyan, magenta and
// black; "^^" is a caret. Backslashes and braces are escaped, so no line can break the
// document. A file that cannot be created leaves a sink that writes nothing; that, and a write
// that fails (a full disk), is reported once by its stream (foundation/disk_stream.h), a report
// that this sink then does not try to write again.
#pragma once

#include "foundation/console.h"
#include "foundation/output_stream.h"

#include <memory>

class qzRTFConsoleOutput : public qzConsoleOutput {
public:
    explicit qzRTFConsoleOutput(const qzSharedString& fileName);

    void Write(const qzSharedString& line) override;

private:
    // The text in the ANSI code page, one byte per character.
    void WriteText(const qzSharedString& text);

    std::unique_ptr<qzOutputStream> stream_;
    bool writing_ = false;  // a line reported while this sink writes is not written into it
};
