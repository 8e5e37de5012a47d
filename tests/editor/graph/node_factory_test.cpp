/*
 * Tests the table of node factories and the reading of mission files through it. Dump writes the
 * objects reachable from some roots into bytes, and ReadIntoDocument turns such bytes into editor
 * nodes in a Document. The tests compare the nodes with the objects they came from, in titles,
 * values and links, and write them out again. The last test does this with a whole demo mission
 * and also draws it.
 */
#include "editor/graph/node_factory.h"

#include "editor/graph/edit_classes.h"
#include "foundation/memory_stream.h"
#include "mission/core/serialize_save.h"
#include "mission/core/start_trigger.h"
#include "tests/editor/graph/graph_fixture.h"
#include "tools/demo_missions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

using namespace editor_test;

namespace {

// The mission root's editor class stands in for the document's own here.
class TestMission final : public qzEditNode<TestMission, qzStartTrigger> {
    QZ_EDIT_CLASS(TestMission)
};

using Bytes = std::vector<uint8_t>;

// Only roots are passed in; the writer follows their links, so a trigger brings its targets along.
// A failed write is reported as a test failure, but the bytes are returned all the same.
Bytes Dump(qzEntityManager* manager, const std::vector<int32_t>& roots) {
    qzSerializeSave writer;
    writer.SetEntityManager(manager);
    writer.SetDataVersion(kNewestDataVersion);
    qzMemoryOutputStream out;
    EXPECT_TRUE(writer.WriteDumpTo(out, roots));
    return out.TakeBytes();
}

// Reads the bytes into the document through the palette's factories and the root factory.
std::vector<int32_t> ReadIntoDocument(Document& document, const Bytes& bytes, bool* whole) {
    // Static because nodes refer back to their factory and outlive this call. One factory
    // therefore serves several documents in turn, and each registration below points it at the
    // current one.
    static qzNodeFactoryOf<TestMission> rootFactory;
    qzSerializeLoad reader;
    // Has to come before the reading, since the reader makes its objects through the registered
    // factories.
    RegisterNodeFactories(reader, &document, &rootFactory);
    reader.SetEntityManager(document.manager);
    qzMemoryInputStream in(bytes, u"Test.qzScript");
    std::vector<int32_t> roots;
    *whole = reader.ReadDumpFrom(in, roots, true);
    return roots;
}

}  // namespace

TEST(NodeFactoryTable, HoldsTheNodeEntriesWithTheirNamesAndClassIds) {
    std::set<int32_t> entries;
    for (const qzNodeFactoryEntry& row : NodeFactoryTable()) {
        entries.insert(row.entry);
        EXPECT_EQ(row.factory->GetDisplayName().View(), std::u16string_view(row.displayName));
        EXPECT_EQ(row.factory->GetDocument(), nullptr);
    }
    // These entry numbers have no node behind them, and looking them up gives null, so callers
    // must check the result.
    for (int32_t none : {0, 1, 2, 3, 4, 5, 56}) {
        EXPECT_FALSE(entries.contains(none)) << none;
        EXPECT_EQ(FindNodeFactory(none), nullptr);
    }
    EXPECT_EQ(FindNodeFactory(8)->GetRuntimeClassId(), qzTimeTrigger::kTypeId);
    EXPECT_EQ(FindNodeFactory(13)->GetRuntimeClassId(), qzVolumeTrigger::kTypeId);
    // Two entries may share a runtime class, so a class id alone does not tell which entry made an
    // object.
    EXPECT_EQ(FindNodeFactory(70)->GetRuntimeClassId(), FindNodeFactory(71)->GetRuntimeClassId());
}

TEST(NodeFactory, ToolboxNodesBelongToNothingUntilPlaced) {
    // An aligned, non-null address with no object behind it. It is only stored and compared, never
    // followed.
    qzLevelMLP* owner = reinterpret_cast<qzLevelMLP*>(alignof(qzLevelMLP) * 16);
    qzTriggerNode* node = FindNodeFactory(71)->CreateNew(owner);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetDisplayName().View(), u"Spotlight");
    EXPECT_EQ(node->GetFactory(), FindNodeFactory(71));
    EXPECT_EQ(node->GetDocument(), nullptr);
    // Ids are given out when an entity joins a manager, and this node has not joined one.
    EXPECT_EQ(node->GetRuntimeId(), 0);
    auto* light = dynamic_cast<qzCreateSpotLight*>(node->GetRuntimeObject());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->GetOwner(), owner);
    // The made-up owner is taken off before the node is destroyed, so nothing can follow that
    // address. The node is deleted by hand because no manager holds it.
    light->SetOwner(nullptr);
    delete node;
    qzTriggerNode* time = FindNodeFactory(8)->CreateNew(nullptr);
    EXPECT_EQ(FindNodeFactory(8)->Clone(*time), nullptr) << "copying runtime objects is not built";
    delete time;
}

