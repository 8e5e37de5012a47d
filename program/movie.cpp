/*
 * Plays one movie inside a single Resume call and then removes itself from the engine. Resume
 * makes the stream and calls Open, which returns zero or the number of the step that failed; Fail
 * logs that number, while success leads on to Play. Play's loop moves pictures from the stream
 * through TakePicture into one reused texture, and DrawPicture presents it, while the key hook and
 * the loop share state_ to decide when to stop. Release tears everything down, and an empty
 * stream_ is what tells Update that the movie may hand back and delete itself.
 */
#include "program/movie.h"

#include "app/command_queue.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "app/window.h"
#include "foundation/console.h"
#include "foundation/directory_fs.h"
#include "foundation/disk_stream.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "platform/media/movie_stream.h"
#include "platform/os/folder_scan.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/texture_desc.h"
#include "video/texture_format.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {

// How long the player waits for a picture (or the end) before it looks at the window again.
constexpr int kWaitMilliseconds = 100;
// How much longer than the stream says the end may take once the last picture has shown.
constexpr double kEndGraceSeconds = 2.0;

}  // namespace

qzMovie::qzMovie(const qzSharedString& movieFile) : movieFile_(movieFile) {}

// Release has usually run by now; it can run again without harm.
qzMovie::~qzMovie() {
    Release();
}

// Width always fits and height follows the source's shape, so a picture narrower than the mode
// overflows it: 400 x 400 in 800 x 600 becomes 800 high with top -100 and bottom 700, cut off
// equally above and below.
qzIntRect qzMovie::Letterbox(int32_t modeWidth, int32_t modeHeight, int32_t sourceWidth,
                             int32_t sourceHeight) {
    // An unknown source size would divide by zero below, so the whole mode is used.
    if (sourceWidth <= 0 || sourceHeight <= 0) {
        return {0, 0, modeWidth, modeHeight};
    }
    const auto height =
        static_cast<int32_t>(static_cast<float>(modeWidth) / static_cast<float>(sourceWidth) *
                             static_cast<float>(sourceHeight));
    const auto top = static_cast<int32_t>(static_cast<float>(modeHeight - height) * 0.5f);
    return {0, top, modeWidth, top + height};
}

bool qzMovie::FindMovieFile(const qzSharedString& name, std::string& hostPath, std::string& why) {
    qzSharedString normalized;
    if (name.Trim().IsEmpty()) {
        why = "no movie file was named";
        return false;
    }
    if (!NormalizeWriteName(name, normalized)) {
        why = "the name leaves the data folders";
        return false;
    }
    // Mount order decides: the first folder that holds the name wins. Sources that are not plain
    // folders give null from the cast and are passed over, since the stream needs a real host
    // path.
    for (qzFileSystem* system : MountedFileSystems()) {
        auto* folder = dynamic_cast<qzDirectoryFS*>(system);
        if (folder && folder->IsFile(normalized)) {
            hostPath =
                qz::platform::ResolvePathNoCase(TrimmedHostPath(folder->Root().Concat(normalized)));
            return true;
        }
    }
    why = "no data folder holds it";
    return false;
}

// Ends with Release, so after a failed step stream_ is empty and the next Update hands control
// back.
void qzMovie::Fail(int step, const std::string& why) {
    ConsolePrintf(&g_Console, "MovieFail%d", step);
    ConsolePrintf(&g_Console, "qzMovie %ls: %s", movieFile_.CStr(), why.c_str());
    Release();
}

void qzMovie::Release() {
    picture_.reset();
    // The arrived count lives in the stream and must be read before the reset. The check also
    // keeps a second Release from touching the saved count.
    if (stream_) {
        const qz::platform::MovieStream::Counts counts = stream_->GetCounts();
        picturesArrived_ = counts.arrived;
        stream_.reset();
    }
    // The device belongs to the engine; only the pointer is dropped.
    video_ = nullptr;
}

