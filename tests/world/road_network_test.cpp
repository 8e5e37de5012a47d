// The car road networks: what loading gives them (default nodes, cut links, bounds), their
// searches with ties and bounds, node indices, the node image and the two console commands.
#include "foundation/memory_stream.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/temp_folder.h"
#include "tools/world_file_writer.h"
#include "world/load/world_file.h"
#include "world/roads/car_net.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Encodes the world in memory and reads it back through the file reader, so the tests see what
// loading does to the data. The vertices and triangles are thrown away; the bounds go on to
// ReadRoadNetworks, so ReadWorldBounds has to come first.
qzWorldRoadNetworks LoadNetworks(const TestWorld& world, qzMLP* owner = nullptr) {
    qzWorldFileReader reader(std::make_unique<qzMemoryInputStream>(EncodeWorld(world)),
                             u"Test.QZW");
    std::vector<qzVector3> vertices;
    std::vector<uint32_t> corners;
    qzBox bounds;
    reader.ReadCollisionVertices(vertices);
    reader.ReadCollisionTriangles(corners);
    reader.ReadWorldBounds(bounds);
    return reader.ReadRoadNetworks(bounds, owner);
}

// A network of free nodes (no links unless added), all mapped and attachable.
std::unique_ptr<qzCarNet> NetworkOf(const std::vector<qzVector3>& positions) {
    // Links hold node addresses, so the network is handed out by pointer and keeps its nodes where
    // they are.
    auto network = std::make_unique<qzCarNet>(qzBox{}, nullptr);
    qzRoadNode fill;
    fill.mapped = 1;
    fill.attachable = 1;
    network->nodes.Resize(static_cast<uint32_t>(positions.size()), &fill, 0);
    for (size_t i = 0; i < positions.size(); ++i) {
        network->nodes[static_cast<uint32_t>(i)].position = positions[i];
    }
    return network;
}

// Adds one direction only; a two-way road needs a second call. The nodes must already be in place,
// because their address is stored.
void LinkOneWay(qzCarNet& network, uint32_t from, uint32_t to) {
    network.nodes[from].links.push_back(&network.nodes[to]);
}

TEST(RoadNetworks, LoadingGivesTheNetworksTheirShape) {
    TestWorld world;
    world.bounds = {{1, 2, 3}, {4, 5, 6}};
    TestRoadNode hub{{10, 1, -20}, {1, 2, 3, 4, 5, 6, 7}, true, true, 42};
    TestRoadNode spoke{{-30, 7, 40}, {}, true, false, 0};
    TestRoadNode far{{5000, 0, 5000}, {}, false, true, 0};  // unmapped: outside the bounds
    world.firstNetwork = {hub, spoke, spoke, spoke, spoke, spoke, spoke, far};
    world.secondNetwork = world.firstNetwork;
    const qzWorldRoadNetworks networks = LoadNetworks(world);
    ASSERT_NE(networks.firstRead, nullptr);
    ASSERT_NE(networks.secondRead, nullptr);
    const qzCarNet& first = *networks.firstRead;
    const qzCarNet& second = *networks.secondRead;

    EXPECT_EQ(first.worldBounds, world.bounds);
    EXPECT_EQ(first.debugColour[0], 1.0f);
    EXPECT_EQ(first.debugColour[1], 0.0f);
    EXPECT_EQ(second.debugColour[1], 1.0f);

    // Only the network read first is cut to five links a node.
    ASSERT_EQ(first.nodes[0].links.size(), 5u);
    EXPECT_EQ(first.nodes[0].links[4], &first.nodes[5]);
    EXPECT_EQ(second.nodes[0].links.size(), 7u);
    EXPECT_EQ(second.NodeIndex(second.nodes[0].links[6]), 7);

    EXPECT_EQ(first.nodes[0].attribute, 42);
    EXPECT_EQ(first.nodes[7].mapped, 0);
    EXPECT_EQ(first.nodes[1].mapped, 1);
    EXPECT_EQ(first.nodes[1].attachable, 0);

    // The box of the mapped nodes only: x -30..10, y 1..7, z -20..40.
    EXPECT_EQ(first.nodeBounds.centre, (qzVector3{-10, 4, 10}));
    EXPECT_EQ(first.nodeBounds.halfExtents, (qzVector3{20, 3, 30}));
}

