// The script module: the main-loop process that hosts one compiled script.
//
// It creates a frame scheduler, loads the image from the path, calls the image's entry with the
// scheduler, and then ticks the scheduler once per frame in its Update. Deleting the module
// deletes the image and the scheduler together, so no queued call outlives its node.
//
// The node classes must be registered before a module loads its image
// (`RegisterBuiltinScriptNodes`); the host that creates the module does that. The game creates
// no script module by itself: RUNSCRIPTIMAGE (mission/script/script_commands.h) is the host a
// user reaches.
#pragma once

#include "foundation/mlp.h"
#include "mission/script/frame_scheduler.h"
#include "mission/script/script_image.h"

#include <memory>

class qzScriptModule : public qzMLP {
public:
    explicit qzScriptModule(const qzSharedString& path);
    ~qzScriptModule() override;

    void Update(float frameTime) override;

    qzFrameScheduler& Scheduler() { return *scheduler_; }
    const qzScriptImage& Image() const { return *image_; }

private:
    std::unique_ptr<qzFrameScheduler> scheduler_;
    std::unique_ptr<qzScriptImage> image_;
};
