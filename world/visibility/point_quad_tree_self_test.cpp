/*
 * Checks the quadtree against plain linear scans of the same points. Each test makes a point list,
 * has BuildTree bound, fill, sort and link a tree, then compares the tree's keys with indexes
 * found by brute force. The comparison works because Partition sets every key to the point's place
 * in the input list. No tree is shared between tests, but the random points come from one sequence
 * that carries on from test to test.
 */
#include "world/visibility/point_quad_tree_self_test.h"

#include <algorithm>

#include "foundation/math/random.h"

namespace {

// Turns corner values into the centre and half extents that SetBounds reads: (0, 0, 1000, 1000)
// gives centre (500, 0, 500) and half extents (500, 0, 500).
qzBox BoxOf(float x0, float z0, float x1, float z1) {
    return {{(x0 + x1) * 0.5f, 0.0f, (z0 + z1) * 0.5f}, {(x1 - x0) * 0.5f, 0.0f, (z1 - z0) * 0.5f}};
}

float DistanceSquared(const qzVector3& a, const qzVector3& b) {
    return Vector3LengthSquared(Vector3Subtract(a, b));
}

// Index of the point nearest the query (3D), the first of equal ones.
int32_t BruteForceNearest(const std::vector<qzVector3>& points, const qzVector3& query) {
    int32_t best = -1;
    // Above every squared distance these tests can produce, so the first point always replaces it;
    // an empty list leaves -1.
    float bestDistance = 1e13f;
    for (size_t i = 0; i < points.size(); ++i) {
        float distance = DistanceSquared(points[i], query);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = static_cast<int32_t>(i);
        }
    }
    return best;
}

// Adds the points, sorts and links them.
bool BuildTree(qzPointQuadTree& tree, const std::vector<qzVector3>& points, const qzBox& area) {
    tree.SetBounds(area);
    for (const qzVector3& p : points) {
        if (!tree.AddPoint(p)) {
            return false;
        }
    }
    // Partition must run between the adds and Build: it reorders the nodes and writes the keys,
    // while Build links them in array order and would leave stale indexes if the sort came later.
    tree.Partition();
    tree.Build(tree.Bounds(), 0, 0);
    return true;
}

std::vector<qzVector3> RandomPoints(int count, float low, float high) {
    std::vector<qzVector3> points;
    points.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        float x = RandomFloat(low, high);
        float z = RandomFloat(low, high);
        points.push_back({x, 0.0f, z});
    }
    return points;
}

// Searches from the root, so a query outside the bounds still gets a node. An empty tree gives -1,
// as BruteForceNearest does for no points.
int32_t TreeNearestKey(qzPointQuadTree& tree, const qzVector3& query) {
    int32_t nearest = tree.FindNearest(tree.FindLeaf(query, 0), query);
    return nearest < 0 ? -1 : tree.Node(nearest).key;
}

// Takes a copy because a tree walk yields keys in its own order, while the expected lists are
// built in rising index order.
std::vector<int32_t> Sorted(std::vector<int32_t> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool Inside(const qzQuadTreeRect& r, const qzVector3& p) {
    return r.x0 <= p.x && p.x <= r.x1 && r.z0 <= p.z && p.z <= r.z1;
}

// Whether the point falls in the quarter, the middle lines belonging to the low halves.
bool InQuarter(const qzQuadTreeRect& bounds, int slot, const qzVector3& p) {
    const bool highX = p.x - bounds.x0 > (bounds.x1 - bounds.x0) * 0.5f;
    const bool highZ = p.z - bounds.z0 > (bounds.z1 - bounds.z0) * 0.5f;
    // x adds 1 and z adds 2, matching the child slots: in a 1000-unit square, (700, 400) is high
    // in x only and gives slot 1, while (500, 500) gives 0.
    return (highX ? 1 : 0) + (highZ ? 2 : 0) == slot;
}

}  // namespace

