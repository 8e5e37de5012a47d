// Neighbour picking on path nodes (the walkers' choices, random and seeded), the path-node
// array's searches and the connection net's strides and next-node choice.
#include "world/roads/path_node.h"
#include "platform/text/random.h"
#include "world/roads/connection_net.h"

#include <gtest/gtest.h>

namespace {

// Nodes in a fixed array, so that links stay valid.
struct Graph {
    explicit Graph(int count) : nodes(count) {}
    qzPathNode& operator[](int i) { return nodes[i]; }
    std::vector<qzPathNode> nodes;
};

// Repeats the step that the seeded pick takes, to work out the expected seeds. The arithmetic is
// unsigned because it is meant to wrap, and signed overflow would be undefined.
int32_t NextSeed(int32_t seed) {
    return static_cast<int32_t>(static_cast<uint32_t>(seed) * 1664525u + 1013904223u);
}

TEST(PathNodes, OneLinkIsTakenAndNoLinkStaysPut) {
    Graph g(3);
    g[0].links = {&g[1]};
    int32_t seed = 5;
    // With one link, avoiding it changes nothing; the seed is not advanced.
    EXPECT_EQ(g[0].PickNeighbourAvoiding(&g[1]), &g[1]);
    EXPECT_EQ(g[0].PickRandomNeighbour(&g[1]), &g[1]);
    EXPECT_EQ(g[0].PickNeighbourSeeded(seed, &g[1]), &g[1]);
    EXPECT_EQ(seed, 5);
    // The count decides how much of the list is looked at: with 2 the only link is visited and
    // nothing is left, with 1 only node 2 is seen and the link is free.
    const qzPathNode* visited[] = {&g[2], &g[1]};
    EXPECT_EQ(g[0].PickUnvisitedNeighbour(visited, 2), nullptr);
    EXPECT_EQ(g[0].PickUnvisitedNeighbour(visited, 1), &g[1]);

    // A node without links answers with itself and not with null, so a walker stays where it is.
    EXPECT_EQ(g[2].PickNeighbourAvoiding(nullptr), &g[2]);
    EXPECT_EQ(g[2].PickRandomNeighbour(nullptr), &g[2]);
    EXPECT_EQ(g[2].PickNeighbourSeeded(seed, nullptr), &g[2]);
    EXPECT_EQ(g[2].PickUnvisitedNeighbour(nullptr, 0), &g[2]);
}

TEST(PathNodes, SeededPicksArePureFunctionsOfTheSeed) {
    Graph g(4);
    g[0].links = {&g[1], &g[2], &g[3]};
    int32_t seed = 0;
    EXPECT_EQ(g[0].PickNeighbourSeeded(seed, nullptr), &g[2]);  // 1013904223 mod 3 = 1
    // The seed is passed by reference and moves on by one step for the one draw.
    EXPECT_EQ(seed, 1013904223);
    // A seed whose next value is negative takes its magnitude.
    for (int32_t start : {-7, 123456789, 2000000000}) {
        int32_t s = start;
        const int32_t next = NextSeed(start);
        // The negation is done in unsigned arithmetic, because the lowest int32 has no positive
        // counterpart. For start -7 the next value is 1002252548, which is 2 mod 3, so the last
        // link is taken.
        const uint32_t magnitude =
            next < 0 ? 0u - static_cast<uint32_t>(next) : static_cast<uint32_t>(next);
        EXPECT_EQ(g[0].PickNeighbourSeeded(s, nullptr), g[0].links[magnitude % 3]) << start;
        EXPECT_EQ(s, next);
    }
}

TEST(PathNodes, WhenEveryLinkLeadsToTheAvoidedNode) {
    Graph g(2);
    g[0].links = {&g[1], &g[1]};
    // Null here means that no other link was found, which differs from a node without links, which
    // returns itself. The random pick on the next line falls back on the avoided node instead.
    EXPECT_EQ(g[0].PickNeighbourAvoiding(&g[1]), nullptr);
    EXPECT_EQ(g[0].PickRandomNeighbour(&g[1]), &g[1]);
    int32_t seed = 3;
    EXPECT_EQ(g[0].PickNeighbourSeeded(seed, &g[1]), nullptr);
    int32_t expected = 3;
    // The seeded pick gives up after ten draws, and each one advances the seed. Another number of
    // tries would leave a different seed for whoever draws next.
    for (int i = 0; i < 10; ++i) {
        expected = NextSeed(expected);
    }
    EXPECT_EQ(seed, expected);
    const qzPathNode* visited[] = {&g[1]};
    EXPECT_EQ(g[0].PickUnvisitedNeighbour(visited, 1), nullptr);
}

TEST(PathNodes, AvoidingFindsTheOtherLinkWhateverTheDraws) {
    Graph g(3);
    g[0].links = {&g[1], &g[2]};
    const qzPathNode* visited[] = {&g[1]};
    // Seeding each round makes the 39 runs repeatable. The second pick goes on from wherever the
    // first left the sequence.
    for (uint32_t seed = 1; seed < 40; ++seed) {
        qz::platform::SeedRand(seed);
        EXPECT_EQ(g[0].PickNeighbourAvoiding(&g[1]), &g[2]);
        qzPathNode* unvisited = g[0].PickUnvisitedNeighbour(visited, 1);
        // This pick may miss the free link and return null, so null does not prove that every
        // neighbour has been visited.
        EXPECT_TRUE(unvisited == &g[2] || unvisited == nullptr);
    }
}

TEST(PathNodes, LinkConnectsBothWaysAndKeepsDuplicates) {
    Graph g(2);
    g[0].Link(g[1]);
    g[0].Link(g[1]);
    EXPECT_EQ(g[0].links, (std::vector<qzPathNode*>{&g[1], &g[1]}));
    EXPECT_EQ(g[1].links, (std::vector<qzPathNode*>{&g[0], &g[0]}));
}

// Node i takes position i, so the tests can name a node by its place in the list.
qzPathNodeArray ArrayOf(const std::vector<qzVector3>& positions) {
    qzPathNodeArray nodes;
    // Must come before Resize, which works on an array that has been set up.
    InitPathNodeArray(nodes);
    qzPathNode fill;
    nodes.Resize(static_cast<uint32_t>(positions.size()), &fill, 0);
    for (size_t i = 0; i < positions.size(); ++i) {
        nodes[static_cast<uint32_t>(i)].position = positions[i];
    }
    return nodes;
}

TEST(PathNodeArrays, EmptyArraysAnswerMinusOne) {
    const qzPathNodeArray empty = ArrayOf({});
    // A ring is its centre, the outer limit and the inner limit, both as squared distances: 100
    // means a radius of 10.
    const qzRing ring{{}, 100.0f, 0.0f};
    EXPECT_EQ(PathNodeArrayRandomIndex(empty), -1);
    EXPECT_EQ(PathNodeArrayRandomInRing(empty, ring, true), -1);
    EXPECT_EQ(PathNodeArrayRandomInRing(empty, ring, false), -1);
    EXPECT_EQ(PathNodeArrayRandomInAllRings(empty, {}, true), -1);
    EXPECT_EQ(PathNodeArrayFindNearest(empty, {}, false), -1);
}

TEST(PathNodeArrays, RandomPicksFollowTheRunTimeSequence) {
    const qzPathNodeArray nodes =
        ArrayOf({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {40, 0, 0}, {50, 0, 0}, {25, 0, 0}, {60, 0, 0}});
    qz::platform::SeedRand(9);
    // Draws the number that the search is going to draw, then the same seed is set again so that
    // both see the same sequence.
    const int first = qz::platform::Rand() % 7;
    qz::platform::SeedRand(9);
    EXPECT_EQ(PathNodeArrayRandomIndex(nodes), first);
    qz::platform::SeedRand(9);
    EXPECT_EQ(PathNodeArrayRandomInAllRings(nodes, {}, false), first);  // no ring: first try

    // The fast ring search walks on from a random start: only nodes 2 and 5 are in the ring
    // (squared distances 100 and 625 from the origin; the edges are outside).
    const qzRing ring{{0, 50, 0}, 626.0f, 25.0f};
    for (uint32_t seed : {1u, 4u, 11u}) {
        qz::platform::SeedRand(seed);
        const int start = qz::platform::Rand() % 7;
        qz::platform::SeedRand(seed);
        // From starts 3 to 5 the walk meets node 5 first, and from 0 to 2 it meets node 2. Start 6
        // finds nothing at the end, wraps round to 0 and comes to node 2 as well.
        EXPECT_EQ(PathNodeArrayRandomInRing(nodes, ring, true), start >= 3 && start <= 5 ? 5 : 2)
            << seed;
        const int32_t slow = PathNodeArrayRandomInRing(nodes, ring, false);
        EXPECT_TRUE(slow == 2 || slow == 5);
    }
    // Node 3 is inside the second ring too (squared distance 100) but outside the first. The inner
    // limit of -1 shuts nothing out, as even distance 0 is above it.
    const std::vector<qzRing> both = {ring, {{30, 0, 0}, 101.0f, -1.0f}};  // node 5 only
    EXPECT_EQ(PathNodeArrayRandomInAllRings(nodes, both, false), 5);
    // With the fast flag the search over several rings may run out of tries, so -1 does not prove
    // that no node fits.
    const int32_t fast = PathNodeArrayRandomInAllRings(nodes, both, true);  // seven tries
    EXPECT_TRUE(fast == 5 || fast == -1);
}

TEST(PathNodeArrays, RingsAreStrictAndIgnoreHeight) {
    const qzRing ring{{0, 0, 0}, 100.0f, 25.0f};
    EXPECT_FALSE(InsideRing(ring, {5, 0, 0}));    // on the inner edge
    EXPECT_FALSE(InsideRing(ring, {0, 0, 10}));   // on the outer edge
    EXPECT_TRUE(InsideRing(ring, {6, 1000, 0}));  // height ignored
    // This point is too close for the whole ring, yet it passes here: each of these two functions
    // tests one edge only.
    EXPECT_TRUE(InsideOuterRadius(ring, {1, 0, 0}));
    EXPECT_FALSE(OutsideInnerRadius(ring, {5, 0, 0}));
    EXPECT_TRUE(OutsideInnerRadius(ring, {0, 0, 6}));
}

TEST(PathNodeArrays, NearestIgnoresHeightAndKeepsTheFirstOfATie) {
    const qzPathNodeArray nodes = ArrayOf({{3, 0, 0}, {0, 500, 0}, {0, 0, 0}, {0, 0, 40000}});
    // Nodes 1 and 2 are both at distance 0 once height is left out, and the lower index wins.
    EXPECT_EQ(PathNodeArrayFindNearest(nodes, {}, false), 1);
    // The closest node is 40000 away and is still not returned, so the search has a limit and -1
    // can come from an array with nodes in it.
    EXPECT_EQ(PathNodeArrayFindNearest(nodes, {0, 0, 80000}, false), -1);
    qz::platform::SeedRand(3);
    const uint32_t stride = qz::platform::Rand() % 10 + 1;
    qz::platform::SeedRand(3);
    // The fast search starts at node 0 and steps by the stride. The squared distances are 4, 1, 1
    // and a huge one: stride 1 finds node 1 first, stride 2 sees only 0 and 2, and longer strides
    // leave node 0 as the best.
    EXPECT_EQ(PathNodeArrayFindNearest(nodes, {1, 0, 0}, true), stride == 1   ? 1
                                                                : stride == 2 ? 2
                                                                              : 0);
}

// A number of nodes and the strides expected for it, in rising order.
struct StrideCase {
    uint32_t nodes;
    std::vector<int32_t> strides;
};

TEST(ConnectionNets, PrimeStridesLieBetweenAHundredthAndATwoHundredth) {
    // The lower end counts and the upper does not: 1000 nodes allow 5 up to but not including 10,
    // and 300 nodes leave out 3. When no prime fits, as with 0 or 150 nodes, the single stride 1
    // is used.
    const StrideCase cases[] = {
        {0, {1}}, {150, {1}}, {300, {2}}, {1000, {5, 7}}, {2000, {11, 13, 17, 19}},
    };
    for (const StrideCase& c : cases) {
        ConnectionNet net;
        if (c.nodes > 0) {
            net.nodes.Resize(c.nodes);
        }
        net.BuildPrimeStrides();
        EXPECT_EQ(net.primeStrides, c.strides) << c.nodes;
    }
}

TEST(ConnectionNets, NextNodeSkipsUsedAndMarkedNodes) {
    ConnectionNet net;
    net.nodes.Resize(4);
    // The reference and the links point into the array, so it must not be resized after this.
    qzNetNode& from = net.nodes[0];
    EXPECT_EQ(qzNetNode::PickNextNode(from, true), nullptr);  // a dead end
    for (uint32_t i = 1; i < 4; ++i) {
        from.links.push_back(&net.nodes[i]);
    }
    net.nodes[1].flags = 1;                      // in use
    net.nodes[2].flags = qzNetNode::kMarkedBit;  // marked
    // The low bits count as in use whatever the other flags say, so this node is skipped even when
    // marked nodes are allowed.
    net.nodes[3].flags = qzNetNode::kSecondFlagBit | 2;
    // One node at most can be chosen, so the answer must not depend on the seed.
    for (uint32_t seed : {1u, 2u, 3u}) {
        qz::platform::SeedRand(seed);
        EXPECT_EQ(qzNetNode::PickNextNode(from, true), &net.nodes[2]);
        EXPECT_EQ(qzNetNode::PickNextNode(from, false), nullptr);
    }
    // The second flag alone does not stop a node from being chosen.
    net.nodes[3].flags = qzNetNode::kSecondFlagBit;  // unused, unmarked
    EXPECT_EQ(qzNetNode::PickNextNode(from, false), &net.nodes[3]);
}

}  // namespace
