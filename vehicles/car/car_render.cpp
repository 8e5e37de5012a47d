// The car's visibility test, shadow-map answer, drawing and HUD marker.
#include "foundation/property_list.h"
#include "model/mesh/advanced_mesh.h"
#include "scene/car_shadow.h"
#include "scene/entity_view.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/types/car_type.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/texture.h"
#include "video/video.h"

#include <algorithm>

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
        if (level_ != nullptr && test->camera != nullptr &&
            std::any_of(level_->players.begin(), level_->players.end(),
                        [test](const qzLevelMLP::Player& p) { return p.camera == test->camera; })) {
            FeedShadow();
        }
    }
}

void qzCar::FeedShadow() {
    static const qzCarSkin kDefaultSkin;
    const qzCarSkin& skin =
        type_ != nullptr && skinIndex >= 0 && skinIndex < static_cast<int32_t>(type_->skins.size())
            ? type_->skins[static_cast<size_t>(skinIndex)]
            : kDefaultSkin;
    const qzBox& box = currentModel_->bounds;
    const qzMatrix& world = currentModel_->GetWorldMatrix();
    qzVector3 position = world.TransformPoint(box.centre);
    const qzQuaternion rotation = currentModel_->GetWorldRotation();
    const float width = skin.shadowWidth * box.halfExtents.x;
    const float length = skin.shadowLength * box.halfExtents.z;
    qzEntityManager* manager = Manager();
    if (VariableInt(qzCarVar::LightingQuality, 0) == 0) {
        // The footprint shadow looks for the ground from above the car.
        position.y += box.centre.y + 10.0f;
        qzEntity* decal =
            manager != nullptr ? manager->FindEntityOfType(kDecalCarShadowTypeId) : nullptr;
        auto* footprint = dynamic_cast<qzDecalCarShadowFeed*>(decal);
        if (footprint == nullptr) {
            return;  // none made for this lighting quality
        }
        LoadShadowResources(skin);
        footprint->UpdateCarShadow(position, rotation, width, length, skin.shadowStyle,
                                   shadowTexture_, skin.shadowColour, GetEntityId());
        return;
    }
    position.y -= box.halfExtents.y - box.centre.y;
    qzEntity* entity = manager != nullptr ? manager->FindEntityOfType(kCarShadowTypeId) : nullptr;
    auto* feed = dynamic_cast<qzCarShadowFeed*>(entity);
    if (feed == nullptr) {
        return;  // none made for this lighting quality
    }
    LoadShadowResources(skin);
    // A shadow entity made since the last feed may sit where the last one was: the shader looks
    // its variables up afresh.
    const int32_t entityId = entity->GetEntityId();
    if (entityId != shadowEntityId_ && shadowShader_ != nullptr) {
        shadowShader_->SetParent(nullptr);
        shadowEntityId_ = entityId;
    }
    feed->UpdateCarShadow(position, rotation, width, length, shadowShader_, shadowTexture_,
                          skin.shadowColour);
}

void qzCar::LoadShadowResources(const qzCarSkin& skin) {
    if (shadowLoaded_) {
        return;
    }
    shadowLoaded_ = true;
    if (qzVideo* video = VehicleVideoDevice()) {
        shadowShader_ = video->CreateShaderInstance(skin.shadowShader, qzPropertyList());
        shadowTexture_ = video->LoadTexture(skin.shadowTexture);
    }
}

void qzCar::ReleaseShadowResources() {
    delete shadowShader_;
    delete shadowTexture_;
    shadowShader_ = nullptr;
    shadowTexture_ = nullptr;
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
