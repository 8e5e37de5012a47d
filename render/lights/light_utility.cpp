#include "render/lights/light_utility.h"

const qzVector3* FirstOrNullVec3(const std::vector<qzVector3>& list) {
    return list.empty() ? nullptr : list.data();
}
