/*
 * Connects the multiplayer lobby's menu elements to the racing session: finding and joining games,
 * hosting, game settings, the player list, kicking and chat. Handlers take their parameters from
 * the message payload, act on the session that RacingSession() returns, and write text, enabled
 * state, color or rows back into the same payload. Selections pass through globals: a list row
 * keeps its record's id in internalName, the selection handler copies that id into a global, and
 * the join or kick handler reads it later; the typed address reaches qzMPConnect the same way.
 * Changed settings go into the session's game record, followed by ScheduleGameUpdate. Attempts to
 * join, connect or host end in FollowAttempt, which chooses the next menu.
 */
#include "frontend/career/lobby_menus.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/language.h"
#include "foundation/message_table.h"
#include "foundation/property_list.h"
#include "frontend/career/car_lists.h"
#include "menu/button.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/scroll_bar.h"
#include "menu/text_button.h"
#include "net/session/racing_tvl.h"
#include "net/session/session_records.h"
#include "net/transport/game_socket_transport.h"
#include "net/transport/net_nodes.h"
#include "net/transport/socket_server.h"
#include "net/transport/transport_messages.h"
#include "race/session/game_entry.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "video/font.h"

#include <string>

// Id of the server row chosen last, -1 before any choice. The id is kept instead of a row index,
// so the choice survives a list that grows, shrinks or changes order.
int32_t g_SelectedServerId = -1;
// Kept in step with the address field by qzMPConnectField and read by qzMPConnect when it is
// clicked.
qzSharedString g_ConnectAddress;
// Set from the player list and compared with connection ids when kicking. It starts at 0, so a row
// whose id is 0 counts as selected before any choice.
int32_t g_SelectedPlayerId = 0;

namespace {

// Used when the typed address has no colon; a colon without a valid port is an error and does not
// fall back to this.
constexpr int32_t kDefaultPort = 5600;
// 63 UTF-16 units take 126 bytes, and a two-byte terminator fills the 128-byte field.
constexpr int32_t kNameFieldChars = 63;
constexpr float kChatRowStep = 20.0f;
constexpr float kMaxPlayerRowStep = 20.0f;
constexpr int32_t kSettingRows = 10;

// A parameter whose text is no number reads as 0, so callers treat 0 as "not given".
int32_t IntParameter(qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).Text().ToInt(0);
}

// The session, or null with one console line for the whole run.
qzRacingTVL* Session() {
    qzRacingTVL* session = RacingSession();
    static bool told = false;
    if (session == nullptr && !told) {
        told = true;
        ConsolePrintf(&g_Console,
                      "^1The lobby menus have no multiplayer session: LOADRACINGFUNCTIONS has not "
                      "run");
    }
    return session;
}

// Asks RacingSession() directly, so the handlers for color and enabled state get a plain "no"
// without a session and print no console line.
bool Hosting() {
    qzRacingTVL* session = RacingSession();
    return session != nullptr && session->IsHosting();
}

// The console line is printed in every case; the menu named by "Failed" opens only when the
// element names one and the payload carries a menu stack.
void PushFailed(qzMenuMessage* payload, const char* what, const qzSharedString& detail) {
    ConsolePrintf(&g_Console, "^1%s failed: %ls", what, detail.CStr());
    const qzSharedString failed = payload->parameters.Get(u"Failed").Text();
    if (!failed.IsEmpty() && payload->stack != nullptr) {
        PushMenuByName(failed, payload->stack);
    }
}

// After an attempt: the "Link" menu on success, the "Failed" one (and a line) otherwise.
void FollowAttempt(qzMenuMessage* payload, bool succeeded, const char* what,
                   const qzSharedString& detail) {
    if (!succeeded) {
        PushFailed(payload, what, detail);
        return;
    }
    if (payload->stack != nullptr) {
        PushMenuLink(payload->parameters, payload->stack);
    }
}

// A peer's text as a row shows it: a "^" drawn as itself, control characters as blanks.
qzSharedString PlainText(const qzSharedString& text) {
    // Doubling the caret keeps a peer's text from carrying color codes like the "^1" used in this
    // file's console lines: "a^1b" becomes "a^^1b". The result can therefore be longer than the
    // input, and the width check has to run on it, not on the original.
    std::u16string shown;
    shown.reserve(static_cast<size_t>(text.Length()));
    for (char16_t c : text.View()) {
        if (c == u'^') {
            shown += u"^^";
        } else if (c < 0x20 || c == 0x7F) {
            shown += u' ';
        } else {
            shown += c;
        }
    }
    return qzSharedString::FromWide(shown.data(), static_cast<int32_t>(shown.size()));
}

