// Skeleton files, playback (loops, fades, blends, root motion) and the bone matrices handed to
// the body mesh.
#include "model/animation/skeleton.h"

#include "../../log_capture.h"
#include "animation_fixture.h"

#include <cmath>
#include <filesystem>

namespace {

// Each test writes small skeleton and animation files into the test folder, loads them through
// qzSkeleton and qzAnimation, and compares the play records and bone matrices with values worked
// out by hand. An animation is first bound to the skeleton, then played, and its pose reaches
// BoneMatrices at the next Update. Render passes those matrices on to a RecordingBody, which
// stands in for the mesh. Most tests use the four-bone chain that the fixture writes, with held
// keys where the time within the animation should not matter.
constexpr qzVector3 kX{1.0f, 0.0f, 0.0f};
constexpr qzVector3 kY{0.0f, 1.0f, 0.0f};
constexpr qzVector3 kZ{0.0f, 0.0f, 1.0f};

// A chain A -> B (A along +X, so its bind frame is turned; B along +Z) beside an armature
// node whose first child is the root bone.
std::vector<SkeletonBoneRecord> ChainBones() {
    // The indices run depth first, 0 to 3, the same numbers a version 1 file gets from its bone
    // order. B reaches from (2, 0, 0) to (2, 0, 3), so its middle, (2, 0, 1.5), is the pivot used
    // by the blending test.
    return {BoneRecord("A", 0, {0, 0, 0}, {2, 0, 0}, {BoneRecord("B", 1, {2, 0, 0}, {2, 0, 3})}),
            BoneRecord("Armature", 2, {0, 0, 0}, {0, 1, 0},
                       {BoneRecord("Root", 3, {0, 1, 0}, {0, 2, 0})})};
}

// An animation holding each track at one key for `frames` frames of `duration`.
std::vector<uint8_t> HeldAnimation(const std::vector<std::string>& tracks,
                                   const std::vector<AnimationKey>& keys, int frames = 2,
                                   float duration = 1.0f) {
    // The frames are identical, so the sampled pose is the same at any time and a test sees just
    // the effect of weights and bone chaining.
    return EncodeAnimation(
        tracks, std::vector<AnimationFrameRecord>(static_cast<size_t>(frames), {duration, keys}));
}

// The first argument is applied first: Product(b, world) turns and moves a point by the bone and
// then by the world.
qzMatrix Product(const qzMatrix& first, const qzMatrix& then) {
    return MatrixMultiply(first, then);
}

class SkeletonTest : public AnimationFilesTest {
protected:
    void SetUp() override {
        AnimationFilesTest::SetUp();
        // Version 2 is the lowest that stores tails. From a version 1 file they would read as
        // zero, and the pivots, taken as half the tail, with them.
        Write("Chain.QZSK", EncodeSkeleton(ChainBones(), 2));
    }
};

TEST_F(SkeletonTest, ReadsTheDemoFigure) {
    const std::filesystem::path built = std::filesystem::path(QZ_DATA_DIR) / "Characters/Figure";
    // The copies keep the folder path of the built files because the skeleton and the animations
    // are opened below by that relative name, with backslashes. copy_file throws when a built file
    // is missing, so the test stops there.
    std::filesystem::create_directories(folder_ / "Characters/Figure");
    for (const char* name : {"Body.QZSK", "Walk.QZA", "Wave.QZA"}) {
        std::filesystem::copy_file(built / name, folder_ / "Characters/Figure" / name);
    }
    qzSkeleton skeleton(u"Characters\\Figure\\Body.QZSK", nullptr);
    ASSERT_EQ(skeleton.BoneCount(), 8);
    // The root bone is the hips, the child of the single top-level bone "Figure", and not the
    // top-level bone itself.
    ASSERT_NE(skeleton.RootBone(), nullptr);
    EXPECT_EQ(skeleton.RootBone()->name.View(), u"Hips");
    ExpectNear(skeleton.RootBone()->parentOffset, {0.0f, 0.9f, 0.0f});
    const qzBone* leg = skeleton.FindBone(u"legr");
    ASSERT_NE(leg, nullptr);
    EXPECT_EQ(leg->index, 7);  // depth first
    EXPECT_EQ(skeleton.FindBone(u"Tail"), nullptr);

    // The walk moves the root one unit per second; GetRootMotion answers the change since it
    // was last asked, also across the loop point, and the hips stay where they are.
    qzAnimation walk(u"Characters\\Figure\\Walk.QZA", true);
    qzAnimation wave(u"Characters\\Figure\\Wave.QZA", true);
    skeleton.BindAnimation(&walk);
    skeleton.BindAnimation(&wave);
    skeleton.PlayAnimation(&walk, 0.0f, -1, 0.0f, 1.0f);
    float travelled = 0.0f;
    // Twelve updates of 0.25 make 3 seconds, and motion is asked for after each second update, so
    // each answer covers 0.5 seconds and the six answers add up to 3 units.
    for (int update = 1; update <= 12; ++update) {
        skeleton.Update(0.25f);
        if (update % 2 == 0) {
            const qzVector3 motion = skeleton.GetRootMotion();
            ExpectNear(motion, {0.0f, 0.0f, 0.5f});
            travelled += motion.z;
        }
        ExpectNear(MatrixTranslation(skeleton.BoneMatrices()[skeleton.RootBone()->index]),
                   kZeroVector3, 1e-4f);
    }
    EXPECT_NEAR(travelled, 3.0f, 1e-4f);
    // The walk has five frames of 0.25 and one loop crosses the four steps between them. The wrap
    // comes on the update after the end is reached, here the fifth and the ninth, so three seconds
    // count two completed loops, not three.
    EXPECT_EQ(skeleton.PlayList()[0]->loopsCompleted, 2.0f);
    EXPECT_EQ(skeleton.GetTopAnimation(), &walk);
    // With a fade of 0 the wave has full weight at its first update, which is when the walk below
    // it leaves the list.
    skeleton.PlayAnimation(&wave, 0.0f, 1, 0.0f, 1.0f);
    skeleton.Update(0.1f);
    EXPECT_EQ(skeleton.PlayList().size(), 1u);  // the wave took over at full weight
    EXPECT_NEAR(skeleton.GetTopAnimationTime(), 0.1f, 1e-6f);

    // Root motion off: the hips carry the walk in their pose and nothing is collected.
    skeleton.SetRootMotion(false);
    skeleton.PlayAnimation(&walk, 0.0f, -1, 0.0f, 1.0f);
    // The answer is thrown away on purpose. It empties whatever was collected earlier, so the zero
    // expected after the next Update speaks for that update alone.
    skeleton.GetRootMotion();
    skeleton.Update(0.5f);
    ExpectNear(skeleton.GetRootMotion(), kZeroVector3);
    const qzVector3 hips = MatrixTranslation(skeleton.BoneMatrices()[skeleton.RootBone()->index]);
    EXPECT_GT(hips.z, 0.2f);  // walked on in the pose
    EXPECT_NEAR(hips.x, 0.0f, 1e-4f);
}

TEST_F(SkeletonTest, ReadsEveryVersionsFields) {
    std::vector<SkeletonBoneRecord> bones = ChainBones();
    bones[0].pivot = {0, 0, 1};
    bones[0].pivotSwitch = {1, 0, 0};
    bones[0].extraVector = {7, 7, 7};
    for (uint32_t version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        std::vector<SkeletonBoneRecord> stored = bones;
        if (version == 1) {
            std::swap(stored[0].index, stored[1].index);  // not written: the file order counts
        }
        Write("Versions.QZSK", EncodeSkeleton(stored, version));
        qzSkeleton skeleton(u"Versions.QZSK", nullptr);
        ASSERT_EQ(skeleton.BoneCount(), 4);
        const qzBone& a = skeleton.TopLevelBones()[0];
        const qzBone& root = *skeleton.RootBone();
        EXPECT_EQ(root.name.View(), u"Root");
        EXPECT_EQ(root.index, 3);
        EXPECT_EQ(a.children[0].index, 1);
        // Version 1 has no tail, so its pivot below is zero as well. In versions 2 and 3 the pivot
        // is half the tail, (1, 0, 0).
        EXPECT_EQ(a.tail, version >= 2 ? (qzVector3{2, 0, 0}) : kZeroVector3);
        EXPECT_EQ(root.parentOffset, kZeroVector3);
        EXPECT_EQ(a.extraVector, version >= 3 ? (qzVector3{7, 7, 7}) : kZeroVector3);
        // From version 4 the pivot (0, 0, 1) in A's frame is A's forward direction, +X.
        ExpectNear(a.pivotPoint, version >= 4 ? qzVector3{1, 0, 0} : Vector3Scale(a.tail, 0.5f));
    }
}

TEST_F(SkeletonTest, RefusesDamagedFilesAndLeavesNoBones) {
    const std::vector<uint8_t> good = EncodeSkeleton(ChainBones(), 2);
    // Returns a copy of the good file with the four bytes at the given offset replaced, lowest
    // byte first, so each case damages a single field.
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
        return bytes;
    };
    // Offsets: kind 7, version 11, top-level count 19, bone A's index 52 and child count 56.
    std::vector<SkeletonBoneRecord> hundredAndOne{BoneRecord("Top", 0, {}, {0, 1, 0})};
    // One top bone with 100 children makes 101 bones, one more than a skeleton accepts.
    for (int i = 1; i <= 100; ++i) {
        hundredAndOne[0].children.push_back(BoneRecord("Bone", i, {}, {0, 1, 0}));
    }
    const std::u16string invalid = u"Bad.QZSK is not a valid skeleton";
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::u16string line;
    };
    // The values sit close to the limits. The magic case changes one bit of the "Z"; versions 0
    // and 5 lie just outside 1 to 4; index 4 is the first past four bones; 0xFFFFFFFF reads as -1;
    // and index 1 for A collides with B. Wrong kind and too many bones have log lines of their
    // own, the other faults share one.
    const Case cases[] = {
        {"short", {'Q', 'Z', '2', 0, 0}, invalid},
        {"magic", with(0, 0x00325A51 ^ 0x100), invalid},
        {"kind", with(7, 5), u"Bad.QZSK is not a skeleton"},
        {"version 0", with(11, 0), invalid},
        {"version 5", with(11, 5), invalid},
        {"top-level count", with(19, 0xFFFFFFFF), invalid},
        {"index past the bones", with(52, 4), invalid},
        {"negative index", with(52, 0xFFFFFFFF), invalid},
        {"index used twice", with(52, 1), invalid},
        {"child count", with(56, 1000), invalid},
        {"cut", {good.begin(), good.end() - 2}, invalid},
        {"101 bones", EncodeSkeleton(hundredAndOne, 2), u"Bad.QZSK has more than 100 bones"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("Bad.QZSK", c.bytes);
        // The capture has to exist before the skeleton, since the file is read, and the refusal
        // logged, in the constructor.
        LogCapture log;
        RecordingBody body;
        qzSkeleton skeleton(u"Bad.QZSK", &body);
        EXPECT_EQ(log.Count(c.line), 1u);
        EXPECT_EQ(skeleton.BoneCount(), 0);
        EXPECT_EQ(skeleton.RootBone(), nullptr);
        EXPECT_TRUE(skeleton.TopLevelBones().empty());
        // A skeleton that failed to load must still take Update and Render. The body is drawn
        // once, but without bones no WorldArray is set on it.
        skeleton.Update(0.1f);
        skeleton.Render(kIdentityMatrix, 0, 0);
        EXPECT_EQ(body.renders, 1);
        EXPECT_EQ(body.Matrix(u"WorldArray"), nullptr);
    }
    // Taking one child away leaves 1 + 99 = 100 bones, the largest number that loads.
    hundredAndOne[0].children.pop_back();
    Write("Hundred.QZSK", EncodeSkeleton(hundredAndOne, 2));
    EXPECT_EQ(qzSkeleton(u"Hundred.QZSK", nullptr).BoneCount(), 100);
}

