/*
 * Shows a prebuilt menu for a limited time, driven by the single countdown in remaining.
 * OnTriggerPreCache builds the menu, a pulse starts the countdown and adds the menu to the HUD,
 * and OnUpdate hides it, removes it and fires the targets. The object owns the menu while the HUD
 * is handed a raw pointer.
 */
#include "mission/objects/create_hud.h"

#include "foundation/property_list.h"
#include "menu/hud_display.h"
#include "menu/live_menu.h"

#include <algorithm>

qzCreateHUD::qzCreateHUD() = default;

qzCreateHUD::~qzCreateHUD() {
    DropMenu();
}

void qzCreateHUD::DropMenu() {
    // The HUD must let go of the pointer before reset() deletes the menu.
    if (menu_) {
        if (g_HUD != nullptr) {
            g_HUD->RemoveMenu(menu_.get());
        }
        menu_.reset();
    }
}

void qzCreateHUD::Save(qzSerializeSave* writer) {
    writer->WriteString(menuFile);
    writer->WriteInt32(textKey);
    writer->WriteInt32(imageKey);
    writer->WriteFloat(activeTime);
    writer->WriteFloat(removeTime);
    writer->WriteByte(cache);
    qzTrigger::Save(writer);
}

void qzCreateHUD::Load(qzSerializeLoad* reader) {
    menuFile = reader->ReadString();
    textKey = reader->ReadInt32();
    imageKey = reader->ReadInt32();
    activeTime = reader->ReadFloat();
    removeTime = reader->ReadFloat();
    if (reader->GetDataVersion() >= 67) {
        cache = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

void qzCreateHUD::OnGameReset(int32_t*) {
    if (cache != 0) {
        DropMenu();
    }
}

void qzCreateHUD::OnTriggerPreCache(uint8_t*) {
    qzPropertyList parameters;
    parameters.Set(u"TextKey", FormatString(u"%d", textKey));
    parameters.Set(u"ImageKey", FormatString(u"%d", imageKey));
    DropMenu();
    menu_ = std::make_unique<qzMenu>(menuFile, cache != 0, parameters, false);
}

void qzCreateHUD::OnReset(uint8_t*) {
    // With the default times, 7 s left becomes 1 s, while an idle 0 stays 0. The next update still
    // enters the branch that hides the menu, because that test is >=.
    remaining = std::min(remaining, removeTime);
}

void qzCreateHUD::OnTriggerMessage(int32_t* sender) {
    ReplicateToClients(GetEntityId(), sender != nullptr ? *sender : 0);
    remaining = activeTime + removeTime;
    if (menu_ && g_HUD != nullptr) {
        g_HUD->AddMenu(menu_.get());
    }
}

void qzCreateHUD::OnUpdate(float* dt) {
    if (remaining <= 0.0f) {
        return;
    }
    // With the defaults, a pulse sets 11 s; Hide is called once, in the update that takes
    // remaining below 1.
    if (remaining >= removeTime) {
        remaining -= *dt;
        if (remaining < removeTime && menu_ && menu_->active != 0) {
            menu_->Hide();
        }
    } else {
        remaining -= *dt;
    }
    if (remaining <= 0.0f || !menu_ || menu_->dialogStack.empty()) {
        remaining = 0.0f;
        if (menu_ && g_HUD != nullptr) {
            g_HUD->RemoveMenu(menu_.get());
        }
        FireTargets(0);
    }
}
