// The render messages, the material table and the render queue.
#include "render/pipeline/render_queue.h"
#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "tests/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

// An entity that answers qzVisTest as it is told and remembers every qzRender it receives.
class ViewedEntity : public qzEntity {
    // The class name given here is also the text that the PrintVis log line is expected to show.
    QZ_CLASS(ViewedEntity, qzEntity, QZ_ON(qzMessages::qzVisTest, OnVisTest),
             QZ_ON(qzMessages::qzRender, OnRender))
public:
    ViewedEntity(bool visible, bool clearsRender, std::vector<uint8_t> parts = {})
        : visible_(visible), clearsRender_(clearsRender), parts_(std::move(parts)) {}

    void OnVisTest(qzVisTest* test) {
        // The incoming list is recorded before the entity adds its own bytes; the other way round
        // the test could not tell leftovers from its own parts.
        listsSeenAtVisTest.push_back(test->partList);
        test->visible = visible_ ? 1 : 0;
        // The render flag is only ever cleared here, not set, so the entity depends on PostVisTest
        // raising it before each question.
        if (clearsRender_) {
            test->render = 0;
        }
        test->partList.insert(test->partList.end(), parts_.begin(), parts_.end());
    }
    void OnRender(qzRender* message) {
        // The list is copied because one message is reused for several entities and its list
        // changes between them.
        rendered.push_back(message->partList);
        renderOrder->push_back(this);
    }

    std::vector<std::vector<uint8_t>> listsSeenAtVisTest;
    std::vector<std::vector<uint8_t>> rendered;
    // By default an entity notes its calls in a vector of its own. A test that compares the order
    // between entities points several of them at one shared vector, which must outlive the
    // dispatch.
    std::vector<const qzEntity*>* renderOrder = &ownOrder_;

private:
    bool visible_;
    bool clearsRender_;
    std::vector<uint8_t> parts_;
    std::vector<const qzEntity*> ownOrder_;
};

// Makes a stand-alone address from a small number. The table tests only store and compare such
// pointers, so nothing here may dereference them.
qzWorldObject* Object(uintptr_t n) {
    return reinterpret_cast<qzWorldObject*>(n);
}

// The same trick for part keys: equal numbers give equal addresses and therefore the same group.
const void* Part(uintptr_t n) {
    return reinterpret_cast<const void*>(n);
}

// Holds an engine variable at a value for one scope, even when an assertion leaves the test early.
// The destructor writes 0 whatever was there before, so it suits switches that rest at 0. The name
// is kept as a pointer and has to outlive the object, as a literal does.
class VariableScope {
public:
    VariableScope(const char16_t* name, const char16_t* value) : name_(name) {
        g_Variables.Set(name_, value, true);
    }
    ~VariableScope() { g_Variables.Set(name_, u"0", true); }

private:
    const char16_t* name_;
};

}  // namespace

TEST(RenderMessages, ConstructorsFillTheirFieldsAndRegisterTheirNames) {
    qzRender render;
    EXPECT_TRUE(render.partList.empty());
    EXPECT_EQ(render.techniqueOverride, 0);
    EXPECT_EQ(render.reserved, 0);
    EXPECT_EQ(render.context, 0);

    qzVisTest test;
    EXPECT_EQ(test.firstPass, 0);
    EXPECT_EQ(test.passCount, 0);
    EXPECT_EQ(test.scene, nullptr);
    EXPECT_EQ(test.callerWord, 0);
    EXPECT_EQ(test.word, 0);
    EXPECT_EQ(test.distance, 0.0f);
    EXPECT_TRUE(test.partList.empty());

    qzComputeShadow shadow(nullptr);
    // The remaining defaults are a continue flag that is already up, a 512 x 512 map and the
    // identity rotation, so w is 1 and not 0.
    EXPECT_EQ(shadow.goOn, 1);
    EXPECT_EQ(shadow.mapWidth, 512.0f);
    EXPECT_EQ(shadow.mapHeight, 512.0f);
    EXPECT_EQ(shadow.orientation.w, 1.0f);
    EXPECT_EQ(shadow.orientation.x, 0.0f);

    // The casts bring three different message types to their common base, since a braced list in a
    // range loop needs a single element type.
    for (const qzRegisteredName* name :
         {static_cast<const qzRegisteredName*>(&qzMessages::qzRender),
          static_cast<const qzRegisteredName*>(&qzMessages::qzVisTest),
          static_cast<const qzRegisteredName*>(&qzMessages::qzComputeShadow)}) {
        const qzSharedString* registered = FindMessageName(name->Id());
        ASSERT_NE(registered, nullptr) << name->Text();
        EXPECT_EQ(registered->View(), name->String().View());
    }

    EXPECT_EQ(RenderPassMask(0), 1u);
    EXPECT_EQ(RenderPassMask(31), 0x80000000u);
    // Shifting a 32-bit value by 32 or by a negative count is undefined in C++, so passes outside
    // 0 to 31 have to be caught beforehand. They give an empty mask.
    EXPECT_EQ(RenderPassMask(32), 0u);
    EXPECT_EQ(RenderPassMask(-1), 0u);
}

