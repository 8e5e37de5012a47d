// The entities of the session that runs while no level does.
//
// Tools that live among a level's entities, such as the menu layout inspector (MENUEDITOR),
// need a running session to be added to. Until levels exist the start screen runs one: this
// manager, which it hands to MENUEDITOR and drives every frame as a level would, with the input
// step, the update and the menu render pass:
//
//     entities->SendUserInput(frameTime);   // qzUserInput
//     entities->SendUpdate(frameTime);      // qzUpdate, then the waiting adds and deletes
//     entities->SendRender();               // qzRender of the menu pass
//
// Main thread only.
#pragma once

#include "foundation/entity_manager.h"

#include <cstdint>

class qzSessionEntities final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }

    void SendUserInput(float frameTime);
    void SendUpdate(float frameTime);
    void SendRender();
};
