/*
 * Implements three containers that pass input, update and render messages on to child elements. A
 * panel moves the pointer into its content's coordinates before its children see it and puts it
 * back afterwards, and draws with the matching shift, so what is seen and what is hit agree. A
 * dialog adds the stack: it first passes messages to the dialog beneath, using counters in the
 * shared update record to tell lower dialogs what lies above them. An offset only shifts its
 * children and has no area of its own. Because one record travels through the whole tree, each
 * change to it must be undone before the handler returns.
 */
#include "menu/panel.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "input/input.h"
#include "menu/key_control.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "video/sprite_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

float AttributeFloat(const char* value) {
    return MenuAttributeText(value).ToFloat();
}

int32_t AttributeInt(const char* value) {
    return MenuAttributeText(value).ToInt();
}

// Pointers far outside the integer range count as nowhere, not as undefined conversions.
bool TruncatedPointer(const qzGameMenuInputMsg& payload, int32_t& x, int32_t& y) {
    // Written as a negated "in range" test so that a NaN, which fails every comparison, is refused
    // too. The limit lies below the int32_t maximum of 2147483647, and x and y stay untouched on
    // failure.
    if (!(std::fabs(payload.pointerX) < 2.0e9f && std::fabs(payload.pointerY) < 2.0e9f)) {
        return false;
    }
    x = static_cast<int32_t>(payload.pointerX);
    y = static_cast<int32_t>(payload.pointerY);
    return true;
}

// Cuts toward zero, so 3.7 becomes 3 and -0.5 becomes 0; it does not round down.
qzFloatRect Truncated(const qzFloatRect& r) {
    return {std::trunc(r.x0), std::trunc(r.y0), std::trunc(r.x1), std::trunc(r.y1)};
}

// Children may be removed by the functions their messages reach: walk by index.
template <typename Payload>
void SendToEach(std::vector<qzGameMenuItem*>& children, const qzMessageKind<Payload>& kind,
                Payload* payload) {
    // The size is read again on each turn, so a shrinking vector cannot carry the walk past its
    // end.
    for (size_t i = 0; i < children.size(); ++i) {
        SendMessageTo(children[i], kind, payload);
    }
}

void DeleteChildren(std::vector<qzGameMenuItem*>& children) {
    std::vector<qzGameMenuItem*> owned;
    // The container is emptied first, so code reached from a child's destructor finds no children
    // in it.
    owned.swap(children);
    for (qzGameMenuItem* child : owned) {
        delete child;
    }
}

}  // namespace

// ---- qzPanel ----

qzPanel::qzPanel() = default;

qzPanel::~qzPanel() {
    DeleteChildren(children);
}

