// The visual element base: position, colours with fades, clicks and hover.
//
// `qzButton` is the base of every menu element that has a place on screen and reacts to the
// pointer. On top of the element base it reads "Pos", "Align", "PanelAlign", "Color",
// "SelectedColor" (or "HighlightedColor"), "Clicked" and "DoubleClicked", and every frame its
// container hands it the pointer (`qzGameMenuInput`): while the pointer is over its rectangle
// and it is enabled it activates (hover activation), and a press of the first mouse button is a
// click, or a double click when it comes within 0.5 s of the last click and a double-click
// binding exists. It draws nothing and its rectangle stays empty: derived kinds supply both and
// ask `qzMenuColor` of themselves for the colour of the frame, which fades from the last colour
// toward the normal or the selected one:
//
//     qzMenuColorMsg colour;                  // preset white
//     SendMessageTo(this, qzMessages::qzMenuColor, &colour);
//
// Main thread only.
#pragma once

#include "menu/menu_item.h"

#include <cstdint>
#include <vector>

class qzButton : public qzGameMenuItem {
    QZ_CLASS(qzButton, qzGameMenuItem, QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzAddMenuFunc, OnAddMenuFunc),
             QZ_ON(qzMessages::qzDelMenuFunc, OnDelMenuFunc),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    // Two presses closer than this are a double click.
    static constexpr float kDoubleClickInterval = 0.5f;

    qzButton();
    ~qzButton() override;

    void Init() override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    void OnUpdate(qzGameMenuUpdateMsg* payload) override;

    virtual void OnInput(qzGameMenuInputMsg* payload);
    virtual void OnAddMenuFunc(qzAddMenuFuncMsg* payload);
    virtual void OnDelMenuFunc(qzAddMenuFuncMsg* payload) {}
    virtual void OnClicked(qzMenuMessage* payload);
    virtual void OnColor(qzMenuColorMsg* payload);
    virtual bool HitTest(int32_t x, int32_t y);
    // Its anchor: where its position function puts it, else (x, y). The box's size goes along
    // to functions that place by it.
    qzPoint2 BoundPosition(float boxWidth = 0.0f, float boxHeight = 0.0f);

    float lastClickTime = -1.0f;
    uint8_t hoverActivation = 1;
    int32_t alignX = 0;  // 0 Min, 1 Center, 2 Max
    int32_t alignY = 0;
    int32_t panelAlignX = 0;
    int32_t panelAlignY = 0;
    float x = 0.0f;
    float y = 0.0f;
    float relativeX = 0.0f;
    float relativeY = 0.0f;
    qzColour normalColour{1.0f, 1.0f, 1.0f, 1.0f};
    qzColour selectedColour{0.95f, 0.55f, 0.0f, 1.0f};
    qzMenuFunctionBinding colourBinding;
    qzMenuFunctionBinding positionBinding;
    std::vector<qzMenuFunctionBinding> clickBindings;
    std::vector<qzMenuFunctionBinding> doubleClickBindings;
    qzSharedString clickSound;
    int32_t fadeMode[2] = {0, 0};  // normal, selected: 1 linear, 0 none
    float fadeRate[2] = {0.0f, 0.0f};
    qzColour currentColour{1.0f, 1.0f, 1.0f, 1.0f};
    uint8_t colourReset = 1;
    float colourTime = 0.0f;

private:
    void RunDoubleClick(qzDialogStack* stack);
};
