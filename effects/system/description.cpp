// The reader of effect descriptions (the one place that parses their XML).
#include "effects/system/description.h"

#include "foundation/xml_values.h"
#include "platform/text/text.h"

#include <expat.h>

#include <cstring>
#include <string>

// An override that acts on an element's end still has to pop, or the finished handler stays on top
// and receives the elements that follow.
void qzDescriptionHandler::OnDescriptionEnd(qzDescriptionStack& stack) {
    stack.Pop();
}

void qzDescriptionStack::Pop() {
    // `pop_back` on an empty vector is undefined, hence the test.
    if (!handlers_.empty()) {
        handlers_.pop_back();
    }
}

namespace {

// The reading: the stack, and how deep inside an element nobody took we are.
struct Reading {
    qzDescriptionStack* stack;
    int32_t skipped = 0;
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    Reading& reading = *static_cast<Reading*>(data);
    // Once one element is skipped, everything inside it is skipped too, without asking the stack.
    // With an empty stack, `<a><b/></a>` takes the count through 1, 2, 1, 0.
    qzDescriptionHandler* top = reading.skipped == 0 ? reading.stack->Top() : nullptr;
    if (top == nullptr) {
        ++reading.skipped;
        return;
    }
    top->OnDescriptionElement(*reading.stack, name, attributes);
}

void XMLCALL EndElement(void* data, const XML_Char*) {
    Reading& reading = *static_cast<Reading*>(data);
    // Tested before the stack, because the end of a skipped element has no pushed handler to match
    // it.
    if (reading.skipped > 0) {
        --reading.skipped;
        return;
    }
    if (qzDescriptionHandler* top = reading.stack->Top()) {
        top->OnDescriptionEnd(*reading.stack);
    }
}

}  // namespace

// A null `text` has to come with length 0, since the length is passed on unchanged. An empty
// document has no root element and so counts as malformed.
bool ReadDescription(qzDescriptionStack& stack, const char* text, size_t length) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return false;
    }
    Reading reading{&stack};
    XML_SetUserData(parser, &reading);
    XML_SetElementHandler(parser, StartElement, EndElement);
    // The last argument marks the input as final, so a document cut short is an error. The
    // callbacks run inside this call, which is why `reading` can live on the stack.
    const bool ok = XML_Parse(parser, text != nullptr ? text : "", static_cast<int>(length), 1) !=
                    XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return ok;
}

bool DescriptionNameIs(const char* name, const char* expected) {
    return name != nullptr && expected != nullptr && XmlNameIs(name, expected);
}

float DescriptionFloat(const char* text) {
    if (text == nullptr) {
        return 0.0f;
    }
    // Expat delivers UTF-8 whatever the file's encoding, while the platform's number parser takes
    // UTF-16.
    const std::u16string wide = qz::platform::FromUtf8(text, std::strlen(text));
    return static_cast<float>(qz::platform::ParseDouble(wide.c_str()));
}

int32_t DescriptionInt(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    const std::u16string wide = qz::platform::FromUtf8(text, std::strlen(text));
    return qz::platform::ParseInt(wide.c_str());
}

qzSharedString DescriptionText(const char* text) {
    if (text == nullptr) {
        return qzSharedString();
    }
    const std::u16string wide = qz::platform::FromUtf8(text, std::strlen(text));
    return qzSharedString(wide.c_str());
}

void ReadColourAttributes(const char** attributes, float (&colour)[4]) {
    static constexpr const char* kChannels[4] = {"r", "g", "b", "a"};
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        // A name's place in `kChannels` is its index in `colour`: g="0.85" sets `colour[1]`.
        // Values are not clamped.
        for (int32_t c = 0; c < 4; ++c) {
            if (DescriptionNameIs(key, kChannels[c])) {
                colour[c] = DescriptionFloat(value);
            }
        }
    });
}
