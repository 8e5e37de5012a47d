// The payloads by which mission objects and entities ask one another what they stand for and
// where they are, and the messages the mission classes exchange besides firing.
//
// An object that acts on entities never stores them: it asks each mission object linked to it
// at run time, and the object answers with the entities it stands for (a spawner those it
// created, a cache the ids it holds, a trigger target its own id):
//
//     qzGetTriggerTarget query;
//     QueryTriggerTargets(manager, linkedId, &query, GetEntityId());
//     for (int32_t entity : query.ids) { ... }
//
// Most receivers append to the list; a few replace it, and their headers say so.
//
// Placements travel in three records: `qzTriggerOrientation` (position and rotation) asks a
// mission object for its placement; the 40-byte placement with velocity, sent as the message
// "qzOrientation" (`qzMessages::qzOrientationQuery`, the car's `qzCarPlacement`), asks an entity
// for its placement and velocity; `qzRespawnMessage` (`qzRespawnRequest`) places an entity anew.
// The world's own struct named qzOrientation is a different record (a move handed to placed
// objects) and is not used here.
//
// Every payload here stays in the process and is sent with its real size; the records that
// travel between machines (`qzMPActionMessage`, `qzMPCreateCarMessage`) hold ids and numbers
// only. Main thread only.
#pragma once

#include "foundation/entity.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/message_table.h"
#include "foundation/shared_string.h"
#include "vehicles/car/car_messages.h"
#include "world/objects/world_messages.h"

#include <cstdint>
#include <vector>

class qzEntityManager;
class qzGraphNode;

// The entities a mission object stands for.
struct qzGetTriggerTarget {
    std::vector<int32_t> ids;
};

// A mission object's placement; the receiver overwrites it.
struct qzTriggerOrientation {
    qzVector3 position;
    qzQuaternion rotation;
};

// The HUD's question for a text: the receiver sets the text by the kind it is asked.
struct qzTriggerTextRequest {
    qzSharedString text;
    int32_t kind = 0;
};

// The marker request of the mission editor's view: flags and the render pass.
struct qzTriggerRenderRequest {
    int32_t flags = 0;
    int32_t pass = 0;
};

// The mission editor's camera placement for the selected objects: position, orientation, a
// value the editor's objects do not read, and a flag byte that picks a second placement where
// an object has two (36 bytes).
struct qzTriggerPlacement {
    qzVector3 position;
    qzQuaternion orientation;
    int32_t value = 0;
    uint8_t flag = 0;
};
static_assert(sizeof(qzTriggerPlacement) == 36);

// A detector's report: the anchor entity that carries it (0: fixed) and the entity that came
// in or went out.
struct qzVolumeReport {
    int32_t anchor = 0;
    int32_t entity = 0;
};

// qzMPActionRecord and qzMPActionMessage, which the human driver reads too, are
// vehicles/car/car_messages.h's.

// The cars one network creation made (260 bytes, also on the wire): the player-list holder,
// each player's start point and car.
struct qzMPCreateCarRecord {
    static constexpr int kMaxPlayers = 32;
    int32_t holder = 0;
    int32_t startPoints[kMaxPlayers] = {};
    int32_t cars[kMaxPlayers] = {};
};
static_assert(sizeof(qzMPCreateCarRecord) == 260);

namespace qzMessages {
inline constexpr qzMessageKind<::qzGetTriggerTarget> qzGetTriggerTarget{"qzGetTriggerTarget"};
inline constexpr qzMessageKind<::qzTriggerOrientation> qzTriggerOrientation{"qzTriggerOrientation"};
// One byte, not read.
inline constexpr qzMessageKind<uint8_t> qzTriggerReset{"qzTriggerReset"};
inline constexpr qzMessageKind<qzTriggerTextRequest> qzTriggerText{"qzTriggerText"};
inline constexpr qzMessageKind<qzTriggerRenderRequest> qzTriggerRender{"qzTriggerRender"};
// The mission editor's question for the graph node that carries an object: the slot is null
// when sent; an editor node's runtime part writes its node's address, other objects leave it.
inline constexpr qzMessageKind<qzGraphNode*> qzGetNodeMessage{"qzGetNodeMessage"};
inline constexpr qzMessageKind<qzTriggerPlacement> qzTriggerSendOrientation{
    "qzTriggerSendOrientation"};
inline constexpr qzMessageKind<qzVolumeReport> qzVolumeEnter{"qzVolumeEnter"};
inline constexpr qzMessageKind<qzVolumeReport> qzVolumeLeave{"qzVolumeLeave"};
// The entity id a collector forgets.
inline constexpr qzMessageKind<int32_t> qzRemoveEntityMessage{"qzRemoveEntityMessage"};
inline constexpr qzMessageKind<qzMPCreateCarRecord> qzMPCreateCarMessage{"qzMPCreateCarMessage"};
}  // namespace qzMessages

// Enters the names of the messages above in the message-name map, once.
void RegisterTriggerPayloadNames();

// Looks the entity up and dispatches qzGetTriggerTarget to it; 0 when there is none.
int32_t QueryTriggerTargets(qzEntityManager* manager, int32_t entityId, qzGetTriggerTarget* record,
                            int32_t sender);
// The ids the entity stands for (empty when it names nothing or does not answer).
std::vector<int32_t> TriggerTargetsOf(qzEntityManager* manager, int32_t entityId);
// Looks the entity up and dispatches "qzOrientation" to it; 0 when there is none.
int32_t SendOrientation(qzEntityManager* manager, int32_t entityId, qzCarPlacement* record,
                        int32_t sender);
// Looks the entity up and dispatches the message with the payload; 0 when there is none.
int32_t DispatchToId(qzEntityManager* manager, int32_t entityId, int32_t messageId, void* payload,
                     int32_t size, int32_t sender = 0);

// Adds the entity under a new id that no entity of the manager holds (a manager whose next id
// was set back could hand out a taken one, and the entity would be lost); the id.
int32_t AddEntityUnderFreshId(qzEntityManager* manager, qzEntity* entity);
// A new id that no entity of the manager holds.
int32_t FreshEntityId(qzEntityManager* manager);

// A vector turned by a rotation.
qzVector3 RotateByQuaternion(const qzQuaternion& rotation, const qzVector3& vector);
// Removes the first entry equal to the id; false when there is none.
bool RemoveFirstId(std::vector<int32_t>& ids, int32_t id);