// Cuts a peer's text to what the text element's box holds in its font (whole when the element
// has no font or no width yet).
void SetPeerText(qzGameMenuItem* element, const qzSharedString& text) {
    // A null element is accepted, so callers can pass the result of TemplateRowChild without a
    // check when a template has fewer columns. Elements that are not text buttons are left alone,
    // which also makes the cast below valid.
    if (element == nullptr || !element->IsKindOf(qzTextButton::kTypeId)) {
        return;
    }
    auto* button = static_cast<qzTextButton*>(element);
    qzSharedString shown = PlainText(text);
    qzFont* font = FindFont(button->fontName);
    const float width = button->maxWidth;
    if (font != nullptr && width > 0.0f) {
        // Drops one character from the end per round until the text fits. An empty string ends the
        // loop, so a box narrower than one character shows nothing.
        while (!shown.IsEmpty() && font->MeasureText(shown, width + 1.0f) > width) {
            int32_t cut = shown.Length() - 1;
            // Never leave half of an escaped "^^".
            if (cut > 0 && shown.View()[static_cast<size_t>(cut)] == u'^' &&
                shown.View()[static_cast<size_t>(cut - 1)] == u'^') {
                // PlainText makes carets come in pairs, so both halves go together: "ab^^" has
                // length 4, cut starts at 3, the characters at 3 and 2 are carets, cut becomes 2
                // and "ab" is left. A single remaining caret would join with whatever follows it.
                cut -= 1;
            }
            shown = shown.Mid(0, cut);
        }
    }
    button->SetText(shown);
}

float RowHeight(qzGameMenuItem* row) {
    const qzFloatRect rect = row->GetRect();
    return rect.y1 - rect.y0;
}

// Loads a row from the template, moved down by `step` times the rows before it (the row's own
// height when `step` is negative) and bound to the list for "Clicked". Null when the template
// gives no element.
qzGameMenuItem* AppendRow(qzMenuItemUpdateItemsMsg* payload, const qzSharedString& templateName,
                          float step, bool bindClicked) {
    // The row is loaded afresh for each call, so every list row is an element of its own that
    // DeleteLastRow can delete.
    qzGameMenuItem* row = LoadMenuElement(templateName, false, qzPropertyList());
    if (row == nullptr) {
        // The flag is shared by all lists that use this helper: only the first failing template is
        // named, since list updates would otherwise repeat the line.
        static bool told = false;
        if (!told) {
            told = true;
            ConsolePrintf(&g_Console, "^1The lobby list's row template %ls gives no element",
                          templateName.CStr());
        }
        return nullptr;
    }
    ReleaseMenuRoot(row);
    // Only a negative step measures the row; a step of 0 is passed on as it is.
    AppendListRow(payload, row, 0.0f, step < 0.0f ? RowHeight(row) : step, bindClicked);
    return row;
}

// The list owns its rows through raw pointers, so the element is deleted before its pointer is
// dropped. The vector must not be empty; callers make sure of that by looping only while it holds
// more rows than there are records.
void DeleteLastRow(std::vector<qzGameMenuItem*>& rows) {
    delete rows.back();
    rows.pop_back();
}

