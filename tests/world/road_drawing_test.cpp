// The debug views of the road, connection and path networks, and the road mesh: its segments'
// control points, the strip's pieces along the curve, its limit of 32 control points, and its
// debug view.
#include "model/mesh/mesh_services.h"
#include "tests/log_capture.h"
#include "tests/world/line_video.h"
#include "world/roads/car_net.h"
#include "world/roads/connection_net.h"
#include "world/roads/fast_track.h"
#include "world/roads/path_node.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// Compares the floats exactly, which works here because every expected value (0, 0.5 and 1) has an
// exact binary form.
bool SameColour(const qzColour& a, const qzColour& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

class RoadDrawing : public ::testing::Test {
protected:
    void SetUp() override { SetCurrentVideoDevice(&video); }
    // Both settings outlive a test: SHOWNODES would stay on for the next one, and the current
    // device would point at a video member that is destroyed with the fixture.
    void TearDown() override {
        SetShowNodes(false);
        SetCurrentVideoDevice(nullptr);
    }

    LineVideo video{64, 64};
};

TEST_F(RoadDrawing, ShowNodesDrawsTheCarNetworkInPass21Only) {
    qzCarNet network(qzBox{}, nullptr);
    network.debugColour[0] = 1.0f;  // red, as the first-read network
    network.debugColour[1] = network.debugColour[2] = 0.0f;
    qzRoadNode fill;
    network.nodes.Resize(3, &fill, 0);
    network.nodes[0] = {};
    network.nodes[0].position = {0, 0, 0};
    network.nodes[0].mapped = network.nodes[0].attachable = 1;
    network.nodes[1].position = {10, 0, 0};
    network.nodes[1].mapped = 0;  // half bright
    network.nodes[1].attachable = 1;
    network.nodes[2].position = {20, 0, 0};
    network.nodes[2].mapped = 1;
    network.nodes[2].attachable = 0;  // blue
    // Links are addresses inside the node array, so they are set only after Resize has given it
    // its final size.
    network.nodes[0].links = {&network.nodes[1], &network.nodes[2]};

    qzRender message;
    message.pass = 21;
    SendMessageTo(&network, qzMessages::qzRender, &message);
    EXPECT_TRUE(video.drawn.empty());  // SHOWNODES is off

    SetShowNodes(true);
    // The view is on now and only the pass is wrong, so an empty result shows that the pass is
    // checked on its own, just as the send before showed it for the switch.
    message.pass = 20;
    SendMessageTo(&network, qzMessages::qzRender, &message);
    EXPECT_TRUE(video.drawn.empty());
    message.pass = 21;
    SendMessageTo(&network, qzMessages::qzRender, &message);
    // Node 0: its post and two links; nodes 1 and 2: their posts.
    ASSERT_EQ(video.drawn.size(), 5u);
    EXPECT_EQ(video.drawn[0].positions[1], (qzVector3{0, 10, 0}));
    EXPECT_TRUE(SameColour(video.drawn[0].colour, {1, 0, 0, 1}));
    // A link takes the colour of the node it leads to, not of the node it starts at: towards node
    // 1 the red 1.0 and the alpha are both halved to 0.5, towards node 2 the line is blue.
    EXPECT_EQ(video.drawn[1].positions[1], (qzVector3{10, 0, 0}));
    EXPECT_TRUE(SameColour(video.drawn[1].colour, {0.5f, 0, 0, 0.5f}));
    EXPECT_TRUE(SameColour(video.drawn[2].colour, {0, 0, 1, 1}));
    EXPECT_TRUE(SameColour(video.drawn[3].colour, {0.5f, 0, 0, 0.5f}));  // node 1's post
    EXPECT_TRUE(SameColour(video.drawn[4].colour, {0, 0, 1, 1}));        // node 2's post
    for (const LineVideo::Primitives& line : video.drawn) {
        EXPECT_EQ(line.type, kPrimitiveLines);
    }
}

TEST_F(RoadDrawing, TheConnectionNetworkDrawsPostsByUseAndOneLineList) {
    ConnectionNet network;
    qzNetNode fill;
    network.nodes.Resize(2, &fill, 0);
    network.nodes[0].position = {0, 0, 0};
    network.nodes[1].position = {5, 0, 5};
    network.nodes[1].flags = 2;  // used twice: a post of 60
    network.nodes[0].links = {&network.nodes[1]};
    network.DebugDraw(video);
    // Each post is recorded once by itself and once more in the closing line list, hence two
    // single posts plus one list.
    ASSERT_EQ(video.drawn.size(), 3u);
    EXPECT_EQ(video.drawn[0].positions[1], (qzVector3{0, 20, 0}));
    EXPECT_EQ(video.drawn[1].positions[1], (qzVector3{5, 60, 5}));
    const LineVideo::Primitives& list = video.drawn[2];
    EXPECT_EQ(list.type, kPrimitiveLines);
    ASSERT_EQ(list.positions.size(), 6u);  // two posts and one link
    // The list goes node by node: points 0 and 1 are node 0's post, 2 and 3 its link, 4 and 5 node
    // 1's post.
    EXPECT_EQ(list.positions[2], (qzVector3{0, 0, 0}));
    EXPECT_EQ(list.positions[3], (qzVector3{5, 0, 5}));
}

TEST_F(RoadDrawing, PathNodesDrawWhitePostsAndBlueLinks) {
    qzPathNodeArray nodes;
    qzPathNode fill;
    nodes.Resize(2, &fill, 0);
    nodes[1].position = {3, 4, 5};
    // One call links both ways: the draws are node 0's post and link, then node 1's post and its
    // link back to the origin.
    nodes[0].Link(nodes[1]);
    PathNodeArrayDebugDraw(nodes, video);
    ASSERT_EQ(video.drawn.size(), 4u);
    EXPECT_TRUE(SameColour(video.drawn[0].colour, {1, 1, 1, 1}));
    EXPECT_TRUE(SameColour(video.drawn[1].colour, {0, 0, 1, 1}));
    EXPECT_EQ(video.drawn[1].positions[1], (qzVector3{3, 4, 5}));
    EXPECT_EQ(video.drawn[3].positions[1], (qzVector3{0, 0, 0}));
}

TEST(RoadMesh, ASegmentsCurveRunsFromItsParentToItsSuccessor) {
    qzTrackSegmentList list;
    qzTrackSegment* root = AddTrackSegment(list, nullptr);
    root->controlPoints = {{0, 0, 0}, {100, 0, 0}};
    qzTrackSegment* child = AddTrackSegment(list, root);
    child->controlPoints = {{200, 0, 50}};
    EXPECT_EQ(list.root, root);
    EXPECT_EQ(list.current, child);
    EXPECT_EQ(root->children.size(), 1u);
    // The child stores just its own point {200, 0, 50}; its curve starts at the parent's last
    // point, which GetControlPoints puts in front, so PointCount is 1 + 1 = 2.
    EXPECT_EQ(child->JoinPoint(), (qzVector3{100, 0, 0}));
    EXPECT_EQ(child->PointCount(), 2);
    EXPECT_EQ(child->GetControlPoints().front(), (qzVector3{100, 0, 0}));
    // A successor that continues the root itself would send the join round in a circle: the
    // root's own last point stands in, and the root's curve ends there.
    qzTrackSegment* successor = AddTrackSegment(list, root);
    successor->controlPoints = {{150, 0, 0}};
    root->successor = successor;
    EXPECT_EQ(child->JoinPoint(), (qzVector3{100, 0, 0}));
    EXPECT_EQ(successor->JoinPoint(), (qzVector3{100, 0, 0}));
    // Two stored points plus the successor's join point make 3. That join is the root's own {100,
    // 0, 0} again, so the curve ends in a doubled point and has no end direction.
    EXPECT_EQ(root->PointCount(), 3);
    EXPECT_EQ(root->LastPoint(), (qzVector3{100, 0, 0}));
    EXPECT_EQ(root->EndDirection(), (qzVector3{0, 0, 0}));  // last two points coincide

    const auto records = child->GetShaderControlPoints();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1][0], 200.0f);
    // The fourth component is the binomial coefficient of the point: binom(1, 0) and binom(1, 1)
    // are both 1 for a two-point curve.
    EXPECT_EQ(records[0][3], 1.0f);
    EXPECT_EQ(records[1][3], 1.0f);
    qzTrackSegment three(nullptr);
    three.controlPoints = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    EXPECT_EQ(three.GetShaderControlPoints()[1][3], 2.0f);  // binom(2, 1)
    EXPECT_EQ(three.EndDirection(), (qzVector3{1, 0, 0}));
}

