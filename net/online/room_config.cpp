/*
 * Builds and holds the single online session, fills it from the lobby files, and turns actions on
 * a race into menu changes or service requests. CreateRoomConfig has to run first, as RoomConfig()
 * is null before it. Building the session loads the section filters; RefreshRaces then reads the
 * local races, and OnLobbyElement lists those that pass the filters of currentSection, so the
 * section is chosen before the refresh. Enter and Leave split on the section: below 2 they work
 * with local menus, otherwise they go through ClientOf to the service client named by hostIndex.
 */
#include "net/online/room_config.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "menu/live_menu.h"
#include "menu/menu_messages.h"
#include "net/online/service_client.h"

#include <memory>
#include <string>

namespace {

std::unique_ptr<qzRoomConfig>& Holder() {
    static std::unique_ptr<qzRoomConfig> room;
    return room;
}

qzSharedString LanguageText(int32_t key) {
    return g_Engine.Language().GetText(key);
}

qzSharedString Attribute(const char** attributes, const char* name) {
    return GetXmlAttribute(attributes, name, qzSharedString());
}

// The service client of a race record, or null (said on the console) when there is none.
qzServiceClient* ClientOf(int32_t hostIndex) {
    std::vector<qzServiceClient*>& clients = ServiceClients();
    // Local races and FindRace's fallback carry hostIndex -1, so an online request on them ends
    // here; callers test for null before they send.
    if (hostIndex < 0 || static_cast<size_t>(hostIndex) >= clients.size()) {
        ConsolePrintf(&g_Console, "There is no online service client %d: the request is not sent",
                      static_cast<int>(hostIndex));
        return nullptr;
    }
    return clients[static_cast<size_t>(hostIndex)];
}

qzDialogStack* MenuStack(const qzSharedString& menuName) {
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console, "No main menu is open: %ls is not shown", menuName.CStr());
        return nullptr;
    }
    return &g_RootMenu->dialogStack;
}

}  // namespace

// --- The session -----------------------------------------------------------------------------

qzRoomConfig* RoomConfig() {
    return Holder().get();
}

bool CreateRoomConfig(bool online) {
    // The new session is complete before the holder takes it, so while its constructor reads the
    // lobby files RoomConfig() still gives the previous session, or null on the first call. The
    // assignment destroys the previous session, and pointers into it end here.
    Holder() = std::make_unique<qzRoomConfig>();
    qzRoomConfig& room = *Holder();
    // The field reads 0 while the clients are being replaced and becomes 1 once the set-up is
    // done, also when no clients were asked for.
    room.online = 0;
    if (online) {
        std::vector<qzServiceClient*>& clients = ServiceClients();
        for (qzServiceClient* client : clients) {
            delete client;
        }
        clients.clear();
        // Each client is given its own list position, 0 or 1, as its index. ClientOf looks up a
        // race's hostIndex by position, so the two must stay equal.
        for (int32_t index = 0; index < 2; ++index) {
            clients.push_back(new qzServiceClient(index));
        }
        AddServiceMessage(LanguageText(3500));
        AddServiceMessage(LanguageText(3502));
    }
    room.online = 1;
    return true;
}

void ReleaseRoomConfig() {
    // The clients go first, so the session can still be reached through RoomConfig() while they
    // are destroyed.
    std::vector<qzServiceClient*>& clients = ServiceClients();
    for (qzServiceClient* client : clients) {
        delete client;
    }
    clients.clear();
    Holder().reset();
}

qzSharedString SectionLobbyMenu(int32_t section) {
    // The order follows the section numbers: section 2 gives PlayMoney_Lobby.qzMenu.
    static const char16_t* const kMenus[kRoomSectionCount] = {
        u"Freeride.qzMenu", u"Training_Lobby.qzMenu", u"PlayMoney_Lobby.qzMenu",
        u"RealMoney_Lobby.qzMenu"};
    if (section < 0 || section >= kRoomSectionCount) {
        return qzSharedString();
    }
    return qzSharedString(kMenus[section]);
}

void PushOnlineMenuLink(const qzPropertyList& link) {
    if (qzDialogStack* stack = MenuStack(link.Get(u"Link").Text())) {
        PushMenuLink(link, stack);
    }
}

void PushOnlineMenu(const qzSharedString& menuName) {
    if (qzDialogStack* stack = MenuStack(menuName)) {
        PushMenuByName(menuName, stack);
    }
}

qzSharedString FormatServiceText(int32_t key, std::initializer_list<qzSharedString> arguments) {
    return FillServiceText(LanguageText(key), arguments);
}