bool qzPanel::ParseElement(qzMenuLoadContext& context, const char* name, const char** attributes) {
    if (!name) {
        return false;
    }
    static constexpr char kScrollBarPrefix[] = "ScrollBar_";
    if (StartsWithNoCase(name, kScrollBarPrefix)) {
        scrollBarShown = 1;
        // sizeof counts the terminating zero, so 11 - 1 = 10 characters are skipped and
        // "ScrollBar_Element" reaches the bar as "Element".
        scrollBar.ParseElement(context, name + sizeof(kScrollBarPrefix) - 1, attributes);
    } else if (qzButton::ParseElement(context, name, attributes) ||
               border.ParseElement(context, name, attributes)) {
        // The button and then the border are offered the name before the panel's own names below,
        // so a name either accepts never gets there.
        return true;
    } else if (AsciiEqualsNoCase(name, "AutoActivateChildren")) {
        activateChildren = 1;
    } else if (AsciiEqualsNoCase(name, "DisableMouseScrolling")) {
        mouseScrolling = 0;
    } else if (AsciiEqualsNoCase(name, "NoInput")) {
        input = 0;
    } else if (AsciiEqualsNoCase(name, "NoClipping")) {
        clipping = 0;
    } else if (AsciiEqualsNoCase(name, "AutoSize")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "x")) {
                autoSizeX = AttributeInt(a[1]) != 0 ? 1 : 0;
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                autoSizeY = AttributeInt(a[1]) != 0 ? 1 : 0;
            }
        }
    } else if (AsciiEqualsNoCase(name, "AutoSizeOffset")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "x")) {
                autoSizeOffsetX = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                autoSizeOffsetY = AttributeFloat(a[1]);
            }
        }
    } else if (AsciiEqualsNoCase(name, "Size")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "x")) {
                width = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                height = AttributeFloat(a[1]);
            }
        }
    } else if (AsciiEqualsNoCase(name, "Offset")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            float value = AttributeFloat(a[1]);
            if (AsciiEqualsNoCase(a[0], "x0")) {
                insetX0 = value;
            } else if (AsciiEqualsNoCase(a[0], "y0")) {
                insetY0 = value;
            } else if (AsciiEqualsNoCase(a[0], "x1")) {
                insetX1 = value;
            } else if (AsciiEqualsNoCase(a[0], "y1")) {
                insetY1 = value;
            } else if (AsciiEqualsNoCase(a[0], "x")) {
                // Attributes apply in file order and the short forms set both sides, so x="8"
                // x1="4" gives 8 on the left and 4 on the right, while the reverse order gives 8
                // on both.
                insetX0 = insetX1 = value;
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                insetY0 = insetY1 = value;
            }
        }
    } else if (AsciiEqualsNoCase(name, "Shortcut")) {
        qzPanelShortcut& shortcut = shortcuts.emplace_back();
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Key")) {
                if (g_Engine.Video()) {
                    // Not -1, because RunShortcuts reads -1 as "no key given" and would watch the
                    // named function, or every key, instead.
                    shortcut.key = -2;
                    if (qzInput* keys = EngineInput()) {
                        FindKeyCode(*keys, MenuAttributeText(a[1]), shortcut.key);
                    }
                }
            } else if (AsciiEqualsNoCase(a[0], "Func")) {
                shortcut.function = MenuAttributeText(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "Item") || AsciiEqualsNoCase(a[0], "Index")) {
                // Text that is not a number gives 0, which is the first child.
                shortcut.item = std::atoi(a[1]);
            }
        }
        return true;
    } else if (AsciiEqualsNoCase(name, "File")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Name")) {
                LoadMenuFile(context, MenuAttributeText(a[1]));
            }
        }
        return true;
    }
    // The branches above that store a setting without returning come here as well. Their name is
    // then tried as an element class, and if none matches, false lets the caller try the name
    // itself.
    if (qzGameMenuItem* child = CreateMenuElement(name)) {
        children.push_back(child);
        context.stack.back() = child;
        return true;
    }
    return false;
}

qzFloatRect qzPanel::GetChildrenBounds() {
    // Starts inside out so that the first child sets all four sides. Without children the box
    // stays inverted, with a height of -2e8, which qzMultiList relies on to hide its bar.
    qzFloatRect box{1e8f, 1e8f, -1e8f, -1e8f};
    for (qzGameMenuItem* child : children) {
        qzFloatRect r = child->GetRect();
        box.x0 = std::min(box.x0, r.x0);
        box.y0 = std::min(box.y0, r.y0);
        box.x1 = std::max(box.x1, r.x1);
        box.y1 = std::max(box.y1, r.y1);
    }
    return box;
}

qzFloatRect qzPanel::GetRect() {
    float w = width;
    float h = height;
    if (!children.empty() && (autoSizeX || autoSizeY)) {
        float right = -1e12f;
        float bottom = -1e12f;
        for (qzGameMenuItem* child : children) {
            qzFloatRect r = child->GetRect();
            right = std::max(right, r.x1);
            bottom = std::max(bottom, r.y1);
        }
        if (autoSizeX) {
            // Auto-size can only shrink. With width 200 and offset 10, a rightmost child edge at
            // 150 gives 160, while an edge at 300 leaves 200.
            w = std::min(w, right + autoSizeOffsetX);
        }
        if (autoSizeY) {
            h = std::min(h, bottom + autoSizeOffsetY);
        }
    }
    // The anchor is asked for with the declared size, but the alignment below uses the shrunk one.
    const qzPoint2 anchor = BoundPosition(width, height);
    const float px = AlignedStart(anchor.x, alignX, w);
    const float py = AlignedStart(anchor.y, alignY, h);
    return {px, py, px + w, py + h};
}

