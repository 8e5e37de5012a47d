/*
 * Keeps an ordered list of menus and passes each frame's input, update and render messages on to
 * them. The list holds plain pointers; only the copies made by a refresh are owned here, in
 * `replacements_`, which pairs each copy with the menu it stands in for. Adding and removing first
 * translate the caller's menu through `Listed`, so owners go on using their own pointer after a
 * refresh. Whenever a copy is deleted, its pointer must already be out of the list or replaced in
 * it.
 */
#include "race/hud/hud.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "input/input.h"
#include "menu/live_menu.h"
#include "menu/menu_item.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"

#include <algorithm>

bool HUDEnabled() {
    // A variable set to nothing counts as missing, as elsewhere in the engine.
    qzVariable& enabled = g_Variables.Get(u"HUDEnabled");
    // Missing or empty means on, and so does a nonzero number; "0" turns the HUD off.
    return !enabled.IsDefined() || enabled.Text().IsEmpty() || enabled.GetInt(1) != 0;
}

qzHUD::qzHUD() {
    g_HUD = this;
}

qzHUD::~qzHUD() {
    // The list goes first, so it holds no pointer to a refreshed copy once the copies are deleted.
    menus_.clear();
    replacements_.clear();
    // Another HUD may have put itself in `g_HUD` since; its entry must survive this one's end.
    if (g_HUD == this) {
        g_HUD = nullptr;
    }
}

qzHUD* qzHUD::Current() {
    // The cast is unchecked and relies on whatever sits in `g_HUD` being a `qzHUD`.
    return static_cast<qzHUD*>(g_HUD);
}

qzMenu* qzHUD::Listed(qzMenu* menu) const {
    for (const Replacement& replacement : replacements_) {
        if (replacement.original == menu) {
            return replacement.fresh.get();
        }
    }
    return menu;
}

// Compares addresses without touching the menu, so it can be asked about a pointer whose menu has
// since been deleted.
bool qzHUD::Shows(const qzMenu* menu) const {
    return std::find(menus_.begin(), menus_.end(), menu) != menus_.end();
}

// Returns the menu's position in the list, or -1 for null. A menu that is already listed keeps its
// position and is not shown a second time.
int32_t qzHUD::AddMenu(qzMenu* menu) {
    if (menu == nullptr) {
        return -1;
    }
    menu = Listed(menu);
    auto found = std::find(menus_.begin(), menus_.end(), menu);
    if (found != menus_.end()) {
        return static_cast<int32_t>(found - menus_.begin());
    }
    menus_.push_back(menu);
    menu->active = 1;
    menu->Show();
    menu->visible = 1;
    return static_cast<int32_t>(menus_.size()) - 1;
}

void qzHUD::RemoveMenu(qzMenu* menu) {
    qzMenu* listed = Listed(menu);
    auto found = std::find(menus_.begin(), menus_.end(), listed);
    if (found != menus_.end()) {
        menus_.erase(found);
    }
    // A fresh copy of HUDREFRESH ends when it leaves the list.
    std::erase_if(replacements_, [&](const Replacement& replacement) {
        return replacement.original == menu || replacement.fresh.get() == menu;
    });
}

void qzHUD::OnGameReset(int32_t*) {
    menuShown = 0;
    pauseRequest = 0;  // the menu that asked for it is off the list
    menus_.clear();
    replacements_.clear();
}

void qzHUD::OnUserInput(float*) {
    bool enabled = HUDEnabled();
    if (g_Debug) {
        qzInput* input = EngineInput();
        if (input != nullptr && input->WasPressed(kToggleKey)) {
            enabled = !enabled;
            // The local `enabled` changes along with the variable, so the toggle takes effect
            // within this same frame.
            g_Variables.Set(u"HUDEnabled", enabled ? u"1" : u"0");
        }
    }
    if (!enabled) {
        return;
    }
    // A copy: a click may add or remove menus.
    const std::vector<qzMenu*> menus = menus_;
    for (qzMenu* menu : menus) {
        // The list is asked again for each menu because an earlier one in the loop may have
        // removed it, and with it deleted a refreshed copy.
        if (Shows(menu)) {
            menu->HandleInput();
        }
    }
}