// The server rows of qzMPServers (second column empty, scroll range kept) and qzMPTrack.
void FillServerRows(qzMenuItemUpdateItemsMsg* payload, bool withTrack) {
    qzRacingTVL* session = Session();
    if (session == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const std::vector<qzServerEntry>& servers = session->serverList;
    // Checked before the cast to qzMultiList below, because the payload's item may be null or
    // another kind of element.
    const bool isList = payload->item != nullptr && payload->item->IsKindOf(qzMultiList::kTypeId);
    // Rows are trimmed or added at the end only and are not tied to a server. With 5 rows and 3
    // servers the last two go, and the loop at the end writes all remaining rows anew, whichever
    // server was removed.
    while (rows.size() > servers.size()) {
        DeleteLastRow(rows);
        if (!withTrack && isList) {
            static_cast<qzMultiList*>(payload->item)->UpdateScrollRange();
        }
    }
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    while (rows.size() < servers.size()) {
        // A template that cannot be loaded must end the loop, as the row count would otherwise
        // stay below the server count forever.
        if (AppendRow(payload, templateName, -1.0f, true) == nullptr) {
            break;
        }
    }
    // Runs over the rows, not the servers: after the loops above there are never more rows than
    // servers, and there may be fewer when the template failed, so servers[i] stays in range.
    for (size_t i = 0; i < rows.size(); ++i) {
        const qzServerEntry& server = servers[i];
        qzGameMenuItem* row = rows[i];
        // The id stored here is what the color and selection handlers read back with ToInt.
        row->internalName = FormatString(u"%d", static_cast<int>(server.serverId));
        SetPeerText(TemplateRowChild(row, 0), server.name);
        // Without the track column the text is set to empty instead of being skipped, so whatever
        // text the template has there does not show.
        SetPeerText(TemplateRowChild(row, 1), withTrack ? server.track : qzSharedString());
        SetRowText(TemplateRowChild(row, 2),
                   FormatString(u"%d/%d", static_cast<int>(server.curPlayers),
                                static_cast<int>(server.maxPlayers)));
    }
}

// Rows "1" to "10" of a setting list, built once.
void FillSettingRows(qzMenuItemUpdateItemsMsg* payload, float offsetX, float offsetY) {
    // Rows that already exist are kept as they are, so later updates cost nothing. If the template
    // fails on the first row the list stays empty and the next update tries again.
    if (payload->rows == nullptr || !payload->rows->empty()) {
        return;
    }
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    for (int32_t k = 1; k <= kSettingRows; ++k) {
        qzGameMenuItem* row = AppendTemplateRow(payload, templateName, offsetX, offsetY);
        if (row == nullptr) {
            return;
        }
        const qzSharedString text = FormatString(u"%d", static_cast<int>(k));
        // The number serves as label and as value: SettingSelectionChanged turns internalName back
        // into the integer it stores.
        row->internalName = text;
        ShowRowText(row, text);
    }
}

// A joined player's list shows the host's value; else the variable's.
void SettingInitSelection(qzConfigFunc& base, qzMenuItemInitSelectionMsg* payload,
                          int32_t qzMPGameRecord::*field) {
    // The member pointer lets the player limit and the lap count share this code. The host's value
    // is used only when there is a session that has a client and is not hosting; in all other
    // cases the base class supplies the selection.
    qzRacingTVL* session = RacingSession();
    if (session == nullptr || session->IsHosting() || !session->HasClient()) {
        // The qualified name calls qzConfigFunc's own handler without virtual dispatch. The
        // overriding handlers call this helper, so a dispatched call could come straight back
        // here.
        base.qzConfigFunc::OnInitSelection(payload);
        return;
    }
    payload->selection = FormatString(u"%d", static_cast<int>(session->gameRecord.*field));
}

void SettingSelectionChanged(qzConfigFunc& base, qzMenuItemSelectionChangedMsg* payload,
                             int32_t qzMPGameRecord::*field) {
    // Without a row there is no value to read, so neither the variable nor the game record
    // changes.
    if (payload->row == nullptr) {
        return;
    }
    // The base handler runs first and also runs without a session, so the choice is handled there
    // even when there is no game record to update.
    base.qzConfigFunc::OnSelectionChanged(payload);
    if (qzRacingTVL* session = Session()) {
        // The record is changed before the update is scheduled, so the update finds the new value.
        session->gameRecord.*field = payload->row->internalName.ToInt(0);
        session->ScheduleGameUpdate();
    }
}

// Any nonzero number counts as set; a variable with no number in it counts as not set.
bool FlagSet(const char16_t* variable) {
    return g_Variables.Get(variable).Text().ToInt(0) != 0;
}

void FlagEnabled(qzMenuEnabledMsg* payload, const char16_t* variable) {
    // The host gets 1 whatever the flag says. Everyone else gets 1 while the flag is off and 0
    // once it is on, so FixedCar at 1 disables the element for a joined player.
    payload->enabled = Hosting() || !FlagSet(variable) ? 1 : 0;
}

void FlagClicked(const char16_t* variable) {
    // Writes 0 or 1 only: a variable holding 5 counts as set and becomes 0, and the next click
    // makes it 1.
    g_Variables.Set(variable, FormatString(u"%d", FlagSet(variable) ? 0 : 1));
    if (qzRacingTVL* session = Session()) {
        session->ScheduleGameUpdate();
    }
}

void FlagText(qzMenuTextMsg* payload, const char16_t* variable) {
    // The element's "Enabled" and "Disabled" parameters hold numbers of language texts, not the
    // words themselves, so the wording follows the language.
    const char16_t* key = FlagSet(variable) ? u"Enabled" : u"Disabled";
    payload->text = g_Engine.Language().GetText(IntParameter(payload->parameters, key));
}

// The first 63 characters, as a 128-byte name field keeps them.
qzSharedString NameFieldText(const qzSharedString& text) {
    return text.Length() > kNameFieldChars ? text.Mid(0, kNameFieldChars) : text;
}

// ASCII only, so accented letters, blanks, slashes and carets are refused. The colon is not in the
// set because ParseConnectAddress has already split the text at the first one.
bool IsHostNameCharacter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
           c == u'.' || c == u'-' || c == u'_';
}

}  // namespace