TEST_F(SkeletonTest, ATwoBoneChainGivesTheProductOfItsKeys) {
    // A: 90 degrees about Z at (1, 0, 0); B: 90 degrees about X at (0, 2, 0) in A's frame.
    Write("Chain.QZA",
          HeldAnimation({"A", "B"}, {{{1, 0, 0}, Turn(kZ, 90)}, {{0, 2, 0}, Turn(kX, 90)}}));
    qzAnimation animation(u"Chain.QZA", true);
    RecordingBody body;
    qzSkeleton skeleton(u"Chain.QZSK", &body);
    // Binding has to come before playing: PlayAnimation adds no record for an animation that is
    // not bound.
    skeleton.BindAnimation(&animation);
    skeleton.PlayAnimation(&animation, 0.0f, -1, 0.0f, 1.0f);
    skeleton.Update(0.25f);
    // Written row by row with the translation in the last column. B's origin (0, 2, 0) is turned
    // by A to (-2, 0, 0) and then moved by (1, 0, 0), which gives the -1 in b.
    const qzMatrix a{0, -1, 0, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const qzMatrix b{0, 0, 1, -1, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
    ExpectNear(skeleton.BoneMatrices()[0], a);
    ExpectNear(skeleton.BoneMatrices()[1], b);
    // Bones without a track rest where they are.
    ExpectNear(skeleton.BoneMatrices()[2], kIdentityMatrix);
    ExpectNear(skeleton.BoneMatrices()[3], kIdentityMatrix);

    // The body receives world x bone matrix, in one array its variables point into.
    const qzMatrix world = MatrixFromTranslation({10, 0, 0});
    skeleton.Render(world, 0, 0);
    EXPECT_EQ(body.renders, 1);
    // The body gets one variable for each of the 100 bones a skeleton may have, although this one
    // has four. Matrix 1 starts 16 floats after matrix 0.
    EXPECT_EQ(body.variables.Records().size(), 100u);
    const float* first = body.Matrix(u"WorldArray");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(body.Matrix(u"WorldArray[1]"), first + 16);
    qzMatrix received;
    std::copy(first + 16, first + 32, received.m);
    // The bone goes first and the world second, so the translation is (-1, 0, 0) + (10, 0, 0) =
    // (9, 0, 0).
    ExpectNear(received, Product(b, world));

    body.passMask = 2;  // not drawn in pass 0: nothing is set or drawn
    skeleton.Render(world, 0, 0);
    skeleton.Render(world, 40, 0);
    EXPECT_EQ(body.renders, 1);
}

TEST_F(SkeletonTest, LoopsRunTheirFramesAndRestOnTheLast) {
    std::vector<AnimationFrameRecord> frames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back({0.25f, {{{static_cast<float>(i), 0, 0}, {}}}});
    }
    Write("Count.QZA", EncodeAnimation({"A"}, frames));
    qzAnimation animation(u"Count.QZA", true);
    qzSkeleton skeleton(u"Chain.QZSK", nullptr);
    skeleton.BindAnimation(&animation);
    skeleton.PlayAnimation(&animation, 0.0f, 2, 0.0f, 1.0f);
    // The reference is read after playback has ended, which works because a finished record stays
    // in the play list and goes on holding its last pose.
    const qzAnimationPlay& record = *skeleton.PlayList()[0];
    // Update 4 ends exactly at 1.0 and still shows key 3. Update 5 wraps to key 0 and takes one
    // loop off. Update 9 would wrap again, but no loop is left, so the record rests on key 4, a
    // key that is never shown while loops remain.
    const int32_t keys[] = {0, 1, 2, 3, 0, 1, 2, 3, 4, 4, 4};
    const int32_t loops[] = {2, 2, 2, 2, 1, 1, 1, 1, 0, 0, 0};
    for (int update = 0; update < 11; ++update) {
        skeleton.Update(0.25f);
        SCOPED_TRACE(update);
        EXPECT_EQ(record.keyIndex, keys[update]);
        EXPECT_EQ(record.loops, loops[update]);
    }
    // Just the one wrap counts as completed; running out at the end of the second loop does not
    // add to it.
    EXPECT_EQ(record.loopsCompleted, 1.0f);
    EXPECT_FALSE(skeleton.IsAnimating());
    ExpectNear(MatrixTranslation(skeleton.BoneMatrices()[0]), {4, 0, 0});
}

TEST_F(SkeletonTest, FadesAndBlendsByEffectiveWeight) {
    Write("Rest.QZA", HeldAnimation({"A", "B"}, {{{0, 0, 0}, {}}, {{0, 0, 0}, {}}}));
    Write("Reach.QZA", HeldAnimation({"A", "B"}, {{{4, 0, 0}, {}}, {{0, 0, 0}, Turn(kX, 90)}}));
    qzAnimation rest(u"Rest.QZA", true);
    qzAnimation reach(u"Reach.QZA", true);
    qzSkeleton skeleton(u"Chain.QZSK", nullptr);
    skeleton.BindAnimation(&rest);
    skeleton.BindAnimation(&reach);
    skeleton.PlayAnimation(&rest, 0.0f, -1, 0.0f, 1.0f);
    skeleton.PlayList()[0]->weight = 0.3f;  // the bottom record's weight changes nothing
    skeleton.PlayAnimation(&reach, 0.0f, -1, 0.5f, 1.0f);
    // 0.125 of a 0.5 second fade gives the weight 0.25.
    skeleton.Update(0.125f);
    EXPECT_EQ(skeleton.PlayList()[1]->effectiveWeight, 0.25f);
    // A quarter of the way: A's translation, B's turn, and B's pivot between its two poses.
    ExpectNear(MatrixTranslation(skeleton.BoneMatrices()[0]), {1, 0, 0});
    ExpectSameRotation(QuaternionFromMatrix3(skeleton.BoneMatrices()[1]), Turn(kX, 22.5f));
    // The blend carries the pivot along the straight line between its two poses: a quarter of the
    // way from (2, 0, 1.5) to (6, -1.5, 0) is (3, -0.375, 1.125). Blending the matrix translations
    // alone would not promise this point.
    const qzVector3 restPivot{2, 0, 1.5f};
    const qzVector3 reachPivot{6, -1.5f, 0};  // (2, 0, 1.5) turned about X, then moved by A
    ExpectNear(skeleton.BoneMatrices()[1].TransformPoint(restPivot),
               Vector3LerpClamped(restPivot, reachPivot, 0.25f), 1e-4f);

    const float weights[] = {0.5f, 0.75f, 1.0f};
    for (float weight : weights) {
        skeleton.Update(0.125f);
        EXPECT_EQ(skeleton.PlayList().back()->effectiveWeight, weight);
    }
    // Full weight reached in that update: the record below is gone.
    ASSERT_EQ(skeleton.PlayList().size(), 1u);
    EXPECT_EQ(skeleton.GetTopAnimation(), &reach);
    ExpectNear(MatrixTranslation(skeleton.BoneMatrices()[0]), {4, 0, 0});
}

TEST_F(SkeletonTest, CallerRecordsKeepTheirFieldsAndStayTheCallers) {
    Write("Rest.QZA", HeldAnimation({"A"}, {{{0, 0, 0}, {}}}));
    Write("Lift.QZA", HeldAnimation({"A"}, {{{0, 2, 0}, {}}}));
    qzAnimation rest(u"Rest.QZA", true);
    qzAnimation lift(u"Lift.QZA", true);
    // The play list points at this record and Update writes into it. It is declared before the
    // skeleton and so is destroyed after it.
    qzAnimationPlay record;
    record.animation = &lift;
    record.weight = 0.5f;
    record.loops = 3;
    record.exclusive = 1;
    qzSkeleton skeleton(u"Chain.QZSK", nullptr);
    skeleton.BindAnimations({&record});
    skeleton.BindAnimation(&rest);
    // The rest pose must be played first: the lift then lies above it and blends with its own
    // weight, 0.5, which puts A at half of (0, 2, 0).
    skeleton.PlayAnimation(&rest, 0.0f, -1, 0.0f, 1.0f);
    skeleton.PlayAnimations({&record, &record});
    ASSERT_EQ(skeleton.PlayList().size(), 2u);  // once, however often it is handed over
    skeleton.Update(0.1f);
    EXPECT_EQ(record.effectiveWeight, 0.5f);
    EXPECT_EQ(record.loops, 3);
    ExpectNear(MatrixTranslation(skeleton.BoneMatrices()[0]), {0, 1, 0});

    // Unbinding drops every record that plays through the binding, the caller's too.
    skeleton.UnbindAnimation(&lift);
    EXPECT_FALSE(skeleton.IsBound(&lift));
    ASSERT_EQ(skeleton.PlayList().size(), 1u);
    EXPECT_EQ(record.binding, nullptr);
    skeleton.PlayAnimation(&lift, 0.0f, -1, 0.0f, 1.0f);  // unbound: nothing
    EXPECT_EQ(skeleton.PlayList().size(), 1u);
    skeleton.Update(0.1f);
    skeleton.ClearAnimations();
    EXPECT_EQ(skeleton.GetTopAnimation(), nullptr);
    EXPECT_EQ(skeleton.GetTopAnimationTime(), 0.0f);
}

TEST_F(SkeletonTest, AnimationsWithoutFramesOrDurationDoNotStall) {
    // Two kinds of animation have no length: one without frames, which leaves the bone at rest on
    // key 0, and one whose frames have duration 0, where time can never move past the end.
    Write("Empty.QZA", EncodeAnimation({"A"}, {}));
    Write("Still.QZA", HeldAnimation({"A"}, {{{1, 0, 0}, {}}}, 3, 0.0f));
    Write("Walk.QZA", HeldAnimation({"A"}, {{{1, 0, 0}, {}}}, 5, 0.25f));
    qzAnimation empty(u"Empty.QZA", true);
    qzAnimation still(u"Still.QZA", true);
    qzAnimation walk(u"Walk.QZA", true);
    qzSkeleton skeleton(u"Chain.QZSK", nullptr);
    for (qzAnimation* animation : {&empty, &still, &walk}) {
        skeleton.BindAnimation(animation);
    }

    skeleton.PlayAnimation(&empty, 0.0f, -1, 0.0f, 1.0f);
    skeleton.Update(1.0f);
    EXPECT_EQ(skeleton.PlayList()[0]->keyIndex, 0);
    ExpectNear(skeleton.BoneMatrices()[0], kIdentityMatrix);

    skeleton.PlayAnimation(&still, 0.0f, -1, 0.0f, 1.0f);
    for (int update = 0; update < 3; ++update) {
        skeleton.Update(0.1f);
    }
    // At most one loop may be counted per update. Looping on until the time was used up would
    // never finish with a length of 0.
    EXPECT_LE(skeleton.PlayList().back()->loopsCompleted, 3.0f);
    ExpectNear(MatrixTranslation(skeleton.BoneMatrices()[0]), {1, 0, 0});

    skeleton.PlayAnimation(&walk, 0.0f, -1, 0.0f, 1.0f);
    // Neither step can be worked off loop by loop, and an infinite time can easily turn into NaN.
    // One such value in the key or the blend would spread into the matrix, so each element is
    // checked.
    skeleton.Update(1e30f);
    skeleton.Update(INFINITY);
    for (float element : skeleton.BoneMatrices()[0].m) {
        EXPECT_TRUE(std::isfinite(element));
    }
}

}  // namespace
