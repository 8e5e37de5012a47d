/*
 * Reads force-feedback effects from text. The file's bytes are decoded from UTF-8 and cut into
 * lines, each line into words; an Effect line opens a new description and the setting lines after
 * it change the newest one. The result is all or nothing: descriptions gather in a local list and
 * reach the caller's vector only once the last line has passed.
 */
#include "input/joystick_effect_file.h"

#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstdlib>
#include <string>

using qz::platform::ForceEffectDescription;

namespace {

bool SameWord(const std::u16string& word, const char* expected) {
    return qzSharedString::FromWide(word.data(), static_cast<int32_t>(word.size()))
        .EqualsNoCase(qzSharedString::FromNarrow(expected));
}

bool ParseNumber(const std::u16string& word, int32_t& value) {
    // Eleven characters hold the longest 32-bit number, -2147483648, and can't overflow strtoll;
    // 99999999999 still gets in and is clamped to 2147483647.
    if (word.empty() || word.size() > 11) {
        return false;
    }
    std::string narrow;
    for (char16_t ch : word) {
        if (!(ch == u'-' || ch == u'+' || (ch >= u'0' && ch <= u'9'))) {
            return false;
        }
        narrow.push_back(static_cast<char>(ch));
    }
    char* end = nullptr;
    const long long parsed = std::strtoll(narrow.c_str(), &end, 10);
    // Signs in the wrong place pass the character check but stop strtoll early: for "1-2" `end`
    // points at the minus, for a lone "-" at its start.
    if (*end != 0) {
        return false;
    }
    value = static_cast<int32_t>(std::clamp<long long>(parsed, INT32_MIN, INT32_MAX));
    return true;
}

std::vector<std::u16string> Words(const std::u16string& line) {
    std::vector<std::u16string> words;
    std::u16string word;
    for (char16_t ch : line) {
        // A "//" counts only at the start of a word: the first slash is then waiting in `word`,
        // and clear() drops it.
        if (ch == u';' || (ch == u'/' && word == u"/")) {
            word.clear();
            break;
        }
        if (ch == u' ' || ch == u'\t' || ch == u'\r') {
            if (!word.empty()) {
                words.push_back(word);
                word.clear();
            }
        } else {
            word.push_back(ch);
        }
    }
    if (!word.empty() && word != u"/") {
        words.push_back(word);
    }
    return words;
}

}  // namespace

int32_t ParseJoystickEffects(const std::u16string& text,
                             std::vector<ForceEffectDescription>& effects) {
    // The index becomes the enum value, so the order must match ForceEffectDescription::Type: Ramp
    // is 6.
    static const char* const kTypes[] = {"Constant",   "Sine",         "Square",  "Triangle",
                                         "SawtoothUp", "SawtoothDown", "Ramp",    "Spring",
                                         "Damper",     "Inertia",      "Friction"};
    std::vector<ForceEffectDescription> read;
    size_t start = 0;
    // `start` may equal the size, which gives a last empty line; one further and substr would
    // throw.
    while (start <= text.size()) {
        size_t end = text.find_first_of(u"\r\n", start);  // CR LF leaves an empty line
        if (end == std::u16string::npos) {
            end = text.size();
        }
        const std::vector<std::u16string> words = Words(text.substr(start, end - start));
        start = end + 1;
        if (words.empty()) {
            continue;
        }
        if (words.size() != 2) {
            return kEffectFileInvalid;
        }
        if (SameWord(words[0], "Effect")) {
            bool known = false;
            for (size_t i = 0; i < std::size(kTypes); ++i) {
                if (SameWord(words[1], kTypes[i])) {
                    ForceEffectDescription effect;
                    effect.type = static_cast<ForceEffectDescription::Type>(i);
                    read.push_back(effect);
                    known = true;
                }
            }
            if (!known) {
                return kEffectFileInvalid;
            }
            continue;
        }
        int32_t value = 0;
        // A setting needs an effect to apply to, and read.back() on an empty list would be
        // undefined.
        if (read.empty() || !ParseNumber(words[1], value)) {
            return kEffectFileInvalid;
        }
        ForceEffectDescription& effect = read.back();
        if (SameWord(words[0], "Magnitude")) {
            effect.magnitude = std::clamp(value, -10000, 10000);
        } else if (SameWord(words[0], "EndMagnitude")) {
            effect.endMagnitude = std::clamp(value, -10000, 10000);
        } else if (SameWord(words[0], "Period")) {
            effect.periodMs = std::clamp(value, 1, 65535);
        } else if (SameWord(words[0], "Duration")) {
            // A negative number of whatever size is stored as -1; 0 stays 0.
            effect.durationMs = value < 0 ? -1 : value;
        } else if (SameWord(words[0], "Gain")) {
            effect.gain = std::clamp(value, 0, 10000);
        } else if (SameWord(words[0], "Direction")) {
            // The remainder keeps the sign of the value, so a full turn is added before the second
            // one: -9000 becomes 27000, 45000 becomes 9000.
            effect.directionCentidegrees = ((value % 36000) + 36000) % 36000;
        } else {
            return kEffectFileInvalid;
        }
    }
    effects.insert(effects.end(), read.begin(), read.end());
    return kEffectFileOk;
}

int32_t ReadJoystickEffectFile(const qzSharedString& name,
                               std::vector<ForceEffectDescription>& effects) {
    std::unique_ptr<qzInputStream> stream = OpenFile(name);
    if (!stream || stream->Size() < 0) {
        return kEffectFileNotFound;
    }
    // Effect files are a few lines; anything larger is not one.
    if (stream->Size() > 65536) {
        return kEffectFileInvalid;
    }
    std::string bytes(static_cast<size_t>(stream->Size()), '\0');
    // An empty file is valid: nothing is read and it yields no effects.
    if (!bytes.empty()) {
        stream->ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    }
    return ParseJoystickEffects(qz::platform::FromUtf8(bytes.data(), bytes.size()), effects);
}