// --- Finding, listing, joining ------------------------------------------------------------------

void qzMPFindServers::OnClicked(qzMenuMessage* payload) {
    qzRacingTVL* session = Session();
    if (session == nullptr) {
        return;
    }
    if (IntParameter(payload->parameters, u"Local") != 0) {
        session->FindLocalServers();
    } else {
        session->FindLobbyServers();
    }
}

void qzMPServers::OnColor(qzMenuColorMsg* payload) {
    // A row without a numeric name reads as 0 and cannot match the initial -1, so nothing is
    // highlighted before a choice is made.
    if (payload->item != nullptr && payload->item->internalName.ToInt(0) == g_SelectedServerId) {
        LerpColorFromText(payload, payload->parameters.Get(u"SelectedColor").Text(), 1.0f);
    }
}

void qzMPServers::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    FillServerRows(payload, false);
}

void qzMPServers::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    // A null row leaves the earlier choice in place.
    if (payload->row != nullptr) {
        g_SelectedServerId = payload->row->internalName.ToInt(0);
    }
}

void qzMPTrack::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    FillServerRows(payload, true);
}

void qzMPJoinServer::OnClicked(qzMenuMessage* payload) {
    qzRacingTVL* session = Session();
    if (session == nullptr) {
        PushFailed(payload, "Joining", u"there is no multiplayer session");
        return;
    }
    // The selected server may have left the list since it was chosen; a false result then leads to
    // the "Failed" menu like any refused connection.
    const bool joined = session->JoinListedServer(g_SelectedServerId);
    FollowAttempt(payload, joined, "Joining",
                  FormatString(u"no listed game %d accepted the connection",
                               static_cast<int>(g_SelectedServerId)));
}

void qzMPJoinServer::OnEnabled(qzMenuEnabledMsg* payload) {
    qzRacingTVL* session = RacingSession();
    // Looks the id up in the current list each time, so the button goes off as soon as the chosen
    // server is no longer listed, although the global still holds its id.
    payload->enabled = session != nullptr && session->IsListedServer(g_SelectedServerId) ? 1 : 0;
}

void qzMPJoinServer::OnColor(qzMenuColorMsg* payload) {
    qzRacingTVL* session = RacingSession();
    if (session == nullptr || !session->IsListedServer(g_SelectedServerId)) {
        LerpColorFromText(payload, payload->parameters.Get(u"DisabledColor").Text(), 1.0f);
    }
}

