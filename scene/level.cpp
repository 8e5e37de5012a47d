/*
 * Sorts the frame messages into the level's groups at construction, and gives the player defaults
 * that a derived level can override.
 */
#include "scene/level.h"

#include "foundation/name_hash.h"
#include "scene/frame_messages.h"

qzLevelMLP::qzLevelMLP() {
    groups[kUserInputGroup].AddMessage(qzMessages::qzUserInput.Id());
    groups[kUserInputGroup].AddMessage(qzMessages::qzPreUpdate.Id());
    groups[kUpdateGroup].AddMessage(qzMessages::qzUpdate.Id());
    groups[kFinalUpdateGroup].AddMessage(qzMessages::qzFinalUpdate.Id());
    groups[kPreRenderGroup].AddMessage(qzMessages::qzPreRender.Id());
    groups[kGameResetGroup].AddMessage(qzMessages::qzGameReset.Id());
    // The mission objects' messages, declared with them above this folder.
    groups[kTriggerDestroyGroup].AddMessage(HashName("qzTriggerDestroy"));
    // The id is hashed from the text, so a misspelt name still compiles but selects another
    // message.
    groups[kTriggerPreCacheGroup].AddMessage(HashName("qzTriggerPreCache"));
}

qzPlayerCamera* qzLevelMLP::GetPlayerCamera(int32_t) const {
    return nullptr;
}

void qzLevelMLP::SetPlayerEntityId(int32_t index, int32_t entityId) {
    // With two players, 0 and 1 pass while -1 and 2 are ignored.
    if (index >= 0 && index < static_cast<int32_t>(players.size())) {
        players[static_cast<size_t>(index)].entityId = entityId;
    }
}
