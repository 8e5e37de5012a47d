// Self tests of the point quadtree: they build trees from random and fixed point sets and
// compare the tree's answers with brute-force searches over the same points. Each returns
// whether the tree agreed. The random ones draw from the process's run-time random sequence
// without seeding it, so their points (and a nearest-point estimate's luck) depend on what was
// drawn before; seed the sequence first for a repeatable run.
#pragma once

#include <cstdint>
#include <vector>

#include "world/visibility/point_quad_tree.h"

// 10,000 random points over (0, 0)-(1000, 1000); true when the tree's nearest node for
// (2100, 0, 6500) has the key of the nearest point by brute force. That query lies beyond the
// nearest-point search's reach from every point, so the answer is the tree's root and the test
// passes only when point 0 happens to be nearest.
bool QuadTreeRandomSelfTest();

// 20,000 random points over (-10000, -10000)-(10000, 10000); true when every point was linked
// into the tree.
bool QuadTreeLargeSelfTest();

// The 21 fixed points, over (0, 0)-(1000, 1000).
std::vector<qzVector3> QuadTreeFixedPoints();

// A tree of the fixed points: true when the tree's nearest node for (210, 0, 650) is the
// nearest fixed point by brute force.
bool QuadTreeFixedPointSelfTest();

// What the lookups on the tree of the fixed points found, each checked against the points
// themselves.
struct qzQuadTreeLookupReport {
    bool leavesHoldTheirPoints = false;  // leaf lookups at the four corners
    int32_t nearestAgreed = 0;           // of the four nearest lookups (an estimate may miss)
    bool subtreesMatch = false;          // subtree collections of the four quarters
    bool rectanglesMatch = false;        // rectangle queries of four squares
};

// On the tree of the fixed points: leaf lookups at (10, 10), (990, 10), (10, 990) and
// (990, 990); nearest lookups at (500, 500), (210, 650), (650, 190) and (310, 300); subtree
// collections of the quarters of (0, 0)-(1000, 1000); rectangle queries of (250, 250)-(750, 750),
// (0, 0)-(750, 750), (250, 250)-(1000, 1000) and (0, 0)-(1000, 1000).
qzQuadTreeLookupReport QuadTreeLookupSelfTest();
