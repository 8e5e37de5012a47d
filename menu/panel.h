// The container kinds: panels, dialogs and offsets.
//
// A `qzPanel` is a visual element with a border, children it owns (drawn and given the pointer
// in creation order), a content inset, an embedded vertical scroll bar, clipping through the
// sprite renderer's viewports, keyboard shortcuts and a size that may shrink to its children.
// Children live in content coordinates: the panel moves the pointer into them before handing it
// on and draws them inside a viewport whose origin is the content's top-left less the scroll
// position.
//
// A `qzDialog` is a panel the live menu stacks (menu/live_menu.h). Each dialog reaches the one
// beneath it first: input unless it is modal, updates always (with its own flags added to the
// counts, so a modal dialog deactivates everything beneath, an overlapping one hides and
// freezes it and an update-block one freezes it but leaves it drawn), drawing always, so the
// bottom dialog draws first.
//
// A `qzOffset` is a bare element that moves its children by a fixed amount.
//
// Menu files write them as:
//
//     <qzDialog><Modal/><Pos x="100" y="80"/><Size x="600" y="440"/><Offset x="10"/>
//       <ScrollBar_Scroll Amount="20"/><Shortcut Key="QZK_ESCAPE" Item="-1"/>
//       <qzButton>...</qzButton>
//     </qzDialog>
//
// The wheel rolled back (toward the player) scrolls toward the end of the content, as it steps a
// list box to its next row. A scroll range whose content does not exceed the visible extent is
// empty: wheel scrolling then keeps the position at 0. Main thread only.
#pragma once

#include "menu/border.h"
#include "menu/button.h"
#include "menu/scroll_bar.h"

#include <cstdint>
#include <vector>

struct qzPanelShortcut {
    int32_t key = -1;  // -2: a key name that did not resolve
    qzSharedString function;
    int32_t item = -1;  // -1: the panel itself
};

class qzPanel : public qzButton {
    QZ_CLASS(qzPanel, qzButton, QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate),
             QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender),
             QZ_ON(qzMessages::qzMenuText, OnMenuText))
public:
    qzPanel();
    ~qzPanel() override;

    void Init() override;
    qzFloatRect GetRect() override;
    void OnActivate(qzMenuMessage* payload) override;
    void OnDeactivate(qzMenuMessage* payload) override;
    void OnUpdate(qzGameMenuUpdateMsg* payload) override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    void OnInput(qzGameMenuInputMsg* payload) override;
    bool HitTest(int32_t x, int32_t y) override;
    virtual void OnRender(qzGameMenuRenderMsg* payload);
    virtual void OnMenuText(qzMenuTextMsg* payload);

    // The bounding box of the children's rectangles; inside out, (1e8, 1e8)-(-1e8, -1e8),
    // without children.
    qzFloatRect GetChildrenBounds();

    float insetX0 = 0.0f;
    float insetY0 = 0.0f;
    float insetX1 = 0.0f;
    float insetY1 = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    qzBorder border;
    std::vector<qzGameMenuItem*> children;  // owned
    qzScrollBar scrollBar;
    uint8_t scrollBarShown = 0;
    std::vector<qzPanelShortcut> shortcuts;
    uint8_t autoSizeX = 0;
    uint8_t autoSizeY = 0;
    float autoSizeOffsetX = 0.0f;
    float autoSizeOffsetY = 0.0f;
    uint8_t activateChildren = 0;
    uint8_t mouseScrolling = 1;
    uint8_t clipping = 1;
    uint8_t input = 1;

private:
    void RunShortcuts(qzDialogStack* stack);
};

class qzDialog : public qzPanel {
    QZ_CLASS(qzDialog, qzPanel, QZ_ON(qzMessages::qzMenuSwitchMessage, OnSwitchMessage),
             QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender))
public:
    qzDialog();
    ~qzDialog() override;

    void OnUpdate(qzGameMenuUpdateMsg* payload) override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    void OnInput(qzGameMenuInputMsg* payload) override;
    void OnRender(qzGameMenuRenderMsg* payload) override;
    virtual void OnSwitchMessage(qzMenuSwitchMsg* payload);

    // The entry below this dialog on the stack; null when it is the bottom or not stacked.
    qzEntity* DialogBeneath(qzDialogStack* stack) const;

    float fadeLevel = 0.0f;
    uint8_t modal = 0;
    float fadeSpeed = 1.0f;
    float fadeEnd = 1.0f;
    uint8_t overlapping = 0;
    uint8_t updateBlock = 0;
    uint8_t fullscreen = 0;
    float audioOverlap = 1.0f;
    qzSharedString menuName;
};

class qzOffset : public qzGameMenuItem {
    QZ_CLASS(qzOffset, qzGameMenuItem, QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender))
public:
    qzOffset();
    ~qzOffset() override;

    void OnUpdate(qzGameMenuUpdateMsg* payload) override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    virtual void OnInput(qzGameMenuInputMsg* payload);
    virtual void OnRender(qzGameMenuRenderMsg* payload);

    float offsetX = 0.0f;
    float offsetY = 0.0f;
    std::vector<qzGameMenuItem*> children;  // owned
};
