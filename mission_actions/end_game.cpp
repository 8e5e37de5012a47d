/*
 * Shows the menu that ends a mission and passes the pulse on. The menu goes to the HUD if there is
 * one, else onto the root menu's dialog stack, else it becomes the root menu itself. Only the
 * HUD's menu is held here, in one slot shared by all these actions, so a new ending replaces the
 * last.
 */
#include "mission_actions/end_game.h"

#include "foundation/console.h"
#include "foundation/property_list.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"

#include <memory>

namespace {

std::unique_ptr<qzMenu>& HeldMenu() {
    static std::unique_ptr<qzMenu> menu;
    return menu;
}

}  // namespace

qzMenu* EndGameMenu() {
    return HeldMenu().get();
}

void ReleaseEndGameMenu() {
    std::unique_ptr<qzMenu>& held = HeldMenu();
    // The HUD was given only a plain pointer, so it must drop the menu before reset deletes it.
    if (held != nullptr && g_HUD != nullptr) {
        g_HUD->RemoveMenu(held.get());
    }
    held.reset();
}

void qzEndGame::Save(qzSerializeSave* writer) {
    writer->WriteByte(success);
    writer->WriteByte(silent);
    writer->WriteString(menu);
    qzTrigger::Save(writer);
}

void qzEndGame::Load(qzSerializeLoad* reader) {
    success = reader->ReadByte();
    silent = reader->ReadByte();
    if (reader->GetDataVersion() >= kMenuVersion) {
        menu = reader->ReadString();
    }
    qzTrigger::Load(reader);
}

void qzEndGame::OnTrigger(int32_t* sender) {
    ReplicateToClients(GetEntityId(), *sender);
    qzGameContext* context = GetGameContext();
    if (context != nullptr && context->GetServerManager() != nullptr) {
        // Static, so the notice appears once per run, whichever action fires first.
        static bool reported = false;
        if (!reported) {
            reported = true;
            ConsolePrintf(&g_Console,
                          "qzEndGame: this version has no network game server whose connections "
                          "it could close");
        }
    }
    if (g_HUD != nullptr) {
        // Must come first: assigning over the held menu would delete it while the HUD still lists
        // it.
        ReleaseEndGameMenu();
        HeldMenu() = std::make_unique<qzMenu>(menu, true, qzPropertyList(), true);
        g_HUD->AddMenu(HeldMenu().get());
        g_HUD->pauseRequest = success;
        if (context != nullptr) {
            context->noPause = silent;
        }
    } else if (g_RootMenu != nullptr) {
        if (context != nullptr) {
            context->noPause = silent;
        }
        PushMenuByName(menu, &g_RootMenu->dialogStack);
    } else {
        // This menu becomes the global root, so a later ending without a HUD finds it and stacks
        // its own menu there.
        g_RootMenu = new qzMenu(menu, true, qzPropertyList(), true);
        g_RootMenu->Show();
        g_RootMenu->visible = 1;
        if (context != nullptr) {
            context->noPause = silent;
        }
    }
    g_Variables.Set(u"MenuAccess", u"1");
    FireTargetsAs(*sender, 0);
}
