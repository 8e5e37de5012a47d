// The streaming XML reader under the web-service clients and the online service connection.
//
// One expat parse stays open for the reader's whole life: `Reset` feeds "<Root>" and a line
// break, and every later `Feed` continues that one document, so any number of replies or
// service messages, each one or more XML elements, arrive as children of the never-closed
// "Root" element. For every element that starts or ends the reader calls the subclass:
//
//     class qzScoreReplies : public qzXmlStreamReader {
//         void OnElementStart(const qzSharedString& name, const char** attributes) override {
//             if (WideEqualsAsciiNoCase(name, "User"))   // menu/menu_messages.h
//                 names.push_back(GetXmlAttribute(attributes, "Name", qzSharedString()));
//         }
//         void OnElementEnd(const qzSharedString&) override {}
//     };
//     reader.Reset();
//     reader.Feed(reply.data(), int32_t(reply.size()));
//
// Element names and attribute values reach the handlers as the parser's bytes, each byte one
// UTF-16 unit: texts beyond ASCII travel encoded (base64 of their UTF-16 bytes). An attribute
// list is the parser's array of name and value pairs ended by a null name, valid only while
// the start handler runs.
//
// A chunk that is not well-formed inside the open document (an XML declaration included: it
// may only begin a document) logs "<chunk> contains errors"; the parser then stays in its
// error state, so every later chunk (an empty one too) fails and logs, until the next `Reset`.
//
// The element stack belongs to the subclasses: the base never pushes or pops it. Used on one
// thread at a time (the web-service clients feed it on the main thread).
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

// One open reply element as a subclass keeps it: the attributes (valid only during the
// element's start call), the reply it is handled under, and its own name.
struct qzXmlElementEntry {
    const char** attributes = nullptr;
    qzSharedString handlerName;
    qzSharedString elementName;
};

class qzXmlStreamReader {
public:
    qzXmlStreamReader();
    virtual ~qzXmlStreamReader();
    qzXmlStreamReader(const qzXmlStreamReader&) = delete;
    qzXmlStreamReader& operator=(const qzXmlStreamReader&) = delete;

    // Starts a fresh document: resets the parser, installs the callbacks and opens "Root".
    void Reset();
    // Parses `length` bytes as the next, non-final chunk; false (and one console line with the
    // chunk) when the parser reports an error, now or from an earlier chunk.
    bool Feed(const char* text, int32_t length);

    virtual void OnElementStart(const qzSharedString& name, const char** attributes) = 0;
    virtual void OnElementEnd(const qzSharedString& name) = 0;

    std::vector<qzXmlElementEntry> elementStack;

private:
    static void StartCallback(void* user, const char* name, const char** attributes);
    static void EndCallback(void* user, const char* name);

    void* parser_ = nullptr;  // the expat parser, kept out of this header
};

// The value of the first attribute whose name equals `name` without regard to case, each byte
// widened to one character; `fallback` when the list has no such attribute (or is null).
qzSharedString GetXmlAttribute(const char** attributes, const char* name,
                               const qzSharedString& fallback);
