// The audio device's two costs, each against a baseline measured in the same run:
// - mixing 64 playing voices (half stereo at the output rate in 2D, half mono 22.05 kHz
//   positional sounds at odd rates, so resampled), per second of output, against a plain loop
//   that sums the same 64 buffers without gains, resampling or placement; and the mixer's
//   share of one core;
// - decoding a minute of Ogg Vorbis into a sample buffer through the engine's stream, against
//   decoding the same file with the Vorbis library directly into a buffer of the same size.
// Each benchmark counts the process's CPU time, the device's own threads included.
#include "audio/ds8_audio.h"
#include "audio/ogg_decoder.h"
#include "audio/wav_decoder.h"
#include "bench/ratio.h"
#include "tools/sound_writers.h"

#include <benchmark/benchmark.h>
#include <vorbis/vorbisfile.h>

#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

namespace {

constexpr int kVoices = 64;
constexpr int kBlockFrames = 882;  // what the refill thread renders at a time (20 ms)
// 882 frames in 20 ms means 44100 a second, so this comes to 50, and 50 updates of 0.02 seconds
// make up the one second an iteration stands for.
constexpr int kBlocksPerSecond = qzSoundMixer::kOutputRate / kBlockFrames;

qzSharedString EnginePath(const std::filesystem::path& path) {
    return qzSharedString::FromNarrow(path.string().c_str());
}

// Stays at the origin, and the scene does not move its sounds after set-up, so the voices'
// positions relative to it are the same in each block.
class FixedListener : public qzAudioListenerSource {
public:
    qzVector3 GetListenerPosition() override { return {0, 0, 0}; }
    qzVector3 GetListenerVelocity() override { return {0, 0, 0}; }
    qzQuaternion GetListenerOrientation() override { return {0, 0, 0, 1}; }
};

// Holds the device and its 64 playing sounds for both mixing benchmarks. The destructor's body
// runs before the members are destroyed, so the sounds go back to a device that still exists.
struct MixScene {
    std::filesystem::path folder;
    qzDS8Audio device;
    FixedListener listener;
    std::vector<qzSound*> sounds;

