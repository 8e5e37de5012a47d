/*
 * Writes console lines as paragraphs of an RTF document that is closed again after every line. The
 * constructor writes the header, the colour table and the document's end; each `Write` steps back
 * over that end, overwrites it with its paragraph and puts the end back. This needs the stream's
 * position to stay at the end of the file between writes.
 */
#include "app/rtf_console_output.h"

#include "foundation/file_system.h"

namespace {

// Colours 1 to 7 of the colour codes; colour 0 is the reader's default.
struct Colour {
    float red, green, blue;
};
constexpr Colour kColours[] = {
    {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {0, 0, 0},
};

// The document's closing brace and line end, which every write moves behind the new text.
constexpr char16_t kDocumentEnd[] = u"}\r\n";
// Must match `kDocumentEnd` as written: brace, CR and LF, one byte each. Another value would make
// the seek in `Write` cut into the text or leave a brace behind.
constexpr int32_t kDocumentEndBytes = 3;

int Component(float value) {
    return static_cast<int>(value * 255.0f);
}

}  // namespace

qzRTFConsoleOutput::qzRTFConsoleOutput(const qzSharedString& fileName)
    : stream_(OpenFileForWrite(fileName, -1)) {
    SetName(u"qzEngine RTF console");
    WriteText(u"{\\rtf1\r\n");
    qzSharedString table = qzSharedString::CreateSized(0);
    // The semicolon closes an empty entry 0, so the first of `kColours` becomes colour 1.
    table.Append(u"{\\colortbl;");
    for (const Colour& colour : kColours) {
        table.Append(FormatString(u"\\red%d\\green%d\\blue%d;", Component(colour.red),
                                  Component(colour.green), Component(colour.blue)));
    }
    table.Append(u"}\r\n");
    table.Append(kDocumentEnd);
    WriteText(table);
    stream_->Flush();
}

void qzRTFConsoleOutput::Write(const qzSharedString& line) {
    if (writing_) {
        return;
    }
    writing_ = true;
    stream_->Seek(-kDocumentEndBytes, qzOutputStream::kFromCurrent);

    // Back to colour 0, or the last colour of the line before would carry over.
    std::u16string paragraph = u"\\cf0 ";
    const char16_t* text = line.CStr();
    const int32_t length = line.TextLength();  // a NUL ends the line
    for (int32_t i = 0; i < length; ++i) {
        const char16_t ch = text[i];
        // "^1Hi^^" becomes "\cf1 Hi^": the digit's code 49 less 48 gives colour 1. A caret that
        // ends the line has no partner and is written as it is.
        if (ch == u'^' && i + 1 < length) {
            const char16_t next = text[i + 1];
            if (next == u'^') {
                paragraph += u'^';
            } else {
                paragraph += FormatString(u"\\cf%d ", static_cast<int>(next) - 48).View();
            }
            ++i;
        } else if (ch == u'\\' || ch == u'{' || ch == u'}') {
            paragraph += u'\\';
            paragraph += ch;
        } else {
            paragraph += ch;
        }
    }
    paragraph += u"\\par\r\n";
    paragraph += kDocumentEnd;

    WriteText(qzSharedString::FromWide(paragraph.data(), static_cast<int32_t>(paragraph.size())));
    stream_->Flush();
    writing_ = false;
}

void qzRTFConsoleOutput::WriteText(const qzSharedString& text) {
    std::unique_ptr<char[]> bytes = text.NewNarrow();
    stream_->Write(bytes.get(), text.Length());
}
