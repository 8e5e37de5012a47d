// The path finder over small graphs: shortest routes, goals out of reach, a full record pool,
// records reached again by a cheaper way, and the choice among routes of equal length.
#include "vehicles/path_finder.h"

#include "tests/log_capture.h"
#include "world/roads/path_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

// A graph that owns its nodes; links are one-way unless made with Both.
class Graph {
public:
    qzPathNode& Add(float x, float z) {
        nodes_.emplace_back();
        nodes_.back().position = {x, 0.0f, z};
        return nodes_.back();
    }
    static void One(qzPathNode& from, qzPathNode& to) { from.links.push_back(&to); }
    static void Both(qzPathNode& a, qzPathNode& b) { a.Link(b); }

private:
    std::deque<qzPathNode> nodes_;  // never moves a node
};

float Find(qzPathFinder& finder, std::vector<qzVector3> goals, const qzPathNode* start,
           std::vector<qzPathNode*>& path) {
    std::vector<const qzVector3*> pointers;
    for (const qzVector3& goal : goals) {
        pointers.push_back(&goal);
    }
    return finder.FindPath(pointers, start, path);
}

TEST(PathFinder, TakesTheShorterOfTwoWaysAndReportsItsLength) {
    // s -> a -> g is 200 long; s -> b -> c -> g is 100 + 100 + 100 = 300 long.
    Graph graph;
    qzPathNode& s = graph.Add(0, 0);
    qzPathNode& a = graph.Add(100, 0);
    qzPathNode& b = graph.Add(0, 100);
    qzPathNode& c = graph.Add(100, 100);
    qzPathNode& g = graph.Add(200, 0);
    Graph::One(s, b);  // the longer way is listed first
    Graph::One(s, a);
    Graph::One(b, c);
    Graph::One(c, g);
    Graph::One(a, g);

    qzPathFinder finder;
    std::vector<qzPathNode*> path;
    EXPECT_FLOAT_EQ(Find(finder, {{200, 0, 0}}, &s, path), 200.0f);
    EXPECT_EQ(path, (std::vector<qzPathNode*>{&s, &a, &g}));

    // Links are one-way: from g nothing leads back.
    EXPECT_EQ(Find(finder, {{0, 0, 0}}, &g, path), qzPathFinder::kNoRoute);
    EXPECT_TRUE(path.empty());
}

TEST(PathFinder, AGoalWithinReachOfTheFirstNeighbourEndsTheRouteThere) {
    Graph graph;
    qzPathNode& s = graph.Add(0, 0);
    qzPathNode& n = graph.Add(30, 40);
    qzPathNode& far = graph.Add(60, 80);
    Graph::Both(s, n);
    Graph::Both(n, far);

    qzPathFinder finder;
    std::vector<qzPathNode*> path;
    EXPECT_FLOAT_EQ(Find(finder, {{30.5f, 0, 40}}, &s, path), 50.0f);
    EXPECT_EQ(path, (std::vector<qzPathNode*>{&s, &n}));

    // The start itself is never the goal: a start on the goal still steps to a neighbour that
    // lies within reach, and fails when none does.
    EXPECT_EQ(Find(finder, {{0, 0, 0}}, &s, path), qzPathFinder::kNoRoute);
    Graph near;
    qzPathNode& a = near.Add(0, 0);
    qzPathNode& b = near.Add(0, 0.5f);
    Graph::Both(a, b);
    EXPECT_FLOAT_EQ(Find(finder, {{0, 0, 0}}, &a, path), 0.5f);
    EXPECT_EQ(path, (std::vector<qzPathNode*>{&a, &b}));
}

TEST(PathFinder, EndsTheRouteAtTheGoalThatIsCheaperToReach) {
    // Two goals two links away on either side; the right one is nearer, although its way is
    // listed second.
    Graph graph;
    qzPathNode& s = graph.Add(0, 0);
    qzPathNode& l1 = graph.Add(-100, 0);
    qzPathNode& left = graph.Add(-400, 0);
    qzPathNode& r1 = graph.Add(100, 0);
    qzPathNode& right = graph.Add(200, 0);
    Graph::One(s, l1);
    Graph::One(l1, left);
    Graph::One(s, r1);
    Graph::One(r1, right);

    qzPathFinder finder;
    std::vector<qzPathNode*> path;
    EXPECT_FLOAT_EQ(Find(finder, {{-400, 0, 0}, {200, 0, 0}}, &s, path), 200.0f);
    EXPECT_EQ(path, (std::vector<qzPathNode*>{&s, &r1, &right}));
}

TEST(PathFinder, AnswersNoRouteWhenNothingLeadsToTheGoal) {
    qzPathFinder finder;
    std::vector<qzPathNode*> path{nullptr};
    struct Case {
        const char* name;
        int links;  // 0: a lone start; 1: a ring that never nears the goal
    };
    for (const Case& c : {Case{"lone start", 0}, Case{"ring", 1}}) {
        Graph graph;
        qzPathNode& s = graph.Add(0, 0);
        if (c.links != 0) {
            qzPathNode* previous = &s;
            for (int i = 1; i < 8; ++i) {
                qzPathNode& next = graph.Add(100.0f * static_cast<float>(i), 0);
                Graph::Both(*previous, next);
                previous = &next;
            }
            Graph::Both(*previous, s);
        }
        EXPECT_EQ(Find(finder, {{5000, 0, 5000}}, &s, path), qzPathFinder::kNoRoute) << c.name;
        EXPECT_TRUE(path.empty()) << c.name;
    }
    // No start node (an empty network has none) and no goals at all.
    EXPECT_EQ(Find(finder, {{0, 0, 0}}, nullptr, path), qzPathFinder::kNoRoute);
    Graph graph;
    qzPathNode& a = graph.Add(0, 0);
    Graph::Both(a, graph.Add(10, 0));
    EXPECT_EQ(Find(finder, {}, &a, path), qzPathFinder::kNoRoute);
}

