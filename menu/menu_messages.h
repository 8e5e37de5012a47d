// The menu messages and the records they carry.
//
// Menu elements and menu functions never call each other: an element sends a menu message with
// one of the records below to a function (or to itself, so that its class's message table
// decides), and the receiver writes its answer into the same record. Records that begin with a
// parameter list get the bound function's own parameters put there right before the send
// (menu/menu_function.h), so a function reads exactly the attributes the menu file gave it.
//
//     qzMenuEnabledMsg query;             // both answers preset to 1
//     query.item = element;
//     SendToBinding(binding, qzMessages::qzMenuEnabled, &query);
//     if (query.enabled) { ... }
//
// The records never leave the process: they hold native pointers and are sent with their real
// size. Every record constructor and every sender enters the menu message names in the
// message-name map once (`RegisterMenuMessageNames`).
//
// Also here: the small helpers the menu code shares with the front-end and online menus
// (`FindTargetIndex`, `LerpColor`, `WideEqualsAsciiNoCase`, the effects-volume scale).
#pragma once

#include "foundation/entity.h"
#include "foundation/math/colour.h"
#include "foundation/message_table.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "foundation/time_scale.h"

#include <cstdint>
#include <vector>

class qzGameMenuItem;
class qzFont;

// The dialog stack of a live menu: bottom first, top last.
using qzDialogStack = std::vector<qzEntity*>;

// qzMenuActivate, qzMenuDeactivate, qzMenuClicked.
struct qzMenuMessage {
    qzMenuMessage() = default;
    explicit qzMenuMessage(qzDialogStack* dialogStack);
    qzPropertyList parameters;
    qzDialogStack* stack = nullptr;
    qzGameMenuItem* item = nullptr;
};
// The records of the three messages are one shape; the names say which message is meant.
struct qzMenuActivateMsg : qzMenuMessage {
    explicit qzMenuActivateMsg(qzDialogStack* dialogStack) : qzMenuMessage(dialogStack) {}
};
struct qzMenuDeactivateMsg : qzMenuMessage {
    explicit qzMenuDeactivateMsg(qzDialogStack* dialogStack) : qzMenuMessage(dialogStack) {}
};
struct qzMenuClickedMsg : qzMenuMessage {
    explicit qzMenuClickedMsg(qzDialogStack* dialogStack) : qzMenuMessage(dialogStack) {}
};

// qzMenuEnabled. An element counts as fully enabled only when both answers stay non-zero.
struct qzMenuEnabledMsg {
    qzMenuEnabledMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    uint8_t enabled = 1;
    uint8_t secondAnswer = 1;
};

// qzMenuItemInit, qzMenuBeginRender, qzMenuEndRender.
struct qzMenuItemMsg {
    qzMenuItemMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
};

struct qzMenuColorMsg {
    qzMenuColorMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    uint8_t active = 0;
    qzColour colour{1.0f, 1.0f, 1.0f, 1.0f};
};

struct qzMenuTextMsg {
    qzMenuTextMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    qzSharedString textKey;
    qzSharedString text;
    qzFont* font = nullptr;
    uint8_t render = 0;  // 1 while drawing
};

struct qzMenuFontMsg {
    qzMenuFontMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    uint8_t active = 0;
    qzFont* font = nullptr;
};

