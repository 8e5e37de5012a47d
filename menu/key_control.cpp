/*
 * Binds game actions to key codes and reports their state each frame. A click on a menu element
 * puts the control on top of the dialog stack with one slot waiting; the next input pass that
 * finds a key writes it to the player's binding variable and takes the control off again. A
 * watcher turns changed variable texts back into codes, and the state queries read those codes
 * through the input system. The shared list of controls lets a captured key be taken from other
 * controls.
 */
#include "menu/key_control.h"

#include "input/input.h"
#include "input/key_names.h"
#include "menu/menu_item.h"
#include "menu/player_controls.h"

#include <algorithm>

namespace {

// Never destroyed: controls that live in other static objects leave it as the program ends.
std::vector<qzKeyControl*>& List() {
    static auto* controls = new std::vector<qzKeyControl*>();
    return *controls;
}

// The positive part of v for an odd direction index, the negated negative part for an even one.
float DirectionPart(int32_t index, float v) {
    // Two direction codes share one axis: an even index is its negative side, the odd one after it
    // the positive side. With v = -0.6, index 0 gives 0.6 and index 1 gives 0.
    if (index % 2 != 0) {
        return v > 0.0f ? v : 0.0f;
    }
    return v < 0.0f ? -v : 0.0f;
}

float Component(const qzVector3& v, int32_t index) {
    return index == 0 ? v.x : (index == 1 ? v.y : v.z);
}

qzKeyCaptureObserver* g_CaptureObserver = nullptr;

// The highest key code: the last direction of the ninth joystick.
constexpr int32_t kLastKeyCode = qzKeys::kJoystickStart + 9 * qzKeys::kJoystickBlock - 1;

// The slot an element names by the last character of its name; -1 for any other character.
int32_t SlotOf(const qzGameMenuItem* element) {
    if (!element || element->internalName.Length() == 0) {
        return -1;
    }
    const char16_t last = element->internalName.CStr()[element->internalName.Length() - 1];
    return last == u'0' ? 0 : (last == u'1' ? 1 : -1);
}

// The first code taken this pass: a key or button pressed this frame, or a mouse or pad
// direction pushed beyond one half; -1 when none.
int32_t TakenCode(qzInput& input) {
    // The lowest code wins when several qualify in one pass. Codes below the mouse axes must have
    // gone down this frame; from there on the analog value decides, so a slight push of up to 0.5
    // binds nothing.
    for (int32_t code = 0; code <= kLastKeyCode; ++code) {
        if (code < qzKeys::kMouseAxisStart ? input.WasPressed(code)
                                           : GetKeyAnalogValue(code) > 0.5f) {
            return code;
        }
    }
    return -1;
}

// Hands a menu pass on to the entry just below the control in the dialog stack.
template <typename Payload>
void PassBelow(qzKeyControl* control, const qzMessageKind<Payload>& kind, Payload* payload) {
    if (!payload->stack) {
        return;
    }
    const int32_t index = FindTargetIndex(*payload->stack, control);
    if (index >= 1) {
        SendMessageTo((*payload->stack)[static_cast<size_t>(index - 1)], kind, payload);
    }
}

}  // namespace

void SetKeyCaptureObserver(qzKeyCaptureObserver* observer) {
    g_CaptureObserver = observer;
}

qzSharedString qzKeyControl::BindingVariable(int32_t slot) const {
    return FormatString(u"%ls_%ls", PlayerInputDevice(player).CStr(),
                        variableNames[slot == 0 ? 0 : 1].CStr());
}

void qzKeyControl::ClearBinding(int32_t slot) {
    if (slot < 0 || slot > 1) {
        return;
    }
    // The code is reset here as well as through the variable, so a control that watches no
    // variable is unbound too.
    codes[slot] = -1;
    if (!variableNames[slot].IsEmpty()) {
        g_Variables.Set(BindingVariable(slot), qzSharedString());
    }
}

void qzKeyControl::ReleaseKeyElsewhere(int32_t code) {
    if (shared) {
        return;
    }
    // Clearing a binding sets a variable, which can run listeners, so the walk uses a copy of the
    // list. This control is in it too: a key moved from its slot 0 to slot 1 leaves slot 0.
    for (qzKeyControl* control : std::vector<qzKeyControl*>(List())) {
        if (control->shared) {
            continue;
        }
        for (int32_t slot = 0; slot < 2; ++slot) {
            if (control->codes[slot] == code) {
                control->ClearBinding(slot);
            }
        }
    }
}

void qzKeyControl::OnMenuInput(qzGameMenuInputMsg* payload) {
    qzInput* input = EngineInput();
    if (captureSlot < 0 || captureSlot > 1 || !input) {
        return;
    }
    const int32_t code = TakenCode(*input);
    if (code < 0) {
        return;
    }
    // The key is released before it is bound; the other way round, a control that is not shared
    // would lose the code it just took.
    ReleaseKeyElsewhere(code);
    const auto name = input->KeyNamesByCode.find(code);
    const qzSharedString text =
        name != input->KeyNamesByCode.end() ? name->second : FormatString(u"%d", code);
    g_Variables.Set(BindingVariable(captureSlot), text);
    codes[captureSlot] = code;
    if (g_CaptureObserver) {
        g_CaptureObserver->OnKeyCaptured(*this);
    }
    // The menu sends input to the top of the stack, so the entry taken off is this control, and
    // the dialog beneath gets the next input pass.
    if (payload->stack && !payload->stack->empty()) {
        payload->stack->pop_back();
    }
    captureSlot = -1;
}

