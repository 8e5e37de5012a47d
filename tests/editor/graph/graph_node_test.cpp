/*
 * Tests what a graph node does in the editor's view: its size, its links to other nodes, hit
 * tests, dragging and drawing. Links are stored as runtime ids in lists or slots that a class
 * binds to a link kind; TryLinkTo and DisconnectFrom change them, and LinkIds, DrawLinks and
 * FindLinkAt read them. The plain geometry functions are tested alone with small integer cases.
 * Drawing is checked as the exact sequence of calls on a recording surface, so a changed order
 * counts as a failure.
 */
#include "editor/graph/graph_node.h"

#include "tests/editor/graph/graph_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace editor_test;

namespace {

// A time trigger node with a second list and a slot of its own for the link rules.
class TwoListNode final : public qzEditNode<TwoListNode, qzTimeTrigger> {
    QZ_EDIT_CLASS(TwoListNode)
public:
    // The second list joins the one returned by Targets() under the same kind. LinkIds reads them
    // in that order, while new links go to the first list only.
    TwoListNode() {
        BindLinkList(second, kLinkNormal);
        BindLinkSlot(slot, kLinkSubject);
    }
    // Asked of the target, not the source: this node accepts every kind except subject links,
    // which gives the tests a refusal to provoke.
    bool CanBeLinkedFrom(qzGraphNode&, int32_t kind) override { return kind != kLinkSubject; }
    std::vector<int32_t> second;
    int32_t slot = 0;
};

// A fresh fixture is built for each test, so the beep and box records start empty and ids start
// again at 3.
class GraphNodeTest : public ::testing::Test {
protected:
    Document document;
    RecordingUi ui;
};

}  // namespace

TEST_F(GraphNodeTest, SizesFollowTheTitleAndTheDescriptionLines) {
    auto* node = document.Add<qzEditTimeTrigger>({0, 0, 10, 10});
    // The size comes from the text, not from the 10 x 10 rectangle. Each description line adds 16
    // units: 21 + 2 x 16 = 53.
    EXPECT_EQ(node->GetSize(), (qzGraphSize{150, 21}));
    node->Description().SetLineCount(2);
    EXPECT_EQ(node->GetSize(), (qzGraphSize{150, 53}));
    // The qualified call skips the override and reads the base class's own size.
    EXPECT_EQ(node->qzGraphNode::GetSize(), (qzGraphSize{50, 16}));

    node->Description().SetLine(1, u"kept");
    // Growing keeps the text already set and adds empty lines. Writing beyond the last line
    // changes nothing, and reading there gives an empty string.
    node->Description().SetLineCount(3);
    node->Description().SetLine(7, u"ignored");
    EXPECT_EQ(node->Description().GetLine(1).View(), u"kept");
    EXPECT_TRUE(node->Description().GetLine(2).IsEmpty());
    node->Description().SetLineCount(1);
    EXPECT_TRUE(node->Description().GetLine(1).IsEmpty());
    EXPECT_EQ(BoolToText(true).View(), u"True");
    EXPECT_EQ(BoolToText(false).View(), u"False");
}

