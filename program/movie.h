// The movie player: a main-loop process that plays a movie file full-window, then hands control
// back to the process below it.
//
//     PUSHMLP qzMovie Movies\Demo.ogv
//     BLOCK                       ; the rest of the file waits for the movie
//
// PUSHMLP makes a `qzMovie` and pushes it; its `Resume` opens the movie and plays it to its end
// inside that one call, so the main loop stands still meanwhile: the player pumps the window's
// messages, takes each new picture from the host's media framework (platform/media/
// movie_stream.h) into a texture and draws it through the engine's sprite renderer, while the
// sound goes to the host's default output. Escape or Return (`qzMovieKeyHook`) skip the rest,
// as does closing the window; the completed flag tells whether it ran to its end, and a movie
// stopped that way says so on the console ("qzMovie <file>: stopped before its end"). In every case
// the command queue is resumed once at the end of `Resume`. At its next update the movie makes
// the process below it current again (resumed) and deletes itself: a movie lives on the heap
// and is never referred to once it has handed back.
//
// The picture fills the width of the video mode ("VideoMode", "800x600@32" when unset) and is
// centred vertically, as `Letterbox` computes: a 16:9 movie in 800 x 600 is 450 high from 75
// down, with black above and below. A mode that does not parse leaves the picture stretched
// over the whole window.
//
// Each set-up step that fails logs its message and the reason, releases what was made and lets
// the movie leave at its next update. The messages and the steps of the media framework they
// stand for:
//
//     "MovieFail1"  GStreamer does not start, or has no playbin or picture sink;
//     "MovieFail2"  the file does not open or preroll (missing, damaged, no decoder), or its
//                   name leaves the data folders;
//     "MovieFail3"  the pipeline does not stand paused;
//     "MovieFail4"  the pipeline has no message bus (end and error messages);
//     "MovieFail5"  the pipeline does not answer a position query;
//     "MovieFail6"  there is no window to play in: no window, video device or sprite renderer
//                   (the dedicated server);
//     "MovieFail7"  no picture: the file has no video stream, or its texture cannot be made;
//     "MovieFail8"  the playbin has no volume control;
//     "MovieFail9"  playback does not start, or stops on an error before its end.
//
// Movie names come from configuration files and the console, so they are engine paths that
// stay inside the data folders: a name with a ".." part or an absolute one is refused, and the
// file is looked for in the folder sources that are mounted (the write folder, then the data
// folder), without regard to case. Archived files cannot be played.
#pragma once

#include "app/window_hooks.h"
#include "foundation/math/rect.h"
#include "foundation/mlp.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <memory>
#include <string>

class qzTexture;
class qzVideo;
class qzWindow;
namespace qz::platform {
class MovieStream;
}

class qzMovie : public qzMLP {
public:
    explicit qzMovie(const qzSharedString& movieFile);
    ~qzMovie() override;

    // Opens and plays the whole movie, then resumes the command queue.
    void Resume() override;
    // Once playback is over: the process below becomes current again and this one is deleted.
    void Update(float frameTime) override;

    // Where a picture of the source size lands in a mode of the given size.
    static qzIntRect Letterbox(int32_t modeWidth, int32_t modeHeight, int32_t sourceWidth,
                               int32_t sourceHeight);
    // The host file of a movie name in the mounted folder sources; false with `why` when the
    // name leaves them or no folder holds it.
    static bool FindMovieFile(const qzSharedString& name, std::string& hostPath, std::string& why);

    const qzMoviePlayState& State() const { return state_; }
    // Whether the media pipeline is gone (never made, failed, or played out).
    bool IsReleased() const { return !stream_; }
    // Pictures of the last playback: those that reached the player and those it drew.
    int64_t PicturesArrived() const { return picturesArrived_; }
    int64_t PicturesShown() const { return picturesShown_; }

private:
    int Open(std::string& why);
    void Play(qzWindow* window);
    void Fail(int step, const std::string& why);
    void Release();
    bool TakePicture();
    void DrawPicture();

    qzSharedString movieFile_;
    qzMoviePlayState state_;
    std::unique_ptr<qz::platform::MovieStream> stream_;
    std::unique_ptr<qzTexture> picture_;
    qzVideo* video_ = nullptr;
    qzIntRect destination_;
    int32_t sourceWidth_ = 0;
    int32_t sourceHeight_ = 0;
    int64_t picturesArrived_ = 0;
    int64_t picturesShown_ = 0;
};

// Adds PUSHMLP's "qzMovie" factory (no unblock flag: the movie resumes the queue itself); later
// calls add nothing more.
void RegisterMovieFactory();
