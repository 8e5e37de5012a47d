// The font registry and the reading of "Fonts\Fonts.qzFont" (XML, through expat).
//
// The game's font files are copied from the data tree's Fonts folder to "Fonts\Cache" under
// the write folder and made available to the glyph renderer by their full path while the list
// is parsed (the first page of every font is rendered during the parse), then forgotten again.
// A Type 1 font is read from its .PFB file; its .PFM metrics file needs no call of its own.
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/output_stream.h"
#include "foundation/property_list.h"
#include "platform/font/glyph_face.h"
#include "platform/os/file.h"
#include "platform/text/text.h"
#include "video/font.h"

#include <expat.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include <map>
#include <set>
#include <vector>

namespace {

struct NameLess {
    bool operator()(const qzSharedString& a, const qzSharedString& b) const {
        return a.LessNoCase(b);
    }
};

using FontRegistry = std::map<qzSharedString, qzFontDesc, NameLess>;

FontRegistry& Registry() {
    static FontRegistry registry;
    return registry;
}

qzFont*& DefaultFontSlot() {
    static qzFont* font = nullptr;
    return font;
}

uint32_t& Generation() {
    static uint32_t generation = 1;
    return generation;
}

std::string WriteFolderPath(const qzSharedString& relative) {
    const qzSharedString path = g_Variables.Get(u"WritePath").Text().Concat(relative);
    return qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
}

qzSharedString FromUtf8(const char* text) {
    const std::u16string wide = qz::platform::FromUtf8(text, std::char_traits<char>::length(text));
    return qzSharedString::FromWide(wide.data(), static_cast<int32_t>(wide.size()));
}

// The ranges a font's values are held to: a page is drawn at the size, blurred once per unit
// of AA and outlined OutLine pixels wide, so values past these make start-up take minutes or
// never end (a size below 1 never finds its page height).
constexpr int32_t kMaxFontSize = 256;
constexpr float kMaxBlurPasses = 8.0f;
constexpr float kMaxOutline = 16.0f;
constexpr int32_t kMaxLineSpacing = 4 * kMaxFontSize;
// Fonts made from one list at most; entries that share another's look cost nothing.
constexpr size_t kMaxListedFonts = 32;

const char* const kFontListName = "Fonts\\Fonts.qzFont";

int32_t ClampedInt(const qzSharedString& attribute, const qzSharedString& value, int32_t low,
                   int32_t high) {
    const int32_t read = value.ToInt();
    const int32_t kept = std::clamp(read, low, high);
    if (kept != read) {
        ConsolePrintf(&g_Console, "%s: %ls=\"%ls\" is outside %d to %d; %d is used", kFontListName,
                      attribute.CStr(), value.CStr(), low, high, kept);
    }
    return kept;
}

float ClampedFloat(const qzSharedString& attribute, const qzSharedString& value, float high) {
    const float read = value.ToFloat();
    const float kept = std::isnan(read) ? 0.0f : std::clamp(read, 0.0f, high);
    if (kept != read) {
        ConsolePrintf(&g_Console, "%s: %ls=\"%ls\" is outside 0 to %g; %g is used", kFontListName,
                      attribute.CStr(), value.CStr(), static_cast<double>(high),
                      static_cast<double>(kept));
    }
    return kept;
}

void ApplyAttribute(qzFontDesc& desc, qzSharedString& name, const qzSharedString& attribute,
                    const qzSharedString& value) {
    const auto is = [&](const char16_t* text) { return attribute.EqualsNoCase(text); };
    if (is(u"Name")) {
        name = value;
    } else if (is(u"Font")) {
        desc.face = value;
    } else if (is(u"Size")) {
        desc.size = ClampedInt(attribute, value, 1, kMaxFontSize);
        desc.lineSpacing = static_cast<int32_t>(static_cast<float>(desc.size) * 1.25f);
    } else if (is(u"LineSpacing")) {
        desc.lineSpacing = ClampedInt(attribute, value, -kMaxLineSpacing, kMaxLineSpacing);
    } else if (is(u"Bold")) {
        desc.bold = value.ToInt() != 0;
    } else if (is(u"AA")) {
        desc.blur = ClampedFloat(attribute, value, kMaxBlurPasses);
    } else if (is(u"OutLine")) {
        desc.outline = ClampedFloat(attribute, value, kMaxOutline);
    } else if (is(u"Color1r")) {
        desc.colour1.r = value.ToFloat() / 255.0f;
    } else if (is(u"Color1g")) {
        desc.colour1.g = value.ToFloat() / 255.0f;
    } else if (is(u"Color1b")) {
        desc.colour1.b = value.ToFloat() / 255.0f;
    } else if (is(u"Color2r")) {
        desc.colour2.r = value.ToFloat() / 255.0f;
    } else if (is(u"Color2g")) {
        desc.colour2.g = value.ToFloat() / 255.0f;
    } else if (is(u"Color2b")) {
        desc.colour2.b = value.ToFloat() / 255.0f;
    } else if (is(u"Color2a")) {
        desc.colour2.a = value.ToFloat() / 255.0f;
    }
}

// Entries read from one list at most: each is compared with those registered before it.
constexpr size_t kMaxListEntries = 1024;

void XMLCALL OnFontElement(void* userData, const XML_Char* element, const XML_Char** attributes) {
    if (!FromUtf8(element).EqualsNoCase(u"Font")) {
        return;
    }
    auto* entries = static_cast<std::vector<qzFontListEntry>*>(userData);
    if (entries->size() >= kMaxListEntries) {
        if (entries->size() == kMaxListEntries) {
            ConsolePrintf(&g_Console, "%s: more than %d entries; the rest is not read",
                          kFontListName, static_cast<int>(kMaxListEntries));
            entries->emplace_back();  // the mark that the message was given
        }
        return;
    }
    qzFontListEntry& entry = entries->emplace_back();
    entry.name = u"Undefined";
    for (int i = 0; attributes[i] && attributes[i + 1]; i += 2) {
        ApplyAttribute(entry.desc, entry.name, FromUtf8(attributes[i]),
                       FromUtf8(attributes[i + 1]));
    }
}

void XMLCALL OnFontElementEnd(void*, const XML_Char*) {}

// Registers one entry of the list: under its name, with the font of an earlier entry that looks
// the same, else with a font of its own while the list may still make one.
void RegisterListedFont(qzVideo* video, const qzFontListEntry& entry, size_t& made) {
    FontRegistry& registry = Registry();
    qzFontDesc desc = entry.desc;
    bool shared = false;
    for (const auto& [registered, other] : registry) {
        if (qzFontDesc::Equals(other, desc)) {
            desc.font = other.font;
            shared = true;
            break;
        }
    }
    if (!shared) {
        if (made >= kMaxListedFonts) {
            if (made++ == kMaxListedFonts) {
                ConsolePrintf(&g_Console,
                              "%s: more than %d fonts; %ls and the fonts after it are not made",
                              kFontListName, static_cast<int>(kMaxListedFonts), entry.name.CStr());
            }
            return;
        }
        ++made;
        desc.font = CreateFontWithCharsets(video, entry.name, 31, desc);
        desc.font->lineSpacing = desc.lineSpacing;
    }
    // A name already registered keeps its entry; a font made for it alone is not kept.
    if (!registry.emplace(entry.name, desc).second && !shared) {
        delete desc.font;
    }
}

// Copies the data tree's font files under the write folder; their write-folder names.
std::vector<qzSharedString> CopyFontFiles() {
    std::vector<qzSharedString> names;
    for (const char16_t* pattern :
         {u"Fonts\\*.TTF", u"Fonts\\*.OTF", u"Fonts\\*.PFB", u"Fonts\\*.PFM"}) {
        FindFiles(names, pattern, false, false);
    }
    std::vector<qzSharedString> cached;
    for (const qzSharedString& name : names) {
        auto source = OpenFile(qzSharedString(u"Fonts\\").Concat(name));
        std::vector<char> bytes(static_cast<size_t>(std::max(source->Size(), 0)));
        if (source->Size() < 0 ||
            source->ReadBytes(bytes.data(), static_cast<int32_t>(bytes.size())) !=
                static_cast<int32_t>(bytes.size())) {
            ConsolePrintf(&g_Console, "Fonts\\%ls could not be read", name.CStr());
            continue;
        }
        const qzSharedString target = qzSharedString(u"Fonts\\Cache\\").Concat(name);
        auto output = OpenFileForWrite(target, -1);
        if (output->Write(bytes.data(), static_cast<int32_t>(bytes.size())) !=
                static_cast<int32_t>(bytes.size()) ||
            output->Flush() != 0) {
            ConsolePrintf(&g_Console, "%ls could not be written", target.CStr());
            continue;
        }
        cached.push_back(target);
    }
    return cached;
}

}  // namespace