bool qzPanel::HitTest(int32_t px, int32_t py) {
    // The point must pass the button's test and also the border's test against the current
    // rectangle.
    return qzButton::HitTest(px, py) && border.HitTest(GetRect(), px, py);
}

void qzPanel::Init() {
    qzButton::Init();
    // A panel starts unscrolled, with content exactly as tall as the view.
    scrollBar.positionY = 0.0f;
    scrollBar.visibleY = height;
    scrollBar.contentY = height;
    scrollBar.Init();
}

void qzPanel::OnInput(qzGameMenuInputMsg* payload) {
    // Turning input off silences the whole subtree: neither the scroll bar, the children nor the
    // shortcuts run.
    if (!input) {
        return;
    }
    qzButton::OnInput(payload);
    int32_t px = 0;
    int32_t py = 0;
    const bool representable = TruncatedPointer(*payload, px, py);
    if (scrollBarShown) {
        // The bar is drawn over this panel: its track is here before the first draw too.
        scrollBar.trackRect = GetRect();
        scrollBar.OnInput(payload);
        qzInput* device = EngineInput();
        if (mouseScrolling && device && representable && HitTest(px, py)) {
            float wheel = device->GetMouseDelta(0).z;
            // Only the wheel's direction counts. With an amount of 20, a delta of 1 or of 5 moves
            // position 40 to 60, or to the end of the range if that comes sooner.
            float d = wheel > 0.0f ? 1.0f : wheel < 0.0f ? -1.0f : 0.0f;
            scrollBar.positionY =
                std::clamp(scrollBar.positionY + scrollBar.amount * d, 0.0f, scrollBar.Range());
        }
    }
    const qzFloatRect r = GetRect();
    const float originX = r.x0 + insetX0;
    const float originY = r.y0 + insetY0;
    // Must be tested before the pointer is shifted below, as the panel's rectangle is in the outer
    // coordinates.
    const bool inside = representable && HitTest(px, py);
    if (!inside) {
        // Lowers the count for everything inside this panel, so nested elements see a value other
        // than 1. It is raised again after the children, so siblings of the panel are not
        // affected.
        payload->pointerInside -= 1;
        Deactivate(payload->stack);
    } else if (IsFullyEnabled() && payload->pointerInside == 1) {
        // Its own hit is not enough: a panel scrolled out of its container's view can still lie
        // under the pointer, but the count is then below 1.
        Activate(payload->stack);
    }
    // With the panel's top at 100, an inset of 10 and a scroll of 30, the shift is 80, so a
    // pointer at 150 reaches the children as 70, and a child at 70 is drawn at 150.
    const float shiftX = originX - scrollBar.positionX;
    const float shiftY = originY - scrollBar.positionY;
    payload->pointerX -= shiftX;
    payload->pointerY -= shiftY;
    SendToEach(children, qzMessages::qzGameMenuInput, payload);
    // Uses the stored shift rather than a new calculation, since a child's handler may have moved
    // the scroll position in between.
    payload->pointerX += shiftX;
    payload->pointerY += shiftY;
    if (!inside) {
        payload->pointerInside += 1;
    }
    // Runs wherever the pointer is; only the panel's input switch holds shortcuts back.
    RunShortcuts(payload->stack);
}

