// The render settings record and its stack, and the colour-target helpers.
#include "render/pipeline/render_settings.h"
#include "tests/log_capture.h"
#include "tests/stub_video.h"
#include "video/texture.h"
#include "video/video.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Lets each case choose how many targets the device can bind at once, the one device property that
// the cases vary.
class TargetsVideo final : public StubVideo {
public:
    explicit TargetsVideo(int32_t targets) { maxRenderTargets = targets; }
};

// The least a texture has to answer to be created; the target tests compare only its address.
class PlainTarget final : public qzTexture {
public:
    uint32_t GetKind() const override { return kTextureKind2D; }
    uint32_t GetFormat() const override { return 0; }
};

}  // namespace

TEST(RenderSettings, ConfigureTargetsFollowsFlagsAntiAliasingAndTheDevice) {
    struct Case {
        const char* name;
        bool thirdTarget;
        bool highQuality;
        int32_t antiAliasing;
        int32_t deviceTargets;
        uint8_t multipleTargets;
        std::vector<int32_t> formats;
    };
    // The targets are bound together only without anti-aliasing and when the device can hold them
    // all. Then high quality gives every entry format 9; otherwise only the second entry gets it.
    // Three targets on a device with two thus give 0, 9, 0 and a flag of 0.
    const Case cases[] = {
        {"anti-aliasing, high quality", true, true, 2, 4, 0, {0, 9, 0}},
        {"anti-aliasing, plain", true, false, 2, 4, 0, {0, 0, 0}},
        {"three targets at once", true, true, 0, 3, 1, {9, 9, 9}},
        {"three targets, two at once", true, true, 0, 2, 0, {0, 9, 0}},
        {"two targets at once", false, false, 0, 2, 1, {0, 0}},
        {"two high-quality targets at once", false, true, 0, 4, 1, {9, 9}},
        {"one target at a time", false, true, 0, 1, 0, {0, 9}},
    };
    for (const Case& c : cases) {
        TargetsVideo video(c.deviceTargets);
        qzRenderSettings record;
        record.thirdTarget = c.thirdTarget;
        record.highQuality = c.highQuality;
        record.antiAliasing = c.antiAliasing;
        // The flag starts at 7, which is neither possible result, so a value that was never
        // written cannot pass.
        record.multipleTargets = 7;
        record.ConfigureTargets(video);
        EXPECT_EQ(record.multipleTargets, c.multipleTargets) << c.name;
        EXPECT_EQ(record.targetFormats, c.formats) << c.name;
    }

    // Turning the third target off again drops its entry.
    TargetsVideo video(4);
    qzRenderSettings record;
    record.thirdTarget = 1;
    record.ConfigureTargets(video);
    // The same record is configured twice, so the list has to shrink from three entries to two and
    // not merely overwrite the first ones.
    record.thirdTarget = 0;
    record.ConfigureTargets(video);
    EXPECT_EQ(record.targetFormats, (std::vector<int32_t>{0, 0}));
}

TEST(RenderSettings, PushReturnsAnIndependentTopAndPopRestoresThePreviousOne) {
    qzRenderSettingsStack stack;
    qzRenderSettings base;
    base.width = 800;
    base.height = 600;
    base.targetFormats = {0, 9};
    base.highQuality = 1;
    // This reference is kept across later pushes, so the stack's container must not move its
    // records when it grows; a plain vector could.
    qzRenderSettings& bottom = PushRenderSettings(stack, base);

    qzRenderSettings local;
    local.targetFormats = {0, 0};
    qzRenderSettings& top = PushRenderSettings(stack, local);
    EXPECT_EQ(&TopRenderSettings(stack), &top);
    // The changes go to the record on the stack. The one passed in stays as it was, formats
    // included.
    top.width = 256;
    top.targetFormats.push_back(9);
    top.secondLayer = 1;
    EXPECT_EQ(local.width, 0);
    EXPECT_EQ(local.targetFormats, (std::vector<int32_t>{0, 0}));

    // A nested view's push leaves the records below where they were.
    PushRenderSettings(stack, qzRenderSettings()).width = 64;
    EXPECT_EQ(top.width, 256);
    EXPECT_EQ(&stack[1], &top);
    PopRenderSettings(stack);
    EXPECT_EQ(&TopRenderSettings(stack), &top);

    PopRenderSettings(stack);
    qzRenderSettings& restored = TopRenderSettings(stack);
    // The address is compared as well as the values: popping uncovers the old record itself, not a
    // copy of it.
    EXPECT_EQ(&restored, &bottom);
    EXPECT_EQ(restored.width, 800);
    EXPECT_EQ(restored.height, 600);
    EXPECT_EQ(restored.targetFormats, (std::vector<int32_t>{0, 9}));
    EXPECT_EQ(restored.highQuality, 1);
    EXPECT_EQ(restored.secondLayer, 0);
}

