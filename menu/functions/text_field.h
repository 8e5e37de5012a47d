// The text input field: the menu function that turns a text element into an edit box.
//
// A text element binds a field as its text function and a click on it (or its activation)
// starts editing: the field puts its message target on top of the dialog stack, so it receives
// the menu's input steps, and hands its edit buffer to the input system, which types
// characters and backspaces into it. The element asks the field for its text and gets the
// edited text, with a blinking cursor while drawing. Return or Enter (or every input step, with
// "AutoChanged") announces the text with `qzTextChanged`, sent to the field itself.
//
// `qzTextField` is never registered as it stands: each concrete field is a subclass that its
// own subsystem registers, answering `qzTextChanged` (and often the text query):
//
//     class qzPlayerName : public qzTextField {
//         QZ_CLASS(qzPlayerName, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
//                  QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
//     public:
//         void OnTextChanged(qzTextChangedMsg* changed);
//     };
//
// Click parameters: "MinChars", "MaxChars", "MaxSize" (the widest the shown text may be, in
// the drawing font's pixels), "AutoFocus" (keep editing after Return), "AutoChanged",
// "AutoDeactivate" (other editing elements stop when this one starts; default 1), and the one-
// shot actions "Deselect", "Toggle", "Submit" and "Clear". Limits read on a click stay in force.
//
// Decisions: negative limits are refused with a console line (the cut-to-fit loops would never
// end); a field that goes away takes its edit buffer back from the input system and leaves the
// stacks of the live menus. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "input/input.h"
#include "menu/menu_messages.h"

#include <cstdint>

// The finished text of a field.
struct qzTextChangedMsg {
    qzTextChangedMsg();
    qzPropertyList parameters;
    qzSharedString text;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzTextChangedMsg> qzTextChanged{"qzTextChanged"};
}  // namespace qzMessages

class qzTextField : public qzEntity {
    QZ_CLASS(qzTextField, qzEntity, QZ_ON(qzMessages::qzGameMenuInput, HandleInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender), QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate))
public:
    qzTextField() = default;
    ~qzTextField() override;

    // Cursor keys, delete, Escape and confirmation, once per input step while on top.
    virtual void HandleInput(qzGameMenuInputMsg* payload);
    // Blinks the cursor and passes the update to the stack entry right below the field.
    virtual void OnUpdate(qzGameMenuUpdateMsg* payload);
    // Draws nothing: passes the drawing to the stack entry right below the field.
    virtual void OnRender(qzGameMenuRenderMsg* payload);
    // The edited text, cut to the limits, with the cursor while drawing.
    virtual void FillText(qzMenuTextMsg* payload);
    virtual void OnClicked(qzMenuMessage* payload);
    // Starts editing: on top of the stack, first text receiver, cursor at the end.
    virtual void OnActivate(qzMenuMessage* payload);
    // Stops editing: off the stack, no longer a text receiver.
    virtual void OnDeactivate(qzMenuMessage* payload);

    // Ends editing from outside (no message is sent).
    void Deactivate(qzDialogStack* stack);
    // Sends qzTextChanged with the current text to this field.
    void AnnounceText();

    qzTextReceiver editBuffer;
    bool editing = false;
    float blinkTime = 0.0f;
    int32_t minimumCharacters = 0;
    int32_t maximumCharacters = 64;
    float maximumWidth = 1000.0f;
    bool keepFocus = true;
    bool announceEveryStep = false;
    bool deactivateOthers = true;

private:
    void ReadLimits(const qzPropertyList& parameters);
    void CutToMaximum();
};