void qzPanel::RunShortcuts(qzDialogStack* stack) {
    qzInput* device = EngineInput();
    for (const qzPanelShortcut& shortcut : shortcuts) {
        bool fired = false;
        // Three sources in order of precedence: a key code, else a named key-control function,
        // else any code from 0 to 255.
        if (shortcut.key != -1) {
            fired = device && device->WasPressed(shortcut.key);
        } else if (!shortcut.function.IsEmpty()) {
            qzEntity* function = FindMenuFunctionByName(shortcut.function);
            // The kind is checked before the cast, as the name may belong to another sort of menu
            // function.
            fired = function && function->IsKindOf(qzKeyControl::kTypeId) &&
                    static_cast<qzKeyControl*>(function)->WasPressed();
        } else if (device) {
            for (int32_t code = 0; code <= 255 && !fired; ++code) {
                fired = device->WasPressed(code);
            }
        }
        // The cast to a signed type matters: compared with an unsigned size, item -1 would turn
        // into a huge number and never fire.
        if (!fired || shortcut.item >= static_cast<int32_t>(children.size())) {
            continue;
        }
        // Item -1 means the panel itself; lower values also land on it here and are dropped by the
        // next test.
        qzGameMenuItem* target = shortcut.item < 0 ? this : children[shortcut.item];
        if (shortcut.item < -1) {
            continue;
        }
        qzMenuEnabledMsg enabled;
        enabled.item = target;
        SendMessageTo(target, qzMessages::qzMenuEnabled, &enabled);
        if (!enabled.enabled) {
            continue;
        }
        qzMenuClickedMsg clicked(stack);
        SendMessageTo(target, qzMessages::qzMenuClicked, &clicked);
        // A child's click ends the loop, and a click on the panel itself lets later shortcuts
        // still fire.
        if (target != this) {
            return;  // one child per frame
        }
    }
}

void qzPanel::OnUpdate(qzGameMenuUpdateMsg* payload) {
    qzButton::OnUpdate(payload);
    SendToEach(children, qzMessages::qzGameMenuUpdate, payload);
    if (scrollBarShown) {
        scrollBar.OnUpdate(payload);
    }
}

void qzPanel::OnRender(qzGameMenuRenderMsg* payload) {
    // Sent even at zero opacity, and matched by the end message on the only way out, so functions
    // can count on the pair.
    SendBeginRender();
    qzMenuColorMsg colour;
    SendMessageTo(this, qzMessages::qzMenuColor, &colour);
    colour.colour.a *= payload->opacity;
    const qzFloatRect r = GetRect();
    if (payload->opacity > 0.0f) {
        border.Draw(r, colour.colour);
    }
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    const float w = r.x1 - r.x0;
    const float h = r.y1 - r.y0;
    // The same insets and scroll as in OnInput, here relative to the panel's corner.
    const qzPoint2 content{insetX0 - scrollBar.positionX, insetY0 - scrollBar.positionY};
    if (renderer) {
        if (clipping) {
            // The second viewport lies inside the first and is given relative to it: a 200 wide,
            // unscrolled panel with insets of 8 shows content from 8 to 192. The outer one keeps
            // scrolled content from leaving the panel.
            renderer->PushClippedViewport(0, Truncated(r), 0.0f, 1.0f);
            renderer->PushClippedViewport(
                0, Truncated({content.x, content.y, w - insetX1, h - insetY1}), 0.0f, 1.0f);
        } else {
            renderer->drawingOffset.x += r.x0 + content.x;
            renderer->drawingOffset.y += r.y0 + content.y;
        }
    }
    SendToEach(children, qzMessages::qzGameMenuRender, payload);
    if (renderer) {
        // Tests the same flag as before the children, so a child must not switch clipping during
        // the draw, or pushes and pops would no longer match.
        if (clipping) {
            renderer->PopViewport();
            renderer->PopViewport();
        } else {
            renderer->drawingOffset.x -= content.x;
            renderer->drawingOffset.y -= content.y;
            renderer->drawingOffset.x -= r.x0;
            renderer->drawingOffset.y -= r.y0;
        }
    }
    // Drawn after the children so that the bar lies on top of them, and outside the content shift
    // so that it does not scroll.
    if (scrollBarShown && payload->opacity > 0.0f) {
        scrollBar.trackRect = r;
        scrollBar.OnRender(payload);
    }
    if (renderer && payload->marked == this) {
        renderer->FillRect(r, payload->marker, SpriteShaderAlpha);
    }
    SendEndRender();
}

