/*
 * Keeps one expat parser open on a document that never ends and passes its element events to a
 * subclass. Reset must come first: it installs the callbacks and feeds the opening tag through
 * Feed, the same path later chunks take. The handlers run inside Feed, before it returns.
 */
#include "net/xml_stream_reader.h"

#include "foundation/console.h"

#include <expat.h>

namespace {

XML_Parser Parser(void* parser) {
    return static_cast<XML_Parser>(parser);
}

constexpr int32_t kShownChunk = 2000;

}  // namespace

qzXmlStreamReader::qzXmlStreamReader() : parser_(XML_ParserCreate(nullptr)) {}

qzXmlStreamReader::~qzXmlStreamReader() {
    if (parser_ != nullptr) {
        XML_ParserFree(Parser(parser_));
    }
}

void qzXmlStreamReader::Reset() {
    if (parser_ == nullptr) {
        parser_ = XML_ParserCreate(nullptr);
        if (parser_ == nullptr) {
            ConsolePrintf(&g_Console, "^1The XML reader could not be created");
            return;
        }
    }
    XML_Parser parser = Parser(parser_);
    // The expat reset also clears the user data and the handlers, so they have to be set again
    // each time.
    XML_ParserReset(parser, nullptr);
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &qzXmlStreamReader::StartCallback,
                          &qzXmlStreamReader::EndCallback);
    static const char kOpen[] = "<Root>\r\n";
    // Six characters of tag plus CR and LF; the string's closing zero must not reach the parser.
    Feed(kOpen, 8);
}

// The last argument of XML_Parse, 0, says that more will follow, so the unclosed root is no error.
// A missing parser takes the same failure path as a bad chunk.
bool qzXmlStreamReader::Feed(const char* text, int32_t length) {
    if (length < 0) {
        length = 0;
    }
    // The parser takes an empty chunk as a success even after an error: the error is asked for
    // first, so that every chunk fails until the next Reset.
    if (parser_ != nullptr && XML_GetErrorCode(Parser(parser_)) == XML_ERROR_NONE &&
        XML_Parse(Parser(parser_), text, length, 0) != XML_STATUS_ERROR) {
        return true;
    }
    // The console's lines hold 4,096 characters: a longer chunk is shown by its beginning.
    const qzSharedString chunk =
        qzSharedString::FromNarrowBytes(text, length < kShownChunk ? length : kShownChunk);
    ConsolePrintf(&g_Console, "%ls contains errors", chunk.CStr());
    return false;
}

void qzXmlStreamReader::StartCallback(void* user, const char* name, const char** attributes) {
    auto* reader = static_cast<qzXmlStreamReader*>(user);
    const qzSharedString wide = qzSharedString::FromNarrow(name);
    ConsolePrintDebug(&g_Console, "Received TVL message: %ls", wide.CStr());
    reader->OnElementStart(wide, attributes);
}

void qzXmlStreamReader::EndCallback(void* user, const char* name) {
    auto* reader = static_cast<qzXmlStreamReader*>(user);
    reader->OnElementEnd(qzSharedString::FromNarrow(name));
}

qzSharedString GetXmlAttribute(const char** attributes, const char* name,
                               const qzSharedString& fallback) {
    if (attributes == nullptr || name == nullptr) {
        return fallback;
    }
    // Names sit at even places and values after them, so the step is two. In {"Name", "Ann",
    // "Time", "5", null}, "time" matches the second pair and gives "5".
    for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
        if (EqualsNoCase(pair[0], name)) {
            return qzSharedString::FromNarrow(pair[1] != nullptr ? pair[1] : "");
        }
    }
    return fallback;
}
