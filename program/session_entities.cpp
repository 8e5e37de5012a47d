/*
 * Each frame step becomes one broadcast whose payload lives on the caller's stack, so a handler
 * must not keep the pointer it is given.
 */
#include "program/session_entities.h"

#include "scene/frame_messages.h"
#include "scene/render_messages.h"

void qzSessionEntities::SendUserInput(float frameTime) {
    RegisterFrameMessageNames();
    BroadcastMessage(qzMessages::qzUserInput.Id(), &frameTime, sizeof(frameTime), 0);
}

void qzSessionEntities::SendUpdate(float frameTime) {
    BroadcastMessage(qzMessages::qzUpdate.Id(), &frameTime, sizeof(frameTime), 0);
    // Adds and deletes wait until the broadcast has returned.
    FlushPendingAdds();
    FlushDeletes();
}

void qzSessionEntities::SendRender() {
    qzRender message;
    message.pass = kMenuRenderPass;
    message.passMask = RenderPassMask(kMenuRenderPass);
    BroadcastMessage(qzMessages::qzRender.Id(), &message, sizeof(message), 0);
}
