/*
 * Makes 16-bit interleaved samples, packs them as WAVE or Ogg Vorbis in memory and puts finished
 * bytes on disk. MakeTones and ToSamples give the samples; the encoders take them together with
 * the rate and channel count they were made for, as the samples carry neither. WriteFileBytes
 * stores any byte vector, and its counter is the only state kept between calls.
 */
#include "tools/sound_writers.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

// Low byte first, as RIFF wants; bits above the sixteenth are dropped, so 0x1234 goes out as 34
// 12.
void PutU16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    PutU16(out, value & 0xFFFFu);
    PutU16(out, value >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(tag[i]));
    }
}

// True when the last page of the stream went out.
bool AppendPages(std::vector<uint8_t>& out, ogg_stream_state& stream, bool flush) {
    ogg_page page;
    bool last = false;
    // A pageout normally holds packets back until they fill a page, while a flush forces out
    // whatever is waiting.
    while (flush ? ogg_stream_flush(&stream, &page) : ogg_stream_pageout(&stream, &page)) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
        last = last || ogg_page_eos(&page);
    }
    return last;
}

}  // namespace

std::vector<int16_t> MakeTones(const std::vector<ToneStep>& steps, int rate, int channels,
                               float amplitude) {
    std::vector<int16_t> samples;
    const double pi = std::acos(-1.0);
    for (const ToneStep& step : steps) {
        const int frames = static_cast<int>(step.seconds * static_cast<float>(rate));
        // The fade lasts 10 ms, or a quarter of the step when that is shorter: 0.2 s at 44100 has
        // 8820 frames and fades over 441. The floor of 1 keeps the divisions below from dividing
        // by zero.
        const int fade = std::max(1, std::min(frames / 4, rate / 100));
        for (int i = 0; i < frames; ++i) {
            // Zero at the first and the last frame, so neighbouring steps meet in silence even
            // though the sine starts afresh with each step.
            const double envelope =
                std::min({1.0, double(i) / fade, double(frames - 1 - i) / fade});
            const double value = step.frequency > 0.0f
                                     ? std::sin(2.0 * pi * step.frequency * i / rate) * envelope
                                     : 0.0;
            for (int c = 0; c < channels; ++c) {
                // The amplitude must stay within 1, since the cast to 16 bits below does not
                // clamp.
                const double gain = amplitude * (c == 0 ? 1.0 : 0.7);
                samples.push_back(static_cast<int16_t>(std::lround(value * gain * 32767.0)));
            }
        }
    }
    return samples;
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& samples, int rate, int channels,
                               bool eightBit) {
    const uint32_t bytesPerSample = eightBit ? 1 : 2;
    const auto dataSize = static_cast<uint32_t>(samples.size() * bytesPerSample);
    std::vector<uint8_t> out;
    PutTag(out, "RIFF");
    // The size leaves out the first 8 bytes of the file: 4 for the WAVE tag, 24 for the format
    // chunk and 8 for the data chunk's head make 36.
    PutU32(out, 36 + dataSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, static_cast<uint32_t>(channels));
    PutU32(out, static_cast<uint32_t>(rate));
    // Bytes per second, then bytes per frame: 16-bit stereo at 44100 gives 176400 and 4.
    PutU32(out, static_cast<uint32_t>(rate * channels) * bytesPerSample);
    PutU16(out, static_cast<uint32_t>(channels) * bytesPerSample);
    PutU16(out, bytesPerSample * 8);
    PutTag(out, "data");
    PutU32(out, dataSize);
    for (int16_t sample : samples) {
        if (eightBit) {
            // 8-bit WAVE samples are unsigned with silence at 128: -32768 becomes 0, 0 becomes 128
            // and 32767 becomes 255.
            out.push_back(static_cast<uint8_t>((sample >> 8) + 128));
        } else {
            PutU16(out, static_cast<uint16_t>(sample));
        }
    }
    return out;
}

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int rate, int channels,
                                     float quality) {
    std::vector<uint8_t> out;
    vorbis_info info;
    vorbis_info_init(&info);
    // On a refusal only the info has been set up, so it alone is cleared and the empty vector
    // tells the caller.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x515A);  // any fixed serial: the output is the same every build

    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    // Vorbis wants its three headers first and the audio starting on a fresh page, hence the
    // flush.
    AppendPages(out, stream, true);

    const size_t frames = samples.size() / static_cast<size_t>(channels);
    constexpr size_t kChunk = 1024;
    size_t done = 0;
    bool finished = false;
    // Feeds the frames in chunks and drains the encoder after each one: 2500 frames go in as 1024,
    // 1024 and 452. The next round finds none left and reports zero frames, which tells the
    // encoder that the sound is over. The loop ends only when the page marked as the last has gone
    // out.
    while (!finished) {
        const size_t count = std::min(kChunk, frames - done);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i) {
                for (int c = 0; c < channels; ++c) {
                    // The samples are interleaved but the encoder wants one array per channel,
                    // scaled to [-1, 1).
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                // AppendPages stands first so that it still runs, and its pages are still kept,
                // once finished is true.
                finished = AppendPages(out, stream, false) || finished;
            }
        }
    }
    AppendPages(out, stream, true);
    // Torn down in the reverse order of setup; the info goes last because the encoder state refers
    // to it.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Written aside and renamed over the old file, so that a program reading the demo data
    // while a builder writes it (the tests read it in place) sees the old file or the new one,
    // never half of one.
    static std::atomic<uint32_t> serial{0};
    // The thread's hash and the counter keep two threads writing the same path from sharing a
    // temporary file. It lies beside the target, so the rename stays within one folder.
    const std::string aside =
        path + ".new" + std::to_string(std::hash<std::thread::id>()(std::this_thread::get_id())) +
        "_" + std::to_string(serial++);
    {
        std::ofstream file(aside, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        // Closed before the check, because buffered bytes may fail only when they are flushed. A
        // file that never opened is caught here too.
        file.close();
        if (!file) {
            std::error_code ignored;
            std::filesystem::remove(aside, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(aside, path, error);
    if (error) {
        std::filesystem::remove(aside, error);
        return false;
    }
    return true;
}

std::vector<int16_t> ToSamples(const std::vector<float>& wave) {
    std::vector<int16_t> samples(wave.size());
    for (size_t i = 0; i < wave.size(); ++i) {
        // Clamped before the cast, as a float beyond the 16-bit range has no defined result there.
        // The fraction is cut off: 0.5 becomes 16383, and -1 becomes -32767.
        samples[i] = static_cast<int16_t>(std::clamp(wave[i], -1.0f, 1.0f) * 32767.0f);
    }
    return samples;
}
