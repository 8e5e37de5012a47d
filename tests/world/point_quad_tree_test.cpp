#include "world/visibility/point_quad_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/text/random.h"
#include "world/visibility/point_quad_tree_self_test.h"

namespace {

qzBox Area(float x0, float z0, float x1, float z1) {
    return {{(x0 + x1) * 0.5f, 0.0f, (z0 + z1) * 0.5f}, {(x1 - x0) * 0.5f, 0.0f, (z1 - z0) * 0.5f}};
}

// A tree over (0, 0)-(1000, 1000) of the given points (x, z), partitioned and built.
qzPointQuadTree TreeOf(const std::vector<std::pair<float, float>>& points) {
    qzPointQuadTree tree;
    tree.SetBounds(Area(0, 0, 1000, 1000));
    for (auto [x, z] : points) {
        tree.AddPoint({x, 0.0f, z});
    }
    tree.Partition();
    tree.Build(tree.Bounds(), 0, 0);
    return tree;
}

std::vector<int32_t> Sorted(std::vector<int32_t> keys) {
    std::sort(keys.begin(), keys.end());
    return keys;
}

TEST(PointQuadTree, EachPointTakesTheFreeQuarterItFallsInMiddleLinesCountingLow) {
    // The root at the centre, a point in each quarter, and (250, 700) inside the quarter that
    // (250, 750) took, on its vertical middle line.
    qzPointQuadTree tree =
        TreeOf({{500, 500}, {250, 750}, {750, 250}, {900, 900}, {250, 700}, {400, 100}});
    ASSERT_TRUE(tree.Partitioned());
    // After sorting: runs of quarter 0 ((400,100)), 1 ((750,250)), 2 ((250,750), (250,700)),
    // 3 ((900,900)); keys keep the points' original indexes.
    std::vector<int32_t> keys;
    for (uint32_t i = 0; i < tree.NodeCount(); ++i) {
        keys.push_back(tree.Node(static_cast<int32_t>(i)).key);
    }
    EXPECT_EQ(keys, (std::vector<int32_t>{0, 5, 2, 1, 4, 3}));
    // Run ends are stored for quarters 0, 2, 1, 3.
    EXPECT_EQ(tree.RunEnds(), (std::array<int32_t, 4>{1, 4, 2, 5}));

    struct Expectation {
        int32_t key;
        int32_t parentKey;
        int32_t slot;
        qzQuadTreeRect rect;
    };
    const std::vector<Expectation> expected = {
        {5, 0, 0, {0, 0, 500, 500}},
        {2, 0, 1, {500, 0, 1000, 500}},
        {1, 0, 2, {0, 500, 500, 1000}},
        // x = 250 is on the middle line of (250, 750)'s quarter: the low half.
        {4, 1, 0, {0, 500, 250, 750}},
        {3, 0, 3, {500, 500, 1000, 1000}},
    };
    for (const Expectation& e : expected) {
        SCOPED_TRACE(e.key);
        int32_t node = tree.FindByKey(e.key);
        int32_t parent = tree.FindByKey(e.parentKey);
        ASSERT_GE(node, 0);
        EXPECT_EQ(tree.Node(node).parent, parent);
        EXPECT_EQ(tree.Node(parent).children[static_cast<size_t>(e.slot)], node);
        EXPECT_EQ(tree.NodeRectangle(node), e.rect);
    }
    EXPECT_EQ(tree.NodeRectangle(0), (qzQuadTreeRect{0, 0, 1000, 1000}));
    EXPECT_EQ(tree.Node(0).parent, 0);
    EXPECT_EQ(tree.Depth(0), 0);
    EXPECT_EQ(tree.Depth(tree.FindByKey(4)), 2);
    tree.DepthStatistics();
    EXPECT_EQ(tree.MaximumDepth(), 2);
    EXPECT_EQ(tree.AverageDepth(), 1);  // 6 / 6
}

TEST(PointQuadTree, PartitionKeepsTheOrderWhenAPointLiesInTwoQuartersOrNone) {
    // (500, 200) lies on the vertical middle line: in quarters 0 and 1 with edges included. The
    // count would match with (2000, 2000) outside every quarter, yet the sort would copy one
    // point twice and lose the other.
    for (auto outside : {std::pair<float, float>{2000, 2000}, std::pair<float, float>{100, 100}}) {
        qzPointQuadTree tree = TreeOf({{10, 10}, {500, 200}, outside, {700, 700}});
        EXPECT_FALSE(tree.Partitioned());
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(tree.Node(i).key, i);  // keys are set and the order is kept
        }
        // Built all the same; on the root's middle line x = 500 is the low half.
        EXPECT_EQ(tree.NodeRectangle(1), (qzQuadTreeRect{0, 0, 500, 500}));
    }
    EXPECT_TRUE(TreeOf({{10, 10}, {499, 200}, {700, 700}}).Partitioned());
}

