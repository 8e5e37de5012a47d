/*
 * Feeds the WAV and Ogg readers files written on the spot by the sound writers and checks format,
 * size, position and returned bytes. A stream is opened first, which fills in its format and data
 * size, and is then read directly or emptied into a sample buffer. Damaged or empty files must
 * leave a stream with no data whose Read returns 0, even when looping. The last tests cover the
 * factory's choice of decoder and the silent default sound.
 */
#include "audio_fixture.h"

#include "../log_capture.h"
#include "audio/ogg_decoder.h"
#include "audio/wav_decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

class SoundDecodersTest : public AudioTest {};

// The literal's bytes, embedded NULs included.
template <size_t N>
std::vector<uint8_t> Bytes(const char (&text)[N]) {
    return {text, text + N - 1};
}

// A good 16-bit mono header with one field changed by `edit` (offsets of the canonical layout).
std::vector<uint8_t> EditedWav(void (*edit)(std::vector<uint8_t>&)) {
    std::vector<uint8_t> bytes = EncodeWav(std::vector<int16_t>(100, 5), 44100, 1);
    edit(bytes);
    return bytes;
}

TEST_F(SoundDecodersTest, BadWaveHeadersAreReportedOnceAndGiveNoData) {
    struct Case {
        const char* file;
        std::vector<uint8_t> bytes;
        std::u16string message;
    };
    std::vector<uint8_t> longFormat = EncodeWav(std::vector<int16_t>(100, 5), 44100, 1);
    longFormat[16] = 18;  // the fmt chunk says 18 bytes
    // In the canonical header, offset 20 holds the encoding, 22 the channel count and 36 the first
    // letter of the data chunk's name. The numbers are little-endian, so changing the low byte
    // turns 1 channel into 6.
    const Case cases[] = {
        {"a.wav", Bytes("RIFX...."), u"Audio\\a.wav is not an audiofile"},
        {"b.wav", Bytes("RIFF\x10\0\0\0WAVX"), u"Audio\\b.wav is not a wave file"},
        {"c.wav", longFormat, u"Audio\\c.wav has an invalid header"},
        {"d.wav", EditedWav([](auto& b) { b[20] = 3; }), u"Audio\\d.wav doesn't have PCM encoding"},
        {"e.wav", EditedWav([](auto& b) { b[36] = 'L'; }), u"Audio\\e.wav has no data"},
        {"f.wav", EditedWav([](auto& b) { b[22] = 6; }), u"Audio\\f.wav has an invalid header"},
        {"g.wav", Bytes("RIFF\x10\0\0\0WAVE"), u"Audio\\g.wav has an invalid header"},
    };
    for (const Case& c : cases) {
        WriteSound(c.file, c.bytes);
        LogCapture log;
        qzWavSoundStream stream(
            qzSharedString::FromNarrow((std::string("Audio\\") + c.file).c_str()));
        stream.Open();
        stream.Open();
        EXPECT_EQ(log.Count(c.message), 1u) << c.file;
        EXPECT_EQ(stream.dataSize, 0u) << c.file;
        EXPECT_EQ(stream.format.channels, 0) << c.file;
        char buffer[16];
        EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0) << c.file;  // and no endless loop
    }
}

TEST_F(SoundDecodersTest, EightBitMonoOpensWithItsOwnFrameSize) {
    WriteSound("low.wav", EncodeWav(std::vector<int16_t>(50, 256), 11025, 1, true));
    qzWavSoundStream stream(u"Audio\\low.wav");
    stream.Open();
    EXPECT_EQ(stream.format.blockAlign, 1);
    EXPECT_EQ(stream.format.bitsPerSample, 8);
    EXPECT_EQ(stream.dataSize, 50u);
}

