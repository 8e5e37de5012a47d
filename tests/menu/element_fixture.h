// Menu elements driven as a player drives them: a live menu on a stub device whose input comes
// from host events (mouse, wheel, keys), one engine frame per step, with the test's own clock.
#pragma once

#include "input/di8_input.h"
#include "menu/list_box.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/scroll_bar.h"
#include "platform/input/input_injection.h"
#include "tests/menu/menu_fixture.h"

#include <cstdlib>
#include <memory>
#include <string>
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

class ElementInputTest : public LiveMenuTest {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 1); }

    void SetUp() override {
        MenuTest::SetUp();
        RegisterMenuElementKinds();
        qz::platform::DiscardPostedEvents();
        input_ = std::make_unique<qzDI8Input>();
        input_->Init(nullptr, false);
        g_Engine.Attach(&video_, nullptr, input_.get());
        SetMenuClock([this] { return now_; });
        RegisterMenuFunctionByName(&pop_, u"PopTest");
        RegisterMenuFunctionByName(&list_, u"ListTest");
    }
    void TearDown() override {
        UnregisterMenuFunctionByName(u"PopTest");
        UnregisterMenuFunctionByName(u"ListTest");
        menu_.reset();
        g_Engine.Attach(nullptr, nullptr, nullptr);
        input_.reset();
        qz::platform::DiscardPostedEvents();
        MenuTest::TearDown();
    }

    void Open(const char16_t* name) {
        menu_ = std::make_unique<qzMenu>(name, true, qzPropertyList(), true);
        menu_->Show();
        menu_->visible = 1;
    }
    void Frame() {
        now_ += 1.0f;  // far apart: no press is a double click
        input_->Update(1.0f / 60.0f);
        menu_->HandleInput();
        menu_->Update(1.0f / 60.0f, 0);
    }
    void MoveTo(int32_t x, int32_t y) {
        qz::platform::PostMouseMotion(x, y, x - pointerX_, y - pointerY_);
        pointerX_ = x;
        pointerY_ = y;
        Frame();
    }
    void Press() {
        qz::platform::PostMouseButton(0, true, pointerX_, pointerY_);
        Frame();
    }
    void Release() {
        qz::platform::PostMouseButton(0, false, pointerX_, pointerY_);
        Frame();
    }
    void ClickAt(int32_t x, int32_t y) {
        MoveTo(x, y);
        Press();
        Release();
    }
    void Wheel(int32_t steps) {
        qz::platform::PostMouseWheel(steps);
        Frame();
    }
    qzGameMenuItem* Top() { return static_cast<qzGameMenuItem*>(menu_->dialogStack.back()); }

    std::unique_ptr<qzDI8Input> input_;
    std::unique_ptr<qzMenu> menu_;
    qzTestPopFunc pop_;
    qzTestListFunc list_;
    float now_ = 10.0f;
    int32_t pointerX_ = 0;
    int32_t pointerY_ = 0;
};
