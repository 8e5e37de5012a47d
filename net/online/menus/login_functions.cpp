/*
 * Ties the online menus' buttons, texts and colours to shared state: the room config's session
 * flags, the update download's progress and the list of service clients. Enabled, colour and text
 * handlers work out their answer from that state whenever the menu asks, while clicks start or
 * cancel work on it. A login rebuilds the client list, connects the clients and logs in through
 * the first one left; cancel and logout walk the same list. The end of a download is noticed in
 * the updates' value handler, which opens the finished or failed menu.
 */
#include "net/online/menus/login_functions.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "menu/slider.h"
#include "net/online/menus/login_fields.h"
#include "net/online/menus/pending_functions.h"
#include "net/online/menus/tvl_functions.h"
#include "net/online/menus/update_download.h"
#include "net/online/room_config.h"
#include "net/online/service_client.h"
#include "video/video.h"

#include <string>
#include <vector>

namespace {

bool SessionReady() {
    const qzRoomConfig* room = RoomConfig();
    return room != nullptr && room->online != 0;
}

bool LoggedIn() {
    const qzRoomConfig* room = RoomConfig();
    return room != nullptr && room->loggedIn != 0;
}

qzSharedString LoginNameText() {
    const qzLoginName* field = LoginNameField();
    return field != nullptr ? field->editBuffer.text : qzSharedString();
}

qzSharedString LoginPasswordText() {
    const qzLoginPass* field = LoginPassField();
    return field != nullptr ? field->editBuffer.text : qzSharedString();
}

int32_t IntParameter(const qzPropertyList& parameters, const char16_t* name) {
    qzVariable& variable = parameters.Get(name);
    return variable.IsDefined() ? variable.GetInt(0) : 0;
}

// The main menu's dialog stack, null (said on the console) without a main menu.
qzDialogStack* MainStack() {
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console, "No main menu is open: the online menus cannot change");
        return nullptr;
    }
    return &g_RootMenu->dialogStack;
}

// Set when "Updates_Finished.qzMenu" was shown for the finished download.
bool g_FinishedShown = false;

}  // namespace

// --- The push link ---------------------------------------------------------------------------

void qzTVLPushLink::OnClicked(qzMenuMessage* payload) {
    const qzSharedString link =
        payload->parameters.Get(LoggedIn() ? u"LoggedInLink" : u"Link").Text();
    // A message without a stack has nowhere to push the menu, so the click does nothing.
    if (payload->stack == nullptr) {
        return;
    }
    PushMenuByName(link, payload->stack);
}

void qzTVLPushLink::OnMenuEnabled(qzMenuEnabledMsg* payload) {
    const bool wantLoggedOut = IntParameter(payload->parameters, u"Not") != 0;
    // The comparison works as an exclusive or: with "Not" at 0 the item is enabled while logged
    // in, with "Not" at 1 while logged out.
    payload->enabled = wantLoggedOut != LoggedIn() ? 1 : 0;
}

void qzTVLPushLink::OnMenuText(qzMenuTextMsg* payload) {
    // While logged out the payload's text is left as it came in.
    if (LoggedIn()) {
        payload->text =
            g_Engine.Language().GetText(IntParameter(payload->parameters, u"LoggedInKey"));
    }
}

// --- Updates ---------------------------------------------------------------------------------

void qzTVLUpdates::OnMenuEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = HasUpdates() ? 1 : 0;
}

void qzTVLUpdates::OnMenuColor(qzMenuColorMsg* payload) {
    if (!HasUpdates()) {
        payload->colour = kOnlineHidden;
    }
}

void qzTVLUpdates::OnMenuClicked(qzMenuMessage* payload) {
    // One class serves two buttons: a nonzero "Execute" writes the batch and returns, so that
    // click never starts a download.
    if (IntParameter(payload->parameters, u"Execute") != 0) {
        WriteUpdaterBatch();
        return;
    }
    if (StartUpdateDownload()) {
        // Cleared only when a download really starts, so each one can show its finished menu once
        // and a refused start does not show it again.
        g_FinishedShown = false;
    }
}

void qzTVLUpdates::OnMenuText(qzMenuTextMsg* payload) {
    const qzSharedString& format = g_Engine.Language().GetText(payload->textKey.CStr());
    // Progress is a fraction, so 0.5 is formatted as 50. A failed download's -1 would read as -100
    // until OnMenuValue resets it.
    payload->text = FormatProgressText(format, UpdateState().progress.load() * 100.0);
}

