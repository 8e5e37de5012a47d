// What a camera that follows an entity tells that entity's visibility test: whether its current
// view shows the entity. A view from inside a car (its camera settings' "EntityVisible" 0) does
// not, and the car is then not drawn for it, so the eye never looks out through the body; every
// other camera sees the car as usual.
//
//     if (auto* view = dynamic_cast<const qzEntityView*>(test->camera);
//         view != nullptr && view->HidesEntity(GetEntityId())) {
//         return;   // not visible to this camera
//     }
//
// The entity camera (race/camera/entity_camera.h) is one. Main thread only.
#pragma once

#include <cstdint>

class qzEntityView {
public:
    virtual ~qzEntityView() = default;
    // Whether the view follows the entity in a mode that does not show it.
    virtual bool HidesEntity(int32_t entityId) const = 0;
};
