// The messages of a frame: what a running session (a level, or the start screen's session
// while no level runs) sends the entities that take part in it, in this order each frame:
//
//     qzUserInput    the input step                       payload: frame time in seconds
//     qzPreUpdate    before the update                    payload: frame time in seconds
//     qzUpdate       the update                           payload: frame time in seconds
//     qzFinalUpdate  after physics, before drawing        payload: frame time in seconds
//     qzPreRender    after the physics steps               payload: qzPreRenderInfo (12 bytes)
//     qzRender ...   the drawing (scene/render_messages.h)
//
// `qzGameReset` goes to every entity that handles it when the game restarts; many entities
// destroy themselves on it. Its payload (one int32) has no meaning to the receivers.
//
//     BroadcastMessage(qzMessages::qzUpdate.Id(), &frameTime, sizeof(frameTime), 0);
//
// Senders call RegisterFrameMessageNames once before their first send. Main thread only.
#pragma once

#include "foundation/message_table.h"

#include <cstdint>

// What the world hands its pre-render group after its physics steps; the receivers give the words
// no meaning yet.
struct qzPreRenderInfo {
    int32_t words[3] = {0, 0, 0};
};

namespace qzMessages {
inline constexpr qzMessageKind<float> qzUserInput{"qzUserInput"};
inline constexpr qzMessageKind<float> qzPreUpdate{"qzPreUpdate"};
inline constexpr qzMessageKind<float> qzUpdate{"qzUpdate"};
inline constexpr qzMessageKind<float> qzFinalUpdate{"qzFinalUpdate"};
inline constexpr qzMessageKind<qzPreRenderInfo> qzPreRender{"qzPreRender"};
inline constexpr qzMessageKind<int32_t> qzGameReset{"qzGameReset"};
}  // namespace qzMessages

// Enters the frame messages in the process's message list; later calls do nothing.
void RegisterFrameMessageNames();