TEST(PointQuadTree, LeafAndContainingSearchesDescendToTheDeepestMatch) {
    qzPointQuadTree tree = TreeOf({{500, 500}, {250, 750}, {100, 600}, {900, 100}});
    const int32_t deep = tree.FindByKey(2);
    EXPECT_EQ(tree.FindLeaf({100, 0, 600}, 0), deep);
    EXPECT_EQ(tree.FindLeaf({240, 0, 740}, 0), deep);  // anywhere in its quarter
    EXPECT_EQ(tree.FindLeaf({400, 0, 900}, 0), tree.FindByKey(1));
    // Nothing below the root holds it: the root, whatever an earlier search found.
    EXPECT_EQ(tree.FindLeaf({750, 0, 750}, 0), 0);
    EXPECT_EQ(tree.FindLeaf({5000, 0, 5000}, 0), 0);
    EXPECT_EQ(tree.FindLeaf({1, 0, 1}, 7), -1);

    EXPECT_EQ(tree.FindContaining({10, 510, 200, 700}, 0), deep);
    // Crossing the child's middle line: the child itself.
    EXPECT_EQ(tree.FindContaining({10, 510, 300, 700}, 0), tree.FindByKey(1));
    EXPECT_EQ(tree.FindContaining({400, 400, 600, 600}, 0), 0);
}

TEST(PointQuadTree, AloneTheRootIsLeafNearestAndOnlyKey) {
    qzPointQuadTree tree = TreeOf({{300, 300}});
    EXPECT_EQ(tree.FindLeaf({900, 0, 900}, 0), 0);
    EXPECT_EQ(tree.FindNearest(0, {900, 0, 900}), 0);
    EXPECT_EQ(tree.Depth(0), 0);
    EXPECT_EQ(tree.FindByKey(0), 0);
    EXPECT_EQ(tree.FindByKey(1), -1);
    std::vector<int32_t> keys;
    tree.QueryRectangle({0, 0, 1000, 1000}, keys, 0);
    EXPECT_EQ(keys, std::vector<int32_t>{0});
}

TEST(PointQuadTree, NearestLooksAtSiblingsNeighboursAndTheRootWithinItsReach) {
    qzPointQuadTree tree = TreeOf({{500, 500}, {100, 100}, {490, 520}, {900, 900}, {600, 400}});
    struct Case {
        qzVector3 query;
        int32_t key;
    };
    const std::vector<Case> cases = {
        {{120, 0, 90}, 1},   // the leaf itself is nearest
        {{480, 0, 510}, 2},  // a neighbour area's node
        {{510, 0, 490}, 0},  // the root
        {{610, 0, 390}, 4},
        // Beyond every node's reach of 1,414 units: the leaf the search started from.
        {{2100, 0, 6500}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.query.x << ", " << c.query.z);
        int32_t leaf = tree.FindLeaf(c.query, 0);
        EXPECT_EQ(tree.Node(tree.FindNearest(leaf, c.query)).key, c.key);
    }
    EXPECT_EQ(tree.FindNearest(99, {0, 0, 0}), -1);
}

TEST(PointQuadTree, QueriesTakeEdgesAndTouchingRectanglesInclusively) {
    qzPointQuadTree tree = TreeOf({{500, 500}, {250, 250}, {750, 250}, {500, 750}, {1000, 1000}});
    struct Case {
        qzQuadTreeRect rect;
        std::vector<int32_t> keys;
    };
    const std::vector<Case> cases = {
        {{0, 0, 1000, 1000}, {0, 1, 2, 3, 4}},
        {{250, 250, 500, 500}, {0, 1}},  // corners on the edges
        // Touches the quarter (500, 750) took, (0, 500)-(500, 1000), only along x = 500: the
        // query still descends into it.
        {{500, 600, 600, 800}, {3}},
        {{1000, 1000, 1200, 1200}, {4}},
        {{600, 600, 700, 700}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.x0 << ", " << c.rect.z0);
        std::vector<int32_t> keys;
        tree.QueryRectangle(c.rect, keys, 0);
        EXPECT_EQ(Sorted(keys), c.keys);
    }
    std::vector<int32_t> keys;
    tree.CollectSubtreeKeys({0, 500, 500, 1000}, keys, true);
    EXPECT_EQ(keys, std::vector<int32_t>{3});
    keys.clear();
    tree.CollectSubtreeKeys({0, 500, 500, 1000}, keys, false);
    EXPECT_TRUE(keys.empty());
}

