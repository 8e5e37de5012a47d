/*
 * Keeps a scrolling list of rows whose storage is the child vector of an embedded panel, so the
 * panel parses, draws and feeds input to the rows while the list decides which one is selected.
 * Rows come from the bound items function, and `limitedUpdate` sets when it is asked: around each
 * update and render when off, after each input when on. Every request is followed by a check that
 * the selected row still exists. Selection changes made by clicks, steps or the initial choice go
 * through one method, which stores the row and tells the panel's reference function.
 */
#include "menu/multi_list.h"

#include "app/engine.h"
#include "foundation/math/scalar.h"
#include "menu/menu_loader.h"

#include <algorithm>

qzMultiList::qzMultiList() = default;
qzMultiList::~qzMultiList() = default;

bool qzMultiList::ParseElement(qzMenuLoadContext& context, const char* name,
                               const char** attributes) {
    // Handled before the panel sees the name, because the update binding has to land on the list
    // itself: OnUpdate runs the base class for the list.
    if (AsciiEqualsNoCase(name, "Update")) {
        return qzGameMenuItem::ParseElement(context, name, attributes);
    }
    if (panel.ParseElement(context, name, attributes)) {
        return true;
    }
    if (AsciiEqualsNoCase(name, "Items")) {
        // Assigned before the loop, since assigning afterwards would wipe out the attributes that
        // the loop sets.
        itemsBinding.parameters = context.parameters;
        // Attributes come as name and value pairs ended by a null name, hence the step of two; a
        // null array is accepted as no attributes.
        for (const char** a = attributes; a && a[0]; a += 2) {
            if (AsciiEqualsNoCase(a[0], "Func")) {
                itemsBinding.SetFunctionName(a[1]);
            } else if (AsciiEqualsNoCase(a[0], "LimitedUpdate")) {
                limitedUpdate = MenuAttributeText(a[1]).ToInt() != 0 ? 1 : 0;
            } else {
                itemsBinding.parameters.Set(MenuAttributeText(a[0]), MenuAttributeText(a[1]));
            }
        }
        return true;
    }
    if (AsciiEqualsNoCase(name, "Prev") || AsciiEqualsNoCase(name, "Next")) {
        bool previous = AsciiEqualsNoCase(name, "Prev");
        for (const char** a = attributes; a && a[0]; a += 2) {
            int32_t value = MenuAttributeText(a[1]).ToInt();
            if (AsciiEqualsNoCase(a[0], "x")) {
                (previous ? prevX : nextX) = value;
            } else if (AsciiEqualsNoCase(a[0], "y")) {
                (previous ? prevY : nextY) = value;
            }
        }
        return true;
    }
    if (qzGameMenuItem* row = CreateMenuElement(name)) {
        qzAddMenuFuncMsg add;
        add.eventName = u"Clicked";
        add.function = this;
        SendAddMenuFunc(row, &add, 0);
        Rows().push_back(row);
        context.stack.back() = row;
        return true;
    }
    return qzGameMenuItem::ParseElement(context, name, attributes);
}

void qzMultiList::Init() {
    if (!g_Engine.Video()) {
        return;
    }
    panel.Init();
    // Cleared before Refresh, so a row named by the initial selection differs from `selected` and
    // is announced again.
    selected = nullptr;
    Refresh();
}

void qzMultiList::RequestItems() {
    qzMenuItemUpdateItemsMsg request;
    request.item = this;
    // The function gets the panel's own child vector, so its changes take effect in place.
    request.rows = &Rows();
    SendToBinding(itemsBinding, qzMessages::qzMenuItemUpdateItems, &request);
    // The function may have deleted the selected row.
    if (selected && IndexOfPointer(Rows(), selected) < 0) {
        selected = nullptr;
    }
}

void qzMultiList::ApplyInitialSelection() {
    qzMenuItemInitSelectionMsg request;
    request.item = this;
    // Without an answer the present selection stays, as it also does when no row bears the
    // answered name.
    if (!SendToBinding(panel.referenceBinding, qzMessages::qzMenuItemInitSelection, &request)) {
        return;
    }
    for (qzGameMenuItem* row : Rows()) {
        if (!row->internalName.EqualsNoCase(request.selection)) {
            continue;
        }
        // This method can run on every input message; without the test each run would announce the
        // same row again.
        if (row != selected) {
            // No dialog stack is at hand here, so the function gets an empty one that lives only
            // for this call.
            qzDialogStack none;
            Select(row, &none);
        }
        return;
    }
}

void qzMultiList::Select(qzGameMenuItem* row, qzDialogStack* stack) {
    selected = row;
    qzMenuItemSelectionChangedMsg change;
    change.stack = stack;
    change.item = this;
    change.row = row;
    SendToBinding(panel.referenceBinding, qzMessages::qzMenuItemSelectionChanged, &change);
}

void qzMultiList::Refresh() {
    RequestItems();
    if (!limitedUpdate) {
        ApplyInitialSelection();
    }
}

int32_t qzMultiList::GetSelectedIndex() {
    Refresh();
    // An empty list gives 0 as well, so the result is not proof that a row exists.
    return std::max(IndexOfPointer(Rows(), selected), 0);
}

void qzMultiList::SelectRelative(qzDialogStack* stack, int32_t direction, bool wrap) {
    Refresh();
    const int32_t count = static_cast<int32_t>(Rows().size());
    // No selection counts as row 0, so a step of +1 then picks row 1. With three rows and row 2
    // selected, +1 gives 3 % 3 = 0 when wrapping and min(3, 2) = 2 otherwise.
    int32_t index = std::max(IndexOfPointer(Rows(), selected), 0);
    if (count > 0 && (direction == 1 || direction == -1)) {
        if (direction == 1) {
            index = wrap ? (index + 1) % count : std::min(index + 1, count - 1);
        } else if (wrap) {
            index = index == 0 ? count - 1 : index - 1;
        } else {
            index = std::max(index - 1, 0);
        }
        Select(Rows()[static_cast<size_t>(index)], stack);
    }
    internalName = panel.internalName;
}

