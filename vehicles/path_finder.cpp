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

// The open list is a binary heap with the smallest estimate on top. Its order among equal
// estimates decides between routes of equal worth, so it is spelled out here rather than left
// to a library: a removal moves the hole from the top down to a leaf, always towards the
// smaller child and towards the right one between equal children, and the heap's last entry
// then rises from there past strictly larger estimates only; an insertion rises the same way.
template <typename Entry>
void RiseOpen(Entry* heap, size_t hole, size_t top, Entry entry) {
    size_t parent = (hole - 1) / 2;
    while (hole > top && heap[parent].estimate > entry.estimate) {
        heap[hole] = heap[parent];
        hole = parent;
        parent = (hole - 1) / 2;
    }
    heap[hole] = entry;
}

// Fills the hole at `hole` of the first `count` entries with `entry`.
template <typename Entry>
void SinkOpen(Entry* heap, size_t hole, size_t count, Entry entry) {
    const size_t top = hole;
    size_t child = hole;
    while (child < (count - 1) / 2) {
        child = 2 * (child + 1);
        // Without a branch: which child wins is a coin toss to the processor.
        child -= static_cast<size_t>(heap[child].estimate > heap[child - 1].estimate);
        heap[hole] = heap[child];
        hole = child;
    }
    if ((count & 1) == 0 && child == (count - 2) / 2) {
        child = 2 * (child + 1);
        heap[hole] = heap[child - 1];
        hole = child - 1;
    }
    RiseOpen(heap, hole, top, entry);
}

template <typename Entry>
void PushOpen(std::vector<Entry>& heap, Entry entry) {
    heap.push_back(entry);
    RiseOpen(heap.data(), heap.size() - 1, 0, entry);
}

// The record of the top entry, which leaves the heap.
template <typename Entry>
uint32_t PopOpen(std::vector<Entry>& heap) {
    const uint32_t top = heap.front().record;
    const Entry last = heap.back();
    heap.pop_back();
    if (!heap.empty()) {
        SinkOpen(heap.data(), 0, heap.size(), last);
    }
    return top;
}

// Orders the whole heap again after an estimate fell, each parent from the last sunk in turn.
template <typename Entry>
void MakeHeap(std::vector<Entry>& heap) {
    const size_t count = heap.size();
    if (count < 2) {
        return;
    }
    for (size_t parent = (count - 2) / 2;; --parent) {
        SinkOpen(heap.data(), parent, count, heap[parent]);
        if (parent == 0) {
            return;
        }
    }
}

}  // namespace

qzPathFinder::Scratch::Scratch() : table(kTableSize) {
    static_assert(kTableSize == 8192, "SlotOf takes 13 bits");
    static_assert(kCapacity < UINT16_MAX, "a slot holds a record's number plus one");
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

uint32_t qzPathFinder::Find(const Scratch& scratch, const qzPathNode* node) {
    for (size_t slot = SlotOf(node);; slot = (slot + 1) & (kTableSize - 1)) {
        const uint32_t entry = scratch.table[slot];
        if (entry == 0) {
            return kNoRecord;
        }
        if (scratch.pool[entry - 1].node == node) {
            return entry - 1;
        }
    }
}

void qzPathFinder::Index(Scratch& scratch, uint32_t record) {
    size_t slot = SlotOf(scratch.pool[record].node);
    while (scratch.table[slot] != 0) {
        slot = (slot + 1) & (kTableSize - 1);
    }
    scratch.table[slot] = static_cast<uint16_t>(record + 1);
    scratch.usedSlots.push_back(static_cast<uint32_t>(slot));
}

void qzPathFinder::Reset(Scratch& scratch) {
    for (uint32_t slot : scratch.usedSlots) {
        scratch.table[slot] = 0;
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
    std::vector<Record>& pool = scratch.pool;
    std::vector<Open>& heap = scratch.heap;
    pool.push_back({start, kNoRecord, 0.0f, GoalDistance(goals, start->position), 0});
    heap.push_back({pool.back().toGoal, 0});
    Index(scratch, 0);
    uint32_t last = kNoRecord;  // the parent of the node within reach
    const qzPathNode* reached = nullptr;
    float length = 0.0f;
    while (!heap.empty() && reached == nullptr) {
        const uint32_t at = PopOpen(heap);
        pool[at].closed = 1;
        const qzPathNode* node = pool[at].node;
        // The node it came from is closed: no need to look it up.
        const qzPathNode* from =
            pool[at].parent != kNoRecord ? pool[pool[at].parent].node : nullptr;
        for (const qzPathNode* v : node->links) {
            if (v == nullptr || v == from) {
                continue;
            }
            const uint32_t known = Find(scratch, v);
            if (known != kNoRecord && pool[known].closed != 0) {
                continue;
            }
            const qzVector3 step = v->position - node->position;
            if (levelStepsOnly && step.y * step.y > step.x * step.x + step.z * step.z) {
                continue;
            }
            const float g = pool[at].cost + StepLength(node->position, v->position);
            if (known != kNoRecord) {
                // Its estimate was at least 1 when it was opened, or the search would have
                // ended there.
                const Record& record = pool[known];
                const float f = g + record.toGoal;
                if (record.cost + record.toGoal > f) {
                    pool[known].parent = at;
                    pool[known].cost = g;
                    for (Open& open : heap) {
                        if (open.record == known) {
                            open.estimate = f;
                        }
                    }
                    MakeHeap(heap);
                }
                continue;
            }
            const float e = kWeight * GoalDistance(goals, v->position);
            if (e < 1.0f) {
                last = at;
                reached = v;
                length = g;
                break;
            }
            if (pool.size() >= kCapacity) {
                ConsolePrintf(&g_Console, "Error in pathfinding! Reserved capacity exceeded");
                Reset(scratch);
                return kNoRoute;
            }
            const uint32_t record = static_cast<uint32_t>(pool.size());
            pool.push_back({v, at, g, e, 0});
            PushOpen(heap, {g + e, record});
            Index(scratch, record);
        }
    }
    if (reached == nullptr) {
        Reset(scratch);
        return kNoRoute;
    }
    // The node within reach, then the parents back to the start, read the other way round.
    path.push_back(const_cast<qzPathNode*>(reached));
    for (uint32_t record = last; record != kNoRecord; record = pool[record].parent) {
        path.push_back(const_cast<qzPathNode*>(pool[record].node));
    }
    std::reverse(path.begin(), path.end());
    Reset(scratch);
    return length;
}
