// The car's visibility test, shadow-map answer, drawing and HUD marker.
#include "model/mesh/advanced_mesh.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_effects.h"

void qzCar::OnVisTest(qzVisTest* test) {
    visible = currentModel_ != nullptr;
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
    if (currentModel_ == nullptr) {
        return;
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