// The conversion letter is not checked: %d takes the next text just as %ls does, and surplus texts
// are dropped. For example "%ls/%d, 100%%" with the single text "Ring" gives "Ring/, 100%".
qzSharedString FillServiceText(const qzSharedString& format,
                               std::initializer_list<qzSharedString> arguments) {
    const std::u16string_view text = format.View();
    const qzSharedString* next = arguments.begin();
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != u'%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Flags, width, precision and length letters up to the conversion letter.
        size_t end = i + 1;
        // A blank counts as a flag, so a plain percent sign in a language text has to be written
        // %%: "5% off" would take "% o" as a conversion and give "5", the next text and "ff".
        while (end < text.size() && std::u16string_view(u"-+ #0123456789.lhLzjt").find(text[end]) !=
                                        std::u16string_view::npos) {
            ++end;
        }
        // The text ended before a conversion letter, as in "Total %5": everything from the '%' on
        // is copied unchanged and no argument is used.
        if (end == text.size()) {
            out += text.substr(i);
            break;
        }
        if (next != arguments.end()) {
            out += next->View();
            ++next;
        }
        // The loop's increment then steps past the conversion letter. Inserted text is not scanned
        // again, so a '%' inside a room name stays as it is.
        i = end;
    }
    return qzSharedString::FromWide(out.data(), static_cast<int32_t>(out.size()));
}

qzRoomConfig::qzRoomConfig() {
    account.loginName = LanguageText(80032);
    static const char16_t* const kNames[kRoomSectionCount] = {u"SP Racing", u"SP Ghost",
                                                              u"MP Training", u"MP Racing"};
    for (int32_t i = 0; i < kRoomSectionCount; ++i) {
        sections[i].name = kNames[i];
    }
    LoadXml(u"Scripts\\Filters.XML");
    roomMap.Load(u"Misc\\RoomMap.cfg");
}

// Clearing the list ends references that FindRace gave out earlier. Filters are applied only while
// the file is read, so a changed filter value shows up after another call.
void qzRoomConfig::RefreshRaces() {
    races.clear();
    LoadXml(u"Scripts\\Races.XML");
}

// The pointer goes into values and is good only until that vector changes.
const qzRoomFilterValue* qzRoomFilter::Selected() const {
    if (selectedValue < 0 || static_cast<size_t>(selectedValue) >= values.size()) {
        return nullptr;
    }
    return &values[static_cast<size_t>(selectedValue)];
}

bool qzRoomConfig::PassesFilters(const qzRaceRecord& race) const {
    if (currentSection < 0 || currentSection >= kRoomSectionCount) {
        return true;
    }
    // All filters must agree, and the first mismatch rejects the race. A value matches as a
    // prefix: a Weather value "Su" accepts "Sunny" and rejects "Rain". A filter with some other
    // internal name rejects nothing.
    for (const qzRoomFilter& filter : sections[currentSection].filters) {
        const qzSharedString* field = nullptr;
        if (WideEqualsAsciiNoCase(filter.internalName, "City")) {
            field = &race.city;
        } else if (WideEqualsAsciiNoCase(filter.internalName, "Track")) {
            field = &race.track;
        } else if (WideEqualsAsciiNoCase(filter.internalName, "Weather")) {
            field = &race.weather;
        }
        const qzRoomFilterValue* value = filter.Selected();
        if (field != nullptr && value != nullptr && !field->StartsWithNoCase(value->internalName)) {
            return false;
        }
    }
    return true;
}

qzRaceRecord& qzRoomConfig::FindRace(const qzSharedString& name) {
    for (qzRaceRecord& race : races) {
        if (race.name.EqualsNoCase(name)) {
            return race;
        }
    }
    // One static record serves every miss and the next miss overwrites it, so the reference should
    // not be kept. Changes to it do not reach the race list. It takes the current section, which
    // makes Enter choose between local and online as for that section's races.
    static qzRaceRecord fallback;
    fallback = qzRaceRecord();
    fallback.name = name;
    fallback.section = currentSection;
    fallback.valid = 0;
    return fallback;
}

void qzRoomConfig::LeaveRoomScreen(bool clear) {
    // In sections below 2 Leave forgets the selection itself, so the clear flag matters only for
    // online rooms, whose name otherwise stays selected after the request.
    if (!selectedRaceName.IsEmpty()) {
        FindRace(selectedRaceName).Leave();
    }
    if (clear) {
        selectedRaceName = qzSharedString();
    }
}

int32_t qzRoomConfig::RoomMapKey(const qzSharedString& value) {
    qzVariable& named = roomMap.Get(value);
    // An empty value goes to the "Default" entry, and the result is 0 when that is not defined
    // either.
    if (!value.IsEmpty() && named.IsDefined()) {
        return named.GetInt(0);
    }
    qzVariable& fallback = roomMap.Get(u"Default");
    return fallback.IsDefined() ? fallback.GetInt(0) : 0;
}