TEST_F(GraphNodeTest, ConnectingUsesTheFirstListAndReadsEveryList) {
    auto* source = document.Add<TwoListNode>({0, 0, 100, 50});
    auto* a = document.Add<qzEditTimeTrigger>({200, 0, 300, 50});
    auto* b = document.Add<qzEditTimeTrigger>({200, 100, 300, 150});
    // Filled directly, because TryLinkTo writes to the first list only.
    source->second = {b->GetRuntimeId()};  // as read from a file

    EXPECT_TRUE(source->TryLinkTo(*a, kLinkNormal));
    // Linking twice still reports success, but the id is stored once.
    EXPECT_TRUE(source->TryLinkTo(*a, kLinkNormal));  // once only
    EXPECT_EQ(source->Targets(), std::vector<int32_t>{a->GetRuntimeId()});
    EXPECT_EQ(source->LinkIds(kLinkNormal), (std::vector<int32_t>{a->GetRuntimeId(), b->GetRuntimeId()}));

    source->DisconnectFrom(*b, kLinkNormal);  // not in the first list: stays
    EXPECT_TRUE(source->HasLink(b->GetRuntimeId(), kLinkNormal));
    source->DisconnectFrom(*a, kLinkNormal);
    EXPECT_TRUE(source->Targets().empty());

    // A kind bound to a slot: a second target replaces the first, disconnecting stores 0.
    source->SetNoConsent(true);
    EXPECT_TRUE(source->TryLinkTo(*a, kLinkSubject));
    EXPECT_TRUE(source->TryLinkTo(*b, kLinkSubject));
    EXPECT_EQ(source->slot, b->GetRuntimeId());
    // The slot holds b by now, yet disconnecting a clears it as well.
    source->DisconnectFrom(*a, kLinkSubject);
    EXPECT_EQ(source->slot, 0);
    // An empty slot still yields one entry, the id 0, so readers of LinkIds must be ready for ids
    // that name no node.
    EXPECT_EQ(source->LinkIds(kLinkSubject), std::vector<int32_t>{0});

    // Unbound kinds are not accepted and make nothing, silently.
    EXPECT_FALSE(source->AcceptsLink(kLinkAlternate));
    // No consent is still set here, so it is the missing binding that refuses the link, not the
    // target.
    EXPECT_FALSE(source->TryLinkTo(*a, kLinkAlternate));
    EXPECT_FALSE(source->AcceptsLink(9));
    EXPECT_EQ(ui.beeps, 0);
}

TEST_F(GraphNodeTest, ARefusedLinkBeepsUnlessTheSourceNeedsNoConsent) {
    auto* source = document.Add<TwoListNode>({0, 0, 100, 50});
    auto* target = document.Add<TwoListNode>({200, 0, 300, 50});
    EXPECT_FALSE(source->TryLinkTo(*target, kLinkSubject));
    EXPECT_EQ(ui.beeps, 1);
    EXPECT_EQ(source->slot, 0);
    // From here the target's CanBeLinkedFrom no longer decides, so the link refused above goes
    // through.
    source->SetNoConsent(true);
    EXPECT_TRUE(source->TryLinkTo(*target, kLinkSubject));
    EXPECT_EQ(source->slot, target->GetRuntimeId());
    // A node cannot link to itself, even without consent, and this refusal makes no beep.
    EXPECT_FALSE(source->TryLinkTo(*source, kLinkNormal));
    EXPECT_EQ(ui.beeps, 1);
}

TEST_F(GraphNodeTest, NodesWithoutSettingsShowTheInformationBox) {
    auto* node = document.Add<qzEditTimeTrigger>({0, 0, 10, 10});
    // Starts with the node in it to show that the call removes it when there is nothing to edit.
    std::vector<qzGraphNode*> collected = {node};
    EXPECT_FALSE(node->EditAndCollect(nullptr, collected));
    EXPECT_TRUE(collected.empty());
    EXPECT_EQ(ui.boxes,
              std::vector<std::string>{"Settings: No settings available for this object. (information)"});
}

TEST(GraphGeometry, EdgePointsLeaveThroughTheFacingEdge) {
    const qzIntRect box{100, 100, 200, 150};  // centre (150, 125)
    struct Case {
        qzGraphPoint toward;
        qzGraphPoint edge;
    } cases[] = {
        {{400, 125}, {200, 125}},  // right
        {{0, 125}, {100, 125}},    // left
        {{150, 400}, {150, 150}},  // straight down: no division by zero
        {{150, 0}, {150, 100}},    // straight up
        {{250, 225}, {175, 150}},  // steep: through the bottom, x = 100 + 50 + 25 x 100 / 100
        {{350, 175}, {200, 137}},  // shallow: through the right, y = 100 + 25 + 50 x 50 / 200
        {{150, 125}, {150, 125}},  // the centre itself
    };
    // The expected points are whole numbers: in the shallow case 50 x 50 / 200 is 12.5, and y
    // becomes 137.
    for (const Case& c : cases) {
        const qzGraphPoint edge = BoxEdgePoint(box, c.toward);
        EXPECT_EQ(edge, c.edge) << c.toward.x << "," << c.toward.y << " gave " << edge.x << ","
                                << edge.y;
    }
    // A box without width or height has a single point, which is the answer whatever the
    // direction.
    EXPECT_EQ(BoxEdgePoint({5, 5, 5, 5}, {5, 9}), (qzGraphPoint{5, 5}));
    EXPECT_EQ(BoxEdgePoint({5, 5, 5, 5}, {9, 5}), (qzGraphPoint{5, 5}));
}

