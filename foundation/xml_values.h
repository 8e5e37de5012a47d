// Names and values of XML elements and attributes as the project's XML readers take them:
// names compare ignoring ASCII letter case, a value's text is the parser's bytes widened one to a
// character, and a number is the leading number of the text (0 when there is none).
//
//     if (XmlNameIs(attributes[i], "LapCount")) race.lapCount = XmlInt(attributes[i + 1]);
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <string_view>

inline bool XmlNameIs(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x - 'A' + 'a');
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y - 'A' + 'a');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

inline qzSharedString XmlText(const char* value) {
    return qzSharedString::FromNarrow(value);
}

inline int32_t XmlInt(const char* value) {
    return ParseInt(XmlText(value).CStr());
}

inline float XmlFloat(const char* value) {
    return ParseFloat(XmlText(value).CStr());
}
