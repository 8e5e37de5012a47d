#include "foundation/property_list.h"
#include "video/d3d9/d3d9_video.h"
#include "video/shader_instance.h"

qzShaderInstance* qzD3D9Video::LoadShader(const qzSharedString& name,
                                          const qzPropertyList& parameters) {
    return new qzShaderInstance(this, name, parameters);
}
