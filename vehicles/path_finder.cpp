#include "vehicles/path_finder.h"

#include "foundation/console.h"
#include "world/roads/path_node.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNoGoal = 1e8f;
constexpr float kWeight = 1.1f;
size_t SlotOf(const void* node) {
    const uint64_t key = reinterpret_cast<uintptr_t>(node) >> 3;
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 51);  // 13 bits: 8192 slots
}

float StepLength(const qzVector3& from, const qzVector3& to) {
    const float q = Vector3LengthSquared(to - from);
    return q <= 1e-5f ? 0.0f : std::sqrt(q);
}

}  // namespace

qzPathFinder::Scratch::Scratch() : table(kTableSize) {
    static_assert(kTableSize == 8192, "SlotOf takes 13 bits");
    pool.reserve(kCapacity);
    heap.reserve(kCapacity);
    usedSlots.reserve(kCapacity);
}

qzPathFinder::Scratch& qzPathFinder::ThreadScratch() {
    thread_local Scratch scratch;
    return scratch;
}

float qzPathFinder::GoalDistance(std::span<const qzVector3* const> goals,
                                 const qzVector3& position) {
    float best = kNoGoal;
    for (const qzVector3* goal : goals) {
        if (goal != nullptr) {
            best = std::min(best, Vector3Length(*goal - position));
        }
    }
    return best;
}

qzPathFinder::Record* qzPathFinder::NewRecord(Scratch& scratch, const Record& from) {
    scratch.pool.push_back(from);
    return &scratch.pool.back();
}

qzPathFinder::Record* qzPathFinder::Find(const Scratch& scratch, const qzPathNode* node) {
    for (size_t slot = SlotOf(node);; slot = (slot + 1) & (kTableSize - 1)) {
        const Slot& entry = scratch.table[slot];
        if (entry.node == node) {
            return entry.record;
        }
        if (entry.node == nullptr) {
            return nullptr;
        }
    }
}

void qzPathFinder::Index(Scratch& scratch, Record* record) {
    size_t slot = SlotOf(record->node);
    while (scratch.table[slot].node != nullptr) {
        slot = (slot + 1) & (kTableSize - 1);
    }
    scratch.table[slot] = {record->node, record};
    scratch.usedSlots.push_back(static_cast<uint32_t>(slot));
}

void qzPathFinder::Reset(Scratch& scratch) {
    for (uint32_t slot : scratch.usedSlots) {
        scratch.table[slot] = {};
    }
    scratch.usedSlots.clear();
    scratch.heap.clear();
    scratch.pool.clear();
}

float qzPathFinder::FindPath(std::span<const qzVector3* const> goals, const qzPathNode* start,
                             std::vector<qzPathNode*>& path) {
    path.clear();
    if (start == nullptr) {
        return kNoRoute;
    }
    Scratch& scratch = ThreadScratch();
    std::vector<Record*>& heap = scratch.heap;
    Record result;
    // The heap keeps the smallest estimate on top: a record rises only past strictly larger
    // estimates, and a hole sinks towards the right child between equal ones.
    const auto later = [](const Record* a, const Record* b) { return a->estimate > b->estimate; };
    Record* first =
        NewRecord(scratch, {nullptr, 0.0f, GoalDistance(goals, start->position), start, 0});
    heap.push_back(first);
    Index(scratch, first);
    bool found = false;
    while (!heap.empty() && !found) {
        std::pop_heap(heap.begin(), heap.end(), later);
        Record* u = heap.back();
        heap.pop_back();
        u->closed = 1;
        for (const qzPathNode* v : u->node->links) {
            Record* known = v != nullptr ? Find(scratch, v) : nullptr;
            if (v == nullptr || (known != nullptr && known->closed != 0)) {
                continue;
            }
            const qzVector3 step = v->position - u->node->position;
            if (levelStepsOnly && step.y * step.y > step.x * step.x + step.z * step.z) {
                continue;
            }
            const float g = u->cost + StepLength(u->node->position, v->position);
            const float e = kWeight * GoalDistance(goals, v->position);
            const float f = g + e;
            if (e < 1.0f) {
                result = {u, g, f, v, 0};
                found = true;
                break;
            }
            if (known != nullptr) {
                if (known->estimate > f) {
                    known->parent = u;
                    known->cost = g;
                    known->estimate = f;
                    std::make_heap(heap.begin(), heap.end(), later);
                }
                continue;
            }
            if (scratch.pool.size() >= kCapacity) {
                ConsolePrintf(&g_Console, "Error in pathfinding! Reserved capacity exceeded");
                Reset(scratch);
                return kNoRoute;
            }
            Record* record = NewRecord(scratch, {u, g, f, v, 0});
            heap.push_back(record);
            std::push_heap(heap.begin(), heap.end(), later);
            Index(scratch, record);
        }
    }
    if (!found) {
        Reset(scratch);
        return kNoRoute;
    }
    // The goal node, then the parents back to the start, read the other way round.
    path.push_back(const_cast<qzPathNode*>(result.node));
    for (const Record* record = result.parent; record != nullptr; record = record->parent) {
        path.push_back(const_cast<qzPathNode*>(record->node));
    }
    std::reverse(path.begin(), path.end());
    const float length = result.cost;
    Reset(scratch);
    return length;
}
