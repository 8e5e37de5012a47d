/*
 * Holds the vehicle type's small helpers: the name id, a clamped blend, the test that the driving
 * model can use a type, and the saving of its camera placements.
 */
#include "vehicles/types/car_type.h"

#include "foundation/name_hash.h"
#include "model/mesh/mesh_services.h"
#include "video/shader_instance.h"
#include "video/texture.h"

#include <algorithm>
#include <cmath>

// Defaulted here, not in the header, because deleting through unique_ptr needs the complete
// texture and shader types.
qzCarDecalVariation::qzCarDecalVariation() = default;
qzCarDecalVariation::~qzCarDecalVariation() = default;
qzCarDecalVariation::qzCarDecalVariation(qzCarDecalVariation&&) noexcept = default;
qzCarDecalVariation& qzCarDecalVariation::operator=(qzCarDecalVariation&&) noexcept = default;

qzCarType::qzCarType() = default;
qzCarType::~qzCarType() = default;

int32_t TypeNameId(const qzSharedString& name) {
    return static_cast<int32_t>(HashString(name));
}

// Reaches b already at t = 1/3: from 10 to 20, t = 0.2 gives 16.
float BlendClamped(float a, float b, float t) {
    return a + (b - a) * std::clamp(3.0f * t, 0.0f, 1.0f);
}

qzVideo* VehicleVideoDevice() {
    // The device start-up made current; null headless and in the tests.
    return CurrentVideoDevice();
}

const char16_t* qzCarType::WhyUnusable() const {
    // The finite test also turns away infinity, which the comparison alone would accept.
    auto positive = [](float value) { return std::isfinite(value) && value > 0.0f; };
    if (!positive(mass)) {
        return u"mass is not above 0";
    }
    if (!positive(differentialRatio)) {
        return u"differential ratio is not above 0";
    }
    if (!positive(transmissionEfficiency)) {
        return u"transmission efficiency is not above 0";
    }
    if (torqueCurve.empty()) {
        return u"torque curve is empty";
    }
    if (!positive(ramTimer)) {
        return u"ram timer is not above 0";
    }
    return nullptr;
}

bool qzCarType::SaveCameras() const {
    bool ok = true;
    const size_t count = std::min<size_t>(cameras.size(), 8);
    for (size_t i = 0; i < count; ++i) {
        const qzSharedString path =
            FormatString(u"Vehicles\\%ls\\%d.CAM", name.CStr(), static_cast<int>(i + 1));
        // The save stands before the && so that a failed file does not keep the later ones from
        // being written.
        ok = SaveCameraView(path, cameras[i]) && ok;
    }
    return ok;
}