TEST(GraphGeometry, LinkHitsLieWithinTwoUnitsOfTheLine) {
    struct Case {
        qzGraphPoint a, b, p;
        bool hit;
    } cases[] = {
        {{0, 0}, {100, 50}, {50, 25}, true},   {{0, 0}, {100, 50}, {50, 28}, false},
        {{100, 50}, {0, 0}, {50, 27}, true},   {{0, 0}, {100, 50}, {101, 50}, false},
        {{0, 0}, {20, 100}, {10, 50}, true},   {{0, 0}, {20, 100}, {13, 50}, false},
        {{10, 0}, {10, 100}, {10, 60}, true},  {{10, 0}, {10, 100}, {11, 60}, false},
        {{10, 10}, {10, 10}, {10, 10}, true},
    };
    // The distance is measured down for flat links and across for steep ones. At x = 50 the first
    // line has y = 25, so 27 hits and 28 misses. The ends' bounding box also limits the hit: (11,
    // 60) is one unit off a vertical link and misses, because that box has no width.
    for (const Case& c : cases) {
        EXPECT_EQ(LinkHitTest(c.a, c.b, c.p), c.hit) << c.p.x << "," << c.p.y;
    }
}

TEST(GraphGeometry, ArrowHeadsPointAlongTheLink) {
    // The third point is the tip. The strokes start 20 units behind it and 4 to each side, so a
    // tip at (80, 0) gives (60, -4) and (60, 4). The four points are two strokes, 0 to 1 and 2 to
    // 3.
    auto right = ArrowHeadStrokes({0, 0}, {100, 0}, {80, 0});
    ASSERT_TRUE(right);
    EXPECT_EQ((*right)[0], (qzGraphPoint{60, -4}));
    EXPECT_EQ((*right)[1], (qzGraphPoint{80, 0}));
    EXPECT_EQ((*right)[3], (qzGraphPoint{60, 4}));
    auto left = ArrowHeadStrokes({100, 0}, {0, 0}, {20, 0});
    ASSERT_TRUE(left);
    EXPECT_EQ((*left)[0].x, 40);
    EXPECT_EQ((*left)[3].x, 40);
    auto down = ArrowHeadStrokes({0, 0}, {0, 100}, {0, 80});
    ASSERT_TRUE(down);
    EXPECT_EQ((*down)[0], (qzGraphPoint{4, 60}));
    // A link without length has no direction, so there is no arrow head and the result is empty.
    EXPECT_FALSE(ArrowHeadStrokes({5, 5}, {5, 5}, {5, 5}));
}

TEST_F(GraphNodeTest, HandlesResizeAndTheBodyMoves) {
    auto* node = document.Add<qzEditTimeTrigger>({100, 100, 200, 150});
    // The handles are squares of 6 units outside the corners, here 94 to 100, and they count only
    // while the node is selected.
    EXPECT_FALSE(node->HitTest({97, 97}));
    node->SetSelected(true);
    EXPECT_TRUE(node->HitTest({97, 97}));
    EXPECT_TRUE(node->HitTest({203, 153}));
    EXPECT_FALSE(node->HitTest({200, 125}));  // right edge outside

    // The start point picks the handle or the body, and each drag works on the rectangle the last
    // one left. Here the left edge moves by +10 and the top by -10.
    node->Drag({97, 97}, {107, 87});  // top-left handle
    EXPECT_EQ(node->GetRect(), (qzIntRect{110, 90, 200, 150}));
    node->Drag({203, 153}, {213, 163});  // bottom-right handle
    EXPECT_EQ(node->GetRect(), (qzIntRect{110, 90, 210, 160}));
    node->Drag({150, 120}, {160, 100});  // body
    EXPECT_EQ(node->GetRect(), (qzIntRect{120, 70, 220, 140}));
    // The left edge goes from 120 to 330, past the right edge at 220, so the two change places and
    // the rectangle stays ordered.
    node->Drag({117, 67}, {327, 67});  // the left edge dragged past the right: swapped
    EXPECT_EQ(node->GetRect(), (qzIntRect{220, 70, 330, 140}));
    // The rectangle is the runtime part's box rectangle.
    EXPECT_EQ(node->GetBoxRect(), (qzIntRect{220, 70, 330, 140}));

    // The band's corners may come in any order, as when it is pulled up and to the left. With true
    // the node must lie wholly inside; with false an overlap is enough.
    EXPECT_TRUE(node->InBand({400, 200, 200, 50}, true));
    EXPECT_FALSE(node->InBand({200, 50, 300, 200}, true));
    EXPECT_TRUE(node->InBand({200, 50, 300, 200}, false));
}

