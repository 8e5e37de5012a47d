// The multiplayer lobby's menu functions: finding games on the local network or through the lobby
// web service, the server list, hosting, joining a listed game or a typed address, the host's
// game settings, menus the host moves on every player's screen, and the game's chat and players.
//
//     <Clicked Local="1" Func="qzMPFindServers"/>                   LAN announcements fill the list
//     <qzMultiList><Items Func="qzMPServers" Template="MP_ServerRow.qzMenu"/>
//                  <Ref Func="qzMPServers" SelectedColor="1,0.8,0.25,1"/></qzMultiList>
//     <Clicked Link="MP_Game.qzMenu" Failed="MP_Failed.qzMenu" Func="qzMPJoinServer"/>
//     <Text Func="qzMPConnectField"/><Clicked Func="qzMPConnectField"/>   "host[:port]"
//     <Clicked Link="MP_Game.qzMenu" Failed="MP_Failed.qzMenu" Func="qzMPConnect"/>
//     <Clicked Live="0" Link="MP_Game.qzMenu" Failed="MP_Failed.qzMenu" Func="qzMPCreateServer"/>
//     <Clicked Link="MP_Race.qzMenu" Func="qzMPPushLinkFunc"/>      every player opens it
//     <Text Func="qzMPChatField"/><Clicked MaxSize="400" Func="qzMPChatField"/>
//     <qzMultiList><Items Func="qzMPChatWindow" Template="MP_ChatRow.qzMenu"/></qzMultiList>
//
// The functions keep no networking of their own: the server list, the game record, the chat
// lines and the transport are the multiplayer race session's (net/session/racing_tvl.h), whose
// operations they call. `LOADRACINGFUNCTIONS` makes one object of each class and registers it
// (`LobbyFunctions`, then `LobbyConnectFunctions`, at their places in the registration
// order). Process-wide lobby state: the selected server id (initially -1), the
// typed address, the selected player id (initially 0).
//
// A row's value text (its internal name) is the server's or the player's id. Server rows show
// the name, the track (`qzMPTrack` only) and "players/maximum" on the row's first three
// children; rows follow each other by the row's own height. The two setting lists
// (`qzMPMaxPlayers`, `qzMPLapCount`) are option functions of their variables ("MPMaxPlayers",
// "MPLapCount") whose choice also goes into the game record the host sends; a joined player's
// list shows the host's value. Chat rows are 20 units apart and the window scrolls to the end.
//
// Decisions:
// - A typed address is outside input: the port is the digits after the first ":" (5600 without
//   one); an empty address, one with characters no host name or dotted address has, no digits
//   after the ":" or a port outside 1..65535 fail like a refused connection: the "Failed" menu
//   and a console line, nothing connected.
// - Every failed host, join or connect says so on the console beside its "Failed" menu.
// - Chat lines and player names come from peers: rows show them as plain text (a "^" is drawn,
//   never read as a colour code; control characters become blanks) cut to the row's width.
// - The kick button acts only on the host and never on the host's own loopback connection
//   (the first connection), even when asked by a click the disabled button could not give.
// - Ending a game detaches the game root's network transports (not a loopback pair) before the
//   session destroys the sockets under them, so the root never holds a transport that is gone.
// - Without a session (before `LOADRACINGFUNCTIONS`), a handler that needs one does nothing and
//   says so on the console once; the server indicator and the setting lists show "not hosting".
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "frontend/options/config_func.h"
#include "menu/functions/text_field.h"
#include "menu/menu_function_set.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class qzNetConnection;

// The lobby's process-wide state.
extern int32_t g_SelectedServerId;
extern qzSharedString g_ConnectAddress;
extern int32_t g_SelectedPlayerId;

class qzMPFindServers : public qzEntity {
    QZ_CLASS(qzMPFindServers, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPServers : public qzEntity {
    QZ_CLASS(qzMPServers, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate))
public:
    void OnColor(qzMenuColorMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnUpdate(qzGameMenuUpdateMsg*) {}
};

class qzMPCreateServer : public qzEntity {
    QZ_CLASS(qzMPCreateServer, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPDestroyServer : public qzEntity {
    QZ_CLASS(qzMPDestroyServer, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPJoinServer : public qzEntity {
    QZ_CLASS(qzMPJoinServer, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzMPTrack : public qzEntity {
    QZ_CLASS(qzMPTrack, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg*) {}
};

class qzMPMaxPlayers : public qzConfigFunc {
    QZ_CLASS(qzMPMaxPlayers, qzConfigFunc,
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload) override;
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) override;
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};

class qzMPFixedTuning : public qzEntity {
    QZ_CLASS(qzMPFixedTuning, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    void OnText(qzMenuTextMsg* payload);
};

class qzMPFixedCar : public qzEntity {
    QZ_CLASS(qzMPFixedCar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    void OnText(qzMenuTextMsg* payload);
};

class qzMPLapCount : public qzConfigFunc {
    QZ_CLASS(qzMPLapCount, qzConfigFunc,
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload) override;
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) override;
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};

// Whether this player hosts: "EnabledColor" / "DisabledColor" by that state ("Not" 1 inverts).
class qzMPServer : public qzEntity {
    QZ_CLASS(qzMPServer, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzMPHostName : public qzTextField {
    QZ_CLASS(qzMPHostName, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override;
    void OnTextChanged(qzTextChangedMsg* payload);
};

class qzMPConnectField : public qzTextField {
    QZ_CLASS(qzMPConnectField, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override;
    void OnTextChanged(qzTextChangedMsg* payload);
};

class qzMPConnect : public qzEntity {
    QZ_CLASS(qzMPConnect, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPPushLinkFunc : public qzEntity {
    QZ_CLASS(qzMPPushLinkFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPClearStackFunc : public qzEntity {
    QZ_CLASS(qzMPClearStackFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPPopLinkFunc : public qzEntity {
    QZ_CLASS(qzMPPopLinkFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPBroadcast : public qzEntity {
    QZ_CLASS(qzMPBroadcast, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzMPPlayers : public qzEntity {
    QZ_CLASS(qzMPPlayers, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    void OnColor(qzMenuColorMsg* payload);
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzMPKick : public qzEntity {
    QZ_CLASS(qzMPKick, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzMPChatWindow : public qzEntity {
    QZ_CLASS(qzMPChatWindow, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload);
};

class qzMPChatField : public qzTextField {
    QZ_CLASS(qzMPChatField, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override;
    void OnTextChanged(qzTextChangedMsg* payload);
};

// A typed "address[:port]" split as the connect button reads it; false (with the reason) when
// it cannot name a peer.
struct qzConnectTarget {
    qzSharedString address;
    int32_t port = 5600;
    qzSharedString error;
};
bool ParseConnectAddress(const qzSharedString& typed, qzConnectTarget& target);

// The index of the first connection with the id; -1 when none has it.
int32_t FindConnectionIndex(const std::vector<std::unique_ptr<qzNetConnection>>& connections,
                            int32_t id);
// Enters the name of qzMPLogout once (shared with the kick button's own registration).
void EnsureMPLogoutName();

// The lobby functions up to the kick button, in their registration order; then the broadcast
// and connect functions, which come later in it (menu/menu_function_set.h).
std::span<const qzMenuFunctionEntry> LobbyFunctions();
std::span<const qzMenuFunctionEntry> LobbyConnectFunctions();
