// The device with its output open on SDL's dummy driver: the refill thread, the slot threads
// and stream feeders at work.
#include "audio_fixture.h"

#include "../log_capture.h"
#include "foundation/timer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

namespace {

class DS8AudioTest : public AudioTest {
protected:
    // Polls until the condition holds or five seconds pass.
    static bool WaitFor(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
};

// Counts end notices. Tests also read the inherited `sound` pointer, which is null when no
// one-shot was started for the handle and null again once the sound has been retired.
class CountingHandle : public qzSoundHandle {
public:
    void OnSoundEnded() override { ++ended; }
    int ended = 0;
};

// The tap sees the bytes of each output period, and a file of one constant sample makes the right
// mix easy to recognise there.
TEST_F(DS8AudioTest, OutputOpensOnTheDummyDriverAndPlaysTheMix) {
    WriteConstantWav("tone.wav", 44100, 2, 1234);
    qzDS8Audio device;
    std::mutex mutex;
    int periods = 0, matching = 0;
    device.SetOutputTap([&](const uint8_t* bytes, int32_t count) {
        std::lock_guard<std::mutex> guard(mutex);
        ++periods;
        const auto* samples = reinterpret_cast<const int16_t*>(bytes);
        // The count is in bytes: 1764 bytes are 882 samples, so the last index is 1764 / 2 - 1 =
        // 881. Testing both ends leaves out a period in which the sound starts partway through.
        matching += samples[0] == 1234 && samples[count / 2 - 1] == 1234;
    });
    device.Init(0, nullptr);
    ASSERT_TRUE(device.HasDeviceOutput());
    EXPECT_EQ(device.OutputDriverName(), "dummy");
    qzSoundDescription description = Describe(u"tone.wav");
    qzSound* sound = device.CreateSound(description);
    sound->Play(true);
    EXPECT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> guard(mutex);
        return matching >= 3;
    }));
    device.ReleaseSound(sound);
}

// Four one-shots may start within a frame. The fifth is dropped without a notice, so its handle
// keeps a null sound and a count of zero.
TEST_F(DS8AudioTest, FifthOneShotInAFrameIsDroppedAndFinishedOnesAreAllRetired) {
    WriteConstantWav("click.wav", 441, 1, 100);
    CountingHandle handles[5];  // outlive the device, which tells them
    qzDS8Audio device;
    device.Init(0, nullptr);
    {
        // Holding the device lock as one frame's work does keeps the slots from finishing.
        qzLockGuard frame(device.DeviceLock());
        for (CountingHandle& handle : handles) {
            device.PlaySoundVolume(u"click.wav", 1.0f, &handle);
        }
    }
    EXPECT_EQ(handles[4].sound, nullptr);
    // Starting is left to the slot threads, so the counts below are settled only once the slots
    // are idle.
    ASSERT_TRUE(WaitFor([&] { return device.SlotsIdle(); }));
    EXPECT_EQ(device.OneShotCount(), 4u);
    EXPECT_EQ(device.CachedBufferCount(), 1u);  // the four share one decoded buffer
    // The 441 frames last 10 ms, but a finished one-shot stays listed until Update retires it. No
    // Update runs during this wait, so the handles' sound pointers can be followed.
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 4; ++i) {
            if (handles[i].sound->IsPlaying()) {
                return false;
            }
        }
        return true;
    }));
    device.Update(0.016f);  // one frame retires every finished one
    EXPECT_EQ(device.OneShotCount(), 0u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(handles[i].ended, 1);
        EXPECT_EQ(handles[i].sound, nullptr);
    }
    EXPECT_EQ(handles[4].ended, 0);
    EXPECT_EQ(device.CachedBufferCount(), 0u);
}

// Three ways to be refused: volume zero, a negative number before the handle, and a file that does
// not exist. None of them may leave a slot busy.
TEST_F(DS8AudioTest, OneShotsThatCannotPlayAreNotStarted) {
    WriteConstantWav("click.wav", 441, 1, 100);
    CountingHandle handle;
    qzDS8Audio device;
    device.Init(0, nullptr);
    LogCapture log;
    device.PlaySoundVolume(u"click.wav", 0.0f, &handle);
    device.PlaySoundEx(u"click.wav", {0, 0, 0}, 1.0f, 10.0f, -1.0f, &handle);
    device.PlaySoundVolume(u"missing.wav", 1.0f, &handle);
    EXPECT_EQ(handle.sound, nullptr);
    EXPECT_EQ(log.Count(u"SoundFactory: Sound ^1missing.wav^7 not found!"), 1u);
    EXPECT_TRUE(device.SlotsIdle());
    EXPECT_EQ(device.OneShotCount(), 0u);
}

