// Animation files in both layouts, their failures, and sampling a track at keyframes, between
// them and across the loop point.
#include "model/animation/animation.h"
#include "model/animation/quaternion_interpolation.h"

#include "../../log_capture.h"
#include "animation_fixture.h"

#include <cmath>
#include <numbers>

namespace {

constexpr qzVector3 kY{0.0f, 1.0f, 0.0f};

// One track "Bone" over three frames of 0.5, 0.5 and 0.25 s: along +X then up +Z, turning
// about Y by 0, 90 and 160 degrees; a second track "Other" stays at rest.
std::vector<AnimationFrameRecord> StepFrames() {
    return {{0.5f, {{{0, 0, 0}, Turn(kY, 0)}, {{1, 1, 1}, {}}}},
            {0.5f, {{{2, 0, 0}, Turn(kY, 90)}, {{1, 1, 1}, {}}}},
            {0.25f, {{{4, 0, 8}, Turn(kY, 160)}, {{1, 1, 1}, {}}}}};
}

class AnimationFileTest : public AnimationFilesTest {};

TEST_F(AnimationFileTest, ReadsTheCurrentLayoutUnderAnyExtension) {
    Write("Anim/Steps.QZA", EncodeAnimation({"Bone", "Other"}, StepFrames()));
    for (const char16_t* name : {u"Anim\\Steps.QZA", u"anim\\steps.xyz"}) {
        qzAnimation animation(name, true);
        ASSERT_EQ(animation.FrameCount(), 3) << std::u16string_view(name).size();
        ASSERT_EQ(animation.TrackCount(), 2u);
        EXPECT_EQ(animation.TrackNames()[1].View(), u"Other");
        EXPECT_FLOAT_EQ(animation.GetDuration(false), 1.25f);
        EXPECT_FLOAT_EQ(animation.GetDuration(true), 1.0f);
        // The stored matrices were transposed back: the translation is the key's position.
        ExpectNear(animation.Sample(2, 0).position, {4, 0, 8});
        ExpectSameRotation(animation.Sample(1, 0).rotation, Turn(kY, 90));
        EXPECT_FLOAT_EQ(animation.FrameDuration(2), 0.25f);
    }
}

TEST_F(AnimationFileTest, ReadsTheOlderLayoutWithItsStoredCycleLength) {
    Write("Old.QZA", EncodeOlderAnimation({"Bone", "Other"}, StepFrames(), 7.5f));
    qzAnimation animation(u"Old.QZA", true);
    ASSERT_EQ(animation.FrameCount(), 3);
    EXPECT_EQ(animation.TrackNames()[0].View(), u"Bone");
    EXPECT_FLOAT_EQ(animation.GetDuration(false), 7.5f);
    EXPECT_FLOAT_EQ(animation.GetDuration(true), 0.0f);
    ExpectNear(animation.Sample(1, 0).position, {2, 0, 0});
    ExpectSameRotation(animation.Sample(2, 0).rotation, Turn(kY, 160));

    // Stored quaternions are made unit length; one of no length rests at the identity.
    Write("Loose.QZA",
          EncodeOlderAnimation({"Bone"},
                               {{0.5f, {{{}, {0, 0, 2, 0}}}}, {0.5f, {{{}, {0, 0, 0, 0}}}}}, 1.0f));
    qzAnimation loose(u"Loose.QZA", true);
    ASSERT_EQ(loose.FrameCount(), 2);
    EXPECT_EQ(loose.Sample(0, 0).rotation, (qzQuaternion{0, 0, 1, 0}));
    EXPECT_EQ(loose.Sample(1, 0).rotation, qzQuaternion());
}

TEST_F(AnimationFileTest, BadFilesGiveAnEmptyAnimationAndALine) {
    const std::vector<uint8_t> good = EncodeAnimation({"Bone", "Other"}, StepFrames());
    auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> bytes = good;
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
        return bytes;
    };
    const size_t frameCountAt = 3 + 4 + 4 + (4 + 4) + (4 + 5);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool reportMissing;
        std::u16string line;  // empty: no line
    };
    const Case cases[] = {
        {"short", {'Q', 'Z', '2', 0, 0}, true, u"Failed loading animation Bad.QZA"},
        {"short, quiet", {'Q', 'Z', '2', 0, 0}, false, u""},
        {"magic", {'Q', 'X', '2', 0, 0, 0x10, 0, 0, 0, 0}, true, u"Bad.QZA is NOT a QZA File"},
        {"older kind word", with(3, 1), true, u"Bad.QZA is NOT a QZA File"},
        {"track count", with(7, 0xFFFFFFFF), true,
         u"Failed loading animation Bad.QZA: the file is damaged"},
        {"frame count", with(frameCountAt, 4), true,
         u"Failed loading animation Bad.QZA: the file is damaged"},
        {"cut",
         {good.begin(), good.end() - 1},
         true,
         u"Failed loading animation Bad.QZA: the file is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write("Bad.QZA", c.bytes);
        LogCapture log;
        qzAnimation animation(u"Bad.QZA", c.reportMissing);
        EXPECT_EQ(animation.FrameCount(), 0);
        EXPECT_EQ(animation.TrackCount(), 0u);
        EXPECT_EQ(animation.GetDuration(false), 0.0f);
        if (c.line.empty()) {
            EXPECT_TRUE(log.Lines().empty());
        } else {
            EXPECT_EQ(log.Count(c.line), 1u);
        }
    }
}