void qzMultiList::UpdateScrollRange() {
    const qzFloatRect r = panel.GetRect();
    const qzFloatRect k = panel.GetChildrenBounds();
    qzScrollBar& bar = panel.scrollBar;
    // Without rows the children's bounds are inverted and their height is negative, so the bar is
    // hidden and the position returns to 0.
    if (r.y1 - r.y0 < k.y1 - k.y0) {
        bar.visibleY = r.y1 - r.y0;
        bar.contentY = k.y1 - k.y0;
        panel.scrollBarShown = 1;
        // Clamped again on each call, because the rows may have become fewer since the last
        // scroll.
        bar.positionY = std::clamp(bar.positionY, 0.0f, bar.Range());
    } else {
        panel.scrollBarShown = 0;
        bar.positionY = 0.0f;
    }
}

void qzMultiList::ScrollTowards(qzPoint2 base, qzPoint2 target, const qzSharedString& interpolator,
                                float speed, float minimum, float maximum) {
    (void)minimum;
    qzScrollBar& bar = panel.scrollBar;
    if (!interpolator.EqualsNoCase(u"Lerp")) {
        bar.positionX = base.x + target.x;
        bar.positionY = base.y + target.y;
        return;
    }
    // The old base is taken out first, so a moving base is followed at once and only the target is
    // eased. With base 10, position 10, old base 10, target 50 and speed 0.2, the step is 10 and
    // the position becomes 20; a maximum of 4 makes it about 14.
    const float dx = target.x - (bar.positionX - bar.followBaseX);
    const float dy = target.y - (bar.positionY - bar.followBaseY);
    const float lengthSquared = dx * dx + dy * dy;
    float sx = dx * speed;
    float sy = dy * speed;
    // A zero distance has no direction, and its inverse length must not be computed.
    if (lengthSquared > 0.0f) {
        const float inverse = FastInverseSqrt(lengthSquared);
        if (speed * (1.0f / inverse) > maximum) {
            sx = dx * inverse * maximum;
            sy = dy * inverse * maximum;
        }
    }
    bar.positionX += base.x + sx - bar.followBaseX;
    bar.positionY += base.y + sy - bar.followBaseY;
    bar.followBaseX = base.x;
    bar.followBaseY = base.y;
}

void qzMultiList::ScrollTowardsFromOrigin(qzPoint2 target, const qzSharedString& interpolator,
                                          float speed, float minimum, float maximum) {
    ScrollTowards({0.0f, 0.0f}, target, interpolator, speed, minimum, maximum);
}

void qzMultiList::DeleteRows() {
    std::vector<qzGameMenuItem*> rows;
    // Emptied before the deletes, so nothing that runs during them finds a half-deleted row in the
    // list.
    rows.swap(Rows());
    for (qzGameMenuItem* row : rows) {
        delete row;
    }
    selected = nullptr;
}

void qzMultiList::OnInput(qzGameMenuInputMsg* payload) {
    // The panel handles the input first, on the rows that were on screen; only then may the
    // function replace them.
    SendMessageTo(&panel, qzMessages::qzGameMenuInput, payload);
    if (limitedUpdate) {
        RequestItems();
        ApplyInitialSelection();
    }
}

void qzMultiList::OnUpdate(qzGameMenuUpdateMsg* payload) {
    qzGameMenuItem::OnUpdate(payload);
    // Asked before the panel updates, so that the update and the scroll range below work on the
    // current rows.
    if (!limitedUpdate) {
        RequestItems();
    }
    SendMessageTo(&panel, qzMessages::qzGameMenuUpdate, payload);
    UpdateScrollRange();
}

void qzMultiList::OnRender(qzGameMenuRenderMsg* payload) {
    if (!limitedUpdate) {
        RequestItems();
    }
    SendMessageTo(&panel, qzMessages::qzGameMenuRender, payload);
}

qzFloatRect qzMultiList::GetRect() {
    return panel.GetRect();
}

void qzMultiList::OnClicked(qzMenuMessage* payload) {
    const bool previous =
        payload->parameters.Contains(u"Prev") && payload->parameters.Get(u"Prev").GetInt(0) != 0;
    const bool next = !previous && payload->parameters.Contains(u"Next") &&
                      payload->parameters.Get(u"Next").GetInt(0) != 0;
    // The index is -1 without a selection: "Prev" then does nothing and "Next" picks row 0. Unlike
    // SelectRelative, a step at either end neither wraps nor announces anything.
    const int32_t index = IndexOfPointer(Rows(), selected);
    const int32_t count = static_cast<int32_t>(Rows().size());
    if (previous) {
        if (index >= 1) {
            Select(Rows()[static_cast<size_t>(index - 1)], payload->stack);
        }
        return;
    }
    if (next) {
        if (index < count - 1) {
            Select(Rows()[static_cast<size_t>(index + 1)], payload->stack);
        }
        return;
    }
    // Only a row of this list can be selected: anything else would be held after it is gone.
    if (IndexOfPointer(Rows(), payload->item) < 0) {
        return;
    }
    Select(payload->item, payload->stack);
    // Tested after the announcement, since the function may have changed the stack. Only a list
    // that is itself the top entry is taken off.
    if (payload->stack && !payload->stack->empty() && payload->stack->back() == this) {
        payload->stack->pop_back();
    }
}
