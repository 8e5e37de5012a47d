// Movie playback at 800 x 600: the player (PUSHMLP qzMovie) plays a two-second 640 x 360 test
// pattern on the headless GL device, taking every picture into its texture and drawing it
// letterboxed through the sprite renderer, against the host's media framework decoding the
// same movie alone (pictures taken, nothing uploaded or drawn). Both run in real time, so the
// figures are the process's CPU time (every thread: decoders, sound, drawing) per picture shown,
// the pictures dropped on the way, and how much the drawing adds to the decoding.
#include "app/command_queue.h"
#include "app/engine.h"
#include "app/window.h"
#include "bench/ratio.h"
#include "foundation/property_list.h"
#include "platform/d3d/direct3d.h"
#include "platform/media/movie_stream.h"
#include "program/movie.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"

#include <sys/resource.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Playback {
    double cpuPerPicture = 0;  // seconds
    double dropped = 0;        // pictures
};

// The player on the engine, from its push to its hand-back.
Playback PlayWithTheEngine() {
    auto* movie = new qzMovie(u"Movies\\Bench.ogv");
    const double before = CpuSeconds();
    g_Engine.PushMLP(movie, true);
    const double cpu = CpuSeconds() - before;
    Playback result;
    const int64_t shown = movie->PicturesShown();
    result.cpuPerPicture = shown > 0 ? cpu / static_cast<double>(shown) : 0;
    result.dropped = static_cast<double>(movie->PicturesArrived() - shown);
    bool mlpCurrent = true;
    g_Engine.UpdateMLPs(mlpCurrent);  // hands back and frees the player
    g_CommandQueue.Clear();
    return result;
}

// The framework alone on the same file.
Playback DecodeOnly(const std::string& path) {
    qz::platform::MovieStream stream;
    std::string why;
    const double before = CpuSeconds();
    if (stream.Open(path, why) != 0 || !stream.Run(why)) {
        std::fprintf(stderr, "movie bench: %s\n", why.c_str());
        return {};
    }
    while (stream.PollEnd(why) == qz::platform::MovieStream::kPlaying) {
        stream.NextPicture(100);
    }
    const qz::platform::MovieStream::Counts counts = stream.GetCounts();
    stream.Close();
    const double cpu = CpuSeconds() - before;
    Playback result;
    result.cpuPerPicture = counts.taken > 0 ? cpu / static_cast<double>(counts.taken) : 0;
    result.dropped = static_cast<double>(counts.arrived - counts.taken);
    return result;
}

void MeasurePlayback() {
    std::string problem = qz::platform::MovieFrameworkProblem();
    for (const std::string& name : qz::platform::MissingMovieElements(true)) {
        problem += " " + name;
    }
    std::string reason;
    if (!problem.empty() || !qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        std::printf("movie bench skipped: %s%s\n", problem.c_str(), reason.c_str());
        qz_bench::PrintFigure("movie cpu ms per picture at 800x600", {}, true, 0);
        return;
    }
    const fs::path previous = fs::current_path();
    const fs::path folder =
        fs::temp_directory_path() / ("qz_movie_bench_" + std::to_string(std::random_device()()));
    fs::create_directories(folder / "Movies");
    fs::current_path(folder);
    for (const auto& entry : fs::directory_iterator(fs::path(QZ_DATA_DIR) / "Shaders" / "Sprite")) {
        fs::copy_file(entry.path(), folder / entry.path().filename());
    }
    const std::string path = (folder / "Movies" / "Bench.ogv").string();
    std::string why;
    if (!qz::platform::WriteTestPatternMovie(path, 640, 360, 2, why)) {
        std::printf("movie bench: the movie could not be written: %s\n", why.c_str());
        fs::current_path(previous);
        fs::remove_all(folder);
        return;
    }
    g_Variables.Set(u"VideoMode", u"800x600@32", true);
    {
        std::unique_ptr<qzWindow> window = qzWindow::CreateHeadless({0, 0, 800, 600}, false);
        qzD3D9Video video;
        video.SetVideoMode(window.get(), {800, 600}, 1);
        qzSpriteRenderer renderer(&video);
        g_Engine.Attach(&video, nullptr, nullptr);
        g_Engine.AttachWindow(window.get());
        g_Engine.spriteRenderer = &renderer;

        std::vector<double> cpu, dropped, overDecoding, decodeDropped;
        for (int pair = 0; pair < qz_bench::PairCount(); ++pair) {
            const Playback engine = PlayWithTheEngine();
            const Playback alone = DecodeOnly(path);
            cpu.push_back(engine.cpuPerPicture * 1000.0);
            dropped.push_back(engine.dropped);
            decodeDropped.push_back(alone.dropped);
            if (alone.cpuPerPicture > 0) {
                overDecoding.push_back(engine.cpuPerPicture / alone.cpuPerPicture);
            }
        }
        qz_bench::PrintFigure("movie cpu ms per picture at 800x600", cpu, true, 0, "runs");
        qz_bench::PrintFigure("movie pictures dropped of 50", dropped, true, 0, "runs");
        qz_bench::PrintFigure("movie pictures dropped decoding alone", decodeDropped, true, 0,
                              "runs");
        qz_bench::PrintFigure("movie playback over decoding alone", overDecoding, true, 0);

        g_Engine.spriteRenderer = nullptr;
        g_Engine.AttachWindow(nullptr);
        g_Engine.Attach(nullptr, nullptr, nullptr);
        video.FreeOwnTempBuffers();
    }
    fs::current_path(previous);
    fs::remove_all(folder);
}

}  // namespace

int main(int argc, char** argv) {
    return qz_bench::RunWithRatios(argc, argv, {}, MeasurePlayback);
}