TEST(RenderQueue, VisibilityPassFilesEachAnswerInItsList) {
    ViewedEntity hidden(false, false, {7});  // leaves bytes although not visible
    ViewedEntity plain(true, false);
    ViewedEntity inTable(true, true, {9});  // queued itself in the material table
    ViewedEntity pieces(true, false, {1, 0, 1});
    ViewedEntity after(true, false);
    // The order matters: hidden leaves a 7 behind just before plain is asked. If the list were not
    // emptied in between, plain would be filed as an entity with parts.
    std::vector<qzEntity*> candidates{&hidden, &plain, &inTable, &pieces, &after};

    qzRenderQueue queue;
    qzVisTest test;
    queue.PostVisTest(test, candidates, true);

    // The visible list ignores the render flag: inTable is here because it was seen, although it
    // appears in neither render list.
    EXPECT_EQ(queue.visibleEntities, (std::vector<qzEntity*>{&plain, &inTable, &pieces, &after}));
    // An entity lands here when it is visible, still has its render flag and left no parts. One
    // that left parts goes to partListEntities with a copy of them, so a visible entity is filed
    // in at most one of the two.
    EXPECT_EQ(queue.renderEntities, (std::vector<qzEntity*>{&plain, &after}));
    ASSERT_EQ(queue.partListEntities.size(), 1u);
    EXPECT_EQ(queue.partListEntities[0].entity, &pieces);
    EXPECT_EQ(queue.partListEntities[0].partList, (std::vector<uint8_t>{1, 0, 1}));
    // Every entity was asked with an empty list, whatever the one before it left.
    for (ViewedEntity* entity : {&hidden, &plain, &inTable, &pieces, &after}) {
        ASSERT_EQ(entity->listsSeenAtVisTest.size(), 1u);
        EXPECT_TRUE(entity->listsSeenAtVisTest[0].empty());
    }

    // Without collecting, the visible list is left as it was; filing appends to what is there.
    queue.visibleEntities.clear();
    queue.PostVisTest(test, candidates, false);
    EXPECT_TRUE(queue.visibleEntities.empty());
    // Two entries come from the first pass and two from the second. Whoever runs a new pass has to
    // empty the lists first, or entities are rendered twice.
    EXPECT_EQ(queue.renderEntities.size(), 4u);
    queue.EmptyRenderLists(false);
    EXPECT_TRUE(queue.renderEntities.empty());
    EXPECT_TRUE(queue.partListEntities.empty());
}

TEST(RenderQueue, EachEntityGetsItsOwnPartListBackAndClearedRendersGetNothing) {
    std::vector<const qzEntity*> order;
    ViewedEntity plainA(true, false);
    ViewedEntity piecesA(true, false, {1, 2});
    ViewedEntity inTable(true, true);
    ViewedEntity plainB(true, false);
    ViewedEntity piecesB(true, false, {3});
    // All five write to one vector, which makes the order across both lists visible.
    for (ViewedEntity* entity : {&plainA, &piecesA, &inTable, &plainB, &piecesB}) {
        entity->renderOrder = &order;
    }
    std::vector<qzEntity*> candidates{&plainA, &piecesA, &inTable, &plainB, &piecesB};

    qzRenderQueue queue;
    qzVisTest test;
    queue.PostVisTest(test, candidates, false);
    qzRender message;
    // The caller fills in the pass number and its mask together; for pass 3 the mask is 8.
    message.pass = 3;
    message.passMask = RenderPassMask(3);
    queue.DispatchRender(message);

    // Plain entities first, in their order, then those with part lists.
    EXPECT_EQ(order, (std::vector<const qzEntity*>{&plainA, &plainB, &piecesA, &piecesB}));
    // The outer braces hold one empty list, so this expects exactly one render message without
    // parts, not the absence of messages.
    EXPECT_EQ(plainA.rendered, (std::vector<std::vector<uint8_t>>{{}}));
    EXPECT_EQ(piecesA.rendered, (std::vector<std::vector<uint8_t>>{{1, 2}}));
    // A list of only 3 shows that the parts of piecesA were replaced and not added to, which would
    // have given 1, 2, 3.
    EXPECT_EQ(piecesB.rendered, (std::vector<std::vector<uint8_t>>{{3}}));
    EXPECT_TRUE(inTable.rendered.empty());
    // The message comes back with an empty list, so the caller can send it again without clearing
    // it.
    EXPECT_TRUE(message.partList.empty());
}