TEST_F(SoundDecodersTest, WaveReadsEndOnceOrWrapWhenLooping) {
    std::vector<int16_t> ramp(10);
    for (int i = 0; i < 10; ++i) {
        ramp[i] = static_cast<int16_t>(i + 1);
    }
    WriteSound("ramp.wav", EncodeWav(ramp, 44100, 1));

    qzWavSoundStream once(u"Audio\\ramp.wav");
    once.Open();
    int16_t out[8];
    // The file holds 20 bytes. The first read takes 16, which leaves 4 for the second.
    ASSERT_EQ(once.Read(out, 16), 16);
    // Filling the buffer with a pattern shows that Read itself writes the zeros after the last
    // sample.
    std::memset(out, 0x55, sizeof out);
    EXPECT_EQ(once.Read(out, 16), 4);  // the two samples left, the rest zero
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(out[1], 10);
    EXPECT_EQ(out[2], 0);
    EXPECT_TRUE(once.ended.load());

    qzWavSoundStream looping(u"Audio\\ramp.wav");
    looping.Open();
    looping.SetLoopCount(-1);
    int16_t first[8];
    ASSERT_EQ(looping.Read(first, 16), 16);
    // The first read left samples 9 and 10, so 25 samples are 2 + 10 + 10 + 3. The expected values
    // cover the first 13, which include two of the joins.
    int16_t across[25];  // more than two whole passes in one request
    ASSERT_EQ(looping.Read(across, 50), 50);
    const int16_t expected[] = {9, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1};
    for (size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(across[i], expected[i]) << i;
    }
}

// Twenty stereo samples are 10 frames of 4 bytes, so the true size is 40 bytes whatever the header
// claims.
TEST_F(SoundDecodersTest, WaveDataSizeIsCutToTheFileAndSeeksStayOnFrames) {
    std::vector<uint8_t> bytes = EncodeWav(std::vector<int16_t>(20, 7), 44100, 2);
    bytes[40] = 0xFF;  // the data size claims far more than the file holds
    bytes[41] = 0xFF;
    bytes.push_back(1);  // and a stray byte that is not a whole frame
    WriteSound("short.wav", bytes);
    qzWavSoundStream stream(u"Audio\\short.wav");
    stream.Open();
    EXPECT_EQ(stream.dataSize, 40u);
    // 1.5 frames is rounded down to frame 1, at byte 4 of 176400 bytes a second. Times before the
    // start or past the end are clamped.
    stream.Seek(1.0f / 44100.0f * 1.5f);  // between frames 1 and 2
    EXPECT_FLOAT_EQ(stream.Tell(), 4.0f / 176400.0f);
    stream.Seek(-3.0f);
    EXPECT_EQ(stream.Tell(), 0.0f);
    stream.Seek(100.0f);
    EXPECT_FLOAT_EQ(stream.Tell(), stream.Length());
}

TEST_F(SoundDecodersTest, EmptyLoopingWaveReadsNothingInsteadOfLoopingForever) {
    WriteSound("empty.wav", EncodeWav({}, 44100, 1));
    qzWavSoundStream stream(u"Audio\\empty.wav");
    stream.Open();
    // Without data, going back to the start brings no progress, so Read has to give up rather than
    // fill the request.
    stream.SetLoopCount(-1);
    char buffer[64];
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 0);
}

TEST_F(SoundDecodersTest, NotOggGivesTheMessageAndASilentSoundOfLengthZero) {
    WriteSound("fake.ogg", Bytes("OggS but not really an Ogg Vorbis file at all"));
    // The capture starts before CreateStream because the message comes from there and not from a
    // later Read.
    LogCapture log;
    qzOggDecoder decoder;
    std::unique_ptr<qzSoundStream> stream(decoder.CreateStream(u"Audio\\fake.ogg"));
    EXPECT_EQ(log.Count(u"OGGLOADER: Audio\\fake.ogg is not a valid OGG file"), 1u);
    EXPECT_EQ(stream->dataSize, 0u);
    EXPECT_EQ(stream->Length(), 0.0f);
    char buffer[32];
    EXPECT_EQ(stream->Read(buffer, sizeof buffer), 0);
    qzSampleBuffer samples(*stream, false);
    EXPECT_EQ(samples.frameCount, 0);
}