bool ParseConnectAddress(const qzSharedString& typed, qzConnectTarget& target) {
    // A result at or beyond the text's length is treated below as "no colon"; Mid then takes the
    // whole text as the address.
    const int32_t colon = typed.FindChar(u':');
    target.address = typed.Mid(0, colon);
    // Address and port are filled in before the checks, so after a false return the target may
    // hold a refused address together with the default port. Callers use only the error in that
    // case.
    target.port = kDefaultPort;
    target.error = qzSharedString();
    if (target.address.IsEmpty()) {
        target.error = u"no address was typed";
        return false;
    }
    for (char16_t c : target.address.View()) {
        if (!IsHostNameCharacter(c)) {
            target.error = FormatString(u"\"%ls\" is not a host name or an address",
                                        PlainText(target.address).CStr());
            return false;
        }
    }
    // "myhost" ends here with port 5600. "myhost:" goes on, as a typed colon calls for a port.
    if (colon >= typed.Length()) {
        return true;
    }
    const qzSharedString rest = typed.Mid(colon + 1, typed.Length() - colon - 1);
    // The digits right after the colon (a second colon ends them).
    int64_t port = 0;
    // Counted apart from the value to tell "no digits" from a typed 0; both are refused below.
    int32_t digits = 0;
    for (char16_t c : rest.View()) {
        if (c < u'0' || c > u'9') {
            break;
        }
        // "5601x" gives 5, 56, 560, 5601 and stops at the x, so the port is 5601 and the rest is
        // ignored.
        port = port * 10 + (c - u'0');
        digits += 1;
        // Stops at the first value out of range, so a long run of digits cannot overflow: "70000"
        // reaches 70000 on its fifth digit and is refused.
        if (port > 65535) {
            break;
        }
    }
    if (digits == 0 || port < 1 || port > 65535) {
        target.error =
            FormatString(u"\"%ls\" is not a port from 1 to 65535", PlainText(rest).CStr());
        return false;
    }
    target.port = static_cast<int32_t>(port);
    return true;
}

void qzMPConnect::OnClicked(qzMenuMessage* payload) {
    qzConnectTarget target;
    // The address is checked before the session is looked up, so a typing mistake is reported as
    // such even without a session.
    if (!ParseConnectAddress(g_ConnectAddress, target)) {
        PushFailed(payload, "Connecting", target.error);
        return;
    }
    qzRacingTVL* session = Session();
    if (session == nullptr) {
        PushFailed(payload, "Connecting", u"there is no multiplayer session");
        return;
    }
    const bool connected = session->Connect(target.address, target.port);
    FollowAttempt(payload, connected, "Connecting",
                  FormatString(u"no game answered at %ls port %d", target.address.CStr(),
                               static_cast<int>(target.port)));
}

void qzMPConnectField::FillText(qzMenuTextMsg* payload) {
    // Copied on every fill, not only when editing ends, so a click on the connect button uses the
    // characters typed so far.
    g_ConnectAddress = editBuffer.text;
    // While the field is idle and empty it shows the element's own menu text as a prompt; once
    // editing starts or text is present, the text field draws its contents.
    if (editing || !editBuffer.text.IsEmpty()) {
        qzTextField::FillText(payload);
    } else {
        payload->text = GetMenuKeyText(*payload);
    }
}

void qzMPConnectField::OnTextChanged(qzTextChangedMsg* payload) {
    g_ConnectAddress = payload->text;
}

// --- Hosting -----------------------------------------------------------------------------------

void qzMPCreateServer::OnClicked(qzMenuMessage* payload) {
    qzRacingTVL* session = Session();
    if (session == nullptr) {
        PushFailed(payload, "Hosting", u"there is no multiplayer session");
        return;
    }
    // The element's "Live" parameter is passed to the session as a flag; a missing one means
    // false.
    const bool hosted = session->Host(IntParameter(payload->parameters, u"Live") != 0);
    FollowAttempt(payload, hosted, "Hosting",
                  FormatString(u"the game could not listen on port %d",
                               static_cast<int>(session->ownEntry.port)));
}

void qzMPDestroyServer::OnClicked(qzMenuMessage*) {
    qzRacingTVL* session = Session();
    if (session == nullptr) {
        return;
    }
    // The root lets go of its network transports before the session destroys what they stand
    // on; a game over the in-process loopback pair keeps its own.
    if (qzGameRoot* root = CurrentGameRoot()) {
        // One socket transport at either end is enough to detach. The casts give null for a null
        // pointer too, so a root without server or client passes through.
        if (dynamic_cast<qzGameSocketServer*>(root->Server()) != nullptr ||
            dynamic_cast<qzGameSocketClient*>(root->Client()) != nullptr) {
            root->DetachTransports();
        }
        if (qzLevelRuntime* level = root->Level()) {
            level->worldPath = u"Invalid";
        }
    }
    // Has to stay last: the root may still hold transports that stand on what Leave destroys.
    session->Leave();
}

void qzMPBroadcast::OnClicked(qzMenuMessage* payload) {
    // Only an element with a nonzero "Stop" parameter does anything here.
    if (IntParameter(payload->parameters, u"Stop") == 0) {
        return;
    }
    if (qzRacingTVL* session = Session()) {
        session->UnregisterServer();
    }
}

void qzMPServer::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = Hosting() ? 1 : 0;
}

