// Flip-book playback with fixed frame times: entries advance after their durations, the intro
// before the loop start plays once, shared frame lists count their users, and an animated
// texture file loads into frames that change as the engine ticks.
#include "video/animated_texture.h"

#include "app/window.h"
#include "foundation/name_hash.h"
#include "platform/d3d/d3d_texture.h"
#include "tests/video/device_in_temp_folder.h"
#include "video/d3d9/d3d9_texture.h"
#include "video/d3d9/d3d9_video.h"
#include "video/formats/texture_decoders.h"
#include "video/formats/texture_file.h"
#include "video/texture_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <vector>

namespace {

// A frame that only has a size, so that the current frame can be told apart.
class FakeFrame : public qzTexture2DBase {
public:
    explicit FakeFrame(float width) : width_(width) {}
    float GetUsedWidth() const override { return width_; }
    float GetUsedHeight() const override { return 1.0f; }
    uint32_t GetFormat() const override { return kTextureA8R8G8B8; }

private:
    float width_;
};

// A list of `frames` frames (frame i is i + 1 wide) played as `durations`, entry i showing
// frame i modulo the frame count.
qzAnimatedFrameList* MakeList(const std::vector<float>& durations, uint32_t loopStart,
                              size_t frames = 0) {
    // Nothing here frees the list: the instances made from it share it, and the last of them to go
    // releases it, so each caller has to create at least one instance.
    auto* list = new qzAnimatedFrameList(u"anim.qzt", nullptr);
    // Zero frames means one frame per duration. A list with no durations therefore has to name its
    // frame count, or it would hold no frames at all.
    frames = frames ? frames : durations.size();
    for (size_t i = 0; i < frames; ++i) {
        list->frames.emplace_back(new FakeFrame(static_cast<float>(i + 1)));
    }
    for (size_t i = 0; i < durations.size(); ++i) {
        // The sequence only points at frames that `frames` owns. With three durations over two
        // frames the entries show frames 0, 1 and 0.
        list->sequence.push_back({list->frames[i % frames].get(), durations[i]});
    }
    list->loopStart = loopStart;
    return list;
}

// Each case starts a fresh instance at entry 0 and applies its steps in turn. A step adds to the
// elapsed time, and an entry is left only once that time exceeds its duration. With five
// one-second entries and loop start 2, steps of 1.5 s give entry 1 with 0.5 s elapsed, entry 2
// with exactly 1.0 s (still shown), entry 4 with 0.5 s, and then entry 2 again with 1.0 s, because
// the wrap goes to the loop start and not to entry 0.
TEST(AnimatedTexture, AdvanceFollowsDurationsAndTheLoopStart) {
    struct Case {
        const char* what;
        std::vector<float> durations;
        uint32_t loopStart;
        std::vector<float> steps;
        std::vector<uint32_t> entries;  // the current entry after each step
    };
    // Several cases pin down inputs that plain subtraction would get wrong. For {1, -1, 1}, a step
    // of 1.5 s leaves 0.5 s for the negative entry; subtracting -1 would raise that to 1.5 s and
    // run past entry 2. At 1.0e9 neighbouring floats are 64 apart, so taking off one second at a
    // time would change nothing and never finish. A loop of zero total time uses up no elapsed
    // time either, so a step has to stop by another rule.
    const std::vector<Case> cases = {
        {"an entry lasts up to and including its duration", {0.5f, 0.5f}, 0, {0.5f, 0.1f}, {0, 1}},
        {"L = 0 cycles", {1, 1, 1}, 0, {1.5f, 1, 1, 1}, {1, 2, 0, 1}},
        {"one step can pass several entries",
         {1, 1, 1, 1, 1},
         2,
         {1.5f, 1.5f, 1.5f, 1.5f},
         {1, 2, 4, 2}},
        {"an intro longer than the loop passes over entries",
         {1, 1, 1, 1},
         3,
         {1.5f, 1, 1, 1},
         {3, 3, 3, 3}},
        {"a loop start past the end holds the last entry",
         {1, 1, 1},
         7,
         {1.5f, 1, 1, 5},
         {2, 2, 2, 2}},
        {"a zero-time loop shows one entry per step", {1, 0, 0}, 1, {1.5f, 1, 1, 1}, {2, 1, 2, 1}},
        {"negative durations count as zero", {1, -1, 1}, 0, {1.5f, 0.1f}, {2, 2}},
        {"a huge step lands inside the loop", {1, 1, 1}, 1, {1.0e9f}, {1}},
        {"non-finite steps are ignored",
         {1, 1},
         0,
         {std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 1.5f},
         {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<qzAnimatedTexture> texture(
            MakeList(c.durations, c.loopStart)->CreateInstance());
        for (size_t i = 0; i < c.steps.size(); ++i) {
            texture->Advance(c.steps[i]);
            EXPECT_EQ(texture->CurrentIndex(), c.entries[i]) << "after step " << i;
            // An infinity or NaN that got into the elapsed time would stay there and spoil every
            // later step, so this is checked after each step and not only at the end.
            EXPECT_TRUE(std::isfinite(texture->Elapsed()));
        }
    }
}

TEST(AnimatedTexture, ElapsedTimeCarriesIntoTheNextEntry) {
    std::unique_ptr<qzAnimatedTexture> texture(MakeList({0.5f, 0.5f}, 0)->CreateInstance());
    texture->Advance(0.5f);
    EXPECT_FLOAT_EQ(texture->Elapsed(), 0.5f);
    // The total of 0.6 s passes the 0.5 s entry and leaves 0.1 s. Restarting the next entry at
    // zero would lose that remainder and let playback drift behind the clock.
    texture->Advance(0.1f);
    EXPECT_EQ(texture->CurrentIndex(), 1u);
    EXPECT_NEAR(texture->Elapsed(), 0.1f, 1e-6f);
}

TEST(AnimatedTexture, AsksTheCurrentFrameForItsSizeAndBindsIt) {
    // Three entries over two frames: 0, 1, 0.
    qzAnimatedFrameList* list = MakeList({1, 1, 1}, 0, 2);
    std::unique_ptr<qzAnimatedTexture> texture(list->CreateInstance());
    EXPECT_EQ(texture->GetKind(), uint32_t{kTextureKindAnimated});
    EXPECT_EQ(texture->GetNative(), list);
    EXPECT_TRUE(texture->IsLoaded());
    // Entry 0 (frame 0), then after each full second the next entry: 1, 2 (frame 0), 0.
    texture->Advance(0.5f);
    // The half second already elapsed puts each following one-second step across exactly one
    // boundary. The last two widths are equal because entry 2 and entry 0 both show frame 0.
    for (float width : {1.0f, 2.0f, 1.0f, 1.0f}) {
        EXPECT_EQ(texture->GetTexture()->GetUsedWidth(), width);
        EXPECT_EQ(texture->GetUsedSize().width, width);
        EXPECT_EQ(texture->GetSize().width, width);
        texture->Advance(1.0f);
    }
}

TEST(AnimatedTexture, AnEmptySequenceShowsTheFirstFrameAndNeverMoves) {
    // The frame count is given explicitly, since there are no durations to take it from.
    std::unique_ptr<qzAnimatedTexture> texture(MakeList({}, 0, 2)->CreateInstance());
    texture->Advance(3.0f);
    EXPECT_EQ(texture->CurrentIndex(), 0u);
    EXPECT_EQ(texture->GetUsedWidth(), 1.0f);
}

TEST(AnimatedTexture, InstancesShareTheListAndPlayIndependently) {
    qzAnimatedFrameList* list = MakeList({1, 1, 1}, 0);
    auto first = std::unique_ptr<qzAnimatedTexture>(list->CreateInstance());
    // The first instance is moved to entry 1, with 0.5 s elapsed, before it is cloned, so that a
    // clone copying the playback position would be noticed below.
    TickAnimatedTextures(1.5f);
    auto second = std::unique_ptr<qzTexture>(first->Clone());
    ASSERT_EQ(second->GetKind(), uint32_t{kTextureKindAnimated});
    auto* clone = static_cast<qzAnimatedTexture*>(second.get());
    EXPECT_EQ(list->useCount, 2u);
    EXPECT_EQ(clone->GetNative(), list);
    EXPECT_EQ(clone->CurrentIndex(), 0u);

    // One tick reaches both instances. The first goes from 0.5 s to 1.75 s and so into entry 2
    // with 0.75 s; the clone goes from zero to 1.25 s and into entry 1 with 0.25 s.
    TickAnimatedTextures(1.25f);
    EXPECT_EQ(first->CurrentIndex(), 2u);
    EXPECT_EQ(clone->CurrentIndex(), 1u);

    RestartAnimatedTextures();
    for (qzAnimatedTexture* texture : {first.get(), clone}) {
        EXPECT_EQ(texture->CurrentIndex(), 0u);
        EXPECT_EQ(texture->Elapsed(), 0.0f);
    }
    // The list outlives the first instance; the sanitizer checks that the last one frees it.
    first.reset();
    EXPECT_EQ(list->useCount, 1u);
    // The tick has to pass over the destroyed instance and still move the remaining one, which the
    // restart had put back to zero.
    TickAnimatedTextures(1.5f);
    EXPECT_EQ(clone->CurrentIndex(), 1u);
}

namespace d3d = qz::platform::d3d;

class AnimatedTextureFile : public DeviceInTempFolder {
protected:
    // A 1 x 1 A8R8G8B8 frame of one colour.
    static qzTextureFileFrame Frame(uint32_t colour) {
        qzTextureFileFrame frame;
        frame.desc = {kTextureA8R8G8B8, 0, 1, 1, 1, 1, 1};
        std::vector<uint8_t> bytes(4);
        // The word is copied in the machine's own byte order, and `Texel` reads it back the same
        // way, so colours compare as whole words.
        std::memcpy(bytes.data(), &colour, 4);
        frame.images = {bytes};
        return frame;
    }
    // Takes a plain 2D texture only. The native object of an animated texture is its frame list,
    // so callers pass the current frame from `GetTexture()` instead.
    static uint32_t Texel(qzTexture* texture) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(
            static_cast<qzD3D9Texture*>(texture->GetNative())->Texture()->ReadLevel(0, bytes));
        uint32_t word = 0;
        // A failed EXPECT does not end the function, so the copy is limited to the bytes that were
        // read; a short result leaves the rest of the word zero.
        std::memcpy(&word, bytes.data(), std::min<size_t>(4, bytes.size()));
        return word;
    }
};

TEST_F(AnimatedTextureFile, LoadsFramesUnderChainedKeysAndPlaysTheSequence) {
    const std::vector<uint32_t> colours = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    qzTextureFile file;
    file.version = 1;
    for (uint32_t colour : colours) {
        file.frames.push_back(Frame(colour));
    }
    // Intro frame 2, then frames 0 and 1 in a loop.
    file.sequence = {{2, 0.25f}, {0, 0.5f}, {1, 0.5f}};
    // The loop start counts sequence entries, not frames: entry 1 shows frame 0.
    file.loopStart = 1;
    WriteBytes("flag.qzt", WriteTextureFile(file));

    qzTextureDecoderQZT decoder;
    const uint32_t key = 0xC0FFEE01;
    std::unique_ptr<qzTexture> texture(
        static_cast<qzTexture*>(decoder.Decode(u"flag.qzt", key, video_.get())));
    ASSERT_NE(texture, nullptr);
    ASSERT_EQ(texture->GetKind(), uint32_t{kTextureKindAnimated});
    auto* list = static_cast<qzAnimatedFrameList*>(texture->GetNative());
    EXPECT_EQ(list->key, key);
    EXPECT_EQ(list->path.View(), u"flag.qzt");
    EXPECT_EQ(list->useCount, 1u);
    ASSERT_EQ(list->frames.size(), 3u);
    const uint8_t one[4] = {1, 0, 0, 0};
    const uint8_t two[4] = {2, 0, 0, 0};
    // The first frame keeps the file's key, and each later key hashes the frame's index, as four
    // little-endian bytes, onto the key before it. Frame 2 thus depends on frame 1's key and not
    // directly on the file's.
    const uint32_t keys[3] = {key, HashBytes(key, one, 4),
                              HashBytes(HashBytes(key, one, 4), two, 4)};
    for (size_t i = 0; i < 3; ++i) {
        auto* object = static_cast<qzD3D9Texture*>(list->frames[i]->GetNative());
        EXPECT_EQ(object->key, keys[i]) << "frame " << i;
        EXPECT_EQ(list->frames[i]->GetName().View(), u"flag.qzt");
    }
    EXPECT_EQ(texture->GetUsedWidth(), 1.0f);

    // Fixed frame times of 0.25 s through the engine's tick: 2, 0, 0, 1, 1, 0.
    const std::vector<uint32_t> shown = {2, 2, 0, 0, 1, 1, 0};
    for (size_t tick = 0; tick < shown.size(); ++tick) {
        // All frames are 1 x 1, so their sizes cannot tell them apart and the texel is compared
        // instead.
        EXPECT_EQ(Texel(texture->GetTexture()), colours[shown[tick]]) << "tick " << tick;
        TickAnimatedTextures(0.25f);
    }
}

TEST_F(AnimatedTextureFile, OneFrameIsAPlainTextureAndUnloadableFilesNone) {
    qzTextureFile file;
    file.version = 1;
    // No sequence is set, and the decoder answers with the 2D texture itself, not an animated one
    // around a single frame.
    file.frames = {Frame(0xFF123456)};
    WriteBytes("one.qzt", WriteTextureFile(file));
    file.frames.clear();
    WriteBytes("none.qzt", WriteTextureFile(file));
    // The second frame's format has no supported fallback; the first frame must not leak.
    file.frames = {Frame(0xFF123456), Frame(0xFF123456)};
    file.frames[1].desc.format = kTextureG32R32F;
    file.sequence = {{0, 1.0f}, {1, 1.0f}};
    WriteBytes("bad.qzt", WriteTextureFile(file));

    qzTextureDecoderQZT decoder;
    std::unique_ptr<qzTexture> one(
        static_cast<qzTexture*>(decoder.Decode(u"one.qzt", 0, video_.get())));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetKind(), uint32_t{kTextureKind2D});
    EXPECT_EQ(Texel(one.get()), 0xFF123456u);
    EXPECT_EQ(decoder.Decode(u"none.qzt", 0, video_.get()), nullptr);
    EXPECT_EQ(decoder.Decode(u"bad.qzt", 0, video_.get()), nullptr);
}

}  // namespace
