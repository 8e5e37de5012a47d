// The mixer rendered block by block into memory, on a device without an output (nothing else
// renders meanwhile).
#include "audio_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class SoundMixerTest : public AudioTest {
protected:
    qzSound* Make(const char16_t* name, bool positional = false) {
        qzSoundDescription description = Describe(name, positional);
        return device_.CreateSound(description);
    }
    std::vector<int16_t> Render(int frames, int block = 441) {
        return AudioTest::Render(device_.Mixer(), frames, block);
    }
    // Frames of the channel (0 left, 1 right) that are not silent.
    static int Sounding(const std::vector<int16_t>& out, int channel) {
        int count = 0;
        for (size_t i = channel; i < out.size(); i += 2) {
            count += out[i] != 0;
        }
        return count;
    }

    qzDS8Audio device_;
};

// Blocks of 441 put the end 118 frames into the third block, so the mixer has to stop partway
// through a block and leave the rest silent.
TEST_F(SoundMixerTest, OnceOnlySoundEndsAfterExactlyItsFrames) {
    WriteConstantWav("once.wav", 1000, 1, 1000);
    qzSound* sound = Make(u"once.wav");
    sound->Play(false);
    EXPECT_TRUE(sound->IsPlaying());
    const std::vector<int16_t> out = Render(2205);
    EXPECT_EQ(Sounding(out, 0), 1000);
    EXPECT_EQ(out[0], 1000);
    EXPECT_EQ(out[2 * 999 + 1], 1000);
    EXPECT_EQ(out[2 * 1000], 0);
    EXPECT_FALSE(sound->IsPlaying());
    EXPECT_EQ(sound->voice.position.load(), 0);
    EXPECT_EQ(device_.Mixer().ActiveCount(), 0u);
    device_.ReleaseSound(sound);
}

TEST_F(SoundMixerTest, RatesAreClampedAndStepThroughTheBuffer) {
    WriteConstantWav("step.wav", 1000, 1, 500);
    qzSound* sound = Make(u"step.wav");
    // Rates are held between 0.1 and 10, so neither a huge step nor a standstill can be set.
    sound->SetRate(20.0f);
    EXPECT_EQ(sound->Rate(), 10.0f);
    sound->SetRate(0.0f);
    EXPECT_FLOAT_EQ(sound->Rate(), 0.1f);
    struct Case {
        float rate;
        int frames;  // output frames until the end
    };
    // A block moves the position by whole frames (220 of 220.5 at half rate), so the slow
    // sound takes a few frames more than twice its length.
    for (const Case c : {Case{2.0f, 500}, Case{0.5f, 2004}, Case{1.0f, 1000}}) {
        sound->SetRate(c.rate);
        sound->Play(false);
        // At half rate four blocks move 4 * 220 = 880 frames in 1764 output frames. The last 120
        // take 240 more, which gives 2004.
        EXPECT_EQ(Sounding(Render(4410), 0), c.frames) << c.rate;
        EXPECT_FALSE(sound->IsPlaying());
    }
    device_.ReleaseSound(sound);
}

TEST_F(SoundMixerTest, PanLeftSilencesTheRightChannel) {
    WriteConstantWav("both.wav", 2000, 2, 10000);
    qzSound* sound = Make(u"both.wav");
    sound->SetVolume(0.5f);
    sound->SetPan(-1.0f);
    // Half volume gives 0.5 * 65535 = 32767.5, cut to 32767. The sample below is then 10000 *
    // 32767 / 65535 = 4999 in whole numbers.
    EXPECT_EQ(sound->voice.leftGain.load(), 32767);
    EXPECT_EQ(sound->voice.rightGain.load(), 0);
    sound->Play(true);
    const std::vector<int16_t> out = Render(882);
    EXPECT_EQ(Sounding(out, 1), 0);
    EXPECT_EQ(out[0], 10000 * 32767 / 65535);
    sound->SetPan(5.0f);  // clamped to the right
    EXPECT_EQ(sound->voice.pan.load(), 1.0f);
    EXPECT_EQ(sound->voice.leftGain.load(), 0);
    device_.ReleaseSound(sound);
}