TEST(RoadNetworks, AnEmptyListBecomesTheTwoDefaultNodes) {
    TestWorld world;
    world.secondNetwork = {{{1, 1, 1}, {}, false, true, 0}};  // nothing mapped
    const qzWorldRoadNetworks networks = LoadNetworks(world);
    const qzCarNet& empty = *networks.firstRead;
    ASSERT_EQ(empty.nodes.count, 2u);
    EXPECT_EQ(empty.nodes[0].position, (qzVector3{0, 0, 0}));
    ASSERT_EQ(empty.nodes[0].links.size(), 1u);
    EXPECT_EQ(empty.nodes[0].links[0], &empty.nodes[1]);
    EXPECT_EQ(empty.nodes[1].position, (qzVector3{0, 0, 1}));
    EXPECT_TRUE(empty.nodes[1].links.empty());
    EXPECT_EQ(empty.nodes[1].mapped, 0);
    // The placeholders leave the bounds as an empty box: no mapped node widened them.
    EXPECT_EQ(empty.nodeBounds.centre, (qzVector3{0, 0, 0}));
    EXPECT_EQ(empty.nodeBounds.halfExtents, (qzVector3{-1e13f, -1e13f, -1e13f}));
    // Either placeholder is accepted. What counts is that a loaded network gives a usable index,
    // where a network with no nodes gives -1.
    const int32_t nearest = empty.FindNearestNode({3, 0, 3}, false);
    EXPECT_TRUE(nearest == 0 || nearest == 1);
    EXPECT_EQ(networks.secondRead->nodeBounds.halfExtents, (qzVector3{-1e13f, -1e13f, -1e13f}));
}

struct NearestCase {
    const char* name;
    std::vector<qzVector3> nodes;
    qzVector3 position;
    int32_t expected;
};

// The height difference is tripled before squaring: 4 above counts as 12, so 144 loses to 10
// across with 100, though 16 would have won unweighted. The tie case needs a strict comparison,
// since a later node at the same distance must not replace the first.
TEST(RoadNetworks, NearestNodeWeighsHeightThreeTimes) {
    const NearestCase cases[] = {
        {"equal distances keep the lower index", {{5, 0, 0}, {-5, 0, 0}, {0, 0, 5}}, {}, 0},
        {"10 across beats 4 above (100 against 144)", {{0, 4, 0}, {10, 0, 0}}, {}, 1},
        {"a strictly closer later node wins", {{3, 0, 0}, {2, 0, 0}}, {}, 1},
        {"40,000 units from every node is too far", {{40000, 0, 0}, {0, 0, -40000}}, {}, -1},
        {"an empty network", {}, {}, -1},
    };
    for (const NearestCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkOf(c.nodes)->FindNearestNode(c.position, false), c.expected);
    }
}

TEST(RoadNetworks, FastNearestNodeVisitsEveryStrideThNode) {
    std::vector<qzVector3> positions;
    for (int i = 0; i < 40; ++i) {
        positions.push_back({static_cast<float>(100 - i), 0, 0});  // later nodes are closer
    }
    auto network = NetworkOf(positions);
    for (uint32_t seed : {1u, 2u, 3u, 77u}) {
        // The seed is set twice so that the test and the search draw the same number. The search
        // visits nodes 0, stride, 2 x stride and so on, and as later nodes are closer, the last
        // one visited wins: a stride of 7 gives 39 / 7 = 5 and node 35.
        qz::platform::SeedRand(seed);
        const int32_t stride = qz::platform::Rand() % 10 + 1;
        qz::platform::SeedRand(seed);
        EXPECT_EQ(network->FindNearestNode({}, true), (39 / stride) * stride) << seed;
    }
    // The stride is drawn even when there is nothing to search.
    qz::platform::SeedRand(5);
    // Skips the draw that the search is expected to use up; the number after it must then come
    // next when the search has run.
    qz::platform::Rand();
    const int second = qz::platform::Rand();
    qz::platform::SeedRand(5);
    EXPECT_EQ(NetworkOf({})->FindNearestNode({}, true), -1);
    EXPECT_EQ(qz::platform::Rand(), second);
}

