// Decoration vehicles: routes checked against their own network, and a vehicle with a model
// driving its loop node by node.
#include "world/objects/deco_object.h"

#include "model/mesh/advanced_mesh.h"
#include "tests/log_capture.h"
#include "world/roads/connection_net.h"

#include <gtest/gtest.h>

namespace {

// A square loop of four nodes 400 apart, each linked to the next.
void MakeSquare(ConnectionNet& net) {
    net.nodes.Resize(4);
    const qzVector3 corners[4] = {{0, 0, 0}, {400, 0, 0}, {400, 0, 400}, {0, 0, 400}};
    for (uint32_t i = 0; i < 4; ++i) {
        net.nodes[i].position = corners[i];
        net.nodes[i].speed = 100.0f;
        net.nodes[i].links.push_back(&net.nodes[(i + 1) % 4]);
    }
}

TEST(DecoObject, RoutesAreCheckedAgainstTheirOwnNetwork) {
    LogCapture log;
    ConnectionNet net;
    MakeSquare(net);
    struct Case {
        std::vector<int32_t> route;
        const char16_t* line;
    };
    const Case cases[] = {
        {{0, 1, 2}, nullptr},
        {{0, 1}, u"Too short decoroute detected"},
        {{0, 1, 4}, u"Broken decoroute detected"},  // 4 nodes: index 4 is past the end
        {{0, -1, 2}, u"Broken decoroute detected"},
        {{0, 1, 5000}, u"Broken decoroute detected"},
    };
    for (const Case& c : cases) {
        log.Clear();
        EXPECT_EQ(qzDecoObject::CheckRoute(c.route, net), c.line == nullptr);
        if (c.line != nullptr) {
            EXPECT_EQ(log.Lines(), std::vector<std::u16string>{c.line});
        }
    }
}

TEST(DecoObject, DrivesItsLoopTowardsEachNextNode) {
    ConnectionNet net;
    MakeSquare(net);
    qzDecoObject deco(u"Models\\A.QZM");
    EXPECT_EQ(deco.model, nullptr);  // no video device: no model, and it stands still
    deco.network = &net;
    deco.route = {0, 1, 2};
    deco.OnGameReset();
    float dt = 0.1f;
    deco.OnUpdate(&dt);
    EXPECT_EQ(deco.position, (qzVector3{0, 0, 0}));

    deco.model = new qzAdvancedMesh;
    deco.OnGameReset();
    EXPECT_EQ(deco.target, &net.nodes[1]);
    for (int i = 0; i < 100; ++i) {
        deco.OnUpdate(&dt);
    }
    // Ten seconds at up to 100 units a second: past the first corner, heading for the next.
    EXPECT_TRUE(deco.target == &net.nodes[2] || deco.target == &net.nodes[3]);
    EXPECT_GT(deco.position.z, 50.0f);
    EXPECT_NEAR(deco.speed, 100.0f, 1.0f);
}

}  // namespace