TEST(NodeFactory, ReadingAFileMakesTitledNodesWithTheFileValues) {
    Manager* source = new Manager;
    auto* time = new qzTimeTrigger;
    time->duration = 2.5f;
    time->SetBoxRect({10, 20, 160, 61});
    auto* light = new qzCreateSpotLight;
    light->SetBoxRect({200, 20, 350, 41});
    source->AddEntity(time);
    source->AddEntity(light);
    // Must follow AddEntity, which gives the light the id stored here.
    time->Targets() = {light->GetEntityId()};
    const Bytes bytes = Dump(source, {time->GetEntityId()});
    // The bytes stand on their own from here on; the source objects are no longer needed.
    source->Release();

    Document first;
    Document document;
    bool whole = false;
    // The same bytes are read into another document first, so the factories have already served it
    // when the second one is read.
    ReadIntoDocument(first, bytes, &whole);
    const std::vector<int32_t> roots = ReadIntoDocument(document, bytes, &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(first.nodes.size(), 2u);
    ASSERT_EQ(document.nodes.size(), 2u) << "a second document takes the factories";
    // Asserted because roots[0] is used below.
    ASSERT_EQ(roots.size(), 1u);

    auto* timeNode = dynamic_cast<qzEditTimeTrigger*>(document.nodes[0]);
    ASSERT_NE(timeNode, nullptr);
    EXPECT_EQ(FindNodeOfEntity(document.manager, roots[0]), timeNode);
    EXPECT_EQ(timeNode->GetDisplayName().View(), u"Time Trigger");
    EXPECT_FLOAT_EQ(timeNode->duration, 2.5f);
    EXPECT_EQ(timeNode->GetRect(), (qzIntRect{10, 20, 160, 61}));
    EXPECT_EQ(timeNode->GetDocument(), &document);
    EXPECT_EQ(timeNode->GetFactory(), FindNodeFactory(8));
    // The file records the class, not the palette entry, so the light comes back under this title
    // and not as the "Spotlight" of entry 71.
    EXPECT_EQ(document.nodes[1]->GetDisplayName().View(), u"OLD Spotlight");
    // The link is compared with the id the light has in this document, not with its id in the
    // source.
    EXPECT_EQ(timeNode->LinkIds(kLinkNormal),
              std::vector<int32_t>{document.nodes[1]->GetRuntimeId()});

    // Written from the editor, the file holds plain runtime objects: the same bytes.
    EXPECT_EQ(Dump(document.manager, roots), bytes);
}

TEST(NodeFactory, TheDemoMissionOpensAsOneNodePerObjectWithItsLinks) {
    int32_t count = 0;
    const qzDemoMission* missions = DemoMissions(count);
    Bytes bytes;
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(missions[i].fileName, "Scripts/Demo.qzScript") == 0) {
            bytes = missions[i].build();
        }
    }
    // Stops here if no mission has that file name, since the checks below would have nothing to
    // read.
    ASSERT_FALSE(bytes.empty());

    Document document;
    bool whole = false;
    const std::vector<int32_t> roots = ReadIntoDocument(document, bytes, &whole);
    EXPECT_TRUE(whole) << "every class of the demo has a factory";
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_NE(dynamic_cast<TestMission*>(FindNodeOfEntity(document.manager, roots[0])), nullptr);
    ASSERT_GT(document.nodes.size(), 20u);

    // Every object in the manager is a node's runtime part, every node's runtime part is there.
    std::set<qzGraphNode*> nodes(document.nodes.begin(), document.nodes.end());
    // A set drops duplicates, so equal sizes mean that no node joined the list twice.
    EXPECT_EQ(nodes.size(), document.nodes.size());
    int32_t links = 0;
    for (qzGraphNode* node : document.nodes) {
        const int32_t id = node->GetRuntimeId();
        EXPECT_EQ(FindNodeOfEntity(document.manager, id), node);
        const std::u16string_view name = node->GetRuntimeObject()->GetTypeName()->View();
        EXPECT_TRUE(name.starts_with(u"qzEdit") || name == u"TestMission") << Narrow(qzSharedString(name.data()));
        // Some runtime parts are not a qzTrigger, such as volume triggers, and have no Targets to
        // compare.
        if (auto* trigger = dynamic_cast<qzTrigger*>(node->GetRuntimeObject())) {
            EXPECT_EQ(node->LinkIds(kLinkNormal), trigger->Targets());
        }
        for (int32_t kind = 0; kind < kLinkKindCount; ++kind) {
            for (int32_t target : node->LinkIds(kind)) {
                // Empty slots hold 0 and find no node, so only links with both ends present are
                // counted.
                links += FindNodeOfEntity(document.manager, target) != nullptr ? 1 : 0;
            }
        }
    }
    EXPECT_GT(links, 20);

    // The view's drawing: every link, then every box.
    RecordingSurface surface;
    for (qzGraphNode* node : document.nodes) {
        node->DrawLinks(document.manager, {}, surface);
    }
    for (qzGraphNode* node : document.nodes) {
        node->Draw(surface);
    }
    EXPECT_EQ(surface.depth, 0);
    // The space in "Text " keeps the TextColour calls out of the count. Each node writes one text,
    // its title, as none has description lines yet.
    EXPECT_EQ(static_cast<int32_t>(surface.Calls("Text ").size()),
              static_cast<int32_t>(document.nodes.size()));
    // A drawn link takes three lines: the shaft and the two strokes of its arrow head.
    EXPECT_GE(static_cast<int32_t>(surface.Calls("Line ").size()), 3 * links);
}