TEST(PointQuadTree, BoundsFromPointsOrFromABox) {
    qzPointQuadTree tree;
    tree.ComputeBounds();
    EXPECT_EQ(tree.Bounds(), (qzQuadTreeRect{1e8f, 1e8f, -1e7f, -1e8f}));
    tree.AddPoint({-3, 5, 8});
    tree.AddPoint({7, -9, -2});
    EXPECT_EQ(tree.NodePosition(0), (qzVector3{-3, 0, 8}));  // only x and z are kept
    tree.ComputeBounds();
    EXPECT_EQ(tree.Bounds(), (qzQuadTreeRect{-3, -2, 7, 8}));
    tree.SetBounds({{10, 99, -20}, {5, 1, 30}});
    EXPECT_EQ(tree.Bounds(), (qzQuadTreeRect{5, -50, 15, 10}));
    tree.Build(tree.Bounds(), 0, 0);
    EXPECT_EQ(tree.RootSize(), (qzQuadTreeRect{5, 50, 15, 10}));
}

TEST(PointQuadTree, RepeatedPointsChainAndABuildStartsOver) {
    // Equal points keep taking quarters of the quarter before, down past the point where the
    // quarters no longer shrink; the build still ends and links every one.
    qzPointQuadTree tree;
    tree.SetBounds(Area(0, 0, 1000, 1000));
    for (int i = 0; i < 400; ++i) {
        tree.AddPoint({300, 0, 300});
    }
    tree.Partition();
    tree.Build(tree.Bounds(), 0, 0);
    tree.DepthStatistics();
    EXPECT_EQ(tree.MaximumDepth(), 399);
    std::vector<int32_t> keys;
    tree.QueryRectangle({299, 299, 301, 301}, keys, 0);
    EXPECT_EQ(keys.size(), 400u);

    tree.Build(tree.Bounds(), 0, 0);
    tree.DepthStatistics();
    EXPECT_EQ(tree.MaximumDepth(), 399);
    EXPECT_EQ(tree.Node(0).parent, 0);
}

TEST(PointQuadTree, RefusesPointsBeyondWhatAChildSlotCanName) {
    qzPointQuadTree tree;
    for (uint32_t i = 0; i < qzPointQuadTree::kMaxNodes; ++i) {
        ASSERT_TRUE(tree.AddPoint({float(i % 1000), 0, float(i / 1000)}));
    }
    EXPECT_FALSE(tree.AddPoint({1, 0, 1}));
    EXPECT_EQ(tree.NodeCount(), qzPointQuadTree::kMaxNodes);
}

TEST(PointQuadTreeSelfTest, FixedPointsAgreeWithBruteForce) {
    EXPECT_TRUE(QuadTreeFixedPointSelfTest());
    qzQuadTreeLookupReport report = QuadTreeLookupSelfTest();
    EXPECT_TRUE(report.leavesHoldTheirPoints);
    EXPECT_TRUE(report.subtreesMatch);
    EXPECT_TRUE(report.rectanglesMatch);
    // (310, 300) lands in the leaf of (480, 360), whose parent (300, 280) is nearest; the
    // estimate looks at the leaf's siblings and neighbours, not at its parent.
    EXPECT_EQ(report.nearestAgreed, 3);
}

TEST(PointQuadTreeSelfTest, RandomTreesBuild) {
    qz::platform::SeedRand(1);
    EXPECT_TRUE(QuadTreeLargeSelfTest());
    // Its query lies out of every node's reach, so it agrees only when the root is nearest.
    qz::platform::SeedRand(1);
    EXPECT_FALSE(QuadTreeRandomSelfTest());
}

}  // namespace