// Needs stream_ to be made already. The file is opened before the window is looked for, so a bad
// file is reported as such even where there is no window. On failure the caller cleans up through
// Fail.
int qzMovie::Open(std::string& why) {
    std::string hostPath;
    if (!FindMovieFile(movieFile_, hostPath, why)) {
        return qz::platform::MovieStream::kOpen;
    }
    if (const int step = stream_->Open(hostPath, why)) {
        return step;
    }
    video_ = dynamic_cast<qzVideo*>(g_Engine.Video());
    if (!g_Engine.Window() || !video_ || !g_Engine.spriteRenderer) {
        why = "there is no window to play in";
        return 6;
    }
    if (!stream_->PictureSize(sourceWidth_, sourceHeight_)) {
        why = "the file has no pictures";
        return qz::platform::MovieStream::kPicture;
    }
    qzTextureDesc desc;
    // Four bytes a pixel, which TakePicture's row size relies on.
    desc.format = kTextureX8R8G8B8;
    desc.usedWidth = desc.width = static_cast<uint32_t>(sourceWidth_);
    desc.usedHeight = desc.height = static_cast<uint32_t>(sourceHeight_);
    desc.mipLevels = 1;
    // The same texture is locked and rewritten for each new picture.
    desc.dynamic = 1;
    picture_.reset(video_->CreateTexture(desc, 0));
    if (!picture_) {
        why = "no texture of the picture's size could be made";
        return qz::platform::MovieStream::kPicture;
    }
    picture_->SetName(u"qzMovie_Picture");
    picture_->SetFilter(true, 2);
    if (!stream_->HasVolume()) {
        why = "the player has no volume control";
        return qz::platform::MovieStream::kVolume;
    }
    return 0;
}

void qzMovie::Resume() {
    state_ = {};
    picturesArrived_ = 0;
    picturesShown_ = 0;
    stream_ = std::make_unique<qz::platform::MovieStream>();
    std::string why;
    if (const int step = Open(why)) {
        Fail(step, why);
    } else {
        // Both flags start set: playing keeps the loop going, and completed stays 1 unless
        // something stops the movie early.
        state_.playing = 1;
        state_.completed = 1;
        Play(g_Engine.Window());
    }
    // The main loop stood still while the movie played: its next frame does not count the wait.
    g_Engine.RestartFrameTimer();
    g_CommandQueue.Resume();
}

void qzMovie::Play(qzWindow* window) {
    int32_t modeWidth = 0, modeHeight = 0, bits = 0;
    qzSharedString mode = g_Variables.Get(u"VideoMode").Text();
    if (mode.IsEmpty()) {
        mode = u"800x600@32";
    }
    // The picture is placed in the mode's pixels, which the screen may show at another size.
    const float screenWidth = static_cast<float>(std::max(1, video_->screenWidth));
    const float screenHeight = static_cast<float>(std::max(1, video_->screenHeight));
    if (ParseVideoMode(mode, modeWidth, modeHeight, bits) && modeWidth > 0 && modeHeight > 0) {
        // Worked in mode pixels, then scaled to the screen: with a mode of 800 x 600 on a 1600 x
        // 1200 screen, a picture from 75 to 525 lands from 150 to 1050.
        const qzIntRect placed = Letterbox(modeWidth, modeHeight, sourceWidth_, sourceHeight_);
        const float scaleX = screenWidth / static_cast<float>(modeWidth);
        const float scaleY = screenHeight / static_cast<float>(modeHeight);
        destination_ = {static_cast<int32_t>(static_cast<float>(placed.left) * scaleX),
                        static_cast<int32_t>(static_cast<float>(placed.top) * scaleY),
                        static_cast<int32_t>(static_cast<float>(placed.right) * scaleX),
                        static_cast<int32_t>(static_cast<float>(placed.bottom) * scaleY)};
    } else {
        destination_ = {0, 0, static_cast<int32_t>(screenWidth),
                        static_cast<int32_t>(screenHeight)};
    }

    // The first picture shows before the clock starts: making its texture and the sprite
    // effect ready may take a while, which would otherwise cost the first pictures.
    if (TakePicture()) {
        DrawPicture();
    }
    // The picture drawn ahead of the clock is left out of the count.
    picturesShown_ = 0;
    std::string why;
    // Returning early is possible here because the key hook is not yet registered; Fail has
    // already released the stream and the texture.
    if (!stream_->Run(why)) {
        Fail(qz::platform::MovieStream::kRun, why);
        state_ = {};
        return;
    }
    qzMovieKeyHook hook(state_);
    // The list holds the address of a local, so it must be taken out again before this method
    // returns.
    g_WindowHooks.push_back(&hook);
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastPicture;
    double lastPictureWait = -1.0;  // seconds the end may take once the last picture is out
    bool failed = false;
    while (state_.playing && g_Engine.IsRunning()) {
        window->PumpMessages();
        if (TakePicture()) {
            DrawPicture();
        }
        // Once the last picture is out, the wait is for the end of the sound; an end message
        // that never comes (a sound output that stalls) does not hold the program for ever.
        const bool picturesEnded = stream_->PicturesEnded();
        // The negative start value marks the wait as unset, so it is fixed once. With 1.5 seconds
        // left the end may take 3.5.
        if (picturesEnded && lastPictureWait < 0.0) {
            lastPictureWait = std::max(0.0, stream_->SecondsLeft()) + kEndGraceSeconds;
            lastPicture = Clock::now();
        }
        // While pictures still come, TakePicture does the waiting and this only polls; after the
        // last one the wait moves here, which keeps the loop from spinning.
        const auto ended = stream_->PollEnd(why, picturesEnded ? kWaitMilliseconds : 0);
        if (ended == qz::platform::MovieStream::kPlaying && picturesEnded &&
            std::chrono::duration<double>(Clock::now() - lastPicture).count() > lastPictureWait) {
            ConsolePrintf(&g_Console, "qzMovie %ls: the sound did not end; stopped",
                          movieFile_.CStr());
            // The completed flag stays 1: all pictures were out, so a stalled sound still counts
            // as a full run.
            state_.playing = 0;
        } else if (ended == qz::platform::MovieStream::kEnded) {
            state_.playing = 0;
        } else if (ended == qz::platform::MovieStream::kFailed) {
            ConsolePrintf(&g_Console, "MovieFail%d", qz::platform::MovieStream::kRun);
            ConsolePrintf(&g_Console, "qzMovie %ls: %s", movieFile_.CStr(), why.c_str());
            state_.playing = 0;
            state_.completed = 0;
            // Keeps the message below for movies that were skipped or closed, as this error has
            // been logged already.
            failed = true;
        }
    }
    // The engine stopped while the movie ran, for example because the window was closed, so it
    // does not count as completed.
    if (!g_Engine.IsRunning()) {
        state_.playing = 0;
        state_.completed = 0;
    }
    if (state_.completed == 0 && !failed) {
        ConsolePrintf(&g_Console, "qzMovie %ls: stopped before its end", movieFile_.CStr());
    }
    g_WindowHooks.erase(std::remove(g_WindowHooks.begin(), g_WindowHooks.end(), &hook),
                        g_WindowHooks.end());
    Release();
}