TEST_F(SoundDecodersTest, OggDecodesToTheEncodedTonesAndLoops) {
    const std::vector<int16_t> tone = MakeTones({{440.0f, 0.5f}}, 44100, 2, 0.5f);
    WriteSound("tone.ogg", EncodeOggVorbis(tone, 44100, 2, 0.5f));
    qzOggDecoder decoder;
    std::unique_ptr<qzSoundStream> stream(decoder.CreateStream(u"Audio\\tone.ogg"));
    EXPECT_EQ(stream->format.channels, 2);
    EXPECT_EQ(stream->format.samplesPerSecond, 44100u);
    EXPECT_EQ(stream->format.blockAlign, 4);
    EXPECT_EQ(stream->loopCount.load(), -1);
    EXPECT_NEAR(stream->Length(), 0.5f, 0.001f);
    EXPECT_EQ(stream->dataSize % 4, 0u);
    // The tolerance of 8 bytes is two stereo frames, around 0.5 * 44100 * 4 = 88200 bytes.
    EXPECT_NEAR(double(stream->dataSize), tone.size() * 2.0, 8.0);

    // The whole buffer comes from many decoding steps, and is close to what was encoded.
    qzSampleBuffer whole(*stream, false);
    ASSERT_EQ(whole.frameCount, int32_t(stream->dataSize / 4));
    double error = 0.0, energy = 0.0;
    for (size_t i = 0; i < whole.samples.size() && i < tone.size(); ++i) {
        error += std::pow(whole.samples[i] - tone[i], 2.0);
        energy += std::pow(double(tone[i]), 2.0);
    }
    // Vorbis is lossy, so the samples cannot match exactly; the squared error must stay below 1%
    // of the signal's energy.
    EXPECT_LT(error / energy, 0.01);
    EXPECT_NE(whole.samples[whole.samples.size() - 200], 0);  // filled to the end

    // A looping stream reads on from its start after the end.
    std::unique_ptr<qzSoundStream> looping(decoder.CreateStream(u"Audio\\tone.ogg"));
    std::vector<char> chunk(4096);
    int64_t total = 0;
    // Two passes plus 8192 bytes, so the reads go over the end at least twice.
    while (total < int64_t(stream->dataSize) * 2 + 8192) {
        const int32_t got = looping->Read(chunk.data(), int32_t(chunk.size()));
        ASSERT_GT(got, 0);
        total += got;
    }
    EXPECT_FALSE(looping->ended.load());
}

TEST_F(SoundDecodersTest, FactoryChoosesByExtensionAndMissingFilesGetNoStream) {
    WriteConstantWav("a.WAV", 10, 1, 3);
    LogCapture log;
    qzSharedString path;
    // The disk has a.WAV and the request says a.wav. The lookup ignores case and gives back the
    // folder with the requested spelling.
    EXPECT_TRUE(OpenSoundStream(u"a.wav", path));
    EXPECT_EQ(path.View(), u"Audio\\a.wav");
    EXPECT_NE(dynamic_cast<qzWavDecoder*>(g_SoundFactory.FindDecoder(u"x.Wav")), nullptr);
    EXPECT_NE(dynamic_cast<qzOggDecoder*>(g_SoundFactory.FindDecoder(u"x.ogg")), nullptr);
    EXPECT_FALSE(OpenSoundStream(u"missing.wav", path));
    WriteSound("tune.mp3", Bytes("ID3"));
    // The file exists here, so the refusal comes from the extension having no decoder, unlike
    // missing.wav above.
    EXPECT_FALSE(OpenSoundStream(u"tune.mp3", path));
    EXPECT_EQ(log.Count(u"SoundFactory: Sound Audio\\tune.mp3 cannot be decoded!"), 1u);
}

TEST_F(SoundDecodersTest, DefaultDescriptionIsOneSecondOfSilence) {
    // Both flags start as true so that SetDefault is seen to clear them.
    qzSoundDescription description(u"x.wav", true, true);
    description.SetDefault();
    EXPECT_EQ(description.name.View(), u"Default");
    EXPECT_FALSE(description.positional);
    EXPECT_FALSE(description.streamed);
    qzSampleBuffer buffer(*description.stream, false);
    EXPECT_EQ(buffer.frameCount, 22050);
    EXPECT_EQ(buffer.sampleRate, 22050);
    EXPECT_FALSE(buffer.stereo);
}

}  // namespace
