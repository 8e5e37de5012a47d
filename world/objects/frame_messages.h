// The frame-phase messages that a level sends its entities every physics tick, and the game
// reset. They belong to the scene's shared vocabulary; they stand here until that unit holds
// them, with the payloads every sender and receiver agrees on.
#pragma once

#include "foundation/message_table.h"

#include <cstdint>

struct qzRender;

// The pre-render payload: three words, zero from the world's tick.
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
// The visibility computation's request to draw everything an entity may cover.
inline constexpr qzMessageKind<::qzRender> qzVisRender{"qzVisRender"};
}  // namespace qzMessages