void qzKeyControl::OnMenuUpdate(qzGameMenuUpdateMsg* payload) {
    PassBelow(this, qzMessages::qzGameMenuUpdate, payload);
}

void qzKeyControl::OnMenuRender(qzGameMenuRenderMsg* payload) {
    PassBelow(this, qzMessages::qzGameMenuRender, payload);
}

void qzKeyControl::OnClicked(qzMenuMessage* payload) {
    const int32_t slot = SlotOf(payload->item);
    if (slot < 0 || !payload->stack) {
        return;
    }
    captureSlot = slot;
    if (payload->stack->empty() || payload->stack->back() != this) {
        payload->stack->push_back(this);
    }
}

void qzKeyControl::OnText(qzMenuTextMsg* payload) {
    const int32_t slot = SlotOf(payload->item);
    qzInput* input = EngineInput();
    if (slot < 0 || slot == captureSlot || !input) {
        return;
    }
    payload->text = input->GetKeyName(codes[slot]);
}

const std::vector<qzKeyControl*>& KeyControlList() {
    return List();
}

qzKeyControl::qzKeyControl() {
    List().push_back(this);
}

qzKeyControl::~qzKeyControl() {
    // The variables hold a pointer to watcher_, a member of this object, so it must be withdrawn
    // before the members are destroyed.
    DetachBindings();
    std::vector<qzKeyControl*>& list = List();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool qzKeyControl::WasPressed() const {
    qzInput* input = EngineInput();
    if (!input) {
        return false;
    }
    for (int32_t code : codes) {
        if (code != -1 && input->WasPressed(code)) {
            return true;
        }
    }
    return false;
}

bool qzKeyControl::WasReleased() const {
    qzInput* input = EngineInput();
    if (!input) {
        return false;
    }
    for (int32_t code : codes) {
        if (code != -1 && input->WasReleased(code)) {
            return true;
        }
    }
    return false;
}

float qzKeyControl::GetValue() const {
    return std::max(GetKeyAnalogValue(codes[0]), GetKeyAnalogValue(codes[1]));
}

bool qzKeyControl::IsActive() const {
    return GetKeyAnalogValue(codes[0]) >= 0.05f || GetKeyAnalogValue(codes[1]) >= 0.05f;
}

void qzKeyControl::AttachBinding(const qzSharedString& deviceName, int32_t slot) {
    if (slot < 0 || slot > 1) {
        return;
    }
    attached_ = true;
    g_Variables.AddListener(FormatString(u"%ls_%ls", deviceName.CStr(), variableNames[slot].CStr()),
                            &watcher_, qzSharedString());
}

void qzKeyControl::DetachBindings() {
    if (attached_) {
        g_Variables.RemoveListenerEverywhere(&watcher_);
        attached_ = false;
    }
}

int32_t qzKeyControl::CodeFromBindingText(const qzSharedString& text) {
    if (!text.IsEmpty()) {
        size_t count = 0;
        const qzKeyNameEntry* table = KeyNameTable(count);
        for (size_t i = 0; i < count; ++i) {
            if (text.EqualsNoCase(qzSharedString::FromNarrow(table[i].name))) {
                return table[i].code;
            }
        }
    }
    // Text that matches no table name is read as a number, so 17 gives code 17, while 0 becomes
    // the unset code -1.
    const int32_t code = text.ToInt();
    return code == 0 ? -1 : code;
}

bool qzKeyControl::Watcher::OnChanged(const qzSharedString& name, const qzSharedString& text) {
    // The slot comes from the variable's last character, so variable names must end in their slot
    // digit: a name ending in ForwardKey_1 sets codes[1].
    const int32_t slot = name.EndsWithNoCase(u"0") ? 0 : 1;
    owner_->codes[slot] = CodeFromBindingText(text);
    return true;
}

float GetKeyAnalogValue(int32_t code) {
    qzInput* input = EngineInput();
    if (code < 0 || input == nullptr) {
        return 0.0f;
    }
    if (input->IsDown(code)) {
        return 1.0f;
    }
    if (code >= qzKeys::kMouseAxisStart && code < qzKeys::kMouseAxisEnd) {
        const int32_t k = code - qzKeys::kMouseAxisStart;
        // k / 2 picks the axis and the parity of k its side. For k = 1 a movement of 3 along x
        // gives 0.6; movements of 5 or more are clamped to 1.
        const float v = std::clamp(Component(input->GetMouseDelta(0), k / 2) * 0.2f, -1.0f, 1.0f);
        return DirectionPart(k, v);
    }
    if (code < qzKeys::kJoystickStart) {
        return 0.0f;
    }
    const int32_t joystick = (code - qzKeys::kJoystickStart) / qzKeys::kJoystickBlock;
    const int32_t r = (code - qzKeys::kJoystickStart) % qzKeys::kJoystickBlock;
    if (joystick >= input->GetJoystickCount()) {
        return 0.0f;
    }
    // Offsets 128 to 133 within a joystick's block are the two sides of three axes: 128 and 129
    // belong to x, 130 and 131 to y, 132 and 133 to z.
    if (r >= 128 && r <= 133) {
        const int32_t k = r - 128;
        return DirectionPart(k, Component(input->GetJoystickAxes(joystick), k / 2));
    }
    // From 134 on the pairs continue over the numbered axes: offset 137 gives m = 3, the positive
    // side of axis 1.
    if (r >= 134) {
        const int32_t m = r - 134;
        return DirectionPart(m, input->GetJoystickAxis(joystick, m / 2));
    }
    return 0.0f;
}