TEST_F(SoundMixerTest, PriorityAndLoudnessDecideWhichVoicesAreHeard) {
    WriteConstantWav("a.wav", 1000, 1, 100);
    WriteConstantWav("b.wav", 1000, 1, 1000);
    WriteConstantWav("c.wav", 1000, 1, 10000);
    qzSound* a = Make(u"a.wav");
    qzSound* b = Make(u"b.wav");
    qzSound* c = Make(u"c.wav");
    a->SetPriority(3.0f);
    b->SetPriority(2.0f);
    c->SetPriority(1.0f);
    for (qzSound* sound : {a, b, c}) {
        sound->Play(true);
    }
    device_.SetMaxVoices(2);
    std::vector<int16_t> out = Render(441);
    // Only a and b are mixed: 100 + 1000. The sound c has the loudest samples but the lowest
    // priority, so it gives way.
    EXPECT_EQ(out[0], 1100);
    EXPECT_EQ(c->voice.position.load(), 441);  // kept in time while not heard

    // Equal priorities: the louder one wins.
    device_.SetMaxVoices(1);
    for (qzSound* sound : {a, b, c}) {
        sound->SetPriority(0.0f);
    }
    a->SetVolume(0.2f);
    b->SetVolume(0.9f);
    c->SetVolume(0.1f);
    out = Render(441);
    // Loudness means the volume setting, not the sample values: c would give about 1000 and b
    // gives 899, yet b at volume 0.9 wins over c at 0.1.
    EXPECT_EQ(out[0], 1000 * int(0.9f * 65535) / 65535);
    for (qzSound* sound : {a, b, c}) {
        device_.ReleaseSound(sound);
    }
}

TEST_F(SoundMixerTest, SilentAndMutedVoicesKeepAdvancing) {
    WriteConstantWav("loop.wav", 1000, 1, 700);
    qzSound* sound = Make(u"loop.wav");
    sound->Play(true);
    sound->SetVolume(0.0f);
    EXPECT_EQ(Sounding(Render(441), 0), 0);
    EXPECT_EQ(sound->voice.position.load(), 441);

    sound->SetVolume(1.0f);
    device_.SetSoundEnabled(0.0f);
    EXPECT_EQ(Sounding(Render(882), 0), 0);
    // Position 441 plus 882 is 1323, which wraps to 323 in the 1000-frame loop.
    EXPECT_EQ(sound->voice.position.load(), (441 + 882) % 1000);
    EXPECT_TRUE(sound->IsPlaying());
    device_.SetSoundEnabled(1.0f);
    EXPECT_EQ(Sounding(Render(441), 0), 441);
    device_.ReleaseSound(sound);
}

// One sound is audible and one at volume zero because both ways of advancing must notice the empty
// buffer; a position cannot be wrapped within zero frames.
TEST_F(SoundMixerTest, EmptySoundEndsAtOnceEvenWhenLooping) {
    WriteSound("empty.wav", EncodeWav({}, 44100, 1));
    qzSound* heard = Make(u"empty.wav");
    qzSound* silent = Make(u"empty.wav");
    silent->SetVolume(0.0f);
    heard->Play(true);
    silent->Play(true);
    Render(441);
    EXPECT_FALSE(heard->IsPlaying());
    EXPECT_FALSE(silent->IsPlaying());
    device_.ReleaseSound(heard);
    device_.ReleaseSound(silent);
}

TEST_F(SoundMixerTest, MasterPitchSpeedsUpAllButExemptSounds) {
    WriteConstantWav("p.wav", 1000, 1, 300);
    qzSound* plain = Make(u"p.wav");
    qzSound* exempt = Make(u"p.wav");
    exempt->SetPitchExempt(true);
    device_.SetMasterPitch(2.0f);
    plain->Play(false);
    Render(502);  // the end shows in the frame after the last one
    EXPECT_FALSE(plain->IsPlaying());
    exempt->Play(false);
    Render(500);
    // At its own rate the exempt sound is at frame 500 of 1000 here; with the master pitch it
    // would have ended.
    EXPECT_TRUE(exempt->IsPlaying());
    device_.SetMasterPitch(-1.0f);  // nonsense pitch: no step outside the buffer
    Render(441);
    EXPECT_EQ(exempt->voice.position.load(), 941);
    device_.ReleaseSound(plain);
    device_.ReleaseSound(exempt);
}

// A listener at rest with the identity orientation. In the cases below, positive x is then heard
// on the right.
class FixedListener : public qzAudioListenerSource {
public:
    qzVector3 GetListenerPosition() override { return position; }
    qzVector3 GetListenerVelocity() override { return {0, 0, 0}; }
    qzQuaternion GetListenerOrientation() override { return {0, 0, 0, 1}; }
    qzVector3 position{0, 0, 0};
};