// Nested elements arrive here one by one, so Zone, City and Track leave their values in the reader
// fields for the elements after them. The handler therefore depends on document order.
void qzRoomConfig::OnLobbyElement(const char* name, const char** attributes) {
    if (AsciiEqualsNoCase(name, "Zone")) {
        // The index is stored even when it is out of range: keeping the old one would add the
        // following filters to the previous zone. Before the first Zone the section is 0.
        readerSection_ = Attribute(attributes, "Index").ToInt();
        if (readerSection_ < 0 || readerSection_ >= kRoomSectionCount) {
            ConsolePrintf(&g_Console,
                          "Lobby files: zone %d does not exist; its filters are ignored",
                          static_cast<int>(readerSection_));
        }
        return;
    }
    const bool sectionValid = readerSection_ >= 0 && readerSection_ < kRoomSectionCount;
    if (AsciiEqualsNoCase(name, "RoomFilter")) {
        if (sectionValid) {
            qzRoomFilter filter;
            filter.displayText = LanguageText(Attribute(attributes, "Name").ToInt());
            filter.internalName = Attribute(attributes, "IntName");
            sections[readerSection_].filters.push_back(filter);
        }
    } else if (AsciiEqualsNoCase(name, "RoomFilterValue")) {
        if (sectionValid && !sections[readerSection_].filters.empty()) {
            qzRoomFilter& filter = sections[readerSection_].filters.back();
            filter.values.push_back({LanguageText(Attribute(attributes, "Name").ToInt()),
                                     Attribute(attributes, "IntName")});
            // The index is that of the value just added, so marking the third value gives 2. With
            // several defaults the last one wins; with none the index stays 0, the first value.
            if (WideEqualsAsciiNoCase(Attribute(attributes, "IsDefault"), "true")) {
                filter.selectedValue = static_cast<int32_t>(filter.values.size() - 1);
            }
        }
    } else if (AsciiEqualsNoCase(name, "City")) {
        readerCity_ = Attribute(attributes, "Name");
    } else if (AsciiEqualsNoCase(name, "Track")) {
        readerTrack_ = Attribute(attributes, "Name");
        readerManualGear_ = Attribute(attributes, "ForceManualGear").ToInt() != 0 ? 1 : 0;
    } else if (AsciiEqualsNoCase(name, "Atmosphere")) {
        qzRaceRecord race;
        // Rejected races are not added, so the number is the position in the filtered list: if the
        // first race is rejected and the second passes, the second is named "0".
        race.name = FormatString(u"%d", static_cast<int>(races.size()));
        race.section = currentSection;
        race.city = readerCity_;
        race.track = readerTrack_;
        race.weather = Attribute(attributes, "Name");
        race.minPlayers = 1;
        race.maxPlayers = 1;
        race.league = LanguageText(4000);
        race.bet = race.league;
        race.winTable = race.league;
        race.manualGear = readerManualGear_;
        if (PassesFilters(race)) {
            // Read before the push, because only the first listed race becomes the selection.
            const bool first = races.empty();
            races.push_back(race);
            if (first) {
                selectedRaceName = race.name;
            }
        }
    }
}

// --- Race record operations ------------------------------------------------------------------

qzSharedString qzRaceRecord::ScriptPath() const {
    return FormatString(u"Scripts\\%ls\\%ls.qzScript", city.CStr(), track.CStr());
}

void qzRaceRecord::Enter() {
    qzRoomConfig* room = RoomConfig();
    if (room == nullptr) {
        return;
    }
    if (section < 2) {
        room->selectedRaceName = name;
        qzPropertyList link;
        link.Set(u"Link", u"SPGameRoom.qzMenu");
        PushOnlineMenuLink(link);
        return;
    }
    // The online branch only sends the request; it neither selects the race nor opens a menu
    // itself.
    AddServiceMessage(FormatServiceText(3003, {name}));
    if (qzServiceClient* client = ClientOf(hostIndex)) {
        client->EnterRoom(name, foundPlayerName.IsEmpty());
    }
}

void qzRaceRecord::Leave() {
    qzRoomConfig* room = RoomConfig();
    if (room == nullptr) {
        return;
    }
    // The session's section decides here, whereas Enter goes by the record's own. With section -1
    // no lobby menu is found, but the selection is still forgotten.
    if (room->currentSection < 2) {
        const qzSharedString menu = SectionLobbyMenu(room->currentSection);
        if (!menu.IsEmpty()) {
            qzPropertyList link;
            link.Set(u"Link", menu);
            PushOnlineMenuLink(link);
        }
        room->selectedRaceName = qzSharedString();
        return;
    }
    const qzSharedString roomId = name;  // the record may change under the request
    AddServiceMessage(FormatServiceText(3006, {roomId}));
    if (qzServiceClient* client = ClientOf(hostIndex)) {
        client->LeaveRoom(roomId);
    }
}

void qzRaceRecord::SignIn() {
    AddServiceMessage(FormatServiceText(3009, {name}));
    if (qzServiceClient* client = ClientOf(hostIndex)) {
        client->SignIn();
    }
}

void qzRaceRecord::SetReady() {
    AddServiceMessage(FormatServiceText(3013, {name}));
    if (qzServiceClient* client = ClientOf(hostIndex)) {
        client->SetReady();
    }
}

void qzRaceRecord::SignOut() {
    if (qzServiceClient* client = ClientOf(hostIndex)) {
        client->SignOut();
    }
}