void qzTVLUpdates::OnGameMenuUpdate(qzGameMenuUpdateMsg* payload) {
    // The kind test is what makes the downcast valid; other items sending this message are
    // ignored.
    if (payload->item != nullptr && payload->item->IsKindOf(qzSlider::kTypeId)) {
        static_cast<qzSlider*>(payload->item)->SetValue(UpdateState().progress);
    }
}

void qzTVLUpdates::OnMenuValue(qzMenuValueMsg* payload) {
    qzUpdateState& state = UpdateState();
    // One copy is taken so that both tests below judge the same value, even if the progress
    // changes in between.
    const float progress = state.progress;
    // Full progress alone is not enough: the running flag must also have dropped. This handler
    // runs again for every value request, and g_FinishedShown keeps it from pushing the menu each
    // time.
    if (progress == 1.0f && !state.running) {
        if (!g_FinishedShown) {
            g_FinishedShown = true;
            PushOnlineMenu(u"Updates_Finished.qzMenu");
        }
    } else if (progress == -1.0f) {
        // Resetting -1 to 0 consumes the failure, so the next request does not push the failed
        // menu again. The value returned below is read afresh and is then 0, not -1.
        state.progress = 0.0f;
        PushOnlineMenu(u"Updates_Failed.qzMenu");
    }
    payload->value = state.progress;
}

void qzTVLCancelUpdate::OnMenuClicked(qzMenuMessage*) {
    // Only raises the flag; nothing here waits for the download to stop.
    UpdateState().cancel = true;
}

// --- Status ----------------------------------------------------------------------------------

void qzTVLStatus::OnMenuEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = SessionReady() && !HasUpdates() ? 1 : 0;
}

void qzTVLStatus::OnMenuColor(qzMenuColorMsg* payload) {
    if (HasUpdates()) {
        payload->colour = kOnlineHidden;
    } else if (!SessionReady()) {
        payload->colour = kOnlineGrey;
    }
}

// --- Login -----------------------------------------------------------------------------------

bool LoginButtonEnabled(bool ready, bool updatesListed, bool registerButton,
                        const qzSharedString& name, const qzSharedString& password) {
    bool enabled = ready && !updatesListed;
    if (registerButton) {
        // A "Register" button serves only while no name is typed.
        return enabled && name.IsEmpty();
    }
    // With a name typed, a password of 5 characters keeps the button disabled and one of 6 enables
    // it, provided the session is ready and no updates are listed.
    if (name.IsEmpty() || password.Length() < 6) {
        enabled = false;
    }
    return enabled;
}

void qzTVLLogin::OnMenuEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = LoginButtonEnabled(SessionReady(), HasUpdates(),
                                          IntParameter(payload->parameters, u"Register") != 0,
                                          LoginNameText(), LoginPasswordText())
                           ? 1
                           : 0;
}

void qzTVLLogin::OnMenuColor(qzMenuColorMsg* payload) {
    const bool normal = SessionReady() && !HasUpdates() && !LoginNameText().IsEmpty() &&
                        !LoginPasswordText().IsEmpty();
    if (!normal) {
        payload->colour = kOnlineGrey;
    }
}

void qzTVLLogin::OnMenuClicked(qzMenuMessage*) {
    RunOnlineLogin();
}

