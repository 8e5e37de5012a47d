// The explosion a shot leaves: `qzNewExplosion`, a fire-and-forget effect (effects/system/) that
// places itself where it is made.
//
//     manager->AddEntity(new qzNewExplosion(hit, struckId, attackerId, u"FX\\Explosion.xml"));
//
// It reads its description at once (removed again on a game reset, like every effect made with
// the auto-delete flag), is placed by a pure translation to the position with no motion, and
// plays until the effect system ends it. Every message goes to the effect system's handlers; the
// struck and attacker ids are accepted and not used. A missing description is reported by the
// effect system ("%ls not found").
// Main thread only.
#pragma once

#include "effects/system/effect_system.h"
#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"

#include <cstdint>

class qzNewExplosion : public qzEffectSystem {
    QZ_CLASS(qzNewExplosion, qzEffectSystem)
public:
    qzNewExplosion(const qzVector3& position, int32_t struckId, int32_t attackerId,
                   const qzSharedString& effectFile);
};
