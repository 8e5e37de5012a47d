// The end-of-frame hook of the lighting renderers: what a frame's final image is handed to
// before it reaches the screen (the video recorder, render/capture/screen_capture.h). The
// renderer calls it once per frame on the main thread with the image still current.
#pragma once

class qzTexture;
class qzVideo;

class qzFrameHook {
public:
    virtual ~qzFrameHook() = default;
    virtual void OnFinalImage(qzVideo& video, qzTexture* image) = 0;
};
