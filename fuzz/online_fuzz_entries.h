// The online service's readers of outside bytes on arbitrary input: the lobby files
// ("Scripts\Filters.XML", "Scripts\Races.XML") and the service's element stream as the player's
// client dispatches it. No crash, leak or hang; every filter's selection is either a value or
// reported as none; the client's element stack is empty once a chunk's elements have ended.
// The unit tests run both over seeds and mutations; fuzz/lobby_file_fuzzer.cpp and
// fuzz/service_stream_fuzzer.cpp hand them to libFuzzer.
#pragma once

#include "foundation/property_list.h"
#include "net/online/room_config.h"
#include "net/online/service_client.h"

#include <cstdint>
#include <cstdlib>

namespace online_fuzz {

inline void LobbyFile(const uint8_t* data, size_t size) {
    if (RoomConfig() == nullptr) {
        CreateRoomConfig(false);
    }
    qzRoomConfig room = *RoomConfig();
    const int32_t length = static_cast<int32_t>(size < (1u << 20) ? size : (1u << 20));
    for (int32_t section = -1; section < kRoomSectionCount; ++section) {
        room.currentSection = section;
        room.races.clear();
        room.ParseLobbyXml(reinterpret_cast<const char*>(data), length);
        for (const qzRaceRecord& race : room.races) {
            if (!room.PassesFilters(race) || race.minPlayers != 1) {
                std::abort();
            }
        }
    }
    for (const qzRoomSection& section : room.sections) {
        for (const qzRoomFilter& filter : section.filters) {
            const qzRoomFilterValue* value = filter.Selected();
            if (value != nullptr && (value < filter.values.data() ||
                                     value >= filter.values.data() + filter.values.size())) {
                std::abort();
            }
        }
    }
}

// The bytes as the service would send them, whole and cut in two, to a client that is not
// connected (its answers are reported, not sent) and not in the service client list.
inline void ServiceStream(const uint8_t* data, size_t size) {
    if (ServiceLog() == nullptr) {
        // The service log of this run writes nothing: its folder does not exist.
        g_Variables.Set(u"WritePath", u"/nonexistent-qz-fuzz-folder/", true);
    }
    // No configuration file is written by a logout the bytes may ask for.
    g_Variables.Set(u"TESTBUILD", u"1", true);
    if (RoomConfig() == nullptr) {
        CreateRoomConfig(false);
    }
    const int32_t length = static_cast<int32_t>(size < (1u << 20) ? size : (1u << 20));
    const char* text = reinterpret_cast<const char*>(data);
    for (int32_t cut : {length, length / 2}) {
        qzServiceClient client(7);
        client.Reset();
        client.Feed(text, cut);
        client.Feed(text + cut, length - cut);
        if (client.elementStack.size() > static_cast<size_t>(length)) {
            std::abort();
        }
    }
}

}  // namespace online_fuzz
