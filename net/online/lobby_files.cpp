// The reader of the online lobby files ("Scripts\Filters.XML", "Scripts\Races.XML"): expat
// hands every element start to `qzRoomConfig::OnLobbyElement` (net/online/room_config.h).
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "net/online/room_config.h"

#include <expat.h>

#include <vector>

namespace {

void StartElement(void* user, const char* name, const char** attributes) {
    // expat hands back the pointer given to XML_SetUserData, so this cast holds only while that
    // pointer is a qzRoomConfig.
    static_cast<qzRoomConfig*>(user)->OnLobbyElement(name, attributes);
}

void EndElement(void*, const char*) {}

}  // namespace

bool qzRoomConfig::ParseLobbyXml(const char* bytes, int32_t length) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr) {
        return false;
    }
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, StartElement, EndElement);
    // The final 1 marks this buffer as the whole document, so an unclosed element or empty input
    // is an error. Elements before the error have already reached OnLobbyElement and are not
    // undone here.
    const bool parsed =
        XML_Parse(parser, bytes != nullptr ? bytes : "", length < 0 ? 0 : length, 1) !=
        XML_STATUS_ERROR;
    XML_ParserFree(parser);
    return parsed;
}

void qzRoomConfig::LoadXml(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> stream = OpenFile(path);
    // Tested before the cast to size_t below, where -1 would become an enormous vector size.
    if (stream->Size() < 0) {
        ConsolePrintf(&g_Console, "%ls is not readable", path.CStr());
        return;
    }
    std::vector<char> bytes(static_cast<size_t>(stream->Size()));
    // An empty file skips the read and passes the size test with 0, but the parser rejects it.
    const int32_t read = bytes.empty() ? 0 : stream->ReadBytes(bytes.data(), stream->Size());
    if (read != stream->Size() || !ParseLobbyXml(bytes.data(), read)) {
        ConsolePrintf(&g_Console, "%ls contains errors", path.CStr());
    }
}
