/*
 * Runs a drop-down list from two panels, the closed box and the panel of rows. The choice is not
 * stored: GetSelectedItem asks the reference function at each use, and a row's click reaches
 * OnClicked, which announces a different row and closes the list. Opening pushes the list onto the
 * dialog stack, so it gets the menu's passes first and hands update and drawing to the dialog
 * beneath. That dialog can come back to this list, and the forwarding flag stops a second
 * hand-over.
 */
#include "menu/list_box.h"

#include "input/input.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "video/font.h"
#include "video/sprite_renderer.h"

#include <algorithm>

namespace {

constexpr int32_t kFirstMouseButton = 255;

}  // namespace

qzListBox::qzListBox() {
    dropDown.autoSizeY = 1;
    dropDown.normalColour = {1.0f, 1.0f, 1.0f, 1.0f};
}

qzListBox::~qzListBox() = default;

bool qzListBox::ParseElement(qzMenuLoadContext& context, const char* name,
                             const char** attributes) {
    if (!name) {
        return false;
    }
    // The box is offered each element first, so what it accepts does not reach the cases below.
    if (box.ParseElement(context, name, attributes)) {
        return true;
    }
    static constexpr char kItemsPrefix[] = "Items_";
    if (StartsWithNoCase(name, kItemsPrefix)) {
        // The prefix is cut off: Items_Size reaches the drop-down as Size.
        return dropDown.ParseElement(context, name + sizeof(kItemsPrefix) - 1, attributes);
    }
    if (AsciiEqualsNoCase(name, "TextOffset")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "x")) {
                textOffsetX = MenuAttributeText(a[1]).ToFloat();
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                textOffsetY = MenuAttributeText(a[1]).ToFloat();
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Font")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Name")) {
                fontName = MenuAttributeText(a[1]);
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Items")) {
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Func")) {
                itemsBinding.SetFunctionName(a[1]);
            } else {
                itemsBinding.parameters.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
            }
        }
        return true;
    }
    return qzGameMenuItem::ParseElement(context, name, attributes);
}

void qzListBox::Init() {
    // The elements the box collected while parsing are the rows, so they move to the drop-down
    // before either panel is initialised. A second Init would swap them back.
    std::swap(box.children, dropDown.children);
    for (qzGameMenuItem* row : Rows()) {
        // Each row gets this list as a function for its click, which is how OnClicked hears of it.
        qzAddMenuFuncMsg add;
        add.eventName = u"Clicked";
        add.function = this;
        SendAddMenuFunc(row, &add, 0);
    }
    internalName = box.internalName;
    box.Init();
    dropDown.Init();
}

void qzListBox::OnActivate(qzMenuMessage* payload) {
    SendMessageTo(&box, qzMessages::qzMenuActivate, payload);
    qzGameMenuItem::OnActivate(payload);
}

void qzListBox::OnDeactivate(qzMenuMessage* payload) {
    SendMessageTo(&box, qzMessages::qzMenuDeactivate, payload);
    qzGameMenuItem::OnDeactivate(payload);
}

bool qzListBox::IsOpen(const qzDialogStack* stack) const {
    return stack && !stack->empty() && stack->back() == this;
}

void qzListBox::PopIfOpen(qzDialogStack* stack) {
    if (IsOpen(stack)) {
        stack->pop_back();
    }
}

qzGameMenuItem* qzListBox::GetSelectedItem() {
    qzMenuItemInitSelectionMsg request;
    request.item = this;
    SendToBinding(box.referenceBinding, qzMessages::qzMenuItemInitSelection, &request);
    for (qzGameMenuItem* row : Rows()) {
        if (row->internalName.EqualsNoCase(request.selection)) {
            return row;
        }
    }
    return nullptr;
}

void qzListBox::Announce(qzDialogStack* stack, qzGameMenuItem* row) {
    qzMenuItemSelectionChangedMsg change;
    change.stack = stack;
    change.item = this;
    change.row = row;
    SendToBinding(box.referenceBinding, qzMessages::qzMenuItemSelectionChanged, &change);
}

void qzListBox::AnnounceSelection() {
    // The reference function gets a real but empty stack, so there is no dialog on it to act on;
    // the row is null when nothing is chosen.
    qzDialogStack none;
    Announce(&none, GetSelectedItem());
}

void qzListBox::OnInput(qzGameMenuInputMsg* payload) {
    if (!box.IsEnabled() || payload->pointerInside != 1) {
        return;
    }
    qzInput* input = EngineInput();
    const bool pressed = input && input->WasPressed(kFirstMouseButton);
    if (IsOpen(payload->stack)) {
        Deactivate(payload->stack);
        // While open, the list gets the pointer in device coordinates, but the drop-down's
        // position is in those of its dialog. With an offset of -300 a drop-down at x = 40 is
        // moved to 340 for this pass, then back.
        dropDown.x -= openOffsetX;
        dropDown.y -= openOffsetY;
        SendMessageTo(&dropDown, qzMessages::qzGameMenuInput, payload);
        dropDown.x += openOffsetX;
        dropDown.y += openOffsetY;
        const qzPoint2 inList{payload->pointerX + openOffsetX, payload->pointerY + openOffsetY};
        // A row's click may have closed the list already: only this list is taken off.
        if (pressed && !RectContainsPoint(dropDown.GetRect(), inList)) {
            PopIfOpen(payload->stack);
        }
        return;
    }
    const qzPoint2 pointer{payload->pointerX, payload->pointerY};
    if (!RectContainsPoint(box.GetRect(), pointer)) {
        Deactivate(payload->stack);
        return;
    }
    Activate(payload->stack);
    if (pressed && payload->stack) {
        if (qzGameMenuItem* chosen = GetSelectedItem()) {
            chosen->Activate(payload->stack);
        }
        // The difference between the two pointer positions tells where the dialog stands: 50
        // inside it against 350 on the device gives -300. It is taken at the press, because once
        // the list is on top both positions are the same.
        openOffsetX = payload->pointerX - payload->deviceX;
        openOffsetY = payload->pointerY - payload->deviceY;
        payload->stack->push_back(this);
    }
    const float wheel = input ? input->GetMouseDelta(0).z : 0.0f;
    if (Rows().empty() || wheel == 0.0f) {
        return;
    }
    const int32_t count = static_cast<int32_t>(Rows().size());
    const int32_t index = IndexOfPointer(Rows(), GetSelectedItem());
    // Without a chosen row the wheel goes to the first one. Otherwise it moves one row and stops
    // at the ends: at index 4 of 5 rows, a positive wheel stays at 4.
    int32_t target = 0;
    if (index >= 0) {
        target = wheel > 0.0f ? std::min(index + 1, count - 1) : std::max(index - 1, 0);
    }
    qzGameMenuItem* row = Rows()[static_cast<size_t>(target)];
    if (row->IsEnabled()) {
        // The step is sent as a click, so it takes the same path as a press on the row; at an end
        // the row is already chosen and OnClicked announces nothing.
        qzMenuClickedMsg clicked(payload->stack);
        SendMessageTo(row, qzMessages::qzMenuClicked, &clicked);
    }
}

