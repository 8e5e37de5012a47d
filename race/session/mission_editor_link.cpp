/*
 * Holds one non-owning pointer to the mission editor and, through it, broadcasts marker drawing
 * requests to the entities of the editor's document.
 */
#include "race/session/mission_editor_link.h"

#include "foundation/entity_manager.h"
#include "mission/core/trigger_payloads.h"

namespace {
qzMissionEditorLink* g_Link = nullptr;
}  // namespace

bool g_MissionEditMode = false;

void SetMissionEditorLink(qzMissionEditorLink* link) {
    g_Link = link;
}

qzMissionEditorLink* MissionEditorLink() {
    return g_Link;
}

void RenderMissionEditorMarkers() {
    qzEntityManager* manager = g_Link != nullptr ? g_Link->CurrentEntityManager() : nullptr;
    if (manager == nullptr) {
        return;
    }
    for (int32_t pass = 0; pass < 32; ++pass) {
        qzTriggerRenderRequest request;
        request.pass = pass;
        // The shift is unsigned because pass 31 sets the top bit, 0x80000000, before the cast.
        request.flags = static_cast<int32_t>(1u << pass);
        manager->BroadcastMessage(qzMessages::qzTriggerRender.Id(), &request, sizeof(request), 0);
    }
}
