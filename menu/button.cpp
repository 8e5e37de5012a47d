/*
 * Reads a button's XML into its position, colours and function bindings, and at run time turns
 * pointer input and colour queries into messages to those bindings. Input goes through the hit
 * test to activation and then to a single or double click, told apart by the time of the last
 * click. Updates add up the time that the next colour query spends on its fade. Elements it does
 * not know go to the base item.
 */
#include "menu/button.h"

#include "app/engine.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "menu/menu_loader.h"

#include <cmath>

namespace {

constexpr int32_t kFirstMouseButton = 255;

float AttributeFloat(const char* value) {
    return MenuAttributeText(value).ToFloat();
}

// "Min", "Center" and "Max" in any case; other values leave the alignment.
void ReadAlignment(const char** attributes, int32_t& horizontal, int32_t& vertical) {
    for (const char** a = attributes; a && a[0]; a += 2) {
        int32_t* target = nullptr;
        if (AsciiEqualsNoCase(a[0], "x")) {
            target = &horizontal;
        } else if (AsciiEqualsNoCase(a[0], "y")) {
            target = &vertical;
        } else {
            continue;
        }
        if (AsciiEqualsNoCase(a[1], "Min")) {
            *target = 0;
        } else if (AsciiEqualsNoCase(a[1], "Center")) {
            *target = 1;
        } else if (AsciiEqualsNoCase(a[1], "Max")) {
            *target = 2;
        }
    }
}

// False means that the name is not a colour component, which lets the callers try their other
// attributes; components that are not given keep their values.
bool SetColourComponent(const char* name, const char* value, qzColour& colour) {
    if (AsciiEqualsNoCase(name, "r")) {
        colour.r = AttributeFloat(value);
    } else if (AsciiEqualsNoCase(name, "g")) {
        colour.g = AttributeFloat(value);
    } else if (AsciiEqualsNoCase(name, "b")) {
        colour.b = AttributeFloat(value);
    } else if (AsciiEqualsNoCase(name, "a")) {
        colour.a = AttributeFloat(value);
    } else {
        return false;
    }
    return true;
}

}  // namespace

qzButton::qzButton() = default;
qzButton::~qzButton() = default;

