// The scrolling list of menus.
//
// A `qzMultiList` holds a column of row elements in an embedded panel (its children), one
// selected row, and three conversations with menu functions: the function bound with "Items"
// builds and refreshes the rows (`qzMenuItemUpdateItems`, which may add, remove or delete rows
// in the vector it is handed); the panel's "Ref" function names the row to select at start
// (`qzMenuItemInitSelection`, by internal name) and hears every change of the selection
// (`qzMenuItemSelectionChanged`). Functions that build rows send each new row `qzAddMenuFunc`
// ("Clicked", the list), so a click on a row selects it; buttons elsewhere step the selection
// with the click parameters "Prev" and "Next".
//
//     <qzMultiList><Pos x="40" y="60"/><Size x="200" y="120"/><Items Func="SaveGames"/>
//       <Ref Func="SaveGames" IntName="Slots"/><ScrollBar_Element .../></qzMultiList>
//
// Rows may be deleted by the items function at any time, so the selected row is checked
// against the rows after every items request and forgotten when it is gone; the list never
// reaches a row it no longer holds. The panel's scroll bar appears while the rows are taller
// than the panel. Main thread only.
#pragma once

#include "foundation/math/rect.h"
#include "menu/panel.h"

#include <cstdint>
#include <vector>

class qzMultiList : public qzGameMenuItem {
    QZ_CLASS(qzMultiList, qzGameMenuItem, QZ_ON(qzMessages::qzGameMenuInput, OnInput),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzGameMenuRender, OnRender),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    qzMultiList();
    ~qzMultiList() override;

    void Init() override;
    qzFloatRect GetRect() override;
    void OnUpdate(qzGameMenuUpdateMsg* payload) override;
    bool ParseElement(qzMenuLoadContext& context, const char* name,
                      const char** attributes) override;
    virtual void OnInput(qzGameMenuInputMsg* payload);
    virtual void OnRender(qzGameMenuRenderMsg* payload);
    virtual void OnClicked(qzMenuMessage* payload);

    // Asks for the rows, then applies the initial selection.
    void Refresh();
    // Refresh, then the selected row's index; 0 when nothing is selected.
    int32_t GetSelectedIndex();
    // Steps the selection by +1 or -1 (wrapping when asked) and announces it, even unchanged.
    void SelectRelative(qzDialogStack* stack, int32_t direction, bool wrap);
    void ClearSelection() { selected = nullptr; }
    void UpdateScrollRange();
    // Moves the scroll position toward base + target: at once unless the interpolator is
    // "Lerp", else by the fraction `speed` of the remaining distance per call, at most
    // `maximum`. The minimum is accepted and not enforced.
    void ScrollTowards(qzPoint2 base, qzPoint2 target, const qzSharedString& interpolator,
                       float speed, float minimum, float maximum);
    void ScrollTowardsFromOrigin(qzPoint2 target, const qzSharedString& interpolator, float speed,
                                 float minimum, float maximum);
    void DeleteRows();

    std::vector<qzGameMenuItem*>& Rows() { return panel.children; }

    qzMenuFunctionBinding itemsBinding;
    qzGameMenuItem* selected = nullptr;
    qzPanel panel;
    int32_t prevX = 0;
    int32_t prevY = 0;
    int32_t nextX = 0;
    int32_t nextY = 0;
    uint8_t limitedUpdate = 0;
    // Which content the items function built the rows for; the function sets and compares it.
    qzSharedString contentKey;

private:
    void RequestItems();
    void ApplyInitialSelection();
    void Select(qzGameMenuItem* row, qzDialogStack* stack);
};

// The index of the first element equal to the pointer; -1 when absent.
template <typename T>
int32_t IndexOfPointer(const std::vector<T*>& elements, const void* pointer) {
    for (size_t i = 0; i < elements.size(); ++i) {
        if (static_cast<const void*>(elements[i]) == pointer) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}