void qzPanel::OnActivate(qzMenuMessage* payload) {
    if (activateChildren) {
        for (size_t i = 0; i < children.size(); ++i) {
            // A new record for each child, so that what one child's handler writes does not reach
            // the next, nor the panel's own handler below.
            qzMenuMessage message(payload->stack);
            message.parameters = payload->parameters;
            message.item = children[i];
            SendMessageTo(children[i], qzMessages::qzMenuActivate, &message);
        }
    }
    qzButton::OnActivate(payload);
}

void qzPanel::OnDeactivate(qzMenuMessage* payload) {
    // Read before qzButton::OnDeactivate runs, so children are told only if the panel was active
    // when the message came.
    if (active) {
        for (size_t i = 0; i < children.size(); ++i) {
            if (!children[i]->deactivateWithContainer) {
                continue;
            }
            qzMenuMessage message(payload->stack);
            message.parameters = payload->parameters;
            message.item = children[i];
            SendMessageTo(children[i], qzMessages::qzMenuDeactivate, &message);
        }
    }
    qzButton::OnDeactivate(payload);
}

void qzPanel::OnMenuText(qzMenuTextMsg* payload) {
    for (size_t i = 0; i < children.size(); ++i) {
        // The children share one record, and the first to return non-zero ends the search with its
        // answer in it.
        if (SendMessageTo(children[i], qzMessages::qzMenuText, payload) != 0) {
            return;
        }
    }
}

// ---- qzDialog ----

qzDialog::qzDialog() {
    hoverActivation = 0;
}

qzDialog::~qzDialog() = default;

bool qzDialog::ParseElement(qzMenuLoadContext& context, const char* name, const char** attributes) {
    menuName = context.path;
    if (AsciiEqualsNoCase(name, "Overlapping")) {
        overlapping = 1;
    } else if (AsciiEqualsNoCase(name, "Modal")) {
        modal = 1;
    } else if (AsciiEqualsNoCase(name, "UpdateBlock")) {
        updateBlock = 1;
    } else if (AsciiEqualsNoCase(name, "Fullscreen")) {
        fullscreen = 1;
    } else if (AsciiEqualsNoCase(name, "NoAudioOverlap")) {
        audioOverlap = 0.0f;
    } else {
        // The dialog's own names are tested first, so the panel never sees them.
        return qzPanel::ParseElement(context, name, attributes);
    }
    return true;
}

qzEntity* qzDialog::DialogBeneath(qzDialogStack* stack) const {
    if (!stack) {
        return nullptr;
    }
    int32_t index = FindTargetIndex(*stack, this);
    // Index 0 is the bottom dialog and -1 one that is not on the stack; neither has anything
    // beneath it. In a stack of three, the top one at index 2 gets the entry at index 1.
    return index > 0 ? (*stack)[static_cast<size_t>(index - 1)] : nullptr;
}

void qzDialog::OnSwitchMessage(qzMenuSwitchMsg* payload) {
    // A dialog that is already active keeps its present level and only takes on the new end and
    // speed.
    if (!active) {
        fadeLevel = payload->fadeStart;
    }
    fadeEnd = payload->fadeEnd;
    fadeSpeed = payload->fadeSpeed;
    payload->overlapping += overlapping;
}

void qzDialog::OnInput(qzGameMenuInputMsg* payload) {
    // Lower dialogs get the input first, down to the first modal one. This happens even if this
    // dialog is disabled, because that test guards only its own panel.
    if (!modal) {
        if (qzEntity* beneath = DialogBeneath(payload->stack)) {
            SendMessageTo(beneath, qzMessages::qzGameMenuInput, payload);
        }
    }
    if (IsEnabled()) {
        qzPanel::OnInput(payload);
    }
}

void qzDialog::OnUpdate(qzGameMenuUpdateMsg* payload) {
    if (qzEntity* beneath = DialogBeneath(payload->stack)) {
        // Either flag blocks, but a dialog with both still counts once.
        const int32_t blocks = (overlapping || updateBlock) ? 1 : 0;
        payload->overlapping += overlapping;
        payload->blocking += blocks;
        payload->modal += modal;
        // The record carries the sums of all dialogs above. With a modal dialog over a plain one,
        // the lower sees modal = 1 and deactivates; after the subtraction the upper sees 0 and
        // activates itself.
        SendMessageTo(beneath, qzMessages::qzGameMenuUpdate, payload);
        payload->overlapping -= overlapping;
        payload->blocking -= blocks;
        payload->modal -= modal;
    }
    if (payload->modal == 0) {
        Activate(payload->stack);
    } else {
        Deactivate(payload->stack);
    }
    fadeLevel = payload->overlapping == 0 ? 1.0f : 0.0f;
    // A blocked dialog has still had its activation and fade level set above; only its panel and
    // children stand still.
    if (payload->blocking < 1) {
        qzPanel::OnUpdate(payload);
    }
}

