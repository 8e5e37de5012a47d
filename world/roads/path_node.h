// Path nodes: the points of a walkable or drivable graph, each a position and the nodes one can
// go to from it, and the array that holds a graph's nodes.
//
// `qzPathNode` is also the head of the road networks' nodes (`qzRoadNode`, `qzNetNode` in
// car_net.h and connection_net.h), so every walker picks its next node with the operations
// here, whatever graph it walks. Links are one-way and point into the array that owns the
// nodes; that array is never resized once links are set, or they would dangle.
//
//     qzPathNodeArray nodes;                       // filled by the world file reader
//     qzPathNode* next = nodes[i].PickNeighbourAvoiding(previous);
//     int32_t spawn = PathNodeArrayRandomInRing(nodes, ring, true);
//
// The picks that draw random numbers use the process's one run-time sequence
// (qz::platform::Rand); only PickNeighbourSeeded walks a private sequence, the caller's seed,
// so that a walk is repeatable for a given seed. Main thread only.
#pragma once

#include "foundation/array.h"
#include "foundation/math/vector3.h"

#include <cstdint>
#include <vector>

class qzVideo;

class qzPathNode {
public:
    qzVector3 position;
    std::vector<qzPathNode*> links;  // not owned; one-way, in the file's order

    // With one link: that link's node, even when it is `avoid`. With none: this node.
    // Otherwise ten random tries for a node other than `avoid`, then the first such link in
    // order, else null.
    qzPathNode* PickNeighbourAvoiding(const qzPathNode* avoid);
    // As PickNeighbourAvoiding, but each try advances `seed` (seed * 1664525 + 1013904223,
    // stored back every try) and takes the link at |seed| mod count; null after ten misses.
    qzPathNode* PickNeighbourSeeded(int32_t& seed, const qzPathNode* avoid);
    // Ten random tries for a node other than `avoid`; `avoid` itself after ten misses.
    qzPathNode* PickRandomNeighbour(const qzPathNode* avoid);
    // Ten random tries for a node not in the visited list; null after ten misses. With one
    // link: null when it was visited, else its node.
    qzPathNode* PickUnvisitedNeighbour(const qzPathNode* const* visited, int32_t visitedCount);
    // A two-way connection: each node gains a link to the other (duplicates are not checked).
    void Link(qzPathNode& other);
};

// A ring around a centre in the ground plane, given by squared radii; a point lies in it when
// its horizontal squared distance d from the centre has inner < d < outer.
struct qzRing {
    qzVector3 centre;
    float outerRadiusSquared = 0.0f;
    float innerRadiusSquared = 0.0f;
};

bool InsideRing(const qzRing& ring, const qzVector3& point);
bool InsideOuterRadius(const qzRing& ring, const qzVector3& point);
bool OutsideInnerRadius(const qzRing& ring, const qzVector3& point);

// The squared distance from P to the segment from A along s, with the foot point's parameter
// in t: 0 when the foot falls before A, 1 when it reaches A + s, else in between.
float ProjectOnSegment(const qzVector3& start, const qzVector3& direction, const qzVector3& point,
                       float& t);

using qzPathNodeArray = qzArray<qzPathNode>;

inline void InitPathNodeArray(qzPathNodeArray& nodes) {
    nodes.Release();
}
// rand() mod count; -1 for an empty array.
int32_t PathNodeArrayRandomIndex(const qzPathNodeArray& nodes);
// A node inside the ring. Fast: the first one found walking the whole array from a random
// start; otherwise up to 1,000 random picks. -1 when none was found.
int32_t PathNodeArrayRandomInRing(const qzPathNodeArray& nodes, const qzRing& ring, bool fast);
// A random node inside every ring of the list (count tries when fast, else 1,000); -1 when
// none was found. An empty list accepts the first pick.
int32_t PathNodeArrayRandomInAllRings(const qzPathNodeArray& nodes,
                                      const std::vector<qzRing>& rings, bool fast);
// The node nearest in the ground plane (height ignored), closer than 1e9 squared units; ties
// keep the lower index. Fast visits every k-th node from 0 with k = rand() mod 10 + 1.
int32_t PathNodeArrayFindNearest(const qzPathNodeArray& nodes, const qzVector3& position,
                                 bool fast);
// A white 10-unit post at every node and a blue line to each node it links to.
void PathNodeArrayDebugDraw(const qzPathNodeArray& nodes, qzVideo& video);
