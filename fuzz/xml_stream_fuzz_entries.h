// The streaming XML reader of the web services' replies on arbitrary bytes: no crash, leak or
// hang, an element never ends that did not start, every attribute list is read to its end, a
// reply that failed keeps the reader failing until `Reset`, and after `Reset` a well-formed
// reply is read again. The bytes arrive as one reply and, to a second reader, cut in two
// chunks, as a reply split by the network does. The unit tests run it over seeds and
// mutations; fuzz/xml_stream_fuzzer.cpp hands it to libFuzzer.
#pragma once

#include "net/xml_stream_reader.h"

#include <cstdint>
#include <cstdlib>

namespace xml_stream_fuzz {

class CheckingReader final : public qzXmlStreamReader {
public:
    void OnElementStart(const qzSharedString& name, const char** attributes) override {
        if (attributes == nullptr) {
            std::abort();
        }
        for (const char** pair = attributes; pair[0] != nullptr; pair += 2) {
            if (pair[1] == nullptr) {
                std::abort();
            }
            // The look-up by each name the reply gave, as the clients' handlers do.
            GetXmlAttribute(attributes, pair[0], qzSharedString());
        }
        lastName = name;
        ++depth;
        ++starts;
    }
    void OnElementEnd(const qzSharedString&) override {
        if (depth <= 0) {
            std::abort();
        }
        --depth;
    }

    qzSharedString lastName;
    int32_t depth = 0;
    int32_t starts = 0;
};

// Opens a fresh document; "Root" must be its one open element.
inline void Open(CheckingReader& reader) {
    reader.depth = 0;
    reader.starts = 0;
    reader.Reset();
    if (reader.depth != 1 || reader.starts != 1) {
        std::abort();
    }
}

// Feeds the chunks in order; once one fails, every later one must fail too.
inline void FeedChunks(CheckingReader& reader, const char* text, int32_t length, int32_t cut) {
    const bool first = reader.Feed(text, cut);
    const bool second = reader.Feed(text + cut, length - cut);
    if (!first && second) {
        std::abort();
    }
    if (!second && reader.Feed("<A/>", 4)) {
        std::abort();
    }
    // The base never touches the subclass's element stack.
    if (!reader.elementStack.empty()) {
        std::abort();
    }
}

inline void Reply(const uint8_t* data, size_t size) {
    const int32_t length = static_cast<int32_t>(size < (1u << 20) ? size : (1u << 20));
    const char* text = reinterpret_cast<const char*>(data);
    CheckingReader whole;
    Open(whole);
    FeedChunks(whole, text, length, length);
    CheckingReader split;
    Open(split);
    FeedChunks(split, text, length, length / 2);

    // A fresh document takes a well-formed reply again, whatever the last one left.
    Open(split);
    static const char kReply[] = "<OnGetScores Rank=\"2\"><Entry Name=\"QQA=\"/></OnGetScores>";
    if (!split.Feed(kReply, static_cast<int32_t>(sizeof(kReply) - 1)) || split.depth != 1 ||
        split.starts != 3) {
        std::abort();
    }
}

}  // namespace xml_stream_fuzz
