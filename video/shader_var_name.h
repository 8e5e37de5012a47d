// The shader variable name registry: every variable name an effect, a program or render code
// uses is interned once into a small integer id, and everything per frame works on ids.
//
//     static const int32_t kWorld = GetShaderVarId(u"World");   // same id for "WORLD"
//     set.SetMatrix(kWorld, matrix);
//
// Ids are handed out from 0 upwards in the order names first appear; -1 means "no variable".
// Names compare without regard to letter case. The registry only grows and is used from the
// render thread only, so it takes no lock.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

inline constexpr int32_t kNoShaderVar = -1;

struct qzShaderVarName {
    qzSharedString name;
    int32_t id;
};

// The id of the name, registering it when new; -1 for a null or empty name.
int32_t GetShaderVarId(const qzSharedString& name);

// As `GetShaderVarId`, except that the empty name is registered like any other (variable
// declarations intern whatever name their owner gives).
int32_t InternShaderVarName(const qzSharedString& name);

// A new copy of the registered name of the id; the empty string for an unknown id, so it can go
// straight into a not-found message.
qzSharedString GetShaderVarName(int32_t id);
