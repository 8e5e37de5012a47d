/*
 * Copies instance records from ring slots into a process-wide list, finding the slot from an
 * instance number.
 */
#include "effects/world/ring_instance.h"

bool qzRingInstance::Submit() {
    if (owner == nullptr) {
        return false;
    }
    std::vector<qzInstanceRecord>& list = GlobalInstances();
    // The size is read before the append, so it is the index the record is about to get.
    owner->positions.push_back(static_cast<int32_t>(list.size()));
    list.push_back(record);
    return true;
}

std::vector<qzRingInstance>& InstanceRing() {
    static std::vector<qzRingInstance> ring(1);
    return ring;
}

int32_t& InstanceRingCounter() {
    static int32_t counter = 0;
    return counter;
}

std::vector<qzInstanceRecord>& GlobalInstances() {
    static std::vector<qzInstanceRecord> list;
    return list;
}

bool SubmitRingInstance(int32_t index) {
    std::vector<qzRingInstance>& ring = InstanceRing();
    const int64_t size = static_cast<int64_t>(ring.size());
    // With 4 slots and a counter of 10, number 5 is refused and 6 uses slot 2.
    if (size == 0 || index < 0 || int64_t{index} < int64_t{InstanceRingCounter()} - size) {
        return false;
    }
    return ring[static_cast<size_t>(int64_t{index} % size)].Submit();
}