void qzMPServer::OnColor(qzMenuColorMsg* payload) {
    bool state = Hosting();
    // Only the exact value 1 inverts the state: with "Not" at 1 a hosting session gets
    // "DisabledColor", so two elements can show opposite states.
    if (IntParameter(payload->parameters, u"Not") == 1) {
        state = !state;
    }
    LerpColorFromText(
        payload, payload->parameters.Get(state ? u"EnabledColor" : u"DisabledColor").Text(), 1.0f);
}

// --- Game settings -----------------------------------------------------------------------------

void qzMPMaxPlayers::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    SettingInitSelection(*this, payload, &qzMPGameRecord::maxPlayers);
}

void qzMPMaxPlayers::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    SettingSelectionChanged(*this, payload, &qzMPGameRecord::maxPlayers);
}

void qzMPMaxPlayers::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    FillSettingRows(payload, 0.0f, kMaxPlayerRowStep);
}

void qzMPLapCount::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    SettingInitSelection(*this, payload, &qzMPGameRecord::lapCount);
}

void qzMPLapCount::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    SettingSelectionChanged(*this, payload, &qzMPGameRecord::lapCount);
}

void qzMPLapCount::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    // The row offsets come from the menu element here, while the player limit uses a fixed step of
    // 20 downwards.
    FillSettingRows(payload, payload->parameters.Get(u"OffsetX").GetFloat(0.0f),
                    payload->parameters.Get(u"OffsetY").GetFloat(0.0f));
}

void qzMPFixedTuning::OnEnabled(qzMenuEnabledMsg* payload) {
    FlagEnabled(payload, u"FixedTuning");
}

void qzMPFixedTuning::OnClicked(qzMenuMessage*) {
    FlagClicked(u"FixedTuning");
}

void qzMPFixedTuning::OnText(qzMenuTextMsg* payload) {
    FlagText(payload, u"FixedTuning");
}

void qzMPFixedCar::OnEnabled(qzMenuEnabledMsg* payload) {
    FlagEnabled(payload, u"FixedCar");
}

void qzMPFixedCar::OnClicked(qzMenuMessage*) {
    FlagClicked(u"FixedCar");
}

void qzMPFixedCar::OnText(qzMenuTextMsg* payload) {
    FlagText(payload, u"FixedCar");
}

void qzMPHostName::FillText(qzMenuTextMsg* payload) {
    qzRacingTVL* session = RacingSession();
    if (session == nullptr) {
        qzTextField::FillText(payload);
        return;
    }
    // Seeds the field from the game record and puts the cursor at the end. Text being edited is
    // never replaced, but a field left empty gets the recorded name back on the next fill.
    if (!editing && editBuffer.text.IsEmpty()) {
        editBuffer.text = session->gameRecord.hostName;
        editBuffer.cursor = editBuffer.text.Length();
    }
    if (session->IsHosting()) {
        qzTextField::FillText(payload);
    } else {
        // A joined player sees the host's name from the game record, which is a peer's text and so
        // has its carets and control characters made harmless to the display.
        payload->text = PlainText(session->gameRecord.hostName);
    }
}

void qzMPHostName::OnTextChanged(qzTextChangedMsg* payload) {
    const qzSharedString name = payload->text.Trim();
    // A name of blanks only is ignored and the old one stays in force.
    if (name.IsEmpty()) {
        return;
    }
    // Done before the session is looked up, so the name is handed on even when there is no session
    // yet.
    SetSessionHostName(name);
    if (qzRacingTVL* session = Session()) {
        session->gameRecord.hostName = NameFieldText(name);
        session->ownEntry.name = name;
        session->ScheduleGameUpdate();
    }
}

// --- Menus on every player's screen ------------------------------------------------------------

void qzMPPushLinkFunc::OnClicked(qzMenuMessage* payload) {
    if (qzRacingTVL* session = Session()) {
        session->SendPushLink(payload->parameters.Get(u"Link").Text());
    }
}

void qzMPClearStackFunc::OnClicked(qzMenuMessage*) {
    if (qzRacingTVL* session = Session()) {
        session->SendClearStack();
    }
}

void qzMPPopLinkFunc::OnClicked(qzMenuMessage*) {
    if (qzRacingTVL* session = Session()) {
        session->SendPopLink();
    }
}

// --- Players and chat --------------------------------------------------------------------------