TEST_F(SoundMixerTest, PositionalVolumeAndPanFollowDistanceAndSide) {
    WriteConstantWav("near.wav", 1000, 1, 100);
    qzSound* sound = Make(u"near.wav", true);
    ASSERT_NE(sound->Params3D(), nullptr);
    // Volume falls in a straight line between the two distances: at 6 it is (11 - 6) / (11 - 1) =
    // 0.5.
    sound->SetDistances(1.0f, 11.0f);
    sound->SetDoppler(0);
    device_.Update3D(sound, 0.0f);
    EXPECT_EQ(sound->voice.routine.load(), qzMixRoutine::kSilentAdvance);  // no listener

    FixedListener listener;
    device_.AddListener(&listener);
    device_.Update(0.0f);
    struct Case {
        qzVector3 position;
        float volume;
        float pan;
    };
    // At the listener itself there is no direction, so the pan is centred. Inside the minimum
    // distance the volume is full but the side still counts. At 11 the volume reaches zero, and at
    // 12 the pan is back in the centre.
    const Case cases[] = {
        {{6, 0, 0}, 0.5f, 1.0f},  {{-6, 0, 0}, 0.5f, -1.0f},  {{0, 0, 6}, 0.5f, 0.0f},
        {{0, 0, 0}, 1.0f, 0.0f},  {{0.5f, 0, 0}, 1.0f, 1.0f}, {{11, 0, 0}, 0.0f, 1.0f},
        {{12, 0, 0}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        sound->Set3DPosition(c.position, {0, 0, 0});
        device_.Update3D(sound, 0.0f);
        EXPECT_NEAR(sound->voice.volume.load(), c.volume, 1e-4) << c.position.x;
        EXPECT_NEAR(sound->voice.pan.load(), c.pan, 1e-4) << c.position.x;
        EXPECT_LE(sound->voice.leftGain.load() + sound->voice.rightGain.load(), 65535 * 2);
    }

    // Equal minimum and maximum: heard fully inside, not at the edge; never not-a-number.
    sound->SetDistances(5.0f, 5.0f);
    for (float x : {0.0f, 3.0f, 5.0f}) {
        sound->Set3DPosition({x, 0, 0}, {0, 0, 0});
        device_.Update3D(sound, 0.016f);
        // With equal distances the fall-off at x = 5 would be 0 / 0, hence the not-a-number
        // checks; that edge counts as outside.
        EXPECT_FALSE(std::isnan(sound->voice.volume.load()));
        EXPECT_FALSE(std::isnan(sound->voice.pan.load()));
        EXPECT_FALSE(std::isnan(sound->voice.rate.load()));
        EXPECT_EQ(sound->voice.volume.load(), x < 5.0f ? 1.0f : 0.0f) << x;
    }
    // The listener is local while the device belongs to the fixture, so it must be removed before
    // the test returns. The result tells whether it was still registered.
    EXPECT_TRUE(device_.RemoveListener(&listener));
    EXPECT_FALSE(device_.RemoveListener(&listener));
    device_.ReleaseSound(sound);
}

TEST_F(SoundMixerTest, DopplerRaisesApproachingAndLowersRecedingSoundsWithinBounds) {
    WriteConstantWav("horn.wav", 1000, 1, 100);
    FixedListener listener;
    device_.AddListener(&listener);
    qzSound* sound = Make(u"horn.wav", true);
    sound->SetDistances(1.0f, 3000.0f);
    struct Case {
        float start;
        float step;  // per frame of 1/60 s
        float low, high;
    };
    // 1300 units a second: fast enough for the bounds, below the speed of sound in the
    // distance measure (which would turn the shift over).
    const float step = 1300.0f / 60.0f;
    // The approach runs from 2000 to about 917 and the retreat from 500 to about 1583, so both
    // stay inside the hearing range and never pass the listener. The low bound 0.8696 is 1 / 1.15.
    for (const Case c : {Case{2000, -step, 1.0f, 1.15f}, Case{500, step, 0.8696f, 1.0f}}) {
        sound->Set3DPosition({c.start, 0, 0}, {0, 0, 0});
        // A zero time step settles the sound at its start, so that the jump there is not taken for
        // movement.
        device_.Update3D(sound, 0.0f);
        float last = 1.0f;
        for (int frame = 1; frame <= 50; ++frame) {
            sound->Set3DPosition({c.start + c.step * frame, 0, 0}, {0, 0, 0});
            device_.Update3D(sound, 1.0f / 60.0f);
            last = sound->voice.rate.load();
            EXPECT_GE(last, c.low - 1e-5f);
            EXPECT_LE(last, c.high + 1e-5f);
        }
        // The bounds hold on each frame, while nearness to the limit is asked only after 50
        // frames, since the rate may need time to get there.
        EXPECT_NEAR(last, c.step < 0 ? c.high : c.low, 0.01f);
    }
    device_.RemoveListener(&listener);
    device_.ReleaseSound(sound);
}

}  // namespace
