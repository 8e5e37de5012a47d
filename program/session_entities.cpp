#include "program/session_entities.h"

#include "menu/editor/menu_editor.h"

void qzSessionEntities::SendUserInput(float frameTime) {
    BroadcastMessage(qzMessages::qzUserInput.Id(), &frameTime, sizeof(frameTime), 0);
}

void qzSessionEntities::SendUpdate(float frameTime) {
    BroadcastMessage(qzMessages::qzUpdate.Id(), &frameTime, sizeof(frameTime), 0);
    FlushPendingAdds();
    FlushDeletes();
}

void qzSessionEntities::SendRender() {
    qzRenderPass pass;
    pass.passIndex = kMenuRenderPass;
    pass.passMask = 1u << kMenuRenderPass;
    BroadcastMessage(qzMessages::qzRender.Id(), &pass, sizeof(pass), 0);
}
