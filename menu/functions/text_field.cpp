/*
 * Lets the user edit a text while the field stands as an entry on a dialog stack. A click reads
 * the limits and then activates, deactivates, submits or clears. Activation pushes the field and
 * registers its buffer with the input, and deactivation undoes both. While stacked, the field
 * passes updates and rendering to the entry below it, so that the dialog underneath keeps running.
 * Key handling edits the same buffer and announces the text, and FillText supplies what is shown,
 * with a blinking cursor mark.
 */
#include "menu/functions/text_field.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "input/key_names.h"
#include "menu/functions/engine_menu_functions.h"
#include "menu/live_menu.h"
#include "menu/menu_item.h"
#include "menu/menu_loader.h"
#include "video/font.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kKeyEscape = 1;
constexpr int32_t kKeyReturn = 28;
constexpr int32_t kKeyEnter = 156;
constexpr int32_t kKeyLeft = 203;
constexpr int32_t kKeyRight = 205;
constexpr int32_t kKeyDelete = 211;
constexpr float kRepeatDelay = 0.25f;
constexpr float kRepeatInterval = 0.05f;

bool InStack(const qzDialogStack* stack, const qzEntity* entry) {
    return stack && std::find(stack->begin(), stack->end(), entry) != stack->end();
}

// A limit from the click: the current value when absent; a negative one is refused.
template <typename T>
T Limit(const qzPropertyList& parameters, const char16_t* name, T current) {
    qzVariable& variable = parameters.Get(name);
    if (!variable.IsDefined()) {
        return current;
    }
    // Read as a whole number whatever T is, so a fraction cannot be given for a limit.
    const int32_t value = variable.GetInt(static_cast<int32_t>(current));
    if (value < 0) {
        ConsolePrintf(&g_Console, "A text field's %ls may not be negative (%d); it stays %d", name,
                      value, static_cast<int32_t>(current));
        return current;
    }
    return static_cast<T>(value);
}

}  // namespace

qzTextChangedMsg::qzTextChangedMsg() {
    RegisterMessageName(qzMessages::qzTextChanged);
}

// The input holds a pointer to the buffer, and stacks hold one to the field. The field does not
// remember its stack, so all live menus are searched; an entry left behind would point to a
// destroyed object.
qzTextField::~qzTextField() {
    if (qzInput* input = EngineInput()) {
        input->RemoveTextReceiver(&editBuffer);
    }
    for (qzMenu* menu : LiveMenus()) {
        std::erase(menu->dialogStack, static_cast<qzEntity*>(this));
    }
}

void qzTextField::ReadLimits(const qzPropertyList& parameters) {
    minimumCharacters = Limit(parameters, u"MinChars", minimumCharacters);
    maximumCharacters = Limit(parameters, u"MaxChars", maximumCharacters);
    maximumWidth = Limit(parameters, u"MaxSize", maximumWidth);
    const auto flag = [&](const char16_t* name, bool current) {
        return parameters.Get(name).GetInt(current ? 1 : 0) != 0;
    };
    keepFocus = flag(u"AutoFocus", keepFocus);
    announceEveryStep = flag(u"AutoChanged", announceEveryStep);
    // Unlike the other settings, this one returns to true on a click that does not name it.
    deactivateOthers = flag(u"AutoDeactivate", true);
}

void qzTextField::CutToMaximum() {
    qzSharedString& text = editBuffer.text;
    if (text.Length() > maximumCharacters) {
        text = text.Mid(0, maximumCharacters);
    }
    // Done even when nothing was cut, since the text may have become shorter elsewhere. With a
    // maximum of 8, ten characters and cursor 10 become eight and cursor 8.
    editBuffer.cursor = std::clamp(editBuffer.cursor, 0, text.Length());
}

void qzTextField::OnClicked(qzMenuMessage* payload) {
    ReadLimits(payload->parameters);
    const auto set = [&](const char16_t* name) {
        return payload->parameters.Get(name).GetInt(0) != 0;
    };
    // The new message carries the stack but not the binding's parameters. Of the flags below, the
    // first that is set decides; "Submit" leaves the editing state alone, and "Clear" announces
    // nothing.
    qzMenuMessage message(payload->stack);
    if (set(u"Deselect")) {
        OnDeactivate(&message);
    } else if (set(u"Toggle")) {
        if (editing) {
            OnDeactivate(&message);
        } else {
            OnActivate(&message);
        }
    } else if (set(u"Submit")) {
        AnnounceText();
    } else if (set(u"Clear")) {
        editBuffer.text = qzSharedString();
        editBuffer.cursor = 0;
    } else {
        OnActivate(&message);
    }
}

void qzTextField::OnActivate(qzMenuMessage* payload) {
    qzDialogStack* stack = payload->stack;
    // A field already stacked is not pushed or registered a second time.
    if (!stack || InStack(stack, this)) {
        return;
    }
    if (deactivateOthers) {
        // Must come before the push: this field is itself a self-placed entry and would be
        // deactivated with the others.
        DeactivateSelfPlacedEntries(stack);
    }
    stack->push_back(this);
    if (qzInput* input = EngineInput()) {
        input->AddTextReceiver(&editBuffer);
    }
    editBuffer.cursor = editBuffer.text.Length();
    editing = true;
}

