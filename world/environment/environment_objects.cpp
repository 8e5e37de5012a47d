#include "world/environment/environment_objects.h"

#include "world/environment/reflective_object.h"
#include "world/environment/water.h"

qzWorldObject* CreateEnvironmentObject(qzLevelMLP* level, const qzSharedString& entity,
                                       const qzPropertyList& properties) {
    if (entity.EqualsNoCase(u"qzOcean")) {
        return new qzOcean(level);
    }
    if (entity.EqualsNoCase(u"qzReflectiveObject")) {
        auto* object = new qzReflectiveObject(level);
        object->ReadPlaneProperties(properties);
        return object;
    }
    return nullptr;
}
