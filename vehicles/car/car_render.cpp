// The car's visibility test, shadow-map answer, drawing and HUD marker.
#include "model/mesh/advanced_mesh.h"
#include "scene/entity_view.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/types/car_type.h"
#include "video/camera.h"

void qzCar::OnVisTest(qzVisTest* test) {
    visible = false;
    if (currentModel_ == nullptr) {
        return;
    }
    // A player's camera in a view from inside this car does not see it.
    if (const auto* view = dynamic_cast<const qzEntityView*>(test->camera);
        view != nullptr && view->HidesEntity(GetEntityId())) {
        return;
    }
    // The visibility nodes come with the racing scene's node test; until then every view that
    // sees the model sees the car.
    visible = test->camera == nullptr ||
              test->camera->frustum.IntersectsBox(currentModel_->GetWorldBounds());
    if (visible) {
        test->visible = 1;
        NotYetForCar(u"The car's shadow", u"car shadows");
    }
}

void qzCar::OnComputeShadow(qzComputeShadow* pass) {
    const int32_t quality = VariableInt(qzCarVar::LocalShadowQuality, 0);
    bool cast = false;
    switch (quality) {
        case 1:
            cast = !computerDriven;
            break;
        case 2:
            cast = !trafficCar;
            break;
        case 3:
            cast = true;
            break;
        default:
            break;
    }
    pass->goOn = cast ? 1 : 0;
    pass->position = GetPosition();
}

void qzCar::OnRender(qzRender* request) {
    // A view made for this car (the cube reflection round it) looks out from inside the body.
    if (currentModel_ == nullptr || (request->context != 0 && request->context == GetEntityId())) {
        return;
    }
    if (VariableInt(qzCarVar::CarDecals, 0) != 0 &&
        VariableInt(qzCarVar::LightingQuality, 0) != 0 && type_ != nullptr &&
        !type_->decalSlots.empty()) {
        NotYetForCar(u"The car's decals", u"decal renderer");
    }
    currentModel_->Render(*request, nullptr);  // only where it has a batch in the pass
}

void qzCar::OnGetHUDData(qzHUDDataInfo* record) {
    record->image = iconTexture_;
    for (float& c : record->colour) {
        c = 1.0f;
    }
    record->position = GetPosition();
    record->rotation = GetQuaternion();
}
