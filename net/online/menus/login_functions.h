// The menu functions of the online service's entry screens: the push link that follows
// another link once the player is logged in, the updates button with its progress, the status
// light, and the login, cancel and logout buttons. The login fields are in login_fields.h.
//
//     <Clicked Func="qzTVLLogin"/><Enabled Func="qzTVLLogin"/><Color Func="qzTVLLogin"/>
//     <Clicked Func="qzTVLPushLink" Link="Login.qzMenu" LoggedInLink="Lobby.qzMenu"/>
//
// They read the online session (net/online/room_config.h): its ready flag (`online`, set once
// the session is built) and its logged-in flag. Without a session (before LOADTVLFUNCTIONS
// built it) both count as clear.
//
// The login (`qzTVLLogin` clicked) replaces the service clients with two fresh ones, connects
// client j to TVL_HOSTNAME<j> (127.0.0.1 when unset) at TVL_PORT<j>, drops a client whose host
// cannot be reached, and sends the login through the first one; when the last host cannot be
// reached it says "Failed connecting to <host>:<port>", takes the login dialog off the main
// menu's stack and opens "Error.qzMenu" with text key 1499 instead. The password is never
// written to the console.
//
// Decisions:
// - The updates element pushes "Updates_Finished.qzMenu" once per finished download, not at
//   every value query while the progress stays at 1.
// - The updater batch ("Execute") is written but neither run nor followed by a quit
//   (net/online/menus/update_download.h).
// - The progress text uses the element's language text with its one number conversion filled
//   from the progress; the language text is never handed to the formatter as a whole.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/colour.h"
#include "foundation/shared_string.h"
#include "menu/live_menu.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>

// The online menus' colours: disabled elements and hidden ones.
inline constexpr qzColour kOnlineGrey{0.5f, 0.5f, 0.5f, 1.0f};
inline constexpr qzColour kOnlineHidden{1.0f, 1.0f, 1.0f, 0.0f};

class qzTVLPushLink : public qzPushLinkFunc {
    QZ_CLASS(qzTVLPushLink, qzPushLinkFunc, QZ_ON(qzMessages::qzMenuEnabled, OnMenuEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnMenuText))
public:
    void OnClicked(qzMenuMessage* payload) override;
    virtual void OnMenuEnabled(qzMenuEnabledMsg* payload);
    virtual void OnMenuText(qzMenuTextMsg* payload);
};

class qzTVLUpdates : public qzEntity {
    QZ_CLASS(qzTVLUpdates, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnMenuEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnMenuColor),
             QZ_ON(qzMessages::qzMenuClicked, OnMenuClicked),
             QZ_ON(qzMessages::qzMenuText, OnMenuText),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnGameMenuUpdate),
             QZ_ON(qzMessages::qzMenuValue, OnMenuValue))
public:
    virtual void OnMenuEnabled(qzMenuEnabledMsg* payload);
    virtual void OnMenuColor(qzMenuColorMsg* payload);
    virtual void OnMenuClicked(qzMenuMessage* payload);
    virtual void OnMenuText(qzMenuTextMsg* payload);
    virtual void OnGameMenuUpdate(qzGameMenuUpdateMsg* payload);
    virtual void OnMenuValue(qzMenuValueMsg* payload);
};

class qzTVLCancelUpdate : public qzEntity {
    QZ_CLASS(qzTVLCancelUpdate, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnMenuClicked))
public:
    virtual void OnMenuClicked(qzMenuMessage* payload);
};

class qzTVLStatus : public qzEntity {
    QZ_CLASS(qzTVLStatus, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnMenuEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnMenuColor))
public:
    virtual void OnMenuEnabled(qzMenuEnabledMsg* payload);
    virtual void OnMenuColor(qzMenuColorMsg* payload);
};

class qzTVLLogin : public qzEntity {
    QZ_CLASS(qzTVLLogin, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnMenuEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnMenuColor),
             QZ_ON(qzMessages::qzMenuClicked, OnMenuClicked))
public:
    virtual void OnMenuEnabled(qzMenuEnabledMsg* payload);
    virtual void OnMenuColor(qzMenuColorMsg* payload);
    virtual void OnMenuClicked(qzMenuMessage* payload);
};

class qzTVLCancelLogin : public qzEntity {
    QZ_CLASS(qzTVLCancelLogin, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnMenuClicked))
public:
    virtual void OnMenuClicked(qzMenuMessage* payload);
};

class qzTVLLogout : public qzEntity {
    QZ_CLASS(qzTVLLogout, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnMenuClicked))
public:
    virtual void OnMenuClicked(qzMenuMessage* payload);
};

// The login button's enabled answer from what it depends on ("Register" is its parameter).
bool LoginButtonEnabled(bool ready, bool updatesListed, bool registerButton,
                        const qzSharedString& name, const qzSharedString& password);
// The login sequence of the login button (see the header).
void RunOnlineLogin();
// The language text with its first number conversion (%f, %.1f, %g, %e, %d...) filled from the
// value, "%%" as a percent sign, any other conversion left out.
qzSharedString FormatProgressText(const qzSharedString& format, double value);