// The item comes first in this record; width and height are the asker's size, not read back.
struct qzMenuPosMsg {
    qzMenuPosMsg();
    qzGameMenuItem* item = nullptr;
    qzPropertyList parameters;
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct qzGameMenuInputMsg {
    explicit qzGameMenuInputMsg(qzDialogStack* dialogStack);
    qzDialogStack* stack = nullptr;
    float pointerX = 0.0f;  // in the receiving element's coordinates
    float pointerY = 0.0f;
    float deviceX = 0.0f;  // as the input device reported them, never shifted
    float deviceY = 0.0f;
    float time = 0.0f;          // the engine's running time, seconds
    int32_t pointerInside = 1;  // 1 while the pointer lies inside every enclosing container
};

struct qzGameMenuUpdateMsg {
    explicit qzGameMenuUpdateMsg(qzDialogStack* dialogStack);
    qzDialogStack* stack = nullptr;
    qzGameMenuItem* item = nullptr;
    float frameTime = 0.0f;
    int32_t frameNumber = 0;
    int32_t overlapping = 0;
    int32_t modal = 0;
    int32_t blocking = 0;
    qzGameMenuItem* itemAgain = nullptr;
    // The own list of the "Update" binding being served: writes through it reach the binding.
    qzPropertyList* parameters = nullptr;
};

struct qzGameMenuRenderMsg {
    explicit qzGameMenuRenderMsg(qzDialogStack* dialogStack);
    qzDialogStack* stack = nullptr;
    float opacity = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    qzGameMenuItem* marked = nullptr;  // the element the menu inspector highlights
    qzColour marker{1.0f, 1.0f, 1.0f, 1.0f};
};

struct qzMenuSwitchMsg {
    explicit qzMenuSwitchMsg(qzDialogStack* dialogStack);
    qzDialogStack* stack = nullptr;
    float fadeStart = 1.0f;
    float fadeEnd = 1.0f;
    float fadeSpeed = 1.0f;
    int32_t overlapping = 0;
};

struct qzAddMenuFuncMsg {
    qzAddMenuFuncMsg();
    qzSharedString eventName;  // "Clicked" or "DoubleClicked"
    qzEntity* function = nullptr;
};

// The three list conversations (multi-row lists and list boxes). `item` is the list.
struct qzMenuItemUpdateItemsMsg {
    qzMenuItemUpdateItemsMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    std::vector<qzGameMenuItem*>* rows = nullptr;  // the function may add, remove and delete rows
};
struct qzMenuItemInitSelectionMsg {
    qzMenuItemInitSelectionMsg();
    qzPropertyList parameters;
    qzGameMenuItem* item = nullptr;
    qzSharedString selection;  // the answer: the internal name of the row to select
};
struct qzMenuItemSelectionChangedMsg {
    qzMenuItemSelectionChangedMsg();
    qzPropertyList parameters;
    qzDialogStack* stack = nullptr;
    qzGameMenuItem* item = nullptr;
    qzGameMenuItem* row = nullptr;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzMenuMessage> qzMenuActivate{"qzMenuActivate"};
inline constexpr qzMessageKind<qzMenuMessage> qzMenuDeactivate{"qzMenuDeactivate"};
inline constexpr qzMessageKind<qzMenuMessage> qzMenuClicked{"qzMenuClicked"};
inline constexpr qzMessageKind<qzMenuEnabledMsg> qzMenuEnabled{"qzMenuEnabled"};
inline constexpr qzMessageKind<qzMenuItemMsg> qzMenuItemInit{"qzMenuItemInit"};
inline constexpr qzMessageKind<qzMenuItemMsg> qzMenuBeginRender{"qzMenuBeginRender"};
inline constexpr qzMessageKind<qzMenuItemMsg> qzMenuEndRender{"qzMenuEndRender"};
inline constexpr qzMessageKind<qzMenuColorMsg> qzMenuColor{"qzMenuColor"};
inline constexpr qzMessageKind<qzMenuTextMsg> qzMenuText{"qzMenuText"};
inline constexpr qzMessageKind<qzMenuFontMsg> qzMenuFont{"qzMenuFont"};
inline constexpr qzMessageKind<qzMenuPosMsg> qzMenuPos{"qzMenuPos"};
inline constexpr qzMessageKind<qzGameMenuInputMsg> qzGameMenuInput{"qzGameMenuInput"};
inline constexpr qzMessageKind<qzGameMenuUpdateMsg> qzGameMenuUpdate{"qzGameMenuUpdate"};
inline constexpr qzMessageKind<qzGameMenuRenderMsg> qzGameMenuRender{"qzGameMenuRender"};
inline constexpr qzMessageKind<qzMenuSwitchMsg> qzMenuSwitchMessage{"qzMenuSwitchMessage"};
inline constexpr qzMessageKind<qzAddMenuFuncMsg> qzAddMenuFunc{"qzAddMenuFunc"};
inline constexpr qzMessageKind<qzAddMenuFuncMsg> qzDelMenuFunc{"qzDelMenuFunc"};
inline constexpr qzMessageKind<qzMenuItemUpdateItemsMsg> qzMenuItemUpdateItems{
    "qzMenuItemUpdateItems"};
inline constexpr qzMessageKind<qzMenuItemInitSelectionMsg> qzMenuItemInitSelection{
    "qzMenuItemInitSelection"};
inline constexpr qzMessageKind<qzMenuItemSelectionChangedMsg> qzMenuItemSelectionChanged{
    "qzMenuItemSelectionChanged"};
}  // namespace qzMessages

// Enters every menu message name in the message-name map; later calls cost one flag test.
void RegisterMenuMessageNames();

// The index of the element's message target in the stack, -1 when absent.
int32_t FindTargetIndex(const qzDialogStack& stack, const qzEntity* element);

// a + (b - a) x t per component, t clamped to [0, 1].
qzColour LerpColor(const qzColour& a, const qzColour& b, float t);

// Equality of a wide text and an 8-bit ASCII name, letter case ignored (ASCII letters only).
bool WideEqualsAsciiNoCase(const qzSharedString& wide, const char* ascii);
// The same for two 8-bit names: menu files name elements and attributes in any case.
bool AsciiEqualsNoCase(const char* a, const char* b);

// The scale the menu sounds play at; the "FXVolume" option sets it (1 until then).
qzTimeScale& EffectsVolume();
