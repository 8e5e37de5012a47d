// Vehicle model preparation: points, bounds and part visibility from a car's chassis mesh.
//
// Named points ("helpers" of the mesh) and submeshes match by name prefix without regard to
// case ("WHEEL_1" also matches "Wheel_1_Front"); part options match a whole submesh name. The
// points are taken once per type, from the first mesh passed in; the bounds once, from the
// first chassis model with the first skin. Wheels 1 and 2 are the first axle, 3 and 4 the
// second; a wheel's radius is the half height of its submesh box.
#include "foundation/console.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh.h"
#include "vehicles/types/car_setup.h"
#include "vehicles/types/car_type.h"

#include <algorithm>
#include <cmath>

void qzCarType::ResolveModelNodes(const qzMesh& mesh) {
    if (nodesResolved) {
        return;
    }
    nodesResolved = true;
    for (const qzMeshHelper& point : mesh.helpers) {
        const qzSharedString& n = point.name;
        if (n.StartsWithNoCase(u"COP_RED") || n.StartsWithNoCase(u"COP_BLUE")) {
            const qzVector3 d = point.second - point.first;
            policeLights.push_back(
                {point.first, std::sqrt(Vector3Dot(d, d)), n.StartsWithNoCase(u"COP_RED") ? 0 : 1});
        } else if (n.StartsWithNoCase(u"TRAIL")) {
            trailPoints.push_back(point.first);
        } else if (n.StartsWithNoCase(u"HEADLIGHT")) {
            headlights.push_back({point.first});
        } else if (n.StartsWithNoCase(u"BRAKELIGHT")) {
            brakeLights.push_back({point.first});
        } else if (n.StartsWithNoCase(u"3RDBRAKELIGHT")) {
            thirdBrakeLights.push_back({point.first});
        } else if (n.StartsWithNoCase(u"REARLIGHT")) {
            rearLights.push_back({point.first});
        } else if (n.StartsWithNoCase(u"DRIVER")) {
            driverSeat = point.first;
            hasDriverSeat = true;
        }
    }
    if (g_Variables.Get(u"AUTOCOMPUTE_CARS").GetInt(0) != 0) {
        RecomputeBounds();
    }
}

void qzCarType::RecomputeBounds() {
    if (boundsComputed || chassisModels.empty()) {
        return;
    }
    const qzSharedString skin = skins.empty() ? qzSharedString() : skins.front().name;
    qzStaticMesh mesh(chassisModels.front().path, skin);
    RecomputeBoundsFrom(mesh);
}

void qzCarType::RecomputeBoundsFrom(const qzMesh& mesh) {
    if (boundsComputed) {
        return;
    }
    ConsolePrintf(&g_Console, "Recomputing bounds for %ls", name.CStr());
    boundsComputed = true;
    qzVector3 lo(1e8f, 1e8f, 1e8f);
    qzVector3 hi(-1e8f, -1e8f, -1e8f);
    const char16_t* wheelNames[kWheels] = {u"WHEEL_1", u"WHEEL_2", u"WHEEL_3", u"WHEEL_4"};
    for (const qzSubmesh& submesh : mesh.submeshes) {
        if (submesh.name.StartsWithNoCase(u"CAR")) {
            const qzVector3 low = submesh.box.centre - submesh.box.halfExtents;
            const qzVector3 high = submesh.box.centre + submesh.box.halfExtents;
            lo = {std::min(lo.x, low.x), std::min(lo.y, low.y), std::min(lo.z, low.z)};
            hi = {std::max(hi.x, high.x), std::max(hi.y, high.y), std::max(hi.z, high.z)};
            continue;
        }
        for (int wheel = 0; wheel < kWheels; ++wheel) {
            if (submesh.name.StartsWithNoCase(wheelNames[wheel])) {
                wheelPositions[wheel] = submesh.position;
                wheelRadii[wheel] = submesh.box.halfExtents.y;
                break;
            }
        }
    }
    qzVector3 middle = (lo + hi) * 0.5f;
    qzVector3 half = hi - middle;
    lo = middle - half;
    hi = middle + half;
    for (const qzVector3& wheel : wheelPositions) {
        lo.y = std::max(lo.y, wheel.y);
    }
    bodyBoxCentre = (lo + hi) * 0.5f;
    bodyBoxHalfSize = hi - bodyBoxCentre;
    firstAxleMidpoint = (wheelPositions[0] + wheelPositions[1]) * 0.5f;
    secondAxleMidpoint = (wheelPositions[2] + wheelPositions[3]) * 0.5f;
    axleCentre = (firstAxleMidpoint + secondAxleMidpoint) * 0.5f;
    firstAxleMidpoint.x = secondAxleMidpoint.x = axleCentre.x = 0.0f;
}

void qzCarType::ApplyPartVariations(qzMesh& mesh, const std::vector<int32_t>& selections) const {
    for (size_t group = 0; group < partGroups.size(); ++group) {
        // A group without a selection hides all of its options.
        const int32_t chosen = group < selections.size() ? selections[group] : -1;
        const std::vector<qzCarPartOption>& options = partGroups[group].options;
        for (size_t option = 0; option < options.size(); ++option) {
            if (qzSubmesh* submesh = mesh.FindSubmesh(options[option].submesh)) {
                submesh->hidden = static_cast<int32_t>(option) != chosen;
            }
        }
    }
}

void qzCarType::ApplySetupParts(qzMesh& mesh, const qzCarSetup& setup) const {
    ApplyPartVariations(
        mesh, std::vector<int32_t>(std::begin(setup.partVariants), std::end(setup.partVariants)));
}

void qzCarType::MarkBoostNodes(const qzMatrix& world, int32_t passIndex, uint32_t passId,
                               qzMesh& mesh) const {
    for (qzSubmesh& submesh : mesh.submeshes) {
        if (submesh.name.StartsWithNoCase(u"BOOST")) {
            submesh.hidden = true;
        }
    }
    mesh.Render(world, passIndex, passId, nullptr);
}
