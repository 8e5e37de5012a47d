// The game-mode entities: one per running level, in the level's entity manager.
//
// `qzGame` is the base: it answers `qzGameReset` and `qzUpdate` and does nothing else, and it
// finds the world's named markers that spawners place objects at. `qzScriptGame` is the form of
// script-driven levels: it hands the physics objects that other entities make to the level's
// physics world (`qzGeometryAdd`, `qzGeometryDel`, `qzBodyInit`) and answers which road node is
// nearest to a car.
//
//     qzVector3 at, second, direction;
//     qzSharedString rest;
//     for (int32_t i = game->FindWorldMarker(u"PARKED", rest, at, second, direction, 0); i != -1;
//          i = game->FindWorldMarker(u"PARKED", rest, at, second, direction, i)) { ... }
//
// Markers match by the start of their name, letter case ignored; the remainder keeps the
// marker's own case. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "scene/frame_messages.h"
#include "vehicles/car/car_messages.h"

#include <cstdint>
#include <vector>

class qzLevelRuntime;
struct qzWorldMarker;

// The marker search over a list: the index after the match, or -1 (see qzGame).
int32_t FindWorldMarkerIn(const std::vector<qzWorldMarker>& markers, const qzSharedString& prefix,
                          qzSharedString& remainder, qzVector3& position, qzVector3& second,
                          qzVector3& direction, int32_t start);

namespace qzMessages {
inline constexpr qzMessageKind<qzBody*> qzBodyInit{"qzBodyInit"};
}

class qzGame : public qzEntity {
    QZ_CLASS(qzGame, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzUpdate, OnUpdate))
public:
    // The index of the road node nearest the entity; -1 in the base.
    virtual int32_t NearestRoadNode(qzEntity* entity) { return -1; }
    virtual void OnGameReset(int32_t* unused) {}
    virtual void OnUpdate(float* dt) {}

    // From `start` on, the first world marker whose name begins with the prefix: its name
    // without the prefix, its two points and the unit vector from the second to the first;
    // the next start index. -1 when there is none, and with start 0 the outputs are then the
    // prefix, zero points and the direction (0, 0, 1).
    int32_t FindWorldMarker(const qzSharedString& prefix, qzSharedString& remainder,
                            qzVector3& position, qzVector3& second, qzVector3& direction,
                            int32_t start) const;

    qzLevelRuntime* level = nullptr;  // not owned
};

class qzScriptGame : public qzGame {
    QZ_CLASS(qzScriptGame, qzGame, QZ_ON(qzMessages::qzGeometryAdd, OnGeometryAdd),
             QZ_ON(qzMessages::qzGeometryDel, OnGeometryDel),
             QZ_ON(qzMessages::qzBodyInit, OnBodyInit))
public:
    explicit qzScriptGame(qzLevelRuntime* owner) { level = owner; }

    int32_t NearestRoadNode(qzEntity* entity) override;
    void OnGeometryAdd(qzGeometry** geometry);
    void OnGeometryDel(qzGeometry** geometry);
    void OnBodyInit(qzBody** body);
};
