#include "menu/console/gui_console.h"

#include "app/engine.h"
#include "input/input.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "video/video.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kKeyUp = 200;
constexpr int32_t kKeyDown = 208;
constexpr float kRepeatDelay = 0.25f;
constexpr float kRepeatInterval = 0.05f;

}  // namespace

qzConsoleLines::qzConsoleLines() {
    SetName(u"qzEngine default graphical console");
    g_Console.AddSink(this);
}

qzConsoleLines::~qzConsoleLines() {
    g_Console.RemoveSink(this);
}

void qzConsoleLines::Write(const qzSharedString& line) {
    // Any thread prints: the ring keeps a copy of its own.
    qzSharedString own = line.Clone();
    qzLockGuard guard(lock_);
    ring_[writeIndex_] = std::move(own);
    writeIndex_ = (writeIndex_ + 1) % kRingSize;
}

std::vector<qzSharedString> qzConsoleLines::Latest(int32_t count) {
    count = std::clamp(count, 0, kRingSize);
    std::vector<qzSharedString> lines;
    lines.reserve(static_cast<size_t>(count));
    qzLockGuard guard(lock_);
    for (int32_t i = 0; i < count; ++i) {
        lines.push_back(ring_[(writeIndex_ + i - count + kRingSize) % kRingSize].Clone());
    }
    return lines;
}

void qzConsoleLines::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (!payload->rows) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const qzPropertyList& parameters = payload->parameters;
    const int32_t count = std::clamp(parameters.Get(u"LineCount").GetInt(kRingSize), 0, kRingSize);
    if (static_cast<int32_t>(rows.size()) != count) {
        const qzSharedString& templateName = parameters.Get(u"Template").Text();
        const float dx = parameters.Get(u"OffsetX").GetFloat(0.0f);
        const float dy = parameters.Get(u"OffsetY").GetFloat(0.0f);
        while (static_cast<int32_t>(rows.size()) < count) {
            qzGameMenuItem* row = LoadMenuElement(templateName, false, qzPropertyList());
            if (!row) {
                break;  // the loader said why
            }
            // The row belongs to the list from now on, not to the loader's register.
            ReleaseMenuRoot(row);
            const float n = static_cast<float>(rows.size());
            if (row->IsKindOf(qzButton::kTypeId)) {
                auto* button = static_cast<qzButton*>(row);
                button->x += n * dx;
                button->y += n * dy;
            }
            if (row->IsKindOf(qzTextButton::kTypeId)) {
                static_cast<qzTextButton*>(row)->UpdateText();
            }
            rows.push_back(row);
        }
        if (payload->item && payload->item->IsKindOf(qzMultiList::kTypeId)) {
            auto* list = static_cast<qzMultiList*>(payload->item);
            list->UpdateScrollRange();
            list->panel.scrollBar.SetPosition(1.0f);
        }
    }
    const int32_t shown = std::min(count, static_cast<int32_t>(rows.size()));
    const std::vector<qzSharedString> lines = Latest(count);
    for (int32_t i = 0; i < shown; ++i) {
        if (rows[i]->IsKindOf(qzTextButton::kTypeId)) {
            static_cast<qzTextButton*>(rows[i])->SetText(lines[i]);
        }
    }
}

void qzConsoleInput::HandleInput(qzGameMenuInputMsg* payload) {
    if (qzInput* input = EngineInput()) {
        const int32_t last = static_cast<int32_t>(history.size()) - 1;
        bool moved = false;
        if (input->IsActiveRepeat(kKeyUp, kRepeatDelay, kRepeatInterval)) {
            historyIndex = std::max(historyIndex - 1, 0);
            moved = true;
        } else if (input->IsActiveRepeat(kKeyDown, kRepeatDelay, kRepeatInterval)) {
            historyIndex = std::min(historyIndex + 1, last);
            moved = true;
        }
        if (moved) {
            historyIndex = std::clamp(historyIndex, 0, last);
            editBuffer.text = history[historyIndex];
            editBuffer.cursor = editBuffer.text.Length();
        }
    }
    qzTextField::HandleInput(payload);
    // The console's dialog under the line keeps its pointer and wheel while the line is typed
    // into (the plain text field keeps the keys to itself).
    if (qzDialogStack* stack = payload->stack) {
        const int32_t index = FindTargetIndex(*stack, this);
        if (index > 0) {
            SendMessageTo((*stack)[static_cast<size_t>(index - 1)], qzMessages::qzGameMenuInput,
                          payload);
        }
    }
}

