// Movie files decoded by the host's media framework (GStreamer 1.x), for the engine to show.
//
// A `MovieStream` is one playbin: its pictures go to an application sink as 32-bit BGRx rows
// (the layout of the engine's X8R8G8B8 textures) that the caller draws, its sound goes to the
// host's default audio output (nothing is heard, and nothing fails, where there is none). It is
// set up in numbered steps, in this order, and each refusal names its step so the caller can
// report it:
//
//     1 kStart     GStreamer starts and makes the playbin and the picture sink;
//     2 kOpen      the file opens and prerolls: demuxer and decoders linked, the first picture
//                  ready, within kPrerollSeconds (a missing, damaged or undecodable file);
//     3 kControl   the pipeline stands paused, its state under control;
//     4 kEvents    its message bus, where the end of the stream and errors arrive;
//     5 kPosition  it answers a position query in time;
//     7 kPicture   the prerolled picture has a size (a file without pictures has none);
//     8 kVolume    the playbin has its volume control;
//     9 kRun       playback starts (and, later, keeps running without an error).
//
// Step 6 is the caller's: the window the pictures are shown in.
//
//     qz::platform::MovieStream movie;
//     std::string why;
//     if (int step = movie.Open("/data/Movies/Intro.ogv", why)) { ... report step ... }
//     int width, height;
//     movie.PictureSize(width, height);
//     movie.HasVolume(); movie.Run(why);
//     while (...) {
//         if (movie.NextPicture(100)) draw(movie.Pixels(), movie.Pitch());
//         if (movie.PollEnd(why, movie.PicturesEnded() ? 100 : 0) != MovieStream::kPlaying)
//             break;
//     }
//
// The sink keeps one picture: when the caller falls behind, older pictures are dropped, and
// `Counts` tells how many reached the sink and how many the caller took. Main thread only: the
// framework's own threads never call back into the engine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qz::platform {

class MovieStream {
public:
    enum Step : int {
        kStart = 1,
        kOpen = 2,
        kControl = 3,
        kEvents = 4,
        kPosition = 5,
        kPicture = 7,
        kVolume = 8,
        kRun = 9,
    };
    enum State : int { kPlaying = 0, kEnded = 1, kFailed = -1 };
    static constexpr int kPrerollSeconds = 10;

    MovieStream();
    ~MovieStream();
    MovieStream(const MovieStream&) = delete;
    MovieStream& operator=(const MovieStream&) = delete;

    // Steps 1 to 5 on the host file; 0 when all went well, else the failed step, with `why`.
    int Open(const std::string& hostPath, std::string& why);
    // Step 7: the picture's size in pixels.
    bool PictureSize(int& width, int& height) const;
    // Step 8.
    bool HasVolume() const;
    // Step 9: starts playing.
    bool Run(std::string& why);

    // Waits up to `timeoutMilliseconds` for a picture newer than the last one taken; true when
    // one arrived. Its rows stay valid until the next call or `Close`. Before `Run` it hands
    // out the prerolled picture, so that the first one can show while the clock stands.
    bool NextPicture(int timeoutMilliseconds);
    const uint8_t* Pixels() const;
    int Pitch() const;
    int PictureWidth() const { return width_; }
    int PictureHeight() const { return height_; }

    // Whether the last picture has been handed out (the end message may still be on its way).
    bool PicturesEnded() const;
    // Seconds from the playing position to the end of the stream; -1 when either is unknown.
    double SecondsLeft() const;
    // Reads the messages that arrived, waiting up to `timeoutMilliseconds` for one: the end of
    // the stream, or an error (with `why`).
    State PollEnd(std::string& why, int timeoutMilliseconds = 0);

    struct Counts {
        int64_t arrived = 0;  // pictures that reached the sink, late ones included
        int64_t taken = 0;    // pictures `NextPicture` handed out
    };
    Counts GetCounts() const;

    // Stops and releases everything; the stream can open another file afterwards.
    void Close();

private:
    struct Pipeline;
    std::unique_ptr<Pipeline> pipeline_;
    int width_ = 0;
    int height_ = 0;
};

// The framework elements that playing the demo movie needs (and writing it, with `forWriting`)
// that this host lacks; empty when everything is installed or GStreamer itself cannot start,
// which `MovieFrameworkProblem` tells.
std::vector<std::string> MissingMovieElements(bool forWriting);
// Why the framework cannot be used at all, or "" when it can.
std::string MovieFrameworkProblem();

// Writes a movie of the moving colour-bar test pattern with a steady tone (Ogg: Theora
// pictures of `width` x `height` at 25 a second, Vorbis sound) for `seconds`. False with `why`
// when it cannot be written.
bool WriteTestPatternMovie(const std::string& hostPath, int width, int height, int seconds,
                           std::string& why);

}  // namespace qz::platform