TEST(RenderQueue, NullEntitiesAreReportedAndSkipped) {
    ViewedEntity entity(true, false);
    qzRenderQueue queue;
    // The lists are filled by hand because PostVisTest is not needed to reach this case. The null
    // stands first, so the valid entity behind it shows that the loop carries on.
    queue.renderEntities = {nullptr, &entity};
    queue.partListEntities.push_back({nullptr, {1}});

    LogCapture log;
    qzRender message;
    queue.DispatchRender(message);
    // One report comes from each list, so both loops have to make the check.
    EXPECT_EQ(log.Count(u"Invalid entity in scene"), 2u);
    EXPECT_EQ(entity.rendered.size(), 1u);
}

TEST(RenderQueue, PrintVisLogsEveryAnswer) {
    VariableScope printVis(u"PrintVis", u"1");
    // This entity clears its render flag, so the logged Render = 0 shows that the line is written
    // after the entity has answered, not before.
    ViewedEntity shown(true, true);
    std::vector<qzEntity*> candidates{&shown};
    LogCapture log;
    qzRenderQueue queue;
    qzVisTest test;
    queue.PostVisTest(test, candidates, false);
    EXPECT_EQ(log.Count(u"Posting Vis to ViewedEntity. Visible = 1, Render = 0"), 1u);
}

TEST(MaterialTable, PartsGroupByMaterialAndPartInTheOrderAdded) {
    qzMaterialTable table;
    // Three buckets make 0 to 2 the valid material indices. AddPart does not grow the table; it
    // refuses index 3 with false and leaves the count alone.
    table.ResizeBuckets(3);
    EXPECT_TRUE(table.AddPart(2, Part(0x10), Object(1), 5));
    EXPECT_TRUE(table.AddPart(0, Part(0x10), Object(1), 6));
    EXPECT_TRUE(table.AddPart(2, Part(0x20), Object(2), 5));
    EXPECT_TRUE(table.AddPart(2, Part(0x10), Object(3), 7));
    EXPECT_FALSE(table.AddPart(3, Part(0x10), Object(4), 5));  // no such material

    // The count is of single items, not of groups: bucket 2 holds three items in two groups and
    // bucket 0 holds one.
    EXPECT_EQ(table.queuedItems, 4);
    EXPECT_TRUE(table.buckets[1].parts.empty());
    ASSERT_EQ(table.buckets[2].parts.size(), 2u);
    // Items are grouped by bucket and then by part, so part 0x10 in bucket 0 has a separate list.
    // The technique is not part of the key: 5 and 7 share this group.
    const std::vector<qzMaterialItem>& shared = table.buckets[2].parts.at(Part(0x10));
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].object, Object(1));
    EXPECT_EQ(shared[1].object, Object(3));
    EXPECT_EQ(shared[1].technique, 7);
    EXPECT_EQ(shared[1].word, 0);
    EXPECT_EQ(table.buckets[0].parts.at(Part(0x10)).size(), 1u);
}

TEST(MaterialTable, ResetEmptiesItemsAndKeepsBucketsClearMaterialsDropsThem) {
    qzMaterialTable table;
    EXPECT_EQ(table.queuedItems, 0);
    EXPECT_EQ(table.instanceUseCount, 0);
    EXPECT_EQ(table.instanceRegion, nullptr);
    table.ClearMaterials();  // nothing to destroy
    EXPECT_EQ(table.BucketCount(), 0u);
    EXPECT_EQ(table.BucketCapacity(), 0u);

    table.ResizeBuckets(2);
    // The address is made up and serves only to be recognised later, so no step of this test may
    // dereference or destroy it.
    auto* material = reinterpret_cast<qzShaderInstance*>(0x40);
    table.buckets[1].material = material;
    table.AddPart(1, Part(1), Object(1), 0);
    table.InsertAlpha(Object(1), 4.0f);
    // Reset empties the queued items, the alpha list and the count, but the buckets stay with
    // their materials, so indices into the table remain valid.
    table.Reset();
    EXPECT_EQ(table.queuedItems, 0);
    EXPECT_TRUE(table.alphaList.empty());
    ASSERT_EQ(table.BucketCount(), 2u);
    EXPECT_TRUE(table.buckets[1].parts.empty());
    EXPECT_EQ(table.buckets[1].material, material);

    // Shrinking to zero has to give the storage back as well. A plain resize of a vector would
    // leave its capacity in place.
    table.ResizeBuckets(0);
    EXPECT_EQ(table.BucketCount(), 0u);
    EXPECT_EQ(table.BucketCapacity(), 0u);
}