void qzListBox::OnClicked(qzMenuMessage* payload) {
    if (GetSelectedItem() != payload->item) {
        Announce(payload->stack, payload->item);
    }
    PopIfOpen(payload->stack);
}

void qzListBox::OnUpdate(qzGameMenuUpdateMsg* payload) {
    // An open list updates the dialog beneath, which may hold this list and update it again; with
    // forwarding set, that inner call skips this block instead of recursing.
    if (!forwarding && payload->stack) {
        forwarding = 1;
        const int32_t index = FindTargetIndex(*payload->stack, this);
        if (index > 0) {
            SendMessageTo((*payload->stack)[static_cast<size_t>(index - 1)],
                          qzMessages::qzGameMenuUpdate, payload);
        }
        forwarding = 0;
    }
    SendMessageTo(&dropDown, qzMessages::qzGameMenuUpdate, payload);
    qzMenuItemUpdateItemsMsg request;
    request.item = this;
    request.rows = &Rows();
    SendToBinding(itemsBinding, qzMessages::qzMenuItemUpdateItems, &request);
    // Measured after the items function has refreshed the rows, so the scroll bar fits this
    // frame's content.
    const qzFloatRect r = dropDown.GetRect();
    const qzFloatRect k = dropDown.GetChildrenBounds();
    qzScrollBar& bar = dropDown.scrollBar;
    // Rows 300 high in a drop-down of 200 show the bar; at 150 it is hidden and its position
    // returns to 0, so the rows do not stay scrolled.
    if (k.y1 - k.y0 > r.y1 - r.y0) {
        bar.visibleY = r.y1 - r.y0;
        bar.contentY = k.y1;
        bar.stepY = 20.0f;
        dropDown.scrollBarShown = 1;
    } else {
        dropDown.scrollBarShown = 0;
        bar.positionX = 0.0f;
        bar.positionY = 0.0f;
    }
}

void qzListBox::OnRender(qzGameMenuRenderMsg* payload) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    // When the dialog beneath draws this list again, forwarding is set and the call goes on to the
    // closed box. The drop-down follows afterwards, so it lies on top.
    if (IsOpen(payload->stack) && !forwarding) {
        forwarding = 1;
        if (renderer) {
            renderer->ReapplyViewport();
        }
        const int32_t index = FindTargetIndex(*payload->stack, this);
        if (index > 0) {
            SendMessageTo((*payload->stack)[static_cast<size_t>(index - 1)],
                          qzMessages::qzGameMenuRender, payload);
        }
        forwarding = 0;
        dropDown.x -= openOffsetX;
        dropDown.y -= openOffsetY;
        SendMessageTo(&dropDown, qzMessages::qzGameMenuRender, payload);
        dropDown.x += openOffsetX;
        dropDown.y += openOffsetY;
        return;
    }
    // The box keeps its active look while the list is open, although OnInput deactivates the list
    // then.
    box.active = (active || IsOpen(payload->stack)) ? 1 : 0;
    SendMessageTo(&box, qzMessages::qzGameMenuRender, payload);
    qzColour colour = textColour;
    colour.a *= payload->opacity;
    qzGameMenuItem* chosen = GetSelectedItem();
    if (!chosen || !renderer) {
        return;
    }
    qzMenuTextMsg request;
    request.render = 1;
    SendMessageTo(chosen, qzMessages::qzMenuText, &request);
    // Rows answer with text they filled in or with a language key; an empty answer shows
    // nothing rather than asking the language for an empty key every frame.
    qzSharedString text = request.text;
    if (text.IsEmpty() && !request.textKey.IsEmpty()) {
        text = GetMenuKeyText(request);
    }
    if (text.IsEmpty()) {
        return;
    }
    qzFont* font = FindFont(fontName);
    renderer->PushClippedViewport(0, box.GetRect(), 0.0f, 1.0f);
    renderer->DrawText(text, font, {textOffsetX, textOffsetY}, colour, SpriteShaderAlpha);
    renderer->PopViewport();
}

void DeleteElementsFromEnd(std::vector<qzGameMenuItem*>& elements) {
    while (!elements.empty()) {
        qzGameMenuItem* element = elements.back();
        // Taken off the vector before it is deleted, so a destructor that looks at the vector does
        // not meet a dying element.
        elements.pop_back();
        delete element;
    }
}
