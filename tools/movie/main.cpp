// Builds the demo data set's movie, "Movies\Demo.ogv": four seconds of colour bars scrolling to
// the left with a steady tone, 640 x 360 (16:9, so that the 4:3 demo window shows it with bars
// above and below), written by the host's media framework. The movie folder is the argument.
// Where the framework lacks an element the movie needs, it says which and writes nothing, and
// the build goes on: the movie then fails to open, as a missing one does.
#include "platform/media/movie_stream.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <movie folder>\n", argv[0]);
        return 2;
    }
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(argv[1], error);
    std::filesystem::create_directories(folder, error);
    const std::string problem = qz::platform::MovieFrameworkProblem();
    const std::vector<std::string> missing = qz::platform::MissingMovieElements(true);
    if (!problem.empty() || !missing.empty()) {
        std::string names;
        for (const std::string& name : missing) {
            names += " " + name;
        }
        std::fprintf(stderr, "%s: no demo movie: %s%s (scripts/install-deps.sh installs them)\n",
                     argv[0], problem.empty() ? "GStreamer lacks" : problem.c_str(), names.c_str());
        return 0;
    }
    const std::string path = (folder / "Demo.ogv").string();
    const std::string partial = path + ".part";
    std::string why;
    if (!qz::platform::WriteTestPatternMovie(partial, 640, 360, 4, why)) {
        std::fprintf(stderr, "%s: could not write %s: %s\n", argv[0], path.c_str(), why.c_str());
        std::filesystem::remove(partial, error);
        return 1;
    }
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::fprintf(stderr, "%s: could not write %s: %s\n", argv[0], path.c_str(),
                     error.message().c_str());
        return 1;
    }
    return 0;
}
