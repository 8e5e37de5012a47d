/*
 * Turns the player's online actions into single-element requests and the service's elements into
 * local effects. A typical request method checks `sessionState`, builds its attributes, sends one
 * element and then sets a pending state of 10 or more, which holds back further state-bound
 * requests. Incoming data runs the other way: Update calls Receive, the element callbacks pick a
 * handler name from a table, and HandleReply acts on it. The clients share the session object, the
 * kept credentials and the current configuration file, so a login or logout on one client is seen
 * by the others. Login has to start at the first client in the list, because each login reply
 * starts the login of the next one.
 */
#include "net/online/service_client.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/base64.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "menu/live_menu.h"
#include "menu/menu_messages.h"
#include "net/online/room_config.h"
#include "net/online/rsa_encryption.h"
#include "net/online/online_career_link.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace {

constexpr float kPingSeconds = 600.0f;

// The credentials of the last login, which the next host's login reuses.
struct Credentials {
    qzSharedString userName;
    qzSharedString password;
};
// One copy serves all clients: the client that gets a login reply takes from here what the next
// client's Login needs.
Credentials& KeptCredentials() {
    static Credentials credentials;
    return credentials;
}

// The test build's start timer (TESTBUILD), made anew by every client.
std::optional<float>& StartTimer() {
    static std::optional<float> timer;
    return timer;
}

// Numbers below 9 are settled states, while a sent request sets one from 10 to 16. In state 1 a
// room may be entered; in state 11, with that entry pending, a second attempt is dropped.
bool IsIdle(const qzRoomConfig& room) {
    return room.sessionState < 9;
}

qzSharedString Text(const char* text) {
    return qzSharedString::FromNarrow(text);
}

// Section 2 gives "PlayMoney"; other numbers, unknown ones included, give "RealMoney", since
// nothing is range-checked here.
qzSharedString LobbySectionName(int32_t section) {
    return Text(section == 2 ? "PlayMoney" : "RealMoney");
}

qzSharedString LanguageText(int key) {
    return g_Engine.Language().GetText(key);
}

// A missing attribute yields the empty string passed as the default, so a caller cannot tell it
// from an attribute that was sent empty.
qzSharedString Attribute(const qzXmlElementEntry& entry, const char* name) {
    return GetXmlAttribute(entry.attributes, name, qzSharedString());
}