void qzTextField::OnDeactivate(qzMenuMessage* payload) {
    if (qzDialogStack* stack = payload->stack) {
        auto found = std::find(stack->rbegin(), stack->rend(), static_cast<qzEntity*>(this));
        if (found != stack->rend()) {
            // A reverse iterator's base lies one past its element, so the step by one makes the
            // erase hit the field itself. Without a stack, the editing still ends below.
            stack->erase(std::next(found).base());
        }
    }
    editing = false;
    if (qzInput* input = EngineInput()) {
        input->RemoveTextReceiver(&editBuffer);
    }
    editBuffer.active = 0;
}

void qzTextField::Deactivate(qzDialogStack* stack) {
    qzMenuMessage message(stack);
    OnDeactivate(&message);
}

void qzTextField::AnnounceText() {
    qzTextChangedMsg changed;
    changed.text = editBuffer.text;
    SendMessageTo(this, qzMessages::qzTextChanged, &changed);
}

void qzTextField::HandleInput(qzGameMenuInputMsg* payload) {
    CutToMaximum();
    // Below the minimum no key is handled here: with MinChars 3 and "ab", Enter does not submit
    // and Escape does not clear.
    if (editBuffer.text.Length() < minimumCharacters) {
        return;
    }
    qzInput* input = EngineInput();
    if (!input) {
        return;
    }
    qzSharedString& text = editBuffer.text;
    int32_t& cursor = editBuffer.cursor;
    if (input->IsActiveRepeat(kKeyLeft, kRepeatDelay, kRepeatInterval) && cursor > 0) {
        --cursor;
    }
    if (input->IsActiveRepeat(kKeyRight, kRepeatDelay, kRepeatInterval) && cursor < text.Length()) {
        ++cursor;
    }
    if (input->IsActiveRepeat(kKeyDelete, kRepeatDelay, kRepeatInterval) &&
        cursor < text.Length()) {
        // Removes the character after the cursor, which stays put: "abcd" with cursor 1 becomes
        // "acd".
        text.EraseAt(cursor);
    }
    // Escape empties the text but does not end the editing by itself.
    if (input->WasPressed(kKeyEscape)) {
        text = qzSharedString();
        cursor = 0;
    }
    // With "AutoChanged" each call that gets this far announces, even if no key changed the text.
    // It needs "AutoFocus" as well, or the field leaves the stack at the first announcement.
    if (!announceEveryStep && !input->WasPressed(kKeyEnter) && !input->WasPressed(kKeyReturn)) {
        return;
    }
    // Leaving comes before announcing, so whatever reacts to the message finds the field already
    // off the stack.
    if (!keepFocus) {
        Deactivate(payload->stack);
    }
    AnnounceText();
}

void qzTextField::FillText(qzMenuTextMsg* payload) {
    qzSharedString& text = editBuffer.text;
    if (payload->font) {
        // Shortens the stored text, not just the shown one, so characters that do not fit are
        // lost. CutToMaximum has to follow, to bring the cursor back inside the shortened text.
        while (!text.IsEmpty() &&
               payload->font->MeasureText(text, maximumWidth + 1.0f) > maximumWidth) {
            text = text.Mid(0, text.Length() - 1);
        }
    }
    CutToMaximum();
    payload->text = text;
    if (editing && payload->render) {
        // The blink time grows by 10 per second, so the mark shows for about 0.31 seconds and is
        // blank for as long. "abcd" with cursor 2 is drawn as "ab_cd"; queries not meant for
        // rendering get the plain text.
        const qzSharedString mark = std::sin(blinkTime) > 0.0f ? u"_" : u" ";
        payload->text =
            text.Mid(0, editBuffer.cursor).Concat(mark).Concat(text.Tail(editBuffer.cursor));
    }
}

void qzTextField::OnUpdate(qzGameMenuUpdateMsg* payload) {
    blinkTime += 10.0f * payload->frameTime;
    qzDialogStack* stack = payload->stack;
    if (!stack) {
        return;
    }
    const int32_t index = FindTargetIndex(*stack, this);
    // At index 0 there is no entry below to pass the update to.
    if (index > 0) {
        SendMessageTo((*stack)[index - 1], qzMessages::qzGameMenuUpdate, payload);
    }
}

// The field draws nothing here itself; the entry below is rendered in its place, or it would
// vanish while the field is on top.
void qzTextField::OnRender(qzGameMenuRenderMsg* payload) {
    qzDialogStack* stack = payload->stack;
    if (!stack) {
        return;
    }
    const int32_t index = FindTargetIndex(*stack, this);
    if (index > 0) {
        SendMessageTo((*stack)[index - 1], qzMessages::qzGameMenuRender, payload);
    }
}
