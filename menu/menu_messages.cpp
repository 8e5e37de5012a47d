/*
 * Enters the menu message names in the message-name map and supplies the small helpers that other
 * menu code calls. The record constructors defined here all end in the same registration call, so
 * building any of these records is enough to have the names known before it is sent. The text
 * comparisons share one ASCII lower-casing step and need no locale.
 */
#include "menu/menu_messages.h"

#include <algorithm>
#include <atomic>

void RegisterMenuMessageNames() {
    // The flag is a shortcut and not a lock. The release store at the end pairs with this acquire
    // load, so a thread that reads true also sees the finished registrations.
    static std::atomic<bool> done{false};
    if (done.load(std::memory_order_acquire)) {
        return;
    }
    using namespace qzMessages;
    RegisterMessageName(qzMenuActivate);
    RegisterMessageName(qzMenuDeactivate);
    RegisterMessageName(qzMenuClicked);
    RegisterMessageName(qzMenuEnabled);
    RegisterMessageName(qzMenuItemInit);
    RegisterMessageName(qzMenuBeginRender);
    RegisterMessageName(qzMenuEndRender);
    RegisterMessageName(qzMenuColor);
    RegisterMessageName(qzMenuText);
    RegisterMessageName(qzMenuFont);
    RegisterMessageName(qzMenuPos);
    RegisterMessageName(qzGameMenuInput);
    RegisterMessageName(qzGameMenuUpdate);
    RegisterMessageName(qzGameMenuRender);
    RegisterMessageName(qzMenuSwitchMessage);
    RegisterMessageName(qzAddMenuFunc);
    RegisterMessageName(qzDelMenuFunc);
    RegisterMessageName(qzMenuItemUpdateItems);
    RegisterMessageName(qzMenuItemInitSelection);
    RegisterMessageName(qzMenuItemSelectionChanged);
    // Set last: set any earlier, another thread could skip registration while names are still
    // being entered.
    done.store(true, std::memory_order_release);
}

qzMenuMessage::qzMenuMessage(qzDialogStack* dialogStack) : stack(dialogStack) {
    RegisterMenuMessageNames();
}
qzMenuItemUpdateItemsMsg::qzMenuItemUpdateItemsMsg() {
    RegisterMenuMessageNames();
}
qzMenuItemInitSelectionMsg::qzMenuItemInitSelectionMsg() {
    RegisterMenuMessageNames();
}
qzMenuItemSelectionChangedMsg::qzMenuItemSelectionChangedMsg() {
    RegisterMenuMessageNames();
}
qzMenuEnabledMsg::qzMenuEnabledMsg() {
    RegisterMenuMessageNames();
}
qzMenuItemMsg::qzMenuItemMsg() {
    RegisterMenuMessageNames();
}
qzMenuColorMsg::qzMenuColorMsg() {
    RegisterMenuMessageNames();
}
qzMenuTextMsg::qzMenuTextMsg() {
    RegisterMenuMessageNames();
}
qzMenuFontMsg::qzMenuFontMsg() {
    RegisterMenuMessageNames();
}
qzMenuPosMsg::qzMenuPosMsg() {
    RegisterMenuMessageNames();
}
qzGameMenuInputMsg::qzGameMenuInputMsg(qzDialogStack* dialogStack) : stack(dialogStack) {
    RegisterMenuMessageNames();
}
qzGameMenuUpdateMsg::qzGameMenuUpdateMsg(qzDialogStack* dialogStack) : stack(dialogStack) {
    RegisterMenuMessageNames();
}
qzGameMenuRenderMsg::qzGameMenuRenderMsg(qzDialogStack* dialogStack) : stack(dialogStack) {
    RegisterMenuMessageNames();
}
qzMenuSwitchMsg::qzMenuSwitchMsg(qzDialogStack* dialogStack) : stack(dialogStack) {
    RegisterMenuMessageNames();
}
qzAddMenuFuncMsg::qzAddMenuFuncMsg() {
    RegisterMenuMessageNames();
}

// Compares addresses, so the lowest position wins if an element is on the stack twice.
int32_t FindTargetIndex(const qzDialogStack& stack, const qzEntity* element) {
    auto it = std::find(stack.begin(), stack.end(), element);
    return it == stack.end() ? -1 : static_cast<int32_t>(it - stack.begin());
}

qzColour LerpColor(const qzColour& a, const qzColour& b, float t) {
    // With a.r = 0.2, b.r = 0.6 and t = 0.25 the red result is 0.3; t = 1.5 acts as 1 and gives b.
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t,
            a.a + (b.a - a.a) * t};
}

namespace {
constexpr char16_t LowerAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
}  // namespace

bool WideEqualsAsciiNoCase(const qzSharedString& wide, const char* ascii) {
    std::u16string_view text = wide.View();
    size_t i = 0;
    for (; ascii[i] != 0; ++i) {
        // The length test must come before text[i]. Against "Next", u"nex" fails here at i = 3,
        // while u"next1" passes the loop and fails the final length test, 4 against 5.
        if (i >= text.size() ||
            LowerAscii(text[i]) != LowerAscii(static_cast<unsigned char>(ascii[i]))) {
            return false;
        }
    }
    return i == text.size();
}

bool AsciiEqualsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (LowerAscii(static_cast<unsigned char>(*a)) !=
            LowerAscii(static_cast<unsigned char>(*b))) {
            return false;
        }
        // Both characters are equal here, so a zero in one means both names ended together. A
        // shorter name has already failed at its terminator.
        if (*a == 0) {
            return true;
        }
    }
}

qzTimeScale& EffectsVolume() {
    static qzTimeScale scale;
    return scale;
}
