// A menu function that stands for a pair of keys.
//
// Panels and images fire a shortcut whose "Func" names a `qzKeyControl` when either of its two
// keys was pressed this frame. The front-end's controls derive from it and fill the codes from
// the player's settings; -1 is an unset key.
#pragma once

#include "foundation/engine_class.h"

#include <cstdint>

class qzKeyControl : public qzEntity {
    QZ_CLASS(qzKeyControl, qzEntity)
public:
    bool WasPressed() const;

    int32_t codes[2] = {-1, -1};
};