void qzDialog::OnRender(qzGameMenuRenderMsg* payload) {
    // The lower dialog is drawn first so that this one covers it, and it gets its turn even when
    // this one is faded out.
    if (qzEntity* beneath = DialogBeneath(payload->stack)) {
        SendMessageTo(beneath, qzMessages::qzGameMenuRender, payload);
    }
    if (payload->opacity != 0.0f && fadeLevel != 0.0f) {
        qzPanel::OnRender(payload);
    }
}

// ---- qzOffset ----

qzOffset::qzOffset() = default;

qzOffset::~qzOffset() {
    // Elements of an included menu file belong to the loader's root register.
    std::vector<qzGameMenuItem*> owned;
    owned.swap(children);
    for (qzGameMenuItem* child : owned) {
        if (!IsMenuRoot(child)) {
            delete child;
        }
    }
}

bool qzOffset::ParseElement(qzMenuLoadContext& context, const char* name, const char** attributes) {
    if (AsciiEqualsNoCase(name, "Pos")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "x")) {
                offsetX = AttributeFloat(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                offsetY = AttributeFloat(a[1]);
            }
        }
    } else if (AsciiEqualsNoCase(name, "File")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (!AsciiEqualsNoCase(a[0], "Name")) {
                continue;
            }
            qzSharedString fileName = MenuAttributeText(a[1]);
            qzSharedString path;
            if (MenuPathForName(fileName, path) && IsMenuBeingLoaded(path)) {
                // Its roots would hold this offset: drawing them would never end.
                ConsolePrintf(&g_Console, "Menu: %ls includes itself; the include is skipped",
                              path.CStr());
                continue;
            }
            std::vector<qzGameMenuItem*> roots;
            // The included file starts with an empty parameter list, so the parameters of the
            // including file do not reach it.
            LoadMenu(roots, fileName, true, qzPropertyList());
            for (qzGameMenuItem* root : roots) {
                // A root may already be among the children if the same file is included twice;
                // held twice, it would get every message twice.
                if (root != this &&
                    std::find(children.begin(), children.end(), root) == children.end()) {
                    children.push_back(root);
                }
            }
        }
    } else if (qzGameMenuItem* child = CreateMenuElement(name)) {
        children.push_back(child);
        context.stack.back() = child;
    }
    // Every name counts as handled, even one that matched nothing, so the caller never gets to try
    // it elsewhere.
    return true;
}

void qzOffset::OnInput(qzGameMenuInputMsg* payload) {
    // No hit test and no change to `pointerInside`: an offset cannot be inside or outside, so its
    // children judge the pointer themselves.
    payload->pointerX -= offsetX;
    payload->pointerY -= offsetY;
    SendToEach(children, qzMessages::qzGameMenuInput, payload);
    payload->pointerX += offsetX;
    payload->pointerY += offsetY;
}

void qzOffset::OnUpdate(qzGameMenuUpdateMsg* payload) {
    SendToEach(children, qzMessages::qzGameMenuUpdate, payload);
}

void qzOffset::OnRender(qzGameMenuRenderMsg* payload) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (renderer) {
        // Moves the drawing by the same amount that OnInput takes from the pointer. Without a
        // renderer the children still get the message.
        renderer->drawingOffset.x += offsetX;
        renderer->drawingOffset.y += offsetY;
    }
    SendToEach(children, qzMessages::qzGameMenuRender, payload);
    if (renderer) {
        renderer->drawingOffset.x -= offsetX;
        renderer->drawingOffset.y -= offsetY;
    }
}
