// The path finder: the shortest way through a graph of positioned nodes (a road network's, or
// any `qzPathNode` graph) from one start node to the nearest of a set of goal positions.
//
// The search is a best-first search whose estimate weighs the straight-line distance to the
// nearest goal by 1.1, so its routes are near-shortest and it looks at few nodes. A node counts
// as reached when its weighted estimate falls below 1 (it lies within 1/1.1 of a goal
// position); the start node itself is never tested, so a start beside a goal still takes one
// step. Links are one-way, as the nodes list them, and each costs the straight distance between
// its two nodes.
//
//     qzPathFinder finder;
//     const qzVector3* goals[] = {&checkpoint};
//     std::vector<qzPathNode*> route;
//     float length = finder.FindPath({goals, goals + 1}, startNode, route);
//     if (length >= qzPathFinder::kNoRoute) ...  // no route: the list is empty
//
// The graph belongs to the caller and must not change during a call. The search takes its
// records from a pool reserved at construction and never allocates per node; the pool's size is
// also the limit of the searched area: a search that would open more records prints "Error in
// pathfinding! Reserved capacity exceeded" and fails. The nodes reached are found again through
// a hash table reserved with the pool, so a lookup costs the same however far the search went.
// Every call starts from an empty finder, so calls are independent. A null start node has no route.
// Between open nodes of equal estimate the heap's own fixed order decides (path_finder.cpp), so
// a route does not depend on the standard library's heap. The records, heap and index (some
// 150 KB) are the thread's, shared by every finder on it, as a call leaves them empty: a race's 31
// drivers planning in turn find them in the processor's caches, where each finder's own would have
// gone cold since its last plan. The race driver plans its car's route with one that leaves out
// steep links (`levelStepsOnly`). The race finish embeds one to measure each car's road distance to
// its next checkpoint. Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity.h"
#include "foundation/math/vector3.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class qzPathNode;

class qzPathFinder : public qzEntity {
    QZ_CLASS(qzPathFinder, qzEntity)
public:
    static constexpr float kNoRoute = 1e10f;
    static constexpr size_t kCapacity = 4096;

    qzPathFinder() = default;
    qzPathFinder(const qzPathFinder&) = delete;
    qzPathFinder& operator=(const qzPathFinder&) = delete;

    // The route from `start` to the node that first comes within reach of a goal: `path` is
    // cleared and gets the nodes from the start to that node, and the route's length is the
    // result. kNoRoute and an empty path when no route was found.
    float FindPath(std::span<const qzVector3* const> goals, const qzPathNode* start,
                   std::vector<qzPathNode*>& path);

    // Links that climb or fall more than 45 degrees are left out while this is set: the race
    // driver's cars cannot take them.
    bool levelStepsOnly = false;

    // The distance of a position to the nearest goal; 1e8 without goals.
    static float GoalDistance(std::span<const qzVector3* const> goals, const qzVector3& position);

private:
    static constexpr uint32_t kNoRecord = UINT32_MAX;
    struct Record {
        const qzPathNode* node = nullptr;
        uint32_t parent = kNoRecord;
        float cost = 0.0f;
        float toGoal = 0.0f;  // the weighted estimate: the search's estimate is cost + toGoal
        uint16_t slot = 0;    // its place in the index, cleared after the search
        uint8_t closed = 0;   // expanded: never opened again
    };
    // An open record with its estimate beside it, so the heap orders itself without reading
    // the records.
    struct Open {
        float estimate = 0.0f;
        uint32_t record = 0;
    };
    // The index of the nodes reached: open addressing over a table twice the pool's size, each
    // slot a record's number plus one (0 is empty), so the table stays small enough for the
    // first-level cache.
    static constexpr size_t kTableSize = 2 * kCapacity;

    // What a search works in: kCapacity records and heap entries, and the index, empty between
    // calls.
    struct Scratch {
        Scratch();
        std::vector<Record> pool;
        std::vector<Open> heap;
        std::vector<uint16_t> table;
    };
    static Scratch& ThreadScratch();
};