bool ReadFontList(const char* text, size_t size, std::vector<qzFontListEntry>& entries) {
    entries.clear();
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (!parser) {
        return false;
    }
    XML_SetUserData(parser, &entries);
    XML_SetElementHandler(parser, OnFontElement, OnFontElementEnd);
    const bool ok = size <= static_cast<size_t>(INT_MAX) &&
                    XML_Parse(parser, text, static_cast<int>(size), 1) != XML_STATUS_ERROR;
    if (!ok) {
        ConsolePrintfLevel1(&g_Console, "Font reading error");
    }
    XML_ParserFree(parser);
    if (entries.size() > kMaxListEntries) {
        entries.resize(kMaxListEntries);
    }
    return ok;
}

bool AddFontFile(const qzSharedString& path) {
    return qz::platform::AddFontFile(WriteFolderPath(path));
}

bool RemoveFontFile(const qzSharedString& path) {
    return qz::platform::RemoveFontFile(WriteFolderPath(path));
}

void LoadFonts(qzVideo* video) {
    std::vector<qzSharedString> files = CopyFontFiles();
    for (const qzSharedString& file : files) {
        if (!file.EndsWithNoCase(u".PFM")) {
            AddFontFile(file);
        }
    }

    auto list = OpenFile(u"Fonts\\Fonts.qzFont");
    std::vector<char> text(static_cast<size_t>(std::max(list->Size(), 0)));
    if (!text.empty()) {
        text.resize(
            static_cast<size_t>(list->ReadBytes(text.data(), static_cast<int32_t>(text.size()))));
    }
    std::vector<qzFontListEntry> entries;
    ReadFontList(text.data(), text.size(), entries);
    size_t made = 0;
    for (const qzFontListEntry& entry : entries) {
        RegisterListedFont(video, entry, made);
    }

    if (qzFont* font = FindFontByCString(u"DefaultFont");
        font && Registry().count(u"DefaultFont")) {
        DefaultFontSlot() = font;
    }
    ++Generation();
    for (const qzSharedString& file : files) {
        RemoveFontFile(file);
    }
}

qzFont* FindFont(const qzSharedString& name) {
    const FontRegistry& registry = Registry();
    const auto found = registry.find(name);
    return found != registry.end() ? found->second.font : DefaultFontSlot();
}

uint32_t FontRegistryGeneration() {
    return Generation();
}

qzFont* FindFontByCString(const char16_t* name) {
    return FindFont(qzSharedString(name));
}

qzFont* DefaultFont() {
    return DefaultFontSlot();
}

void ReleaseFonts() {
    std::set<qzFont*> fonts;
    for (const auto& [name, desc] : Registry()) {
        fonts.insert(desc.font);
    }
    Registry().clear();
    DefaultFontSlot() = nullptr;
    ++Generation();
    for (qzFont* font : fonts) {
        delete font;
    }
}