// A login name that is safe as a file name of the write folder.
bool IsPlainFileName(const qzSharedString& name) {
    // The empty test comes first so that the first character exists when it is read. Refusing a
    // leading dot also rules out "." and "..", and a name of 64 characters still passes while one
    // of 65 does not.
    if (name.IsEmpty() || name.CStr()[0] == u'.' || name.Length() > 64) {
        return false;
    }
    // Slashes, backslashes, colons and spaces are outside this set, so an accepted name cannot
    // lead out of the write folder. Letters beyond ASCII are refused too.
    for (char16_t unit : name.View()) {
        const bool plain = (unit >= u'a' && unit <= u'z') || (unit >= u'A' && unit <= u'Z') ||
                           (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_' ||
                           unit == u'.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

// The session the requests act on; null (said once) before `CreateRoomConfig`.
qzRoomConfig* Session() {
    qzRoomConfig* room = RoomConfig();
    static bool told = false;
    // The static flag limits the notice to once per run, because callers come here for nearly
    // every request. They have to handle the null themselves.
    if (room == nullptr && !told) {
        told = true;
        ConsolePrintf(&g_Console, "The online session does not exist: online requests are not sent");
    }
    return room;
}

// The menu receives the text key as decimal text, so 1529 travels as "1529" and the wording is
// looked up from the key, not passed along.
void ShowError(int32_t textKey) {
    qzPropertyList link;
    link.Set(u"Link", u"Error.qzMenu");
    link.Set(u"TextKey", FormatString(u"%d", static_cast<int>(textKey)));
    link.Set(u"NoCache", u"1");
    PushOnlineMenuLink(link);
}

struct DispatchEntry {
    const char* dispatchName;
    const char* handlerName;
};

// Maps an element's name to the handler that HandleReply tests for; the search ignores case and
// stops at the first match. Several names may share a handler, as "OnLeaveRoom" and "LeaveRoom"
// do. A name absent from this table is reported as unknown at the top level, so a new reply needs
// a row here as well as a branch in HandleReply.
constexpr DispatchEntry kDispatch[] = {
    {"OnLogin", "OnLogin"},
    {"Logout", "OnLogout"},
    {"OnError", "OnError"},
    {"OnGetAccount", "OnGetAccount"},
    {"OnSendTextMessage", "OnSendTextMessage"},
    {"DisplayTextMessage", "OnDisplayTextMessage"},
    {"OnSearchRooms", "OnSearchRooms"},
    {"OnChangedRooms", "OnChangedRooms"},
    {"OnSearchRoom", "OnSearchRoom"},
    {"OnSearchUsers", "OnSearchUsers"},
    {"OnEnterRoom", "OnEnterRoom"},
    {"OnLeaveRoom", "OnLeaveRoom"},
    {"LeaveRoom", "OnLeaveRoom"},
    {"OnSignIn", "OnSignIn"},
    {"OnSignOut", "OnSignOut"},
    {"GetReady", "OnGetReady"},
    {"OnSetReady", "OnSetReady"},
    {"StartGame", "OnStartGame"},
    {"DisplayGameResults", "OnDisplayGameResults"},
    {"OnSaveRoomFilters", "OnSaveRoomFilters"},
    {"OnGetRoomFilters", "OnGetRoomFilters"},
    {"OnRevenge", "OnRevenge"},
    {"DisplayRevenge", "OnDisplayRevenge"},
    {"Ping", "OnPing"},
};

}  // namespace

std::vector<qzServiceClient*>& ServiceClients() {
    static std::vector<qzServiceClient*> clients;
    return clients;
}

void AddServiceMessage(const qzSharedString& line) {
    if (qzRoomConfig* room = Session()) {
        room->messages.push_back(line);
    }
}

qzSharedString& CurrentConfigFile() {
    static qzSharedString file(u"Config.cfg");
    return file;
}

bool& RaceJoinPending() {
    static bool pending = false;
    return pending;
}

qzServiceClient::qzServiceClient(int32_t index)
    : qzServiceConnection(FormatString(u"TVL%d", static_cast<int>(index + 1))), hostIndex(index) {
    qzVariable& testBuild = g_Variables.Get(u"TESTBUILD");
    if (testBuild.IsDefined() && testBuild.GetInt(0) != 0) {
        StartTimer() = 1.0f;
    }
}

qzServiceClient::~qzServiceClient() = default;

// The settings are read at the moment of connecting, so a changed host or port takes effect at the
// next call. An undefined port variable gives port 0.
bool qzServiceClient::ConnectToConfiguredHost() {
    qzSharedString host =
        g_Variables.Get(FormatString(u"TVL_HOSTNAME%d", static_cast<int>(hostIndex))).Text();
    if (host.IsEmpty()) {
        host = u"127.0.0.1";
    }
    qzVariable& portVariable =
        g_Variables.Get(FormatString(u"TVL_PORT%d", static_cast<int>(hostIndex)));
    return Connect(host, portVariable.IsDefined() ? portVariable.GetInt(0) : 0);
}

void qzServiceClient::Update(float frameTime) {
    // Receiving comes first, so replies that arrived since the last frame are handled, and may
    // have changed the session or closed the socket, before the ping is considered.
    Receive(frameTime);
    pingTimer += frameTime;
    // Resetting to zero instead of subtracting the interval means that one very long frame leads
    // to one ping, not to a burst of overdue ones.
    if (pingTimer > kPingSeconds) {
        pingTimer = 0.0f;
        SendElement(u"OnPing", qzSharedString());
    }
    std::optional<float>& timer = StartTimer();
    if (timer) {
        *timer -= frameTime;
        if (*timer < 0.0f && RaceJoinPending()) {
            RaceJoinPending() = false;
            static bool told = false;
            if (!told) {
                told = true;
                ConsolePrintf(&g_Console,
                              "Joining an online race is not available yet: this version has no "
                              "online game start");
            }
        }
    }
}

// --- Requests --------------------------------------------------------------------------------

void qzServiceClient::Login(const qzSharedString& userName, const qzSharedString& password,
                            const qzSharedString& sessionId) {
    // Stored before anything can fail, because OnLogin passes these same values to the next client
    // once this host has answered.
    KeptCredentials() = {userName, password};
    // The name is kept in a variable and the configuration is written before encryption, so it is
    // remembered even if a key turns out to be unusable. CompleteLogin reads it back to choose the
    // player's file. The password is not put into a variable.
    g_Variables.Set(u"TVL_LOGIN", userName, true);
    g_Variables.WriteConfig(CurrentConfigFile());

    qzSharedString encryptedName;
    qzSharedString encryptedPassword;
    qzSharedString error;
    const qzSharedString keyB = g_Variables.Get(u"TVL_PUBLICKEY_B").Text();
    const qzSharedString keyA = g_Variables.Get(u"TVL_PUBLICKEY_A").Text();
    // The narrow copy is a temporary that lives until the end of this statement, and the string
    // has taken its bytes by then. The length is passed explicitly, so the copy does not depend on
    // a terminator.
    const std::string narrowName(userName.NewNarrow().get(), static_cast<size_t>(userName.Length()));
    const std::string narrowPassword(password.NewNarrow().get(),
                                     static_cast<size_t>(password.Length()));
    // Both values are encrypted before the first attribute is built. If either step fails, nothing
    // is sent and `sessionState` keeps its value, so the login can be tried again.
    if (!RsaEncryptWithXmlKey(keyB, narrowName, encryptedName, error)) {
        ConsolePrintf(&g_Console, "^1%ls: the login is not sent: TVL_PUBLICKEY_B: %ls",
                      Name().CStr(), error.CStr());
        return;
    }
    if (!RsaEncryptWithXmlKey(keyA, narrowPassword, encryptedPassword, error)) {
        ConsolePrintf(&g_Console, "^1%ls: the login is not sent: TVL_PUBLICKEY_A: %ls",
                      Name().CStr(), error.CStr());
        return;
    }
    qzServiceAttributes attributes;
    attributes.Add("SessionId", sessionId);
    attributes.Add("Magic", g_Variables.Get(u"TVL_MAGIC").Text());
    attributes.Add("Username", encryptedName);
    attributes.Add("Password", encryptedPassword);
    SendElement(u"Login", attributes.Text());
    if (qzRoomConfig* room = Session()) {
        // Marks the login as pending for each host in turn; CompleteLogin replaces it with 1 after
        // the last host. Logout also tests for 10 to recognise a login that never finished.
        room->sessionState = 10;
    }
}

void qzServiceClient::Logout(bool reportLoss) {
    qzRoomConfig* room = Session();
    // The old state is saved before it is cleared, because the end of this method needs it to
    // decide whether the player sees the login menu.
    const int32_t before = room != nullptr ? room->sessionState : 0;
    if (room != nullptr) {
        room->sessionState = 0;
    }
    // A lost connection has nobody to tell.
    if (!reportLoss || IsConnected()) {
        SendElement(u"Logout", qzSharedString());
    }
    if (room != nullptr) {
        room->loggedIn = 0;
    }
    // The shared file name goes back to the default before loading, so the write below goes to
    // "Config.cfg" and leaves the player's own file as it was.
    CurrentConfigFile() = u"Config.cfg";
    if (g_CommandQueue.LoadFile(CurrentConfigFile(), false)) {
        g_CommandQueue.Run();
    }
    g_Variables.WriteConfig(CurrentConfigFile());
    CloseSocket();
    if (room != nullptr) {
        *room = qzRoomConfig();
    }
    SetOnlineCurrentRaceName(u"Invalid");
    // The login menu opens only if a session was really running. When both connections drop, the
    // first call finds for example state 1 and opens the menu, while the second finds 0 and stays
    // silent. A login still pending (10) opens nothing either.
    if (before != 0 && before != 10) {
        PushOnlineMenu(u"Login.qzMenu");
        if (reportLoss) {
            ShowError(1529);
        }
    }
}

void qzServiceClient::UnRegisterSearchRooms() {
    SendElement(u"UnRegisterSearchRooms", qzSharedString());
}

void qzServiceClient::RegisterSearchRooms() {
    qzRoomConfig* room = Session();
    if (room == nullptr) {
        return;
    }
    const int32_t section = room->currentSection;
    // Sections below 2 have no room search at the service, so the old registration is withdrawn
    // and the race list refreshed locally. The upper bound also keeps the index into `sections`
    // valid.
    if (section < 2 || section >= kRoomSectionCount) {
        UnRegisterSearchRooms();
        room->RefreshRaces();
        return;
    }
    qzServiceAttributes attributes;
    attributes.Add("LobbySection", LobbySectionName(section));
    for (const qzRoomFilter& filter : room->sections[section].filters) {
        const qzRoomFilterValue* value = filter.Selected();
        // A filter without a selected value or without an internal name cannot form an attribute
        // and is left out; the remaining ones are still sent.
        if (value == nullptr || filter.internalName.IsEmpty()) {
            continue;
        }
        // Held in a variable because Add takes a bare pointer: the characters must live until that
        // call has copied them into the attribute text.
        const std::unique_ptr<char[]> name = filter.internalName.NewNarrow();
        attributes.Add(name.get(), value->internalName);
    }
    SendElement(u"RegisterSearchRooms", attributes.Text());
}

void qzServiceClient::EnterRoom(const qzSharedString& roomId, bool allowFull) {
    qzRoomConfig* room = Session();
    if (room == nullptr || !IsIdle(*room)) {
        return;
    }
    room->selectedRaceName = roomId;
    // The request repeats the room's properties from the local race record, not just its id, so
    // the record should be current when this is called.
    const qzRaceRecord& race = room->FindRace(roomId);
    qzServiceAttributes attributes;
    attributes.Add("RoomID", roomId);
    attributes.Add("City", race.city);
    attributes.Add("Weather", race.weather);
    attributes.Add("Track", race.track);
    attributes.Add("League", race.league);
    attributes.Add("Bet", race.bet);
    attributes.Add("LobbySection", LobbySectionName(race.section));
    attributes.Add("WinTable", race.winTable);
    attributes.Add("MinPlayers", race.minPlayers);
    attributes.Add("MaxPlayers", race.maxPlayers);
    // The flag is inverted on the way out: `allowFull` true sends "false", which asks the service
    // not to answer a full room with an error.
    attributes.Add("FullRoomThrowsError", Text(allowFull ? "false" : "true"));
    SendElement(u"EnterRoom", attributes.Text());
    room->sessionState = 11;
}

void qzServiceClient::LeaveRoom(const qzSharedString& roomId) {
    qzRoomConfig* room = Session();
    if (room == nullptr || !IsIdle(*room)) {
        return;
    }
    qzServiceAttributes attributes;
    attributes.Add("RoomID", roomId);
    SendElement(u"LeaveRoom", attributes.Text());
    room->sessionState = 12;
}

void qzServiceClient::SignIn() {
    qzRoomConfig* room = Session();
    if (room == nullptr || !IsIdle(*room)) {
        return;
    }
    SendElement(u"SignIn", qzSharedString());
    room->sessionState = 13;
}

void qzServiceClient::SignOut() {
    qzRoomConfig* room = Session();
    if (room == nullptr || !IsIdle(*room)) {
        return;
    }
    SendElement(u"SignOut", qzSharedString());
    room->sessionState = 14;
}

void qzServiceClient::SetReady() {
    qzRoomConfig* room = Session();
    // State 6 is below 9 and so counts as idle, yet it must not send "SetReady"; it therefore
    // needs its own test here.
    if (room == nullptr || !IsIdle(*room) || room->sessionState == 6) {
        return;
    }
    SendElement(u"SetReady", qzSharedString());
    room->sessionState = 15;
}

void qzServiceClient::Revenge() {
    qzRoomConfig* room = Session();
    if (room == nullptr || room->sessionState > 8) {
        return;
    }
    SendElement(u"Revenge", qzSharedString());
    room->sessionState = 16;
}

void qzServiceClient::GetRoomFilters(bool onlyDefaults) {
    // One request goes out per lobby section. No state is checked or set, which lets CompleteLogin
    // call this while it is still finishing the login.
    for (const char* section : {"RealMoney", "PlayMoney"}) {
        qzServiceAttributes attributes;
        attributes.Add("Language", Text("English"));
        attributes.Add("LobbySection", Text(section));
        attributes.Add("OnlyDefault", Text(onlyDefaults ? "true" : "false"));
        SendElement(u"GetRoomFilters", attributes.Text());
    }
}

void qzServiceClient::SendTextMessage(const qzSharedString& text) {
    qzServiceAttributes attributes;
    // Base64 keeps quotes, line breaks and non-ASCII characters of the chat text out of the XML
    // attribute.
    attributes.Add("Text", Base64EncodeString(text));
    SendElement(u"SendTextMessage", attributes.Text());
    if (qzRoomConfig* room = Session()) {
        // The player's own line, such as "Ann: hello", is added here at once, because HandleReply
        // does nothing with the "OnSendTextMessage" acknowledgement.
        qzSharedString line = room->account.loginName;
        line.Append(qzSharedString(u": "));
        line.Append(text);
        room->chatLines.push_back(line);
    }
}

void qzServiceClient::SearchUsers(const qzSharedString& userName) {
    if (qzRoomConfig* room = Session()) {
        // The race list is emptied before the request goes out, so rooms from an earlier search
        // are gone while the user search runs.
        room->races.clear();
    }
    qzServiceAttributes attributes;
    attributes.Add("UserName", userName);
    SendElement(u"SearchUsers", attributes.Text());
}

// --- Received elements -----------------------------------------------------------------------

void qzServiceClient::OnElementStart(const qzSharedString& name, const char** attributes) {
    // A nested element is looked up under the outermost open element: a child "Room" inside
    // "OnSearchRooms" gets that handler and keeps "Room" as its own name. The reference may point
    // into the stack, so it must not be read after the push_back below, which can move the
    // entries.
    const qzSharedString& dispatchName =
        elementStack.empty() ? name : elementStack.front().elementName;
    for (const DispatchEntry& entry : kDispatch) {
        if (WideEqualsAsciiNoCase(dispatchName, entry.dispatchName)) {
            elementStack.push_back({attributes, Text(entry.handlerName), name});
            HandleReply(elementStack.back());
            if (!elementStack.empty()) {
                // The attribute array belongs to the caller, so the pointer is cleared once the
                // handler is done and later readers of the stack find null. The stack is tested
                // again because a handler may have changed it.
                elementStack.back().attributes = nullptr;
            }
            return;
        }
    }
    if (elementStack.empty() && WideEqualsAsciiNoCase(name, "Root")) {
        return;  // the reader's own document element
    }
    // Reached only with an empty stack, since the outermost open element already matched the
    // table. Unknown elements are therefore not pushed, and their end finds nothing to pop.
    ConsolePrintf(&g_Console, "Received unknown TVL message: %ls", name.CStr());
}

void qzServiceClient::OnElementEnd(const qzSharedString& name) {
    // For these lists the handler gets a final call with the element name "Execute" and no
    // attributes, made before the pop because it takes the handler name from the stack. The entry
    // is a local one and is not pushed.
    for (const char* list : {"OnSearchRooms", "OnSearchRoom", "OnSearchUsers"}) {
        if (WideEqualsAsciiNoCase(name, list) && !elementStack.empty()) {
            qzXmlElementEntry closing{nullptr, elementStack.front().handlerName, Text("Execute")};
            HandleReply(closing);
            break;
        }
    }
    if (!elementStack.empty()) {
        elementStack.pop_back();
    }
}

// Children arrive with their parent's handler name, so the branches that act also compare the
// element's own name. Without that, a child inside "OnError" would be handled as a second error.
void qzServiceClient::HandleReply(qzXmlElementEntry& entry) {
    const qzSharedString& handler = entry.handlerName;
    if (WideEqualsAsciiNoCase(handler, "OnLogin")) {
        if (WideEqualsAsciiNoCase(entry.elementName, "OnLogin")) {
            OnLogin(entry);
        }
    } else if (WideEqualsAsciiNoCase(handler, "OnError")) {
        if (WideEqualsAsciiNoCase(entry.elementName, "OnError")) {
            OnError(entry);
        }
    } else if (WideEqualsAsciiNoCase(handler, "OnLogout")) {
        if (WideEqualsAsciiNoCase(entry.elementName, "Logout")) {
            qzRoomConfig* room = Session();
            // The reason is translated before Logout, which replaces the session object with a
            // fresh one.
            const int32_t key =
                room != nullptr ? room->RoomMapKey(Attribute(entry, "Reason")) : 0;
            ShowError(key);
            Logout(false);
        }
    } else if (WideEqualsAsciiNoCase(handler, "OnPing")) {
        if (WideEqualsAsciiNoCase(entry.elementName, "Ping")) {
            SendElement(u"OnPing", qzSharedString());
        }
    } else if (WideEqualsAsciiNoCase(handler, "OnSendTextMessage") ||
               WideEqualsAsciiNoCase(handler, "OnSaveRoomFilters")) {
        // Acknowledgements: nothing to do.
    } else {
        static std::set<std::u16string> told;
        // The insert succeeds only for a handler name not seen before. The children of a list and
        // its "Execute" call share the name of the opening element, so they add no further lines.
        if (told.insert(std::u16string(handler.View())).second) {
            ConsolePrintf(&g_Console,
                          "Received TVL message %ls: handling it is not available yet: this "
                          "version has no online lobby, room or race screens",
                          entry.elementName.CStr());
        }
    }
}

void qzServiceClient::OnLogin(qzXmlElementEntry& entry) {
    const qzSharedString sessionId = Attribute(entry, "SessionId");
    std::vector<qzServiceClient*>& clients = ServiceClients();
    size_t position = 0;
    // The position in the list decides what follows. With two clients, a reply to the one at
    // position 0 starts the login at position 1; a reply at position 1 has no successor and
    // completes the login.
    while (position < clients.size() && clients[position] != this) {
        ++position;
    }
    if (position == clients.size()) {
        ConsolePrintf(&g_Console, "%ls: a login reply for a connection that is not in use",
                      Name().CStr());
        return;
    }
    if (position + 1 < clients.size()) {
        // A copy, because Login overwrites the store that these values come from.
        const Credentials credentials = KeptCredentials();
        clients[position + 1]->Login(credentials.userName, credentials.password, sessionId);
        return;
    }
    CompleteLogin(sessionId, Attribute(entry, "TorvilVersion"));
}

void qzServiceClient::CompleteLogin(const qzSharedString& sessionId,
                                    const qzSharedString& version) {
    qzRoomConfig* room = Session();
    if (room == nullptr) {
        return;
    }
    room->sessionState = 1;
    AddServiceMessage(LanguageText(3002));
    // Read before the player's file runs, since its commands may set the same variables. The
    // language in use is put back afterwards and so wins over the one in the file.
    const qzSharedString language = g_Variables.Get(u"Language").Text();
    const qzSharedString login = g_Variables.Get(u"TVL_LOGIN").Text();
    if (IsPlainFileName(login)) {
        CurrentConfigFile() = FormatString(u"%ls.CFG", login.CStr());
        if (g_CommandQueue.LoadFile(CurrentConfigFile(), false)) {
            g_CommandQueue.Run();
        }
    } else {
        CurrentConfigFile() = u"Config.cfg";
        ConsolePrintf(&g_Console,
                      "The login name %ls cannot name a configuration file: %ls is used",
                      login.CStr(), CurrentConfigFile().CStr());
    }
    if (!language.IsEmpty()) {
        g_Variables.Set(u"Language", language, true);
    }
    // Written whether or not the file could be loaded, so a player without a file of their own is
    // covered too.
    g_Variables.WriteConfig(CurrentConfigFile());
    // The file may have run commands that ended the session.
    room = RoomConfig();
    if (room == nullptr) {
        return;
    }
    room->loggedIn = 1;
    room->account.loginName = g_Variables.Get(u"TVL_LOGIN").Text();
    room->account.sessionId = sessionId;
    g_Variables.Set(u"TorvilVersion", version, true);
    GetRoomFilters(false);
    qzPropertyList link;
    link.Set(u"Link", u"Messages.qzMenu");
    PushOnlineMenuLink(link);
}

void qzServiceClient::OnError(qzXmlElementEntry& entry) {
    const int32_t id = Attribute(entry, "Id").ToInt();
    qzRoomConfig* room = Session();
    if (room != nullptr) {
        // An error ends the pending request: a failed room entry goes from 11 back to 1, a failed
        // sign-in from 13 back to 2.
        if (room->sessionState == 11) {
            room->sessionState = 1;
        } else if (room->sessionState == 13) {
            room->sessionState = 2;
        }
    }
    if (id == 0) {
        PushOnlineMenu(u"Login.qzMenu");
    } else if (id < 4 || id == 20 || id == 25 || id == 33 || id == 36 || id == 37 || id == 39) {
        if (g_RootMenu != nullptr) {
            PopMenuLink(&g_RootMenu->dialogStack);
        }
        for (qzServiceClient* client : ServiceClients()) {
            // This can run inside Receive, whose loop tests the socket and stops. Closing this way
            // does not call OnDisconnected, so no loss is reported on top of the error.
            client->CloseSocket();
        }
    } else if (id == 8 && room != nullptr) {
        room->sessionState = 1;
    }
    ConsolePrintf(&g_Console, "Receiving error %d", static_cast<int>(id));
    // The id comes from outside: kept to the integers a text key can be.
    ShowError(static_cast<int32_t>(std::clamp<int64_t>(int64_t{1500} + id, INT32_MIN, INT32_MAX)));
}