void qzConsoleInput::FillText(qzMenuTextMsg* payload) {
    if (editing) {
        qzTextField::FillText(payload);
    }
}

void qzConsoleInput::OnTextChanged(qzTextChangedMsg* payload) {
    editBuffer.text = qzSharedString();
    editBuffer.cursor = 0;
    const qzSharedString line = payload->text.Trim();
    if (line.IsEmpty()) {
        return;
    }
    history.pop_back();
    auto same = std::find_if(history.begin(), history.end(), [&](const qzSharedString& entry) {
        return entry.View() == line.View();
    });
    if (same != history.end()) {
        history.erase(same);
    }
    // The index of the empty entry that ends the history once the line is in.
    historyIndex = static_cast<int32_t>(history.size()) + 1;
    history.push_back(line);
    history.push_back(qzSharedString());
    g_Console.Write(0, line);
    g_Engine.AddPendingCommandLine(line);
}

qzGUIConsole::qzGUIConsole()
    : lines_(std::make_unique<qzConsoleLines>()), input_(std::make_unique<qzConsoleInput>()) {
    name = u"qzGUIConsole";
    RegisterMenuFunction(lines_.get());
    RegisterMenuFunction(input_.get());
}

qzGUIConsole::~qzGUIConsole() {
    // The input line may still be editing, on the menu's stack: it leaves before the menu goes,
    // which keeps only dialogs there.
    if (menu_) {
        menu_->DeactivateAll();
    }
    menu_.reset();
    UnregisterMenuFunctionObject(input_.get());
    UnregisterMenuFunctionObject(lines_.get());
}

void qzGUIConsole::CreateMenu() {
    menu_ = std::make_unique<qzMenu>(u"Console.qzMenu", true, qzPropertyList(), false);
    menu_->Show();
    menu_->visible = 1;
}

void qzGUIConsole::Resume() {
    open_ = true;
    if (!menu_) {
        // The menu's activation starts the input line, which takes the typing from now on.
        CreateMenu();
        return;
    }
    if (qzInput* input = EngineInput()) {
        input->AddTextReceiver(&input_->editBuffer);
    }
}

void qzGUIConsole::Suspend() {
    open_ = false;
    if (qzInput* input = EngineInput()) {
        input->RemoveTextReceiver(&input_->editBuffer);
    }
}

void qzGUIConsole::UserInput(float) {
    if (open_ && menu_) {
        menu_->HandleInput();
    }
}

void qzGUIConsole::Update(float frameTime) {
    slide_ = open_ ? std::min(slide_ + frameTime, 1.0f) : std::max(slide_ - frameTime, 0.0f);
    if (slide_ != 0.0f && menu_) {
        menu_->Update(frameTime, open_ ? 0 : 1);
    }
}

void qzGUIConsole::Render() {
    if (slide_ == 0.0f || !menu_ || !menu_->root) {
        return;
    }
    // The console keeps its glyphs' proportions on a screen of any shape (MENUEDITOR widens
    // it): its virtual height stays, its virtual width follows the screen's, and the dialog
    // spans it.
    qzVideo* video = EngineVideo();
    if (video && video->screenWidth > 0 && video->screenHeight > 0) {
        const auto width = static_cast<int32_t>(std::lround(
            static_cast<double>(menu_->virtualHeight) * video->screenWidth / video->screenHeight));
        menu_->virtualWidth = std::max(width, 1);
        if (menu_->root->IsKindOf(qzPanel::kTypeId)) {
            static_cast<qzPanel*>(menu_->root)->width = static_cast<float>(menu_->virtualWidth);
        }
    }
    // Menus lay out in their virtual pixels: fully hidden is one virtual height up.
    if (menu_->root->IsKindOf(qzButton::kTypeId)) {
        static_cast<qzButton*>(menu_->root)->y =
            (1.0f - slide_) * -static_cast<float>(menu_->virtualHeight);
    }
    menu_->Render(0.0f, 0.0f);
}
