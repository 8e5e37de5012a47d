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
void PushOpen(Entry* heap, size_t& count, Entry entry) {
    heap[count] = entry;
    RiseOpen(heap, count, 0, entry);
    ++count;
}

// The record of the top entry, which leaves the heap.
template <typename Entry>
uint32_t PopOpen(Entry* heap, size_t& count) {
    const uint32_t top = heap[0].record;
    --count;
    if (count > 0) {
        SinkOpen(heap, 0, count, heap[count]);
    }
    return top;
}

// Orders the whole heap again after an estimate fell, each parent from the last sunk in turn.
template <typename Entry>
void MakeHeap(Entry* heap, size_t count) {
    if (count < 2) {
        return;
    }
    for (size_t parent = (count - 2) / 2;; --parent) {
        SinkOpen(heap, parent, count, heap[parent]);
        if (parent == 0) {
            return;
        }
    }
}

}  // namespace

qzPathFinder::Scratch::Scratch() : pool(kCapacity), heap(kCapacity), table(kTableSize) {
    static_assert(kTableSize == 8192, "SlotOf takes 13 bits");
    static_assert(kCapacity < UINT16_MAX, "a slot holds a record's number plus one");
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

float qzPathFinder::FindPath(std::span<const qzVector3* const> goals, const qzPathNode* start,
                             std::vector<qzPathNode*>& path) {
    path.clear();
    if (start == nullptr) {
        return kNoRoute;
    }
    Scratch& scratch = ThreadScratch();
    Record* const pool = scratch.pool.data();
    Open* const heap = scratch.heap.data();
    uint16_t* const table = scratch.table.data();
    size_t records = 0;
    size_t open = 0;

    const auto find = [&](const qzPathNode* node) {
        for (size_t slot = SlotOf(node);; slot = (slot + 1) & (kTableSize - 1)) {
            const uint32_t entry = table[slot];
            if (entry == 0) {
                return kNoRecord;
            }
            if (pool[entry - 1].node == node) {
                return entry - 1;
            }
        }
    };
    const auto add = [&](const Record& record) {
        size_t slot = SlotOf(record.node);
        while (table[slot] != 0) {
            slot = (slot + 1) & (kTableSize - 1);
        }
        table[slot] = static_cast<uint16_t>(records + 1);
        pool[records] = record;
        pool[records].slot = static_cast<uint16_t>(slot);
        PushOpen(heap, open, {record.cost + record.toGoal, static_cast<uint32_t>(records)});
        ++records;
    };
    // Leaves the index empty for the next search.
    const auto reset = [&] {
        for (size_t i = 0; i < records; ++i) {
            table[pool[i].slot] = 0;
        }
    };

    add({start, kNoRecord, 0.0f, GoalDistance(goals, start->position), 0, 0});
    uint32_t last = kNoRecord;  // the parent of the node within reach
    const qzPathNode* reached = nullptr;
    float length = 0.0f;
    while (open > 0 && reached == nullptr) {
        const uint32_t at = PopOpen(heap, open);
        Record& expanded = pool[at];
        expanded.closed = 1;
        const qzPathNode* node = expanded.node;
        // The node it came from is closed: no need to look it up.
        const qzPathNode* from =
            expanded.parent != kNoRecord ? pool[expanded.parent].node : nullptr;
        for (const qzPathNode* v : node->links) {
            if (v == nullptr || v == from) {
                continue;
            }
            const uint32_t known = find(v);
            if (known != kNoRecord && pool[known].closed != 0) {
                continue;
            }
            const qzVector3 step = v->position - node->position;
            if (levelStepsOnly && step.y * step.y > step.x * step.x + step.z * step.z) {
                continue;
            }
            const float g = expanded.cost + StepLength(node->position, v->position);
            if (known != kNoRecord) {
                // Its estimate was at least 1 when it was opened, or the search would have
                // ended there.
                Record& record = pool[known];
                const float f = g + record.toGoal;
                if (record.cost + record.toGoal > f) {
                    record.parent = at;
                    record.cost = g;
                    for (size_t i = 0; i < open; ++i) {
                        if (heap[i].record == known) {
                            heap[i].estimate = f;
                        }
                    }
                    MakeHeap(heap, open);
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
            if (records >= kCapacity) {
                ConsolePrintf(&g_Console, "Error in pathfinding! Reserved capacity exceeded");
                reset();
                return kNoRoute;
            }
            add({v, at, g, e, 0, 0});
        }
    }
    if (reached == nullptr) {
        reset();
        return kNoRoute;
    }
    // The node within reach, then the parents back to the start, read the other way round.
    path.push_back(const_cast<qzPathNode*>(reached));
    for (uint32_t record = last; record != kNoRecord; record = pool[record].parent) {
        path.push_back(const_cast<qzPathNode*>(pool[record].node));
    }
    std::reverse(path.begin(), path.end());
    reset();
    return length;
}