TEST_F(AnimationFileTest, AMissingFileGivesTwoOneSecondFrames) {
    LogCapture log;
    qzAnimation animation(u"Nowhere\\Run.QZA", false);
    EXPECT_EQ(log.Count(u"Failed loading animation Nowhere\\Run.QZA"), 1u);
    ASSERT_EQ(animation.FrameCount(), 2);
    EXPECT_EQ(animation.TrackCount(), 0u);
    EXPECT_EQ(animation.FrameDuration(0), 1.0f);
    EXPECT_EQ(animation.GetDuration(false), 2.0f);
    qzVector3 position{5, 5, 5};
    qzQuaternion rotation{1, 0, 0, 0};
    animation.SampleTrack(0, 0, 0.5f, position, rotation, true);
    EXPECT_EQ(position, kZeroVector3);
    EXPECT_EQ(rotation, qzQuaternion());
}

TEST_F(AnimationFileTest, SamplesAtKeysBetweenThemAndAcrossTheLoop) {
    Write("Steps.QZA", EncodeAnimation({"Bone", "Other"}, StepFrames()));
    qzAnimation animation(u"Steps.QZA", true);
    struct Case {
        int32_t frame;
        float time;
        bool loop;
        qzVector3 position;
        float degrees;  // about Y
    };
    const Case cases[] = {
        {0, 0.0f, false, {0, 0, 0}, 0},      // on a key
        {0, 0.25f, false, {1, 0, 0}, 45},    // halfway
        {0, 0.5f, false, {2, 0, 0}, 90},     // the whole duration reaches the next key
        {1, 0.25f, false, {3, 0, 4}, 125},   // second frame, halfway
        {1, 9.0f, false, {4, 0, 8}, 160},    // beyond the duration: clamped
        {2, 0.125f, false, {4, 0, 8}, 160},  // the last frame holds without loop
        {2, 0.125f, true, {2, 0, 4}, 80},    // with loop it heads back to the first
        {2, 0.25f, true, {0, 0, 0}, 0},      // and reaches it at its duration
        {0, -1.0f, false, {0, 0, 0}, 0},     // before the key: clamped
        {-3, 0.0f, false, {0, 0, 0}, 0},     // frames outside the range: the nearest end
        {7, 0.0f, true, {4, 0, 8}, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " at " << c.time);
        qzVector3 position;
        qzQuaternion rotation;
        animation.SampleTrack(0, c.frame, c.time, position, rotation, c.loop);
        ExpectNear(position, c.position);
        ExpectSameRotation(rotation, Turn(kY, c.degrees));
    }
    qzVector3 position{9, 9, 9};
    qzQuaternion rotation{1, 0, 0, 0};
    animation.SampleTrack(2, 0, 0.0f, position, rotation, true);  // no such track
    EXPECT_EQ(position, kZeroVector3);
    EXPECT_EQ(rotation, qzQuaternion());

    qzVector3 first;
    qzVector3 last;
    animation.GetTrackEnds(0, first, last);
    EXPECT_EQ(first, (qzVector3{0, 0, 0}));
    EXPECT_EQ(last, (qzVector3{4, 0, 8}));
}