TEST_F(GraphNodeTest, DrawsTheBoxTitleDescriptionAndHandles) {
    auto* node = document.Add<qzEditTimeTrigger>({100, 100, 250, 153});
    node->SetDisplayName(u"Time Trigger");
    node->Description().SetLineCount(2);
    node->Description().SetLine(0, u"Time: 2.50");
    node->SetSelected(true);
    RecordingSurface surface;
    node->Draw(surface);
    const std::vector<std::string> expected = {
        "Save", "Clip 100,100,250,153", "Font Arial 16 700", "Brush 0000C4",
        "Rect 100,100,250,118", "Brush FFFF00", "Rect 100,118,250,153", "Font Arial 16 700",
        "Transparent", "TextColour FFFFFF", "Text 101,101 Time Trigger", "Restore",
        "Fill 94,94,100,100 000000", "Fill 250,94,256,100 000000", "Fill 94,153,100,159 000000",
        "Fill 250,153,256,159 000000", "Save", "Clip 101,118,249,152", "Font Arial 16 700",
        "Transparent", "TextColour 000000", "Text 102,119 Time: 2.50", "Text 102,135 ",
        "Restore"};
    EXPECT_EQ(surface.calls, expected);

    RecordingSurface unselected;
    node->SetSelected(false);
    node->Draw(unselected);
    EXPECT_EQ(unselected.Calls("Brush"), (std::vector<std::string>{"Brush 000064", "Brush C8C800"}));
    EXPECT_TRUE(unselected.Calls("Fill").empty());
}

TEST_F(GraphNodeTest, LinksAreDrawnInTheirKindsColoursAndSelectedOnesRed) {
    auto* source = document.Add<TwoListNode>({0, 0, 100, 50});       // centre (50, 25)
    auto* target = document.Add<qzEditTimeTrigger>({300, 0, 400, 50});  // centre (350, 25)
    source->SetNoConsent(true);
    source->TryLinkTo(*target, kLinkNormal);
    source->TryLinkTo(*target, kLinkSubject);
    source->Targets().push_back(999);  // a deleted node: not drawn, not selectable

    // Both links run level between the facing edges, from x = 100 to x = 300. The selection names
    // source, target and kind, so only the subject link turns red and wide although the black one
    // joins the same nodes. The id 999 adds no calls.
    RecordingSurface surface;
    source->DrawLinks(document.manager,
                      {{source->GetRuntimeId(), target->GetRuntimeId(), kLinkSubject}}, surface);
    const std::vector<std::string> expected = {
        "Save", "Pen 000000 1", "Line 100,25 300,25", "Line 280,21 300,25", "Line 300,25 280,29",
        "Restore", "Save", "Pen FF0000 2", "Line 100,25 300,25", "Line 280,21 300,25",
        "Line 300,25 280,29", "Restore"};
    EXPECT_EQ(surface.calls, expected);

    auto hit = source->FindLinkAt(document.manager, {200, 25});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->target, target->GetRuntimeId());
    // Both links cover this point; the normal one is found.
    EXPECT_EQ(hit->kind, kLinkNormal);
    // The ends' bounding box, borders included, comes first: a level link is hit on its row.
    EXPECT_FALSE(source->FindLinkAt(document.manager, {200, 26}));
    EXPECT_EQ(FindNodeOfEntity(document.manager, 999), nullptr);
    EXPECT_EQ(FindNodeOfEntity(nullptr, target->GetRuntimeId()), nullptr);
}