void qzMPPlayers::OnColor(qzMenuColorMsg* payload) {
    const bool selected =
        payload->item != nullptr && payload->item->internalName.ToInt(0) == g_SelectedPlayerId;
    // A row is highlighted either as the stored selection or while the payload marks it active.
    if (selected || payload->active != 0) {
        LerpColorFromText(payload, payload->parameters.Get(u"SelectedColor").Text(), 1.0f);
    }
}

void qzMPPlayers::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    qzRacingTVL* session = Session();
    if (session == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const qzMPGameRecord& game = session->gameRecord;
    // The record's playerCount, not the size of its player array, decides how many rows there are;
    // entries beyond it are not shown.
    const auto count = static_cast<size_t>(game.playerCount);
    while (rows.size() > count) {
        DeleteLastRow(rows);
    }
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    while (rows.size() < count) {
        if (AppendRow(payload, templateName, -1.0f, true) == nullptr) {
            break;
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        const qzMPPlayerRecord& player = game.players[i];
        // Rewritten on every update, since a row may stand for another player after someone
        // leaves.
        rows[i]->internalName = FormatString(u"%d", static_cast<int>(player.playerId));
        SetPeerText(TemplateRowChild(rows[i], 0), player.playerName);
    }
}

void qzMPPlayers::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row != nullptr) {
        g_SelectedPlayerId = payload->row->internalName.ToInt(0);
    }
}