TEST(RoadMesh, ALongSegmentIsDrawnOncePerThousandUnits) {
    qzShaderVarSet variables;
    qzRoadPieceRenderer renderer(&variables, nullptr);
    qzTrackSegment root(nullptr);
    root.controlPoints = {{0, 0, 0}, {3500, 0, 0}};
    qzRender message;
    message.pass = 1;
    message.passMask = RenderPassMask(1);
    renderer.DrawSegment(root, message);
    ASSERT_EQ(renderer.drawnPieces.size(), 4u);
    // Each entry is the curve parameter at which a piece starts. 3500 units in steps of 1000 need
    // four pieces, and 1000 / 3500 = 0.286 gives the starts 0, 0.286, 0.571 and 0.857.
    const float adds[4] = {0.0f, 0.286f, 0.571f, 0.857f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(renderer.drawnPieces[i][0], adds[i], 0.002f) << i;
    }
    // The last piece has 500 units left rather than 1000, so its length is left out of this check.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(renderer.drawnPieces[i][1], 0.286f, 0.002f) << i;
    }
    qzShaderVar* cp = nullptr;
    ASSERT_TRUE(variables.Find(variables.Declare(u"CP", kShaderVarBlock, true, false), cp));
    EXPECT_EQ(cp->Pointer() != nullptr, true);

    qzTrackSegment lone(nullptr);
    // DrawSegment starts its piece list afresh on each call, or the four pieces from above would
    // still be there.
    renderer.DrawSegment(lone, message);
    EXPECT_TRUE(renderer.drawnPieces.empty());  // no points, nothing drawn
}

