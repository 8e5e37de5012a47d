// Menu elements driven as a player drives them: a live menu on a stub device whose input comes
// from host events (mouse, wheel, keys), one engine frame per step, with the test's own clock.
#pragma once

#include "menu/list_box.h"
#include "menu/menu_element_kinds.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/scroll_bar.h"
#include "platform/input/input_injection.h"
#include "tests/menu/menu_events_fixture.h"
#include "tests/menu/menu_fixture.h"

#include <vector>

// Takes the top dialog off the stack it is clicked with.
class qzTestPopFunc : public qzEntity {
    QZ_CLASS(qzTestPopFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* m) {
        ++pops;
        PopMenuLink(m->stack);
    }
    int pops = 0;
};

// A list's functions in one: builds `count` rows 20 high named "r0", "r1"..., binds their
// clicks to the list, answers the chosen name and records every announced change (choosing it).
class qzTestListFunc : public qzEntity {
    QZ_CLASS(qzTestListFunc, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnChanged))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* m) {
        ++itemRequests;
        std::vector<qzGameMenuItem*>& rows = *m->rows;
        while (static_cast<int>(rows.size()) > count) {
            delete rows.back();
            rows.pop_back();
        }
        while (static_cast<int>(rows.size()) < count) {
            auto* row = new qzTestBox();
            row->width = 100.0f;
            row->height = 20.0f;
            row->y = 20.0f * static_cast<float>(rows.size());
            row->internalName.Format(u"r%d", static_cast<int>(rows.size()));
            qzAddMenuFuncMsg add;
            add.eventName = u"Clicked";
            add.function = m->item;
            SendAddMenuFunc(row, &add, 0);
            rows.push_back(row);
        }
    }
    void OnInitSelection(qzMenuItemInitSelectionMsg* m) {
        if (answers)
            m->selection = chosen;
    }
    void OnChanged(qzMenuItemSelectionChangedMsg* m) {
        changes.push_back(m->row ? std::u16string(m->row->internalName.View()) : u"-");
        stackSizes.push_back(m->stack ? static_cast<int>(m->stack->size()) : -1);
        if (m->row)
            chosen = m->row->internalName;
    }
    int count = 0;
    bool answers = true;
    qzSharedString chosen;
    int itemRequests = 0;
    std::vector<std::u16string> changes;
    std::vector<int> stackSizes;
};

class ElementInputTest : public HostEventsTest<LiveMenuTest> {
protected:
    void SetUp() override {
        HostEventsTest::SetUp();
        clockStep_ = 1.0f;  // frames far apart: no press is a double click
        RegisterMenuElementKinds();
        RegisterMenuFunctionByName(&pop_, u"PopTest");
        RegisterMenuFunctionByName(&list_, u"ListTest");
    }
    void TearDown() override {
        UnregisterMenuFunctionByName(u"PopTest");
        UnregisterMenuFunctionByName(u"ListTest");
        HostEventsTest::TearDown();
    }

    void Wheel(int32_t steps) {
        qz::platform::PostMouseWheel(steps);
        Frame();
    }
    qzGameMenuItem* Top() { return static_cast<qzGameMenuItem*>(menu_->dialogStack.back()); }

    qzTestPopFunc pop_;
    qzTestListFunc list_;
};