TEST(RoadNetworks, NearestLinkedNodeNeedsAttachableEnds) {
    auto network = NetworkOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {50, 0, 0}, {60, 0, 0}});
    network->nodes[0].attachable = 0;  // closest, but not attachable
    LinkOneWay(*network, 0, 3);
    network->nodes[2].attachable = 0;
    LinkOneWay(*network, 1, 2);  // its only link is not attachable
    LinkOneWay(*network, 3, 2);
    LinkOneWay(*network, 3, 4);  // the second link is
    // Node 0 is nearest but not attachable, node 1 leads only to node 2, which is not attachable,
    // and node 4 has no links. Node 3 qualifies through its second link, so the search has to look
    // past the first.
    EXPECT_EQ(network->FindNearestLinkedNode({}), 3);
    network->nodes[4].attachable = 0;
    EXPECT_EQ(network->FindNearestLinkedNode({}), -1);
}

struct LinkCase {
    const char* name;
    qzVector3 position;
    float along;
};

TEST(RoadNetworks, NearestLinkGivesThePlaceAlongIt) {
    auto network = NetworkOf({{0, 0, 0}, {10, 0, 0}, {0, 50, 0}, {10, 50, 0}});
    LinkOneWay(*network, 0, 1);
    LinkOneWay(*network, 2, 3);
    const LinkCase cases[] = {
        {"beyond node B", {15, 1, 0}, 1.0f},
        {"before node A", {-3, -1, 0}, 0.0f},
        {"a quarter of the way", {2.5f, 0, 4}, 0.25f},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        qzRoadNode* a = nullptr;
        qzRoadNode* b = nullptr;
        // The place along the link is clamped to its ends: x = 15 on a link from 0 to 10 would be
        // 1.5 and gives 1, x = -3 gives 0, and x = 2.5 gives 2.5 / 10 = 0.25.
        EXPECT_FLOAT_EQ(network->FindNearestLink(c.position, a, b), c.along);
        EXPECT_EQ(a, &network->nodes[0]);
        EXPECT_EQ(b, &network->nodes[1]);
    }
    qzRoadNode* a = nullptr;
    qzRoadNode* b = nullptr;
    // The position is 1 unit below the link at y = 50 and 49 above the other, so the second link
    // wins, at 4 / 10.
    EXPECT_FLOAT_EQ(network->FindNearestLink({4, 49, 0}, a, b), 0.4f);
    EXPECT_EQ(a, &network->nodes[2]);

    // Without links nothing is written.
    auto unlinked = NetworkOf({{0, 0, 0}, {1, 0, 0}});
    qzRoadNode sentinel;
    a = b = &sentinel;
    // 0 is also the answer for a place at node A, so the untouched pointers are what tells a
    // caller that no link was found.
    EXPECT_EQ(unlinked->FindNearestLink({}, a, b), 0.0f);
    EXPECT_EQ(a, &sentinel);
    EXPECT_EQ(b, &sentinel);
}

TEST(RoadNetworks, NodeIndexKnowsOnlyItsOwnNodes) {
    auto network = NetworkOf(std::vector<qzVector3>(10));
    // Both networks hold ten equal nodes, so only the address can tell them apart.
    auto other = NetworkOf(std::vector<qzVector3>(10));
    EXPECT_EQ(network->NodeIndex(nullptr), -1);
    EXPECT_EQ(network->NodeIndex(&network->nodes[7]), 7);
    EXPECT_EQ(network->NodeIndex(&network->nodes[9]), 9);
    EXPECT_EQ(network->NodeIndex(&other->nodes[7]), -1);
    qzPathNode loose;
    EXPECT_EQ(network->NodeIndex(&loose), -1);
}