TEST(RoadMesh, MoreThanThirtyTwoControlPointsAreRefusedWithOneLine) {
    LogCapture log;
    qzRoadPieceRenderer renderer(nullptr, nullptr);
    qzTrackSegment root(nullptr);
    // Points at x = 0 to 320: 33 of them, one above the limit.
    for (int i = 0; i < 33; ++i) {
        root.controlPoints.push_back({static_cast<float>(i * 10), 0, 0});
    }
    qzTrackSegment child(&root);
    // Drawing descends through children, so the link down is set by hand here as well as the
    // parent pointer.
    root.children.push_back(&child);
    child.controlPoints = {{400, 0, 0}};
    qzRender message;
    renderer.DrawSegment(root, message);
    renderer.DrawSegment(root, message);
    // The child (two points) is still drawn, the root never.
    EXPECT_EQ(renderer.drawnPieces.size(), 1u);
    size_t lines = 0;
    for (const std::u16string& line : log.Lines()) {
        lines += line.find(u"33 control points") != std::u16string::npos;
    }
    // The segment was refused twice but logged once, so a renderer running every frame does not
    // fill the log.
    EXPECT_EQ(lines, 1u);
    root.controlPoints.pop_back();
    renderer.DrawSegment(root, message);
    EXPECT_GT(renderer.drawnPieces.size(), 1u);  // 32 points are drawn
}

TEST(RoadMesh, TheDebugViewTicksEveryFiftyUnitsAcrossSegments) {
    LineVideo video(64, 64);
    qzTrackSegmentList list;
    qzTrackSegment* root = AddTrackSegment(list, nullptr);
    root->controlPoints = {{0, 0, 0}, {120, 0, 0}};
    qzTrackSegment* child = AddTrackSegment(list, root);
    child->controlPoints = {{240, 0, 0}};
    DrawTrackSegments(list, video);
    // Root: red polygon, white curve; child: the same.
    ASSERT_EQ(video.drawn.size(), 4u);
    EXPECT_TRUE(SameColour(video.drawn[0].colour, {1, 0, 0, 1}));
    EXPECT_EQ(video.drawn[0].type, kPrimitiveLineStrip);
    auto ticks = [](const LineVideo::Primitives& curve) {
        std::vector<float> at;
        // Tick tops stand at y = 10 over a curve at y = 0. The bound is written i + 1 < size so
        // that an empty curve gives no ticks instead of wrapping below zero.
        for (size_t i = 1; i + 1 < curve.positions.size(); ++i) {
            if (curve.positions[i].y == 10.0f) {
                at.push_back(curve.positions[i].x);
            }
        }
        return at;
    };
    const std::vector<float> rootTicks = ticks(video.drawn[1]);
    // The root is 120 long, so ticks fall at 50 and 100.
    ASSERT_EQ(rootTicks.size(), 2u);
    EXPECT_NEAR(rootTicks[0], 50.0f, 0.2f);
    EXPECT_NEAR(rootTicks[1], 100.0f, 0.2f);
    // 20 units were left over at the root's end: the child's first tick comes after 30 more.
    const std::vector<float> childTicks = ticks(video.drawn[3]);
    ASSERT_FALSE(childTicks.empty());
    EXPECT_NEAR(childTicks[0], 150.0f, 0.3f);

    qzTrackSegmentList single;
    AddTrackSegment(single, nullptr)->controlPoints = {{1, 2, 3}};
    video.drawn.clear();
    DrawTrackSegments(single, video);
    ASSERT_EQ(video.drawn.size(), 2u);  // a post of 10 in red, then as the curve in white
    EXPECT_EQ(video.drawn[0].positions[1], (qzVector3{1, 12, 3}));
    EXPECT_EQ(video.drawn[1].positions.back(), (qzVector3{1, 12, 3}));
}

}  // namespace