// Init is not called, since creating sounds needs no output. The first call passes true for two
// flags, yet the default sound it gets is neither positional nor streamed.
TEST_F(DS8AudioTest, MissingSoundPlaysOneSecondOfSharedSilence) {
    qzDS8Audio device;
    qzSound* a = device.PlaySound(u"nothing.ogg", true, true, false);
    qzSound* b = device.PlaySound(u"gone.wav", false, false, false);
    EXPECT_EQ(a->name.View(), u"Default");
    EXPECT_EQ(a->Params3D(), nullptr);
    EXPECT_FALSE(a->IsStreamed());
    EXPECT_EQ(a->Buffer(), b->Buffer());
    EXPECT_FLOAT_EQ(a->GetLength(), 1.0f);
    device.ReleaseSound(a);
    device.ReleaseSound(b);
    EXPECT_EQ(device.CachedBufferCount(), 0u);
}

TEST_F(DS8AudioTest, SoundsOfOneFileShareABufferUntilTheLastIsReleased) {
    WriteConstantWav("horn.wav", 1000, 1, 100);
    qzDS8Audio device;
    // The names differ in case only and must still find the same buffer.
    qzSound* a = device.PlaySound(u"HORN.wav", false, false, false);
    qzSound* b = device.PlaySound(u"horn.wav", false, false, false);
    qzSound* c = a->Clone();
    EXPECT_EQ(a->Buffer(), b->Buffer());
    EXPECT_EQ(c->Buffer(), a->Buffer());
    // A clone counts as a user of its own, so the buffer has three users and must outlast the
    // first two releases.
    EXPECT_EQ(a->Buffer()->useCount.load(), 3);
    EXPECT_EQ(device.SoundCount(), 3u);
    device.ReleaseSound(a);
    device.ReleaseSound(c);
    EXPECT_EQ(device.CachedBufferCount(), 1u);
    device.ReleaseSound(b);
    EXPECT_EQ(device.CachedBufferCount(), 0u);
    device.ReleaseSound(b);  // twice: ignored
    EXPECT_EQ(device.SoundCount(), 0u);
}

TEST_F(DS8AudioTest, StreamedOggPlaysTheDecodersOwnOutput) {
    const std::vector<int16_t> tune = MakeTones({{330.0f, 0.4f}, {495.0f, 0.4f}}, 44100, 2, 0.4f);
    WriteSound("tune.ogg", EncodeOggVorbis(tune, 44100, 2, 0.3f));
    qzSharedString path;
    std::unique_ptr<qzSoundStream> reference = OpenSoundStream(u"tune.ogg", path);
    qzSampleBuffer decoded(*reference, false);

    qzDS8Audio device;  // no output: this test renders the mixer itself
    qzSoundDescription description = Describe(u"tune.ogg", false, true);
    qzSound* sound = device.CreateSound(description);
    ASSERT_TRUE(sound->IsStreamed());
    EXPECT_NEAR(sound->GetLength(), 0.8f, 0.001f);
    sound->Play(false);
    const int32_t ring = sound->Buffer()->frameCount;
    const int32_t lead = ring / 4;  // the feeder starts a quarter ring ahead
    std::vector<int16_t> out;
    while (static_cast<int32_t>(out.size() / 2) < lead + decoded.frameCount) {
        // Rendering faster than the feeder fills would run past what has been decoded, so each
        // block waits until the ring is full or the stream has no more to give.
        ASSERT_TRUE(WaitFor(
            [&] { return sound->Feeder()->Room() == 0 || sound->GetStream()->ended.load(); }));
        const std::vector<int16_t> block = Render(device.Mixer(), 441, 441);
        out.insert(out.end(), block.begin(), block.end());
    }
    for (int32_t i = 0; i < lead * 2; ++i) {
        ASSERT_EQ(out[i], 0) << i;
    }
    for (size_t i = 0; i < decoded.samples.size(); ++i) {
        ASSERT_EQ(out[lead * 2 + i], decoded.samples[i]) << i;
    }
    // After its end a once-only stream goes quiet: the ring is not played round again.
    for (int lap = 0; lap < 120; ++lap) {
        // By now the stream may have ended, so only a full ring shows that the feeder has caught
        // up. The 120 laps cover 52920 frames, 1.2 seconds, which is longer than the tune.
        ASSERT_TRUE(WaitFor([&] { return sound->Feeder()->Room() == 0; }));
        const std::vector<int16_t> block = Render(device.Mixer(), 441, 441);
        for (int16_t sample : block) {
            ASSERT_EQ(sample, 0) << lap;
        }
    }
    device.ReleaseSound(sound);
    EXPECT_EQ(device.CachedBufferCount(), 0u);
}

