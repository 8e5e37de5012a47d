// The drop-down list of menus.
//
// Closed, a `qzListBox` is a box (an embedded panel) showing the text of the chosen row; a press
// inside it opens a drop-down panel of rows above the menu, a press on a row chooses it and
// closes the list, a press outside the drop-down closes it, and the wheel over the closed box
// steps the choice. The box keeps neither the rows' contents nor the choice: the "Items"
// function builds and refreshes the rows (`qzMenuItemUpdateItems`), the box panel's "Ref"
// function says which row is chosen (`qzMenuItemInitSelection`, asked at every use) and hears
// when the player chooses another (`qzMenuItemSelectionChanged`).
//
// While open, the list puts itself on top of the live menu's dialog stack: it alone receives
// the pointer, and it passes updates and drawing to the dialog beneath (which draws the closed
// box), then draws the drop-down on top.
//
//     <qzListBox><Pos x="40" y="60"/><Size x="160" y="24"/><Ref Func="Resolution"/>
//       <Items Func="Resolution"/><Items_Pos y="24"/><Items_Size x="160" y="200"/>
//       <qzButton>...</qzButton> <qzButton>...</qzButton>
//     </qzListBox>
//
// Elements written inside the list box become the rows at Init; "Items_" followed by a panel
// element shapes the drop-down. The closed box shows the chosen row's answer to a text
// request: the text it filled in, else the language text of the key it named. Main thread only.
#pragma once

#include "menu/multi_list.h"
#include "menu/panel.h"

#include <cstdint>
#include <vector>

class qzListBox : public qzGameMenuItem {
    QZ_CLASS(qzListBox, qzGameMenuItem, QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate),
             QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    qzListBox();
    ~qzListBox() override;

    void Init() override;
    void OnActivate(qzMenuMessage* payload) override;
    void OnDeactivate(qzMenuMessage* payload) override;
    void OnUpdate(qzGameMenuUpdateMsg* payload) override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    virtual void OnInput(qzGameMenuInputMsg* payload);
    virtual void OnRender(qzGameMenuRenderMsg* payload);
    virtual void OnClicked(qzMenuMessage* payload);

    // The first row whose internal name is the reference function's answer; null for none.
    qzGameMenuItem* GetSelectedItem();
    // Announces the current choice with an empty dialog stack.
    void AnnounceSelection();
    // What the closed box shows: the chosen row's answer to a text request (the text it filled
    // in, else the language text of the key it named); empty without a chosen row.
    qzSharedString ShownText();
    // Whether this list sits on top of the stack, i.e. is open.
    bool IsOpen(const qzDialogStack* stack) const;

    std::vector<qzGameMenuItem*>& Rows() { return dropDown.children; }
    // Which content the items function built the rows for; the function sets and compares it.
    qzSharedString contentKey;

    qzPanel box;
    qzPanel dropDown;
    qzSharedString fontName{u"DefaultMenu"};
    qzColour textColour{1.0f, 1.0f, 1.0f, 1.0f};
    float textOffsetX = 0.0f;
    float textOffsetY = 0.0f;
    qzMenuFunctionBinding itemsBinding;
    float openOffsetX = 0.0f;
    float openOffsetY = 0.0f;
    uint8_t forwarding = 0;

private:
    void Announce(qzDialogStack* stack, qzGameMenuItem* row);
    void PopIfOpen(qzDialogStack* stack);
};

// Deletes the elements from the last to the first, emptying the vector.
void DeleteElementsFromEnd(std::vector<qzGameMenuItem*>& elements);