TEST(RoadNetworks, OrientationFacesAwayFromTheFirstLink) {
    auto network = NetworkOf({{0, 0, 0}, {0, 0, 10}, {5, 0, 5}});
    const qzQuaternion identity;
    EXPECT_EQ(network->nodes[0].GetOrientation(), identity);  // no links
    LinkOneWay(*network, 1, 0);
    const qzQuaternion straight = network->nodes[1].GetOrientation();  // facing +z
    // A quaternion and its negative are the same turn, so w may be 1 or -1.
    EXPECT_NEAR(std::fabs(straight.w), 1.0f, 1e-3f);
    LinkOneWay(*network, 2, 2);  // onto itself: no direction
    EXPECT_EQ(network->nodes[2].GetOrientation(), identity);
}

class NodeImageTest : public TempFolderTest {
protected:
    std::string Painted(const qzCarNet& network, const char* name) {
        const std::filesystem::path out = UseWriteFolder("out");
        std::filesystem::create_directories(out);
        // EXPECT and not ASSERT: the fatal form returns without a value and cannot be used in a
        // function that returns a string.
        EXPECT_TRUE(network.PaintNodes(qzSharedString::FromNarrow(name)));
        return ReadHostFile(out / name);
    }
    static uint32_t Width(const std::string& tga) {
        // TGA stores the size low byte first. The casts matter where char is signed: 2047 is the
        // bytes FF 07, and FF would otherwise widen to -1.
        return static_cast<uint8_t>(tga[12]) | static_cast<uint8_t>(tga[13]) << 8;
    }
    static uint32_t Height(const std::string& tga) {
        return static_cast<uint8_t>(tga[14]) | static_cast<uint8_t>(tga[15]) << 8;
    }
    // Row 0 is the bottom (minimum z), column 0 the minimum x.
    static bool White(const std::string& tga, uint32_t column, uint32_t row) {
        // 18 header bytes, then 3 bytes a pixel, row by row: column 1000 of row 1 begins at 18 +
        // (2047 + 1000) * 3 = 9159.
        const size_t at = 18 + (static_cast<size_t>(row) * Width(tga) + column) * 3;
        return tga.substr(at, 3) == std::string(3, '\xFF');
    }
    static bool Black(const std::string& tga, uint32_t column, uint32_t row) {
        const size_t at = 18 + (static_cast<size_t>(row) * Width(tga) + column) * 3;
        return tga.substr(at, 3) == std::string(3, '\0');
    }
};