TEST_F(DS8AudioTest, StopAllRewindsOneShotsAndForgottenHandlesHearNothing) {
    WriteConstantWav("long.wav", 44100 * 5, 1, 100);
    CountingHandle kept, forgotten;
    qzDS8Audio device;
    device.Init(0, nullptr);
    device.PlaySoundVolume(u"long.wav", 1.0f, &kept);
    device.PlaySoundVolume(u"long.wav", 1.0f, &forgotten);
    device.ForgetSoundHandle(&forgotten);
    ASSERT_TRUE(WaitFor([&] { return device.SlotsIdle(); }));
    // The position must have left zero first, or the rewind checked below would prove nothing.
    ASSERT_TRUE(WaitFor([&] { return kept.sound->voice.position.load() > 0; }));
    device.StopAll();
    EXPECT_FALSE(kept.sound->IsPlaying());
    EXPECT_EQ(kept.sound->voice.position.load(), 0);
    device.Update(0.016f);
    EXPECT_EQ(kept.ended, 1);
    EXPECT_EQ(forgotten.ended, 0);
    EXPECT_EQ(device.OneShotCount(), 0u);
}

// There is nothing to expect here: the test passes by finishing. Each device is destroyed while
// its slot threads and feeder may still be at work.
TEST_F(DS8AudioTest, StartingAndStoppingManyTimesNeverHangs) {
    WriteConstantWav("click.wav", 441, 1, 100);
    const std::vector<int16_t> tune = MakeTones({{330.0f, 0.3f}}, 22050, 1, 0.4f);
    WriteSound("tune.ogg", EncodeOggVorbis(tune, 22050, 1, 0.3f));
    for (int round = 0; round < 20; ++round) {
        CountingHandle handle;
        qzDS8Audio device;
        // The two remainders combine over six rounds: round 0 has output and releases the music,
        // round 1 has neither, round 2 only output, round 3 only the release.
        if (round % 2 == 0) {
            device.Init(0, nullptr);
        }
        device.PlaySoundVolume(u"click.wav", 1.0f, &handle);
        device.PlaySoundEx(u"click.wav", {1, 0, 0}, 1.0f, 10.0f, 1.0f, nullptr);
        qzSound* music = device.PlaySound(u"tune.ogg", false, true, false);
        music->Play(true);
        if (round % 3 == 0) {
            device.ReleaseSound(music);  // the rest go with the device
        }
    }
}

// The fixture's SetUp puts the dummy driver back for the next test, as it overwrites the variable.
TEST_F(DS8AudioTest, WithoutASoundDeviceSoundsStillEnd) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    WriteConstantWav("click.wav", 441, 1, 100);
    LogCapture log;
    CountingHandle handle;
    qzDS8Audio device;
    device.Init(0, nullptr);
    EXPECT_EQ(log.Count(u"DS8Audio: Failed initing DirectSound"), 1u);
    EXPECT_FALSE(device.HasDeviceOutput());
    device.PlaySoundVolume(u"click.wav", 1.0f, &handle);
    // Update runs inside the poll because the handle hears of the end only when a frame retires
    // the sound.
    ASSERT_TRUE(WaitFor([&] {
        device.Update(0.01f);
        return handle.ended == 1;
    }));
    device.PrintStats();
    const std::u16string& stats = log.Lines().back();
    EXPECT_EQ(stats.rfind(u"DS8Audio: 0 voices playing, ", 0), 0u)
        << std::string(stats.begin(), stats.end());
    EXPECT_NE(stats.find(u"0 sounds, 0 one-shots, 0 buffers cached, output none (silent)"),
              std::u16string::npos);
}

}  // namespace

namespace {

// The Ogg decoder's streams start with a loop count of -1, so this also shows that a one-shot ends
// instead of going round again.
TEST_F(DS8AudioTest, OggOneShotPlaysToItsEndAndIsRetired) {
    const std::vector<int16_t> chime = MakeTones({{660.0f, 0.2f}}, 44100, 2, 0.4f);
    WriteSound("chime.ogg", EncodeOggVorbis(chime, 44100, 2, 0.3f));
    CountingHandle handle;
    qzDS8Audio device;
    device.Init(0, nullptr);
    device.PlaySoundVolume(u"chime.ogg", 1.0f, &handle);
    ASSERT_TRUE(WaitFor([&] { return device.SlotsIdle(); }));
    // No Update has run yet, so the handle still points to its sound even if the 0.2 seconds have
    // passed.
    ASSERT_NE(handle.sound, nullptr);
    EXPECT_NEAR(handle.sound->GetLength(), 0.2f, 0.001f);
    EXPECT_TRUE(WaitFor([&] {
        device.Update(0.01f);
        return handle.ended == 1;
    }));
}

}  // namespace
