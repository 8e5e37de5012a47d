// Collision walls, contact surfaces and track arrows.
#include "world/objects/track_objects.h"

#include "foundation/name_hash.h"
#include "foundation/property_list.h"
#include "model/physics/geometry.h"
#include "scene/level.h"
#include "video/shader_var.h"
#include "video/shader_var_set.h"
#include "world/objects/world_geometry.h"

namespace {

constexpr uint32_t kCarCategory = 0x200;

float g_ArrowDirection = 1.0f;

}  // namespace

void SetTrackArrowDirection(float direction) {
    g_ArrowDirection = direction;
}

float TrackArrowDirection() {
    return g_ArrowDirection;
}

// Decides through `keep` whether the wall is solid for this toucher: 1 stops it, 0 lets it
// through. Without a toucher the contact is left as it came.
void qzCollisionWall::OnTriangleContact(qzTriangleContactInfo* contact) {
    const qzGeometry* toucher = contact->otherGeometry;
    if (toucher == nullptr) {
        return;
    }
    const uint32_t bits = toucher->GetCategoryBits();
    qzEntity* owner = toucher->owner;
    if ((bits & kCarCategory) != 0) {
        // Only an owner that answers the interface and says it is traffic passes. Car-category
        // geometry with no owner, or with one that does not answer, is stopped like a player car.
        auto* car = dynamic_cast<qzKillPlaneListener*>(owner);
        contact->keep = car != nullptr && car->IsTrafficCar() ? 0 : 1;
    } else {
        contact->keep = (bits & 0x10) != 0 ? 1 : 0;
    }
    // This test comes last so that it overrides the category bits: a driver is stopped whatever
    // its geometry's category.
    if (owner != nullptr && owner->GetTypeId() == HashName("qzAnimatedDriver")) {
        contact->keep = 1;
    }
}

// Wheels arrive in separate contacts, so each one sets its flag and the marks are counted afresh.
// With wheels 0 and 1 marked, the contact of wheel 2 makes three and hands the values over. Flags
// are only set here, never cleared.
void qzContactSurface::OnTriangleContact(qzTriangleContactInfo* contact) {
    const qzGeometry* toucher = contact->otherGeometry;
    auto* car = toucher != nullptr ? dynamic_cast<qzSurfaceCar*>(toucher->owner) : nullptr;
    if (car == nullptr) {
        return;
    }
    uint8_t* flags = car->SurfaceWheelFlags();
    const int32_t wheel = car->SurfaceWheelIndex(toucher);
    // Geometry of the car that is no wheel must not index the flags; it marks nothing, but the
    // count below still runs.
    if (wheel >= 0 && wheel < qzSurfaceCar::kWheels) {
        flags[wheel] = 1;
    }
    int32_t count = 0;
    for (int32_t i = 0; i < qzSurfaceCar::kWheels; ++i) {
        count += flags[i] != 0 ? 1 : 0;
    }
    if (count >= 3) {
        car->SetSurfaceValues(values);
    }
}

qzTrackArrow::qzTrackArrow(qzLevelMLP* owner) : level(owner) {
    customRender = 1;
}

// On an early return the ids stay at -1, which `SetShaderValues` takes as nothing to set. It tests
// `offsetId` alone, so the three values have to be declared together.
void qzTrackArrow::OnPlaced() {
    qzShaderVarSet* scene = level != nullptr ? level->sceneVariables : nullptr;
    if (scene == nullptr || meshGroup == nullptr || meshGroup->parts.empty()) {
        return;
    }
    offsetId = scene->Declare(u"ArrowOffset", kShaderVarFloat, false, true);
    directionId = scene->Declare(u"ArrowDirection", kShaderVarFloat, false, true);
    matrixId = scene->Declare(u"ArrowMatrix", kShaderVarMatrix, false, true);
}

// Called for its side effect. The scene's variables are shared by the arrows, so each must write
// its own values before a part is drawn, or it would show those of the arrow before it.
bool qzTrackArrow::ShouldRenderItem(qzShaderVarSet*, qzCamera*) {
    if (level != nullptr && level->sceneVariables != nullptr) {
        SetShaderValues(level->sceneVariables);
    }
    return true;
}

void qzTrackArrow::SetShaderValues(qzShaderVarSet* variables) {
    if (variables == nullptr || offsetId < 0) {
        return;
    }
    qzVariable& animation = g_Variables.Get(u"TrackArrowAnimation");
    // The cast drops the fraction, which makes the scroll jump: at 1.3 seconds, 5.2 becomes 5
    // steps and the offset -1.25.
    const int32_t steps =
        animation.IsDefined() && animation.GetInt(0) != 0 ? static_cast<int32_t>(time * 4.0f) : 0;
    const float offset = static_cast<float>(-steps) * 0.25f;
    const float direction = g_ArrowDirection;
    variables->SetValue(offsetId, offset);
    variables->SetValue(directionId, direction);
    arrowMatrix.m[0] = direction;
    arrowMatrix.m[2] = offset;
    variables->SetMatrix(matrixId, arrowMatrix.m);
}