// Waits a limited time for a picture and returns false when none came, which lets the loop get
// back to the window's messages.
bool qzMovie::TakePicture() {
    if (!stream_->NextPicture(kWaitMilliseconds)) {
        return false;
    }
    const uint8_t* pixels = stream_->Pixels();
    const int pitch = stream_->Pitch();
    const qzLockedBits locked = picture_->Lock({0, 0, sourceWidth_, sourceHeight_}, 0);
    if (!pixels || !locked.bits) {
        return false;
    }
    const size_t rowBytes = static_cast<size_t>(sourceWidth_) * 4;
    // Copied row by row because the stream's pitch and the texture's may differ; a 640 wide
    // picture copies 2560 bytes a row and skips any padding.
    for (int32_t row = 0; row < sourceHeight_; ++row) {
        std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(row) * locked.pitch,
                    pixels + static_cast<size_t>(row) * pitch, rowBytes);
    }
    picture_->Unlock(0);
    ++picturesShown_;
    return true;
}

void qzMovie::DrawPicture() {
    video_->BeginScene();
    // Clearing the whole target to black each time gives the bars around destination_.
    video_->Clear(kClearColour | kClearDepth | kClearStencil, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f, 0);
    g_Engine.spriteRenderer->DrawSprite(
        picture_.get(),
        {0.0f, 0.0f, static_cast<float>(sourceWidth_), static_cast<float>(sourceHeight_)},
        {static_cast<float>(destination_.left), static_cast<float>(destination_.top),
         static_cast<float>(destination_.right), static_cast<float>(destination_.bottom)},
        {1.0f, 1.0f, 1.0f, 1.0f}, SpriteShaderSolid);
    video_->EndScene();
    video_->Present();
}

// Does nothing while a stream exists. Afterwards the movie leaves the stack and the current place
// before it is deleted, so the engine keeps no pointer to it; no member may be used after the
// delete.
void qzMovie::Update(float) {
    if (stream_) {
        return;
    }
    g_Engine.RemoveStackedMLP(this);
    if (g_Engine.CurrentMLP() == this) {
        // The process below is current again and no longer covered: it is taken off the
        // stack, so that the engine never finishes it under itself.
        g_Engine.SetCurrentMLP(g_Engine.PopStackedMLP(), true);
    }
    delete this;
}

namespace {

class qzMovieFactory : public qzMLPFactory {
public:
    qzMovieFactory() : qzMLPFactory(u"qzMovie", false) {}

    // The argument text is taken whole as the movie's name. The object must come from new, because
    // Update deletes it.
    qzMLP* Create(const qzSharedString& arguments) override { return new qzMovie(arguments); }
};

}  // namespace

void RegisterMovieFactory() {
    // Static, so the pointer the factory list keeps stays valid after this call. Removing it
    // before adding leaves a single entry however often this runs.
    static qzMovieFactory factory;
    RemoveMLPFactory(&factory);
    AddMLPFactory(&factory);
}
