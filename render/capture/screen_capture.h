// Screenshots and recorded video frames: the files that leave the render pipeline.
//
// "SCREENCAP" (the lighting renderer's command) renders one square image off screen and hands
// the read-back pixels here: the next free name "ScreenCap0001.TGA", "ScreenCap0002.TGA", ...
// (the number zero-padded to four digits, wider numbers as they are) is chosen against every
// mounted file system, and the image is written as an uncompressed 24-bit TGA whose rows run
// from the bottom of the image to its top:
//
//     std::vector<uint8_t> pixels = ...;        // width x height x 4, B G R A, top row first
//     qzSharedString name = NextScreenCaptureName();
//     if (!WriteScreenCapture(name, width, height, pixels)) { /* reported on the console */ }
//
// The video recorder is the lighting renderer's end-of-frame hook: while "RECORDVIDEO" is
// non-zero it queues the frame's final image as "<folder>Video<pad><n>.JPG" with the
// background image savers, cycling through the folders "RecordPath0" to "RecordPath9" (up to the
// first name the variable table does not hold; an undefined one, or an empty list, means
// "DEFAULTRECORDPATH", else "Video\"). The frame number starts at 0 and counts saved frames for
// the whole process.
//
// Decisions:
// - A capture whose file cannot be opened or written completely is reported with a line and
//   answers false; nothing claims success for a file that is not there.
// - The JPEG frames go through the device's queued saver (video/d3d9/surface_saver.h), so the
//   frame loop only copies the pixels; a frame the saver cannot write is reported by it.
// Main thread only (the savers' threads see only their own copies).
#pragma once

#include "foundation/shared_string.h"
#include "render/frame_hook.h"

#include <cstdint>
#include <vector>

// "ScreenCap0001.TGA" for 1, "ScreenCap0010.TGA" for 10, "ScreenCap1234.TGA" for 1234.
qzSharedString ScreenCaptureName(int32_t number);
// The first such name, from 1 upward, that no mounted file system reports.
qzSharedString NextScreenCaptureName();
// The whole TGA file of a B G R A image given top row first.
std::vector<uint8_t> EncodeScreenCapture(int32_t width, int32_t height,
                                         const std::vector<uint8_t>& bgra);
// Writes the file through the mounted file systems; false (and a console line) when it could
// not be written completely.
bool WriteScreenCapture(const qzSharedString& name, int32_t width, int32_t height,
                        const std::vector<uint8_t>& bgra);

class qzVideoRecorder : public qzFrameHook {
public:
    // Queues the image while "RECORDVIDEO" is set; the name of the last queued frame is kept.
    void OnFinalImage(qzVideo& video, qzTexture* image) override;
    // The folders in use, as the variables give them now.
    static std::vector<qzSharedString> RecordFolders();
    // The process-wide frame number of the next saved frame.
    static int32_t& FrameNumber();
    qzSharedString lastFrame;
};