TEST(MaterialTable, AlphaListStaysNearestFirstWithNewestFirstAmongEquals) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<float> distances;     // inserted as objects 1, 2, 3...
        std::vector<uintptr_t> expected;  // objects, nearest first
    };
    // A new entry goes in front of the first one that is not nearer: with 1, 2, 3 present, another
    // 2 lands before the old 2 and gives 1, 4, 2, 3. Comparisons with NaN are false, so it needs a
    // rule of its own; it sorts behind 9, and a later NaN goes before an earlier one.
    const Case cases[] = {
        {"one entry", {5.0f}, {1}},
        {"ascending", {1.0f, 2.0f, 3.0f}, {1, 2, 3}},
        {"descending", {3.0f, 2.0f, 1.0f}, {3, 2, 1}},
        {"equal distances put the newest first", {2.0f, 2.0f, 2.0f}, {3, 2, 1}},
        {"an equal distance goes before its equals only", {1.0f, 2.0f, 3.0f, 2.0f}, {1, 4, 2, 3}},
        {"zero and negative", {0.0f, -1.0f, 0.0f}, {2, 3, 1}},
        {"not a number counts as farthest", {nan, 1.0f, 9.0f, nan}, {2, 3, 4, 1}},
    };
    for (const Case& c : cases) {
        qzMaterialTable table;
        for (size_t i = 0; i < c.distances.size(); ++i) {
            // Objects are numbered from 1 in the order of insertion, so the expected lists can be
            // read as insertion numbers.
            table.InsertAlpha(Object(i + 1), c.distances[i]);
        }
        std::vector<uintptr_t> objects;
        for (const qzAlphaEntry& entry : table.alphaList) {
            objects.push_back(reinterpret_cast<uintptr_t>(entry.object));
        }
        EXPECT_EQ(objects, c.expected) << c.name;
    }
}

TEST(RenderQueue, ACopyHasListsAndBucketsOfItsOwn) {
    ViewedEntity a(true, false);
    ViewedEntity b(true, false);
    qzRenderQueue source;
    source.visibleEntities = {&a};
    source.renderEntities = {&a, &b};
    source.partListEntities.push_back({&b, {4, 5}});
    source.countWord = 77;
    source.materialTable.ResizeBuckets(1);
    source.materialTable.AddPart(0, Part(1), Object(1), 2);
    source.materialTable.InsertAlpha(Object(1), 3.0f);
    source.materialTable.instanceUseCount = 2;
    // Any address would do here; the copy is only expected to hold the same pointer, so the region
    // itself is shared and not duplicated.
    source.materialTable.instanceRegion = &source;
    source.materialTable.spareWord = 9;

    qzRenderQueue copy;
    copy.CopyFrom(source);
    EXPECT_EQ(copy.countWord, 77);
    EXPECT_EQ(copy.renderEntities, source.renderEntities);
    EXPECT_EQ(copy.partListEntities[0].partList, (std::vector<uint8_t>{4, 5}));
    EXPECT_EQ(copy.materialTable.queuedItems, 1);
    EXPECT_EQ(copy.materialTable.instanceUseCount, 2);
    EXPECT_EQ(copy.materialTable.instanceRegion, &source);
    EXPECT_EQ(copy.materialTable.spareWord, 9);
    EXPECT_EQ(copy.materialTable.alphaList.size(), 1u);
    EXPECT_EQ(copy.materialTable.buckets[0].parts.at(Part(1)).size(), 1u);

    // Everything in the copy is emptied while the source is still alive. If a list, bucket or part
    // map were shared, the sizes checked below would drop too.
    copy.EmptyRenderLists(true);
    copy.partListEntities.clear();
    copy.materialTable.Reset();
    copy.materialTable.ClearMaterials();
    EXPECT_EQ(source.visibleEntities.size(), 1u);
    EXPECT_EQ(source.renderEntities.size(), 2u);
    EXPECT_EQ(source.partListEntities.size(), 1u);
    EXPECT_EQ(source.materialTable.queuedItems, 1);
    EXPECT_EQ(source.materialTable.alphaList.size(), 1u);
    // A fatal check, because the next line indexes the first bucket and would read past the end if
    // there were none.
    ASSERT_EQ(source.materialTable.BucketCount(), 1u);
    EXPECT_EQ(source.materialTable.buckets[0].parts.size(), 1u);
}

TEST(MaterialTable, TheCurrentTableIsSwappedAndPutBack) {
    qzMaterialTable outer;
    qzMaterialTable inner;
    // Setting the table returns the one that was current, and the caller keeps it to put it back.
    // Nested users therefore restore in reverse order.
    qzMaterialTable* before = SetCurrentMaterialTable(&outer);
    qzMaterialTable* saved = SetCurrentMaterialTable(&inner);
    EXPECT_EQ(saved, &outer);
    EXPECT_EQ(CurrentMaterialTable(), &inner);
    SetCurrentMaterialTable(saved);
    EXPECT_EQ(CurrentMaterialTable(), &outer);
    // Both tables live on this test's stack, so the earlier pointer has to return before they go
    // out of scope, or the current table would dangle.
    SetCurrentMaterialTable(before);
}