TEST_F(AnimationFileTest, FramesWithoutDurationCountAsOver) {
    Write("Snap.QZA", EncodeAnimation({"Bone"}, {{0.0f, {{{0, 0, 0}, {}}}},
                                                 {-1.0f, {{{3, 0, 0}, {}}}},
                                                 {NAN, {{{6, 0, 0}, {}}}}}));
    qzAnimation animation(u"Snap.QZA", true);
    EXPECT_EQ(animation.FrameDuration(1), 0.0f);  // negative and NaN durations read as none
    EXPECT_EQ(animation.FrameDuration(2), 0.0f);
    EXPECT_EQ(animation.GetDuration(false), 0.0f);
    qzVector3 position;
    qzQuaternion rotation;
    animation.SampleTrack(0, 0, 0.0f, position, rotation, false);
    EXPECT_EQ(position, (qzVector3{3, 0, 0}));
}

TEST(QuaternionInterpolation, SlerpClampsAndTakesTheShorterArc) {
    const qzQuaternion a = Turn(kY, 10);
    const qzQuaternion b = Turn(kY, 70);
    ExpectSameRotation(QuaternionSlerp(a, b, 2.0f), b);
    ExpectSameRotation(QuaternionSlerp(a, b, -1.0f), a);
    ExpectSameRotation(QuaternionSlerp(a, b, 0.5f), Turn(kY, 40));
    // b negated is the same rotation: the result is -b at t = 1 and still halfway at 0.5.
    const qzQuaternion negated{-b.x, -b.y, -b.z, -b.w};
    const qzQuaternion end = QuaternionSlerp(a, negated, 1.0f);
    EXPECT_NEAR(end.y, -negated.y, 1e-6f);
    EXPECT_NEAR(end.w, -negated.w, 1e-6f);
    ExpectSameRotation(QuaternionSlerp(a, negated, 0.5f), Turn(kY, 40));
    // Nearly equal rotations blend linearly and stay unit length.
    const qzQuaternion near = QuaternionSlerp(a, Turn(kY, 10.001f), 0.5f);
    EXPECT_NEAR(near.x * near.x + near.y * near.y + near.z * near.z + near.w * near.w, 1.0f, 1e-6f);
}

TEST(QuaternionInterpolation, AxisAngleOfUnitAndDriftedQuaternions) {
    constexpr float kPi = std::numbers::pi_v<float>;
    struct Case {
        qzQuaternion q;
        qzVector3 axis;
        float angle;
    };
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {{0, 0, 0, 1}, {0, 0, 0}, 0.0f},                // identity: no axis
        {{0, 0, 0, 0}, {0, 0, 1}, 0.0f},                // nothing: angle 0 about Z
        {{0, 0, s, s}, {0, 0, 1}, kPi / 2},             // 90 degrees about Z
        {{0, 0, 2 * s, 2 * s}, {0, 0, 1}, kPi / 2},     // the same, twice as long: unit axis
        {{-s, 0, 0, -s}, {-1, 0, 0}, -kPi / 2},         // 270 degrees about -X is -90 about -X
        {{1e-4f, 0, 0, 1.0000001f}, {1, 0, 0}, 2e-4f},  // w past 1 stays finite
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w);
        qzVector3 axis;
        float angle = 0.0f;
        QuaternionToAxisAngle(c.q, axis, angle);
        ExpectNear(axis, c.axis, 1e-3f);
        EXPECT_NEAR(angle, c.angle, 1e-4f);
    }
}

TEST(QuaternionInterpolation, FindNameIndexIgnoresCase) {
    const std::vector<qzSharedString> names{u"Hips", u"LegL", u"legl"};
    EXPECT_EQ(FindNameIndex(names, u"LEGL"), 1);
    EXPECT_EQ(FindNameIndex(names, u"Head"), -1);
}

}  // namespace