std::unique_ptr<qzCarNet> SquareRing() {
    auto network = NetworkOf({{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {900, 0, 900}});
    for (uint32_t i = 0; i < 4; ++i) {
        LinkOneWay(*network, i, (i + 1) % 4);
    }
    network->nodes[4].mapped = 0;
    LinkOneWay(*network, 0, 4);  // to an unmapped node: not painted
    // NetworkOf leaves the bounds alone, so the area to paint, 0 to 100 in x and z, is set by
    // hand.
    network->nodeBounds = {{50, 0, 50}, {50, 0, 50}};
    return network;
}

TEST_F(NodeImageTest, ASquareAreaGivesASquareImageOfTheMappedRoads) {
    const std::string tga = Painted(*SquareRing(), "Square.TGA");
    ASSERT_EQ(tga.size(), 18u + 2047u * 2047u * 3u);
    // The length is given because the literal contains zero bytes and would otherwise end at the
    // first. The 2 is the TGA type for uncompressed true colour.
    EXPECT_EQ(tga.substr(0, 12), std::string("\0\0\2\0\0\0\0\0\0\0\0\0", 12));
    EXPECT_EQ(Width(tga), 2047u);
    EXPECT_EQ(Height(tga), 2047u);
    EXPECT_EQ(tga[16], 24);
    EXPECT_EQ(tga[17], 0);
    EXPECT_TRUE(White(tga, 0, 0));        // the bottom left corner, node 0
    EXPECT_TRUE(White(tga, 1000, 0));     // along the bottom edge
    EXPECT_TRUE(White(tga, 0, 1000));     // along the left edge
    EXPECT_TRUE(White(tga, 2046, 2046));  // the far corner lands on the last pixel
    EXPECT_TRUE(Black(tga, 1000, 1000));  // the middle, where the unmapped link would cross
    EXPECT_TRUE(Black(tga, 1000, 1));
}

TEST_F(NodeImageTest, TheLongerSideIs2047Pixels) {
    auto network = NetworkOf({{-100, 0, 0}, {100, 0, 100}});
    LinkOneWay(*network, 0, 1);
    network->nodeBounds = {{0, 0, 50}, {100, 0, 50}};
    const std::string tga = Painted(*network, "Wide.TGA");
    EXPECT_EQ(Width(tga), 2047u);
    // The area is 200 by 100, so the height is 2047 / 2 = 1023.5, cut to 1023.
    EXPECT_EQ(Height(tga), 1023u);
    EXPECT_TRUE(White(tga, 0, 0));
    EXPECT_TRUE(White(tga, 1023, 511));
}

TEST_F(NodeImageTest, NodesInOneLineStillGiveAnImage) {
    auto network = NetworkOf({{7, 0, 0}, {7, 0, 100}});
    LinkOneWay(*network, 0, 1);
    network->nodeBounds = {{7, 0, 50}, {0, 0, 50}};
    const std::string tga = Painted(*network, "Line.TGA");
    // No extent in x would scale to a width of 0; one column is the least.
    EXPECT_EQ(Width(tga), 1u);
    EXPECT_EQ(Height(tga), 2047u);
    EXPECT_TRUE(White(tga, 0, 1000));
}

TEST_F(NodeImageTest, ConsoleCommandsPaintTheFirstReadNetworkAndToggleTheView) {
    const std::filesystem::path out = UseWriteFolder("out");
    std::filesystem::create_directories(out);
    qzLevelMLP level;
    auto network = SquareRing();
    const qzCarNet withOwner(qzBox{}, &level);  // registers both commands with the level
    // The commands work on slot 1 of the level, not on the network that registered them.
    level.roadNetworks[1] = network.get();

    // Without an argument the name is TrackImage.TGA; a given name loses the spaces round it, and
    // the command is found in either case.
    EXPECT_TRUE(level.TryRunCommand(u"PAINTNODES", u""));
    EXPECT_TRUE(std::filesystem::exists(out / "TrackImage.TGA"));
    EXPECT_TRUE(level.TryRunCommand(u"paintnodes", u"  Mine.TGA "));
    EXPECT_TRUE(std::filesystem::exists(out / "Mine.TGA"));

    const bool before = ShowNodes();
    EXPECT_TRUE(level.TryRunCommand(u"SHOWNODES", u""));
    EXPECT_EQ(ShowNodes(), !before);
    EXPECT_TRUE(level.TryRunCommand(u"SHOWNODES", u""));
    EXPECT_EQ(ShowNodes(), before);

    LogCapture log;
    level.roadNetworks[1] = nullptr;
    // The command still counts as run: the missing network goes to the log, not into the result.
    EXPECT_TRUE(level.TryRunCommand(u"PAINTNODES", u""));
    EXPECT_EQ(log.Count(u"PAINTNODES: no road network is loaded"), 1u);
}

TEST_F(NodeImageTest, AFailedWriteIsReported) {
    const std::filesystem::path blocker = folder_ / "blocked";
    WriteHostFile(blocker, "a file where the folder should be");
    // The write folder lies beneath a plain file, so no file can be created in it.
    g_Variables.Set(u"WritePath", qzSharedString::FromNarrow((blocker.string() + "\\").c_str()),
                    true);
    LogCapture log;
    EXPECT_FALSE(SquareRing()->PaintNodes(u"TrackImage.TGA"));
    EXPECT_EQ(log.Count(u"PAINTNODES could not write TrackImage.TGA"), 1u);
}

}  // namespace