void qzHUD::OnFinalUpdate(float* frameTime) {
    if (!HUDEnabled()) {
        return;
    }
    const std::vector<qzMenu*> menus = menus_;
    for (qzMenu* menu : menus) {
        if (Shows(menu)) {
            // A message without a frame time updates the menus with a step of 0.
            menu->Update(frameTime != nullptr ? *frameTime : 0.0f, 0);
        }
    }
}

void qzHUD::OnRender(qzRender* message) {
    if (message == nullptr || message->pass != kHUDPass || !HUDEnabled()) {
        return;
    }
    const std::vector<qzMenu*> menus = menus_;
    for (qzMenu* menu : menus) {
        menu->Render(0.0f, 0.0f);
    }
}

void qzHUD::PrintStack() const {
    for (size_t i = 0; i < menus_.size(); ++i) {
        const qzMenu* menu = menus_[i];
        ConsolePrintf(&g_Console, "HUD %d = %ls", static_cast<int>(i), menu->name.CStr());
        for (qzEntity* entry : menu->dialogStack) {
            if (entry != nullptr && entry->IsKindOf(qzDialog::kTypeId)) {
                const qzSharedString* path = MenuRootPath(entry);
                const auto* dialog = static_cast<const qzDialog*>(entry);
                // A dialog without a root path is printed by its internal name instead.
                ConsolePrintf(&g_Console, "%ls",
                              path != nullptr ? path->CStr() : dialog->internalName.CStr());
            } else if (entry != nullptr) {
                const qzSharedString* type = entry->GetTypeName();
                ConsolePrintf(&g_Console, "Unknown element %ls",
                              type != nullptr ? type->CStr() : u"");
            }
        }
    }
}

// Rereads the menus by name but does not empty the cache itself; HUDREFRESH does that just before.
// Each copy takes over its predecessor's position, so the drawing order is kept.
void qzHUD::Refresh() {
    for (qzMenu*& entry : menus_) {
        auto fresh = std::make_unique<qzMenu>(entry->name, false, qzPropertyList(), false);
        fresh->active = 1;
        fresh->visible = 1;
        qzMenu* replaced = entry;
        // The list must point at the new copy before the older one is deleted by the assignment
        // below.
        entry = fresh.get();
        // A menu refreshed twice: the older copy goes, the owner's menu stays the original.
        auto earlier =
            std::find_if(replacements_.begin(), replacements_.end(),
                         [&](const Replacement& r) { return r.fresh.get() == replaced; });
        if (earlier != replacements_.end()) {
            // If menu A was replaced by copy B and is now refreshed to C, the pair A-B becomes A-C
            // and B is deleted. Adding a pair B-C instead would leave A leading to B.
            earlier->fresh = std::move(fresh);
        } else {
            replacements_.push_back({replaced, std::move(fresh)});
        }
    }
}

namespace {

class qzHUDRefreshCommand final : public qzConsoleCommand {
public:
    qzHUDRefreshCommand() : qzConsoleCommand(u"HUDREFRESH") {}
    void Execute(const qzSharedString&) override {
        ClearMenuCache();
        if (qzHUD* hud = qzHUD::Current()) {
            hud->Refresh();
        }
    }
};

class qzPrintHUDStackCommand final : public qzConsoleCommand {
public:
    qzPrintHUDStackCommand() : qzConsoleCommand(u"PRINTHUDSTACK") {}
    void Execute(const qzSharedString&) override {
        if (qzHUD* hud = qzHUD::Current()) {
            hud->PrintStack();
        }
    }
};

class qzCreateHUDCommand final : public qzConsoleCommand {
public:
    qzCreateHUDCommand() : qzConsoleCommand(u"CREATEHUD") {}
    void Execute(const qzSharedString&) override {
        if (g_HUD != nullptr) {
            ConsolePrintf(&g_Console, "CreateHUD is no longer supported");
        }
    }
};

}  // namespace

void RegisterHUDCommands(qzEngine& engine) {
    // Static, because the engine is handed their addresses and they must outlive this call.
    static qzHUDRefreshCommand refresh;
    static qzPrintHUDStackCommand printStack;
    static qzCreateHUDCommand createHud;
    engine.AddCommand(&refresh);
    engine.AddCommand(&printStack);
    engine.AddCommand(&createHud);
}