int32_t FindConnectionIndex(const std::vector<std::unique_ptr<qzNetConnection>>& connections,
                            int32_t id) {
    for (size_t i = 0; i < connections.size(); ++i) {
        // Empty entries are skipped but still counted, so the result is a true position in the
        // vector and 0 keeps meaning the first connection.
        if (connections[i] != nullptr && connections[i]->connectionId == id) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

namespace {

bool g_LogoutNameEntered = false;

// Another player's connection (never the host's own, the first) with the selected id.
bool KickableSelection(const qzRacingTVL* session) {
    // The lookup gives -1 for an unknown id and 0 for the host's own connection, so "greater than
    // 0" rules out both with one test.
    return session != nullptr && session->socketServer != nullptr &&
           FindConnectionIndex(session->socketServer->Connections(), g_SelectedPlayerId) > 0;
}

}  // namespace

// Registers the message name at most once per run; calling it again does nothing, so it can stand
// before each use.
void EnsureMPLogoutName() {
    if (!g_LogoutNameEntered) {
        g_LogoutNameEntered = true;
        RegisterMessageName(qzMessages::qzMPLogout);
    }
}

void qzMPKick::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = KickableSelection(RacingSession()) ? 1 : 0;
}

void qzMPKick::OnClicked(qzMenuMessage*) {
    qzRacingTVL* session = RacingSession();
    // The button state may be out of date when the click arrives, so the selection is checked
    // again. This also guarantees a session and a socket server for the lines below.
    if (!KickableSelection(session) || session->netHost == nullptr) {
        return;
    }
    EnsureMPLogoutName();
    uint8_t byte = 0;
    // The logout message has to go out before Kick, while the player's connection still exists.
    // Its content is a single zero byte.
    session->netHost->Send(1, qzMessages::qzMPLogout.Id(), &byte, 1, g_SelectedPlayerId);
    session->socketServer->Kick(g_SelectedPlayerId);
}

void qzMPChatWindow::OnItems(qzMenuItemUpdateItemsMsg* payload) {
    qzRacingTVL* session = Session();
    if (session == nullptr || payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const std::vector<qzSharedString>& lines = session->chatLines;
    while (rows.size() > lines.size()) {
        DeleteLastRow(rows);
    }
    const qzSharedString templateName = payload->parameters.Get(u"Template").Text();
    const bool isList = payload->item != nullptr && payload->item->IsKindOf(qzMultiList::kTypeId);
    while (rows.size() < lines.size()) {
        qzGameMenuItem* row = AppendRow(payload, templateName, kChatRowStep, false);
        if (row == nullptr) {
            break;
        }
        qzGameMenuItem* shown = TemplateRowChild(row, 0);
        // The new row is the last one, so its line is at rows.size() - 1. Text is set only when a
        // row is made; unlike server rows, existing chat rows are not rewritten. A template
        // without a child shows the line in the row itself.
        SetPeerText(shown != nullptr ? shown : row, lines[rows.size() - 1]);
        if (isList) {
            auto* list = static_cast<qzMultiList*>(payload->item);
            // The range is updated first so that it covers the new row; position 1 then moves the
            // list to its end, where the newest line is.
            list->UpdateScrollRange();
            list->panel.scrollBar.SetPosition(1.0f);
        }
    }
}

void qzMPChatField::FillText(qzMenuTextMsg* payload) {
    if (!editing) {
        // The element's own text: the payload may still hold the last line shown while typing.
        payload->text = GetMenuKeyText(*payload);
        return;
    }
    qzSharedString& typed = editBuffer.text;
    qzRacingTVL* session = RacingSession();
    if (payload->font != nullptr) {
        const qzSharedString name =
            session != nullptr ? session->localPlayer.playerName : qzSharedString();
        // Width taken up by the player's name and the ": " after it, so the limit applies to the
        // whole chat line and a longer name leaves less room to type.
        const float fixed =
            payload->font->MeasureText(u": ", 1000.0f) + payload->font->MeasureText(name, 1e6f);
        // Shortens the edit buffer itself, not just the shown text, so what does not fit is not
        // sent either. With a maximum of 300 and 80 taken by the name part, typing stops at a
        // width of 220.
        while (!typed.IsEmpty() &&
               payload->font->MeasureText(typed, 1e10f) + fixed > maximumWidth) {
            typed = typed.Mid(0, typed.Length() - 1);
        }
        // The cut may have removed the character the cursor stood behind; without this the cursor
        // would point past the end of the text.
        if (editBuffer.cursor > typed.Length()) {
            editBuffer.cursor = typed.Length();
        }
    }
    qzTextField::FillText(payload);
}

void qzMPChatField::OnTextChanged(qzTextChangedMsg* payload) {
    // Cleared before any check, so the field is empty again after a blank line or when there is no
    // session.
    editBuffer.text = qzSharedString();
    editBuffer.cursor = 0;
    const qzSharedString line = payload->text.Trim();
    if (line.IsEmpty()) {
        return;
    }
    qzRacingTVL* session = Session();
    if (session == nullptr) {
        return;
    }
    ConsolePrintf(&g_Console, "Sending chat");
    session->SendChat(line);
}

// --- Registration ------------------------------------------------------------------------------

std::span<const qzMenuFunctionEntry> LobbyFunctions() {
    // The array is static because the returned span only points at it; a local array would be gone
    // once the function returns.
    static constexpr qzMenuFunctionEntry kFunctions[] = {MenuFunctionEntry<qzMPFindServers>(),
                                                         MenuFunctionEntry<qzMPServers>(),
                                                         MenuFunctionEntry<qzMPCreateServer>(),
                                                         MenuFunctionEntry<qzMPDestroyServer>(),
                                                         MenuFunctionEntry<qzMPJoinServer>(),
                                                         MenuFunctionEntry<qzMPHostName>(),
                                                         MenuFunctionEntry<qzMPTrack>(),
                                                         MenuFunctionEntry<qzMPMaxPlayers>(),
                                                         MenuFunctionEntry<qzMPPlayers>(),
                                                         MenuFunctionEntry<qzMPLapCount>(),
                                                         MenuFunctionEntry<qzMPChatWindow>(),
                                                         MenuFunctionEntry<qzMPChatField>(),
                                                         MenuFunctionEntry<qzMPPushLinkFunc>(),
                                                         MenuFunctionEntry<qzMPPopLinkFunc>(),
                                                         MenuFunctionEntry<qzMPClearStackFunc>(),
                                                         MenuFunctionEntry<qzMPServer>(),
                                                         MenuFunctionEntry<qzMPFixedTuning>(),
                                                         MenuFunctionEntry<qzMPFixedCar>(),
                                                         MenuFunctionEntry<qzMPKick>()};
    return kFunctions;
}

std::span<const qzMenuFunctionEntry> LobbyConnectFunctions() {
    // Static for the same reason as in LobbyFunctions. The entries for connecting by address and
    // for broadcasting form a list of their own, so a registrar has to take both lists to get
    // every function.
    static constexpr qzMenuFunctionEntry kFunctions[] = {MenuFunctionEntry<qzMPBroadcast>(),
                                                         MenuFunctionEntry<qzMPConnectField>(),
                                                         MenuFunctionEntry<qzMPConnect>()};
    return kFunctions;
}