TEST(RenderSettings, UnbalancedPopsKeepTheBaseRecord) {
    LogCapture log;
    qzRenderSettingsStack stack;
    PopRenderSettings(stack);  // empty: nothing to do
    EXPECT_TRUE(stack.empty());
    EXPECT_TRUE(log.Lines().empty());

    qzRenderSettings base;
    base.width = 320;
    PushRenderSettings(stack, base);
    // The last record is not removed. A pop too many writes one log line and leaves the base in
    // place, whereas popping an empty stack is silent.
    PopRenderSettings(stack);
    ASSERT_EQ(stack.size(), 1u);
    EXPECT_EQ(TopRenderSettings(stack).width, 320);
    EXPECT_EQ(log.Lines().size(), 1u);

    // Reading the top of a stack that never had a record is reported, not a crash.
    qzRenderSettingsStack empty;
    log.Clear();
    // With no record to return, the function still hands out a usable blank one, so its width is
    // 0.
    EXPECT_EQ(TopRenderSettings(empty).width, 0);
    EXPECT_EQ(log.Lines().size(), 1u);
}

TEST(RenderSettings, ANewRecordIsBlankAndACopyOwnsItsFormats) {
    qzRenderSettings record;
    EXPECT_EQ(record.width, 0);
    EXPECT_EQ(record.viewport, qzFloatRect{});
    EXPECT_TRUE(record.targetFormats.empty());
    EXPECT_EQ(record.directOutput, 0);
    EXPECT_EQ(record.frame.output, nullptr);
    EXPECT_EQ(record.frame.final, nullptr);

    record.targetFormats = {9, 9, 9};
    qzRenderSettings copy(record);
    // The copy changes an element and the assigned record changes the length. Together they show
    // that neither route shares the format list.
    copy.targetFormats[0] = 0;
    qzRenderSettings assigned;
    assigned = record;
    assigned.targetFormats.pop_back();
    EXPECT_EQ(record.targetFormats, (std::vector<int32_t>{9, 9, 9}));
}

TEST(RenderSettings, ColourTargetsGoThroughTheDeviceStackAtIndexZero) {
    TargetsVideo video(4);
    PlainTarget view;
    PlainTarget extra;
    PushColorTarget(video, &view);
    // The device stack already holds one entry before the push, so the new target is the second.
    ASSERT_EQ(video.renderTargetStack.size(), 2u);
    EXPECT_EQ(video.renderTargetStack.back().texture, &view);
    EXPECT_EQ(video.renderTargetStack.back().index, 0);

    // This replaces the texture of the top entry and adds none, which is why the single pop below
    // brings the stack back to one.
    SetColorTarget(video, &extra, 1);
    EXPECT_EQ(video.renderTargetStack.back().texture, &extra);

    PopColorTarget(video);
    ASSERT_EQ(video.renderTargetStack.size(), 1u);
    // The base entry, which names no texture, is left on top again.
    EXPECT_EQ(video.renderTargetStack.back().texture, nullptr);
}
