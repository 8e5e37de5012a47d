// The instance ring: the process-wide slots from which the world renderer submits instanced
// objects into one global instance list, each submission noting where its record landed in the
// list of the slot's owner.
//
// Instance number i lives in slot i modulo the ring size while i is at least the counter minus
// the ring size; older numbers are gone:
//
//     if (SubmitRingInstance(index)) {
//         // the slot's record was appended to GlobalInstances(), its position to the owner's list
//     }
//
// At start the ring holds one slot with no owner and the default record, and the counter is 0.
//
// Decisions:
// - Nothing advances the counter or fills slots yet, so the single slot keeps no owner: a
//   submission of a slot without an owner is refused (false, nothing appended) rather than
//   writing through a missing owner.
// Main thread only.
#pragma once

#include "foundation/math/vector3.h"

#include <cstdint>
#include <vector>

// One instance's values: four vectors, eight values (0 by default) and four factors (1 by
// default).
struct qzInstanceRecord {
    qzVector3 vectors[4];
    float values[8] = {};
    float factors[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// What owns ring slots: the positions in the global list of the records submitted for it.
struct qzInstanceOwner {
    std::vector<int32_t> positions;
};

struct qzRingInstance {
    qzInstanceOwner* owner = nullptr;  // not owned
    qzInstanceRecord record;

    // Appends the global list's size to the owner's positions, then a copy of the record to
    // the global list. False, and nothing appended, without an owner.
    bool Submit();
};

// False when `index` is older than the counter minus the ring size, or its slot has no owner.
bool SubmitRingInstance(int32_t index);

// The ring, its counter and the global list, for the renderer that reads them (and tests).
std::vector<qzRingInstance>& InstanceRing();
int32_t& InstanceRingCounter();
std::vector<qzInstanceRecord>& GlobalInstances();