void RunOnlineLogin() {
    std::vector<qzServiceClient*>& clients = ServiceClients();
    // The list holds owning raw pointers, so the clients are deleted before clear() drops them. A
    // pointer to an old client kept elsewhere is invalid from here on.
    for (qzServiceClient* client : clients) {
        delete client;
    }
    clients.clear();
    clients.push_back(new qzServiceClient(0));
    clients.push_back(new qzServiceClient(1));

    for (size_t j = 0; j < clients.size(); ++j) {
        const int index = static_cast<int>(j);
        qzSharedString host = g_Variables.Get(FormatString(u"TVL_HOSTNAME%d", index)).Text();
        if (host.IsEmpty()) {
            host = u"127.0.0.1";
        }
        qzVariable& portVariable = g_Variables.Get(FormatString(u"TVL_PORT%d", index));
        const int32_t port = portVariable.IsDefined() ? portVariable.GetInt(0) : 0;
        if (clients[j]->Connect(host, port)) {
            continue;
        }
        // Only a failure of the last client ends the login. When index 0 fails, it is dropped and
        // index 1 is still tried.
        if (j + 1 == clients.size()) {
            ConsolePrintf(&g_Console, "Failed connecting to %ls:%d", host.CStr(),
                          static_cast<int>(port));
            if (qzDialogStack* stack = MainStack()) {
                PopMenuLink(stack);
                if (EngineVideo() != nullptr) {
                    if (qzTVLChatField* chat = ChatField()) {
                        chat->Deactivate(stack);
                    }
                }
            }
            qzPropertyList link;
            link.Set(u"Link", u"Error.qzMenu");
            link.Set(u"TextKey", u"1499");
            link.Set(u"NoCache", u"1");
            PushOnlineMenuLink(link);
            return;
        }
        delete clients[j];
        // The slot is nulled rather than erased so that j keeps matching the number in
        // TVL_HOSTNAME and TVL_PORT.
        clients[j] = nullptr;
    }
    // Reaching this line means the last client connected, since its failure returns above. At
    // least one entry therefore survives and front() is valid.
    std::erase(clients, nullptr);

    // Login must read the typed password before the field is overwritten with TVL_PASS below. The
    // cursor then moves to the new end, as its old position could lie beyond a shorter text.
    clients.front()->Login(LoginNameText(), LoginPasswordText(), qzSharedString());
    if (qzLoginPass* password = LoginPassField()) {
        password->editBuffer.text = g_Variables.Get(u"TVL_PASS").Text();
        password->editBuffer.cursor = password->editBuffer.text.Length();
    }
}

namespace {

// Every service client logs out, in list order, without a lost-connection report.
void LogoutEveryClient() {
    // Logout must not add or remove list entries, since that would invalidate this loop's
    // iterators.
    for (qzServiceClient* client : ServiceClients()) {
        client->Logout(false);
    }
}

}  // namespace

void qzTVLCancelLogin::OnMenuClicked(qzMenuMessage*) {
    // Needs no logged-in flag, unlike the logout button, so it also acts while a login is still
    // pending.
    LogoutEveryClient();
}

void qzTVLLogout::OnMenuClicked(qzMenuMessage*) {
    if (RoomConfig() != nullptr && RoomConfig()->loggedIn == 1) {
        LogoutEveryClient();
    }
}

// --- Progress text ---------------------------------------------------------------------------

qzSharedString FormatProgressText(const qzSharedString& format, double value) {
    // Fills a text's number placeholder without trusting its format string: "Done: %.1f%%" with
    // 42.5 gives "Done: 42.5%". The specifier is cut out, checked and formatted alone, and
    // everything outside specifiers is copied as it stands.
    const std::u16string_view text = format.View();
    std::u16string out;
    bool filled = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A percent sign at the very end is plain text; catching it here also keeps the look at
        // text[i + 1] in range.
        if (text[i] != u'%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        size_t end = i + 1;
        while (end < text.size() && std::u16string_view(u"-+ #0123456789.lhL*").find(text[end]) !=
                                        std::u16string_view::npos) {
            ++end;
        }
        // The text ended before a conversion letter, so the unfinished specifier is copied
        // unchanged.
        if (end == text.size()) {
            out += text.substr(i);
            break;
        }
        const char16_t letter = text[end];
        // Only flags, a width and a precision go to the formatter, never a '*' (an argument
        // the text would take from nowhere).
        std::u16string spec(text.substr(i, end - i));
        // Length modifiers go because the argument is passed as a plain double or int: "%ld"
        // becomes "%d".
        std::erase_if(spec,
                      [](char16_t unit) { return unit == u'l' || unit == u'h' || unit == u'L'; });
        // There is one value, so only the first accepted specifier is filled. The limit of 8 units
        // counts the percent sign but not the letter.
        const bool usable = !filled && spec.size() <= 8 && spec.find(u'*') == std::u16string::npos;
        if (usable && std::u16string_view(u"fFeEgG").find(letter) != std::u16string_view::npos) {
            spec += letter;
            out += FormatString(spec.c_str(), value).View();
            filled = true;
        } else if (usable && (letter == u'd' || letter == u'i')) {
            spec += letter;
            // The cast drops the fraction, so 42.9 shows as 42.
            out += FormatString(spec.c_str(), static_cast<int>(value)).View();
            filled = true;
        }
        // Moves to the conversion letter, which the loop's increment then skips. A specifier that
        // was not accepted, such as "%s" or a second "%d", thus leaves nothing in the output.
        i = end;
    }
    return qzSharedString::FromWide(out.data(), static_cast<int32_t>(out.size()));
}
