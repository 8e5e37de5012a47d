/*
 * Tests a tree of time factors in which a node's effective scale is its own factor times those of
 * its ancestors. Setting a node makes its descendants re-apply their own factors, so that values
 * cached from the effective scale stay current. The remaining tests change the tree by adding,
 * moving, removing and destroying nodes, and check that parent and child links agree afterwards.
 */
#include "foundation/time_scale.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Caches its effective scale when told to re-apply its factor, as a sound caches its
// playback rate.
class CachingScaled : public qzTimeScaled {
public:
    // Sets the factor directly, so calls stays 0 and cached stays at -1 until the tree calls
    // SetScale.
    explicit CachingScaled(float own) { scale_ = own; }
    void SetScale(float factor) override {
        // The factor must be stored before the cache is filled, as the effective scale includes
        // it.
        scale_ = factor;
        ++calls;
        cached = EffectiveScale();
    }
    float GetScale() const override { return EffectiveScale(); }

    int calls = 0;
    float cached = -1.0f;
};

// root (0.5) -> middle (0.5) -> leaf (2), and root -> sibling (3).
struct TimeScaleTree : ::testing::Test {
    void SetUp() override {
        root.SetScale(0.5f);
        middle.SetScale(0.5f);
        root.AddChild(&middle);
        middle.AddChild(&leaf);
        root.AddChild(&sibling);
        // Building the tree already made the children re-apply their factors; the tests count from
        // here.
        leaf.calls = sibling.calls = 0;
    }
    qzTimeScale root;
    qzTimeScale middle;
    CachingScaled leaf{2.0f};
    CachingScaled sibling{3.0f};
};

TEST_F(TimeScaleTree, EffectiveScaleIsTheProductUpTheTree) {
    EXPECT_FLOAT_EQ(root.GetScale(), 0.5f);
    EXPECT_FLOAT_EQ(middle.GetScale(), 0.25f);
    EXPECT_FLOAT_EQ(leaf.GetScale(), 0.5f);
    EXPECT_FLOAT_EQ(sibling.GetScale(), 1.5f);
    EXPECT_FLOAT_EQ(leaf.cached, 0.5f);  // AddChild had the leaf re-apply its factor
}

TEST_F(TimeScaleTree, SettingANodeTellsEveryDescendantOnceWithItsOwnFactor) {
    // Zero is the hard case: the own factors must survive it, since they could not be worked back
    // out of a product of zero. With root at 2 the leaf then gets 2 * 0.5 * 2 = 2.
    root.SetScale(0.0f);
    EXPECT_EQ(leaf.calls, 1);
    EXPECT_EQ(sibling.calls, 1);
    EXPECT_FLOAT_EQ(leaf.OwnScale(), 2.0f);
    EXPECT_FLOAT_EQ(sibling.OwnScale(), 3.0f);
    EXPECT_EQ(leaf.GetScale(), 0.0f);
    EXPECT_EQ(leaf.cached, 0.0f);
    EXPECT_EQ(middle.GetScale(), 0.0f);

    root.SetScale(2.0f);
    EXPECT_FLOAT_EQ(leaf.cached, 2.0f);
    EXPECT_FLOAT_EQ(sibling.cached, 6.0f);
}

TEST_F(TimeScaleTree, RemovedChildIsToldWhileStillUnderItsParent) {
    root.RemoveChild(&sibling);
    EXPECT_EQ(sibling.calls, 1);
    EXPECT_FLOAT_EQ(sibling.cached, 1.5f);  // still includes the former parent's scale
    EXPECT_EQ(sibling.Parent(), nullptr);
    EXPECT_FLOAT_EQ(sibling.GetScale(), 3.0f);
    ASSERT_EQ(root.Children().size(), 1u);
    root.SetScale(1.0f);
    // After removal, changes at the former parent no longer reach the child.
    EXPECT_EQ(sibling.calls, 1);
}

TEST_F(TimeScaleTree, AddingAChildAgainListsItOnce) {
    root.AddChild(&sibling);
    EXPECT_EQ(sibling.calls, 1);
    EXPECT_EQ(root.Children().size(), 2u);
    root.RemoveChild(&sibling);
    EXPECT_EQ(root.Children().size(), 1u);  // nothing left that points at a detached child
}

TEST_F(TimeScaleTree, AddingAChildUnderAnotherNodeMovesIt) {
    middle.AddChild(&sibling);
    EXPECT_EQ(sibling.Parent(), &middle);
    EXPECT_EQ(root.Children().size(), 1u);
    // The own factor 3 times middle's effective 0.25, which already includes root.
    EXPECT_FLOAT_EQ(sibling.GetScale(), 0.75f);
    sibling.calls = 0;
    middle.SetScale(1.0f);
    EXPECT_EQ(sibling.calls, 1);
}

TEST(TimeScale, WhicheverSideGoesFirstUnlinksThePair) {
    qzTimeScale root;
    auto child = std::make_unique<CachingScaled>(0.5f);
    auto node = std::make_unique<qzTimeScale>();
    root.AddChild(child.get());
    root.AddChild(node.get());
    // The child goes first here and must take itself off root's list, or the next SetScale would
    // call into freed memory.
    child.reset();
    ASSERT_EQ(root.Children().size(), 1u);
    root.SetScale(0.5f);  // would reach the destroyed child

    CachingScaled grandchild(4.0f);
    node->AddChild(&grandchild);
    // Now the parent goes first, and the surviving child falls back to its own factor alone.
    node.reset();
    EXPECT_EQ(grandchild.Parent(), nullptr);
    EXPECT_FLOAT_EQ(grandchild.GetScale(), 4.0f);
}

}  // namespace
