/*
 * Loads its description inside the constructor, then places itself by sending the orientation
 * message to itself, so creating it is enough.
 */
#include "weapons/explosion.h"

#include "foundation/math/matrix.h"
#include "model/mesh/mesh_messages.h"

qzNewExplosion::qzNewExplosion(const qzVector3& position, int32_t, int32_t,
                               const qzSharedString& effectFile) {
    name = effectFile;
    Load(1);
    qzUpdateOrientationMsg where;
    where.placement = MatrixFromTranslation(position);
    SendMessageTo(this, qzMessages::qzUpdateOrientation, &where);
}
