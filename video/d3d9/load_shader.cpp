// The device's shader instances: made by file name, kept in the refresh list while they hold an
// effect, reloaded and refreshed together.
#include "foundation/property_list.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader.h"
#include "video/shader_instance.h"

#include <algorithm>

// Makes shader instances by name and keeps a list of those to refresh after a reload. LoadShader
// returns its instance even without an effect but lists it only with one, while
// CreateShaderInstance leaves the list alone. The list holds plain pointers, so a listed instance
// must leave it through ForgetShaderInstance before it is destroyed.
qzShaderInstance* qzD3D9Video::LoadShader(const qzSharedString& name,
                                          const qzPropertyList& parameters) {
    auto* instance = new qzShaderInstance(this, name, parameters);
    if (instance->Effect()) {
        refreshList_.push_back(instance);
    }
    return instance;
}

qzShaderInstance* qzD3D9Video::CreateShaderInstance(const qzSharedString& name,
                                                    const qzPropertyList& parameters) {
    return new qzShaderInstance(this, name, parameters);
}

void qzD3D9Video::ForgetShaderInstance(qzShaderInstance* instance) {
    refreshList_.erase(std::remove(refreshList_.begin(), refreshList_.end(), instance),
                       refreshList_.end());
}

void qzD3D9Video::ReloadShaders() {
    // The reload comes first, so the instances refresh against the reloaded shaders.
    ReloadAllShaders();
    RefreshShaderInstances();
}

void qzD3D9Video::RefreshShaderInstances() {
    for (qzShaderInstance* instance : refreshList_) {
        instance->Refresh();
    }
}

void qzD3D9Video::SetShaderDetailLevel(int32_t level) {
    SetEffectDetailLevel(level);
}