bool QuadTreeRandomSelfTest() {
    std::vector<qzVector3> points = RandomPoints(10'000, 0.0f, 1000.0f);
    qzPointQuadTree tree;
    if (!BuildTree(tree, points, BoxOf(0, 0, 1000, 1000))) {
        return false;
    }
    const qzVector3 query{2100.0f, 0.0f, 6500.0f};
    return TreeNearestKey(tree, query) == BruteForceNearest(points, query);
}

bool QuadTreeLargeSelfTest() {
    std::vector<qzVector3> points = RandomPoints(20'000, -10'000.0f, 10'000.0f);
    qzPointQuadTree tree;
    if (!BuildTree(tree, points, BoxOf(-10'000, -10'000, 10'000, 10'000))) {
        return false;
    }
    for (uint32_t i = 0; i < tree.NodeCount(); ++i) {
        // A rectangle index stays -1 until Build links the node, so a negative one reveals a point
        // that was never placed.
        if (tree.Node(static_cast<int32_t>(i)).rectangle < 0) {
            return false;
        }
    }
    return tree.NodeCount() == points.size();
}

std::vector<qzVector3> QuadTreeFixedPoints() {
    // Pairs are x, z. The order shapes the tree, and (500, 500) comes first to be the root.
    const float xz[21][2] = {{500, 500}, {300, 280}, {700, 400}, {180, 900}, {850, 800}, {1, 1},
                             {280, 150}, {160, 400}, {480, 360}, {640, 180}, {900, 40},  {730, 400},
                             {780, 360}, {200, 640}, {300, 530}, {130, 790}, {480, 900}, {640, 680},
                             {900, 700}, {600, 880}, {980, 760}};
    std::vector<qzVector3> points;
    for (const auto& p : xz) {
        points.push_back({p[0], 0.0f, p[1]});
    }
    return points;
}

bool QuadTreeFixedPointSelfTest() {
    std::vector<qzVector3> points = QuadTreeFixedPoints();
    qzPointQuadTree tree;
    BuildTree(tree, points, BoxOf(0, 0, 1000, 1000));
    // The nearest point is (200, 640), index 13, at a squared distance of 100 + 100 = 200.
    const qzVector3 query{210.0f, 0.0f, 650.0f};
    return TreeNearestKey(tree, query) == BruteForceNearest(points, query);
}

qzQuadTreeLookupReport QuadTreeLookupSelfTest() {
    std::vector<qzVector3> points = QuadTreeFixedPoints();
    qzPointQuadTree tree;
    BuildTree(tree, points, BoxOf(0, 0, 1000, 1000));
    qzQuadTreeLookupReport report;
    bool agreed = true;

    // A leaf's rectangle holds the point, and none of its children's does.
    for (qzVector3 corner : {qzVector3{10, 0, 10}, qzVector3{990, 0, 10}, qzVector3{10, 0, 990},
                             qzVector3{990, 0, 990}}) {
        int32_t leaf = tree.FindLeaf(corner, 0);
        agreed = agreed && leaf >= 0 && Inside(tree.NodeRectangle(leaf), corner);
        for (uint16_t child : tree.Node(leaf).children) {
            // The empty-slot test comes first so that 0xFFFF is never used as a node index.
            agreed = agreed && (child == qzQuadTreeNode::kNoChild ||
                                !Inside(tree.NodeRectangle(child), corner));
        }
    }
    report.leavesHoldTheirPoints = agreed;
    for (qzVector3 query : {qzVector3{500, 0, 500}, qzVector3{210, 0, 650}, qzVector3{650, 0, 190},
                            qzVector3{310, 0, 300}}) {
        if (TreeNearestKey(tree, query) == BruteForceNearest(points, query)) {
            ++report.nearestAgreed;
        }
    }
    agreed = true;
    // A quarter's subtree holds exactly the points after the root that fall in it.
    const qzQuadTreeRect bounds = tree.Bounds();
    // Listed in child slot order, so the array index is also the slot InQuarter expects.
    const qzQuadTreeRect quarters[4] = {
        {0, 0, 500, 500}, {500, 0, 1000, 500}, {0, 500, 500, 1000}, {500, 500, 1000, 1000}};
    for (int slot = 0; slot < 4; ++slot) {
        std::vector<int32_t> keys;
        tree.CollectSubtreeKeys(quarters[slot], keys, true);
        std::vector<int32_t> expected;
        // Starts at 1 because the root lies above all four quarters. Slot 0, for example, expects
        // keys 1, 5, 6, 7 and 8.
        for (size_t i = 1; i < points.size(); ++i) {
            if (InQuarter(bounds, slot, points[i])) {
                expected.push_back(static_cast<int32_t>(i));
            }
        }
        agreed = agreed && Sorted(keys) == expected;
    }
    report.subtreesMatch = agreed;
    agreed = true;
    const qzQuadTreeRect squares[4] = {
        {250, 250, 750, 750}, {0, 0, 750, 750}, {250, 250, 1000, 1000}, {0, 0, 1000, 1000}};
    for (const qzQuadTreeRect& square : squares) {
        std::vector<int32_t> keys;
        tree.QueryRectangle(square, keys, 0);
        std::vector<int32_t> expected;
        // Starts at 0 here, since the query begins at the root and tests its position too. The
        // first square expects 0, 1, 2, 8, 11, 14 and 17.
        for (size_t i = 0; i < points.size(); ++i) {
            if (Inside(square, points[i])) {
                expected.push_back(static_cast<int32_t>(i));
            }
        }
        agreed = agreed && Sorted(keys) == expected;
    }
    report.rectanglesMatch = agreed;
    return report;
}
