/*
 * Runs one script: the constructor passes the scheduler to the image, Update ticks it, and the
 * destructor frees the image before the scheduler.
 */
#include "mission/script/script_module.h"

qzScriptModule::qzScriptModule(const qzSharedString& path)
    : scheduler_(std::make_unique<qzFrameScheduler>()),
      image_(std::make_unique<qzScriptImage>(path)) {
    name = qzSharedString(u"qzScriptModule");
    image_->CallNodeMethod(scheduler_.get());
}

qzScriptModule::~qzScriptModule() {
    image_.reset();
    scheduler_.reset();
}

void qzScriptModule::Update(float frameTime) {
    scheduler_->Tick(frameTime);
}