    MixScene() {
        folder = std::filesystem::temp_directory_path() /
                 ("qz_audio_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const auto stereo = folder / "stereo.wav";
        const auto mono = folder / "mono.wav";
        WriteFileBytes(stereo.string(),
                       EncodeWav(MakeTones({{220, 0.7f}, {330, 0.6f}}, 44100, 2, 0.2f), 44100, 2));
        WriteFileBytes(mono.string(),
                       EncodeWav(MakeTones({{440, 0.9f}, {550, 0.5f}}, 22050, 1, 0.2f), 22050, 1));
        device.AddListener(&listener);
        for (int i = 0; i < kVoices; ++i) {
            const bool positional = i % 2 == 1;
            qzWavDecoder decoder;
            qzSoundDescription description(EnginePath(positional ? mono : stereo), positional);
            description.stream.reset(decoder.CreateStream(description.name));
            qzSound* sound = device.CreateSound(description);
            if (positional) {
                sound->SetDistances(1.0f, 100.0f);
                // The distances to the listener run from 3 (voice 3) to about 65 (voice 63),
                // within the 1 to 100 set above.
                sound->Set3DPosition({float(i % 7) * 5.0f - 15.0f, 0.0f, float(i)}, {0, 0, 0});
                // Only odd voices come here, so the rates run from 0.91 to 1.09 in steps of 0.02
                // and none is 1.
                sound->SetRate(0.9f + 0.01f * float(i % 20));
            }
            sound->SetVolume(0.5f);
            sound->Play(true);
            sounds.push_back(sound);
        }
    }
    ~MixScene() {
        for (qzSound* sound : sounds) {
            device.ReleaseSound(sound);
        }
        std::filesystem::remove_all(folder);
    }
};

MixScene& Scene() {
    // Built on the first call, which both benchmarks make ahead of their timed loop.
    static MixScene scene;
    return scene;
}

// One second of output per iteration, with the per-frame placement the game's update does.
void BM_Mix64Voices(benchmark::State& state) {
    MixScene& scene = Scene();
    qzSoundMixer& mixer = scene.device.Mixer();
    std::vector<int16_t> out(kBlockFrames * 2);
    for (auto _ : state) {
        for (int block = 0; block < kBlocksPerSecond; ++block) {
            scene.device.Update(0.02f);
            // Held across Render and Write, so that nothing else that takes this lock comes
            // between rendering a block and copying it out; it is let go after each block.
            qzLockGuard guard(mixer.Lock());
            // The size is in bytes: 882 frames of two 16-bit samples make 3528, which is what
            // `out` holds.
            mixer.Render(kBlockFrames * 4);
            mixer.Write(out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_Mix64Voices)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

// Each voice keeps its own position from block to block and starts over at the end of its buffer.
// Mono samples go to both sides, one per output frame, so a 22050 Hz buffer is stepped through at
// twice its speed instead of being resampled.
void BM_PlainSum64Buffers(benchmark::State& state) {
    MixScene& scene = Scene();
    // 32 bits are wide enough for the sum: 64 voices at 32768 come to 2097152. The cut to 16 bits
    // is made once, after the last voice.
    std::vector<int32_t> sums(kBlockFrames * 2);
    std::vector<int32_t> positions(kVoices, 0);
    std::vector<int16_t> out(kBlockFrames * 2);
    for (auto _ : state) {
        for (int block = 0; block < kBlocksPerSecond; ++block) {
            std::fill(sums.begin(), sums.end(), 0);
            for (int v = 0; v < kVoices; ++v) {
                const qzSampleBuffer& buffer = *scene.sounds[v]->Buffer();
                const int16_t* samples = buffer.Samples();
                int32_t position = positions[v];
                for (int i = 0; i < kBlockFrames; ++i) {
                    if (position >= buffer.frameCount) {
                        position = 0;
                    }
                    if (buffer.stereo) {
                        sums[2 * i] += samples[2 * position];
                        sums[2 * i + 1] += samples[2 * position + 1];
                    } else {
                        sums[2 * i] += samples[position];
                        sums[2 * i + 1] += samples[position];
                    }
                    ++position;
                }
                positions[v] = position;
            }
            for (size_t i = 0; i < sums.size(); ++i) {
                out[i] = static_cast<int16_t>(std::clamp(sums[i], -32768, 32767));
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
}
BENCHMARK(BM_PlainSum64Buffers)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

const std::filesystem::path& MinuteOfOgg() {
    // The lambda runs once, on the first call: 240 steps of 0.25 seconds make the minute. Both
    // decoding benchmarks call this ahead of their loop, so the encoding is not timed.
    static const std::filesystem::path path = [] {
        auto file = std::filesystem::temp_directory_path() /
                    ("qz_audio_bench_minute_" + std::to_string(::getpid()) + ".ogg");
        std::vector<ToneStep> steps;
        for (int i = 0; i < 240; ++i) {
            steps.push_back({220.0f * (1.0f + float(i % 12) / 12.0f), 0.25f});
        }
        WriteFileBytes(file.string(),
                       EncodeOggVorbis(MakeTones(steps, 44100, 2, 0.4f), 44100, 2, 0.4f));
        return file;
    }();
    return path;
}

void BM_DecodeMinuteThroughEngine(benchmark::State& state) {
    const qzSharedString name = EnginePath(MinuteOfOgg());
    qzOggDecoder decoder;
    for (auto _ : state) {
        // Stream and buffer are made anew in each iteration, so opening the file counts here as it
        // does in the direct version.
        std::unique_ptr<qzSoundStream> stream(decoder.CreateStream(name));
        qzSampleBuffer buffer(*stream, false);
        benchmark::DoNotOptimize(buffer.samples.data());
    }
}
BENCHMARK(BM_DecodeMinuteThroughEngine)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DecodeMinuteDirectly(benchmark::State& state) {
    const std::string path = MinuteOfOgg().string();
    for (auto _ : state) {
        OggVorbis_File file;
        if (ov_fopen(path.c_str(), &file) != 0) {
            state.SkipWithError("cannot open the Ogg file");
            return;
        }
        const vorbis_info* info = ov_info(&file, -1);
        // ov_pcm_total counts frames, and -1 asks for the whole file. A minute of 44100 Hz stereo
        // is 2646000 * 2 channels * 2 bytes, or 10584000 bytes.
        const auto bytes = size_t(ov_pcm_total(&file, -1)) * size_t(info->channels) * 2;
        std::vector<char> pcm(bytes);
        size_t done = 0;
        int section = 0;
        long got;
        // ov_read may give less than it is asked for, so it is called until the buffer is full; 0
        // marks the end and a negative value an error, and both stop the loop. The cap of 1 << 20
        // keeps the length within an int, and 0, 2, 1 ask for little-endian, 16-bit, signed
        // samples.
        while (done < bytes && (got = ov_read(&file, pcm.data() + done,
                                              int(std::min<size_t>(bytes - done, 1 << 20)), 0, 2, 1,
                                              &section)) > 0) {
            done += size_t(got);
        }
        // Also closes the file that ov_fopen opened; without it each iteration would leave one
        // open.
        ov_clear(&file);
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK(BM_DecodeMinuteDirectly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

int main(int argc, char** argv) {
    // An iteration of BM_Mix64Voices renders one second of sound, so its CPU seconds are the share
    // of a core, and 0.05 is five percent. That figure is compared with no other benchmark, hence
    // the null name.
    const int result = qz_bench::RunWithRatios(
        argc, argv,
        {{"mix_64_voices_core_share", "BM_Mix64Voices", nullptr, qzRatio::kSeconds, 0.05},
         {"mix_64_voices_vs_plain_sum", "BM_Mix64Voices", "BM_PlainSum64Buffers", qzRatio::kTime,
          0},
         {"ogg_minute_decode_vs_library", "BM_DecodeMinuteThroughEngine", "BM_DecodeMinuteDirectly",
          qzRatio::kTime, 1.1}});
    // Comes after the runs because both decoding benchmarks read the file.
    std::filesystem::remove(MinuteOfOgg());
    return result;
}
