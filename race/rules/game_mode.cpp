/*
 * Looks up named world markers for a game mode, finds the road node nearest a car, and passes
 * geometries and bodies to the physics world. The marker search is a free function over a list,
 * which the method feeds with the world's markers. The methods reach their data through the level;
 * without it the search sees an empty list and the others do nothing or return -1.
 */
#include "race/rules/game_mode.h"

#include "model/physics/physics_world.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"
#include "world/load/world.h"
#include "world/roads/car_net.h"

#include <cmath>

int32_t FindWorldMarkerIn(const std::vector<qzWorldMarker>& markers, const qzSharedString& prefix,
                          qzSharedString& remainder, qzVector3& position, qzVector3& second,
                          qzVector3& direction, int32_t start) {
    const int32_t count = static_cast<int32_t>(markers.size());
    // A match returns its index plus one, so the result can be passed back as start to go on. A
    // negative start searches from 0 but does not get the fallback outputs below.
    for (int32_t i = start < 0 ? 0 : start; i < count; ++i) {
        const qzWorldMarker& marker = markers[static_cast<size_t>(i)];
        if (!marker.name.StartsWithNoCase(prefix.CStr())) {
            continue;
        }
        remainder = marker.name.Mid(prefix.Length(), marker.name.Length() - prefix.Length());
        position = marker.position;
        second = marker.vector;
        const qzVector3 along = marker.position - marker.vector;
        const float length = Vector3Length(along);
        // Two points that coincide have no direction, and the fixed axis avoids a division by
        // zero.
        direction = length > 0.0f ? along * (1.0f / length) : qzVector3{0.0f, 0.0f, 1.0f};
        return i + 1;
    }
    // A later search that finds nothing leaves the outputs of the last match untouched.
    if (start == 0) {
        remainder = prefix;
        position = kZeroVector3;
        second = kZeroVector3;
        direction = {0.0f, 0.0f, 1.0f};
    }
    return -1;
}

int32_t qzGame::FindWorldMarker(const qzSharedString& prefix, qzSharedString& remainder,
                                qzVector3& position, qzVector3& second, qzVector3& direction,
                                int32_t start) const {
    static const std::vector<qzWorldMarker> kNone;
    const qzWorld* world = level != nullptr ? level->World() : nullptr;
    return FindWorldMarkerIn(world != nullptr ? world->markers : kNone, prefix, remainder, position,
                             second, direction, start);
}

int32_t qzScriptGame::NearestRoadNode(qzEntity* entity) {
    qzCarNet* net = level != nullptr ? level->roadNetworks[1] : nullptr;
    // The type is tested before the cast below, which does no check of its own.
    if (net == nullptr || entity == nullptr || entity->GetTypeId() != qzCar::kTypeId) {
        return -1;
    }
    return net->FindNearestNode(static_cast<qzCar*>(entity)->GetPosition(), false);
}

void qzScriptGame::OnGeometryAdd(qzGeometry** geometry) {
    if (level != nullptr && level->physicsWorld != nullptr && *geometry != nullptr) {
        level->physicsWorld->AddGeometry(*geometry);
    }
}

void qzScriptGame::OnGeometryDel(qzGeometry** geometry) {
    if (level != nullptr && level->physicsWorld != nullptr && *geometry != nullptr) {
        level->physicsWorld->RemoveGeometry(*geometry);
    }
}

void qzScriptGame::OnBodyInit(qzBody** body) {
    if (level != nullptr && level->physicsWorld != nullptr && *body != nullptr) {
        (*body)->Create(level->physicsWorld);
    }
}