TEST(PathFinder, AFullRecordPoolFailsWithALineAndTheNextSearchWorks) {
    // A 70 x 70 grid with the goal far outside it: the search opens every node.
    Graph graph;
    std::vector<qzPathNode*> grid;
    const int side = 70;
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            grid.push_back(
                &graph.Add(10.0f * static_cast<float>(column), 10.0f * static_cast<float>(row)));
            if (column > 0) {
                Graph::Both(*grid[grid.size() - 2], *grid.back());
            }
            if (row > 0) {
                Graph::Both(*grid[grid.size() - 1 - side], *grid.back());
            }
        }
    }
    LogCapture log;
    qzPathFinder finder;
    std::vector<qzPathNode*> path;
    EXPECT_EQ(Find(finder, {{-10000, 0, -10000}}, grid[0], path), qzPathFinder::kNoRoute);
    EXPECT_EQ(log.Count(u"Error in pathfinding! Reserved capacity exceeded"), 1u);
    EXPECT_TRUE(path.empty());

    EXPECT_FLOAT_EQ(Find(finder, {{20, 0, 0}}, grid[0], path), 20.0f);
    EXPECT_EQ(path, (std::vector<qzPathNode*>{grid[0], grid[1], grid[2]}));
}

TEST(PathFinder, AnOpenNodeReachedMoreCheaplyTakesTheCheaperParent) {
    // b looks better than c to the weighted estimate and is expanded first, reaching m the
    // long way; c then reaches m more cheaply while m is still open, and the route goes by c.
    Graph graph;
    qzPathNode& s = graph.Add(0, 0);
    qzPathNode& b = graph.Add(100, 60);
    qzPathNode& c = graph.Add(50, -40);
    qzPathNode& m = graph.Add(150, 0);
    qzPathNode& g = graph.Add(1000, 0);
    Graph::One(s, b);
    Graph::One(s, c);
    Graph::One(b, m);
    Graph::One(c, m);
    Graph::One(m, g);

    qzPathFinder finder;
    std::vector<qzPathNode*> path;
    const float viaC = std::sqrt(50.0f * 50.0f + 40.0f * 40.0f) +
                       std::sqrt(100.0f * 100.0f + 40.0f * 40.0f) + 850.0f;
    EXPECT_NEAR(Find(finder, {{1000, 0, 0}}, &s, path), viaC, 1e-2f);
    EXPECT_EQ(path, (std::vector<qzPathNode*>{&s, &c, &m, &g}));
}

TEST(PathFinder, ChoosesTheSameRouteAmongEqualOnesEveryTime) {
    // A street grid has many shortest routes between two crossings; the open list's fixed
    // order among equal estimates picks one, the same in every build, so that cars replanning
    // from the same crossing drive the same way.
    Graph graph;
    const int side = 6;
    std::vector<qzPathNode*> grid;
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            grid.push_back(
                &graph.Add(100.0f * static_cast<float>(x), 100.0f * static_cast<float>(z)));
        }
    }
    const auto at = [&](int x, int z) { return grid[static_cast<size_t>(z * side + x)]; };
    for (int z = 0; z < side; ++z) {
        for (int x = 0; x < side; ++x) {
            // Each crossing lists its neighbours west, east, south, north.
            if (x > 0) {
                Graph::One(*at(x, z), *at(x - 1, z));
            }
            if (x < side - 1) {
                Graph::One(*at(x, z), *at(x + 1, z));
            }
            if (z > 0) {
                Graph::One(*at(x, z), *at(x, z - 1));
            }
            if (z < side - 1) {
                Graph::One(*at(x, z), *at(x, z + 1));
            }
        }
    }
    struct Case {
        int goalX;
        int goalZ;
        std::vector<std::pair<int, int>> route;
    };
    const Case cases[] = {
        {5,
         5,
         {{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}, {4, 4}, {4, 5}, {5, 5}}},
        {5, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {4, 1}, {4, 2}, {5, 2}, {5, 3}}},
        {3, 5, {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {3, 5}}},
    };
    qzPathFinder finder;
    std::vector<qzPathNode*> path;
    for (const Case& c : cases) {
        std::vector<qzPathNode*> expected;
        for (const auto& [x, z] : c.route) {
            expected.push_back(at(x, z));
        }
        const qzVector3 goal = at(c.goalX, c.goalZ)->position;
        EXPECT_FLOAT_EQ(Find(finder, {goal}, at(0, 0), path),
                        100.0f * static_cast<float>(c.goalX + c.goalZ));
        EXPECT_EQ(path, expected) << "to " << c.goalX << "," << c.goalZ;
    }
}

}  // namespace