bool qzButton::ParseElement(qzMenuLoadContext& context, const char* name, const char** attributes) {
    if (AsciiEqualsNoCase(name, "Pos")) {
        // The copy gathers attributes from left to right, and a Func takes what it holds at that
        // moment. In x="10" Func="F" y="20" the function's parameters include x but not y,
        // although y still sets the button's position.
        qzPropertyList running = context.parameters;
        for (const char** a = attributes; a && a[0]; a += 2) {
            running.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
            if (AsciiEqualsNoCase(a[0], "x")) {
                x = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "wx")) {
                // The later assignment wins, so wx must follow x: x="10" wx="40" gives 40 when
                // Widescreen is not zero, but with wx first x ends at 10.
                if (g_Variables.Get(u"Widescreen").GetInt(0) != 0) {
                    x = AttributeFloat(a[1]);
                }
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                y = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "PercX")) {
                relativeX = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "PercY")) {
                relativeY = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                positionBinding.SetFunctionName(a[1]);
                positionBinding.parameters = running;
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Clicked") || AsciiEqualsNoCase(name, "DoubleClicked")) {
        bool single = AsciiEqualsNoCase(name, "Clicked");
        std::vector<qzMenuFunctionBinding>& bindings = single ? clickBindings : doubleClickBindings;
        qzPropertyList running = context.parameters;
        for (const char** a = attributes; a && a[0]; a += 2) {
            running.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
            if (AsciiEqualsNoCase(a[0], "Func")) {
                // Each Func adds a binding, so one element can name several functions. A later one
                // also receives the attributes gathered for those before it.
                qzMenuFunctionBinding& binding = bindings.emplace_back();
                binding.SetFunctionName(a[1]);
                binding.parameters = running;
            } else if (single && AsciiEqualsNoCase(a[0], "Sound")) {
                clickSound = MenuAttributeText(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Align")) {
        ReadAlignment(attributes, alignX, alignY);
        return true;
    }
    if (AsciiEqualsNoCase(name, "PanelAlign")) {
        ReadAlignment(attributes, panelAlignX, panelAlignY);
        return true;
    }
    if (AsciiEqualsNoCase(name, "Color")) {
        // Here the parameters go straight into the binding, so attributes after Func reach it as
        // well. Components and fade settings are not passed on, and a second Color element starts
        // the parameters afresh.
        colourBinding.parameters = context.parameters;
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (SetColourComponent(a[0], a[1], normalColour)) {
                continue;
            }
            if (AsciiEqualsNoCase(a[0], "Func")) {
                colourBinding.SetFunctionName(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "FadeInterpolator")) {
                // Index 0 holds the fade of the inactive state and index 1 that of the active one;
                // OnColor picks between them. Any value other than "Lerp" turns the fade off.
                fadeMode[0] = AsciiEqualsNoCase(a[1], "Lerp") ? 1 : 0;
            } else if (AsciiEqualsNoCase(a[0], "FadeMult")) {
                fadeRate[0] = AttributeFloat(a[1]);
            } else {
                colourBinding.parameters.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "SelectedColor") || AsciiEqualsNoCase(name, "HighlightedColor")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (SetColourComponent(a[0], a[1], selectedColour)) {
                continue;
            }
            if (AsciiEqualsNoCase(a[0], "Func")) {
                // Both states share one colour binding, so a Func here replaces the one from Color
                // and keeps the parameters already set.
                colourBinding.SetFunctionName(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "FadeInterpolator")) {
                fadeMode[1] = AsciiEqualsNoCase(a[1], "Lerp") ? 1 : 0;
            } else if (AsciiEqualsNoCase(a[0], "FadeMult")) {
                fadeRate[1] = AttributeFloat(a[1]);
            }
        }
        return true;
    }
    return qzGameMenuItem::ParseElement(context, name, attributes);
}

// Reaches the bindings present at this moment, so parsing has to be finished before; one message
// object is passed to them all in turn.
void qzButton::Init() {
    qzGameMenuItem::Init();
    qzMenuItemMsg message;
    message.item = this;
    for (const auto* list : {&clickBindings, &doubleClickBindings}) {
        for (const qzMenuFunctionBinding& binding : *list) {
            SendToBinding(binding, qzMessages::qzMenuItemInit, &message);
        }
    }
}

// The time builds up until a colour query uses it, so a fade follows elapsed time even if queries
// do not come every frame.
void qzButton::OnUpdate(qzGameMenuUpdateMsg* payload) {
    qzGameMenuItem::OnUpdate(payload);
    colourTime += payload->frameTime;
}

// The right and bottom edges do not count: on a rectangle from x 100 to 200, 100 hits and 200
// misses.
bool qzButton::HitTest(int32_t px, int32_t py) {
    qzFloatRect r = GetRect();
    float fx = static_cast<float>(px);
    float fy = static_cast<float>(py);
    return r.x0 <= fx && fx < r.x1 && r.y0 <= fy && fy < r.y1;
}

// A hit returns from inside the block, while a miss falls through to the deactivation at the end.
// A button without click, activate or deactivate bindings leaves at once and skips that step too.
void qzButton::OnInput(qzGameMenuInputMsg* payload) {
    if ((IsEnabled() || total == 0) && payload->pointerInside == 1) {
        if (clickBindings.empty() && activateBindings.empty() && deactivateBindings.empty()) {
            return;
        }
        // Pointers far outside any float-to-int range count as a miss, not as undefined.
        float px = payload->pointerX;
        float py = payload->pointerY;
        // The limit lies below the int32_t maximum of 2147483647, which keeps the casts defined; a
        // NaN fails the comparison as well.
        bool representable = std::fabs(px) < 2.0e9f && std::fabs(py) < 2.0e9f;
        if (representable && HitTest(static_cast<int32_t>(px), static_cast<int32_t>(py))) {
            if (hoverActivation && IsFullyEnabled() && payload->pointerInside == 1) {
                Activate(payload->stack);
            }
            // When total is 0 a disabled button gets this far: it counts as hit, so it is not
            // deactivated, but it cannot be clicked.
            if (!IsEnabled()) {
                return;
            }
            qzInput* input = EngineInput();
            if (input && input->WasPressed(kFirstMouseButton)) {
                float t = payload->time;
                // The first press has already sent its single click, so a double click comes in
                // addition to it. Without double-click bindings a quick second press is just
                // another single click.
                if (t - lastClickTime < kDoubleClickInterval && !doubleClickBindings.empty()) {
                    RunDoubleClick(payload->stack);
                } else {
                    lastClickTime = t;
                    qzMenuClickedMsg clicked(payload->stack);
                    SendMessageTo(this, qzMessages::qzMenuClicked, &clicked);
                }
            }
            return;
        }
    }
    if (hoverActivation) {
        // The next press is then timed from -1 and not from a click made before the pointer left.
        lastClickTime = -1.0f;
        Deactivate(payload->stack);
    }
}

// Asks about each binding right before its click, so a function that is not enabled is passed
// over. No click sound is played on this path.
void qzButton::RunDoubleClick(qzDialogStack* stack) {
    qzMenuEnabledMsg enabled;
    enabled.item = this;
    qzMenuClickedMsg clicked(stack);
    clicked.item = this;
    for (const qzMenuFunctionBinding& binding : doubleClickBindings) {
        SendMenuEnabledQuery(binding, &enabled);
        if (enabled.enabled == 1) {
            SendClickToBinding(binding, &clicked);
        }
    }
}

// Runs the bindings in list order without an enabled query, and the sound comes after them. A
// handler must not add a click binding to this button meanwhile, because growing the vector would
// invalidate the loop.
void qzButton::OnClicked(qzMenuMessage* payload) {
    payload->item = this;
    for (const qzMenuFunctionBinding& binding : clickBindings) {
        SendClickToBinding(binding, payload);
    }
    PlayMenuSound(clickSound);
}

// A new click function goes to the front and so runs before those from the XML, the latest added
// first; a double-click function goes to the end. Other event names are ignored.
void qzButton::OnAddMenuFunc(qzAddMenuFuncMsg* payload) {
    if (payload->eventName.EqualsNoCase(u"Clicked")) {
        clickBindings.insert(clickBindings.begin(),
                             qzMenuFunctionBinding(payload->function, qzPropertyList()));
    } else if (payload->eventName.EqualsNoCase(u"DoubleClicked")) {
        doubleClickBindings.emplace_back(payload->function, qzPropertyList());
    }
}

// The state's colour is only the starting value: the binding may change it, and the fade then
// moves toward the result.
void qzButton::OnColor(qzMenuColorMsg* payload) {
    payload->item = this;
    payload->active = active;
    bool selected = active && hoverActivation;
    payload->colour = selected ? selectedColour : normalColour;
    SendToBinding(colourBinding, qzMessages::qzMenuColor, payload);
    // After a reset the colour jumps to its target, so there is no fade from an outdated colour.
    if (colourReset) {
        currentColour = payload->colour;
        colourTime = 0.0f;
        colourReset = 0;
        return;
    }
    int k = active ? 1 : 0;
    if (fadeMode[k] == 1) {
        // With rate 4 and 0.05 seconds gathered the factor is 0.2, so a channel going from 0 to 1
        // reaches 0.2, and 0.36 after another such step. The time is then cleared so that it is
        // not counted twice.
        currentColour = LerpColor(currentColour, payload->colour, fadeRate[k] * colourTime);
        colourTime = 0.0f;
        payload->colour = currentColour;
    }
}

// The message is filled with the XML position first, so a function that changes nothing leaves the
// button there, as does a binding that does not resolve.
qzPoint2 qzButton::BoundPosition(float boxWidth, float boxHeight) {
    if (!positionBinding.Resolve()) {
        return {x, y};
    }
    qzMenuPosMsg position;
    position.item = this;
    position.x = x;
    position.y = y;
    position.width = boxWidth;
    position.height = boxHeight;
    SendToBinding(positionBinding, qzMessages::qzMenuPos, &position);
    return {position.x, position.y};
}
