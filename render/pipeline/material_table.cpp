/*
 * Collects mesh parts and blended objects for one visibility pass at a time. Objects find the
 * table through a process-wide pointer that owns nothing; whoever sets it gets the previous one
 * back to restore. Reset empties the items between passes and leaves the buckets standing.
 */
#include "render/pipeline/material_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {
qzMaterialTable* g_CurrentMaterialTable = nullptr;
}  // namespace

qzMaterialTable* CurrentMaterialTable() {
    return g_CurrentMaterialTable;
}

qzMaterialTable* SetCurrentMaterialTable(qzMaterialTable* table) {
    qzMaterialTable* previous = g_CurrentMaterialTable;
    g_CurrentMaterialTable = table;
    return previous;
}

bool qzMaterialTable::AddPart(uint32_t materialIndex, const void* part, qzWorldObject* object,
                              int32_t technique) {
    if (materialIndex >= buckets.size()) {
        return false;
    }
    // The map's operator[] starts an empty list the first time a part is seen, so later objects
    // showing the same part join that list.
    buckets[materialIndex].parts[part].push_back({object, technique, 0});
    ++queuedItems;
    return true;
}

void qzMaterialTable::InsertAlpha(qzWorldObject* object, float distanceSquared) {
    // A NaN would compare unordered with every entry and break the order the binary search
    // relies on; an object at an unknown distance is drawn last.
    if (std::isnan(distanceSquared)) {
        distanceSquared = std::numeric_limits<float>::infinity();
    }
    const auto before = std::lower_bound(
        alphaList.begin(), alphaList.end(), distanceSquared,
        [](const qzAlphaEntry& entry, float distance) { return entry.distanceSquared < distance; });
    // With 1, 4 and 9 listed, a new 4 goes in at index 1, ahead of the old 4.
    alphaList.insert(before, {object, distanceSquared});
}

void qzMaterialTable::Reset() {
    queuedItems = 0;
    alphaList.clear();
    for (qzMaterialBucket& bucket : buckets) {
        bucket.parts.clear();
    }
}

void qzMaterialTable::ResizeBuckets(uint32_t count) {
    if (count == 0) {
        ClearMaterials();
        return;
    }
    buckets.resize(count);
}

void qzMaterialTable::ClearMaterials() {
    // clear() would keep the capacity; the swap hands the old array to a temporary that frees it.
    std::vector<qzMaterialBucket>().swap(buckets);
}
