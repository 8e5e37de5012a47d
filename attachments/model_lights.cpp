/*
 * Builds the objects that a mesh's light records and lamp helpers stand for. A record is copied
 * field by field into a new effect light, which is tied to a lamp by the prefix of the record's
 * name and then switched on. A helper becomes a mesh placed and aimed by its two points. Both
 * creators return a new object and keep no reference to it themselves.
 */
#include "attachments/model_lights.h"

#include "attachments/mesh_object.h"
#include "effects/lights/effect_light.h"
#include "foundation/math/matrix3.h"
#include "foundation/math/quaternion.h"

namespace {

constexpr float kQuarterTurn = 3.14159265358979f / 2.0f;

// In the order they are tried: a name can begin with only one of them.
constexpr const char16_t* kLampKinds[] = {u"HeadLight", u"BrakeLight", u"RealBrakeLight",
                                          u"RearLight", u"BoostLight", u"CopLight1",
                                          u"CopLight2"};

// The record kinds (the modelling tool's numbering) by light type.
constexpr uint32_t kRecordOmni = 0;
constexpr uint32_t kRecordDirectional = 2;
constexpr uint32_t kRecordSpot = 3;

}  // namespace

qzSharedString ModelLightKind(const qzSharedString& recordName) {
    // The test is for a prefix, so "RealBrakeLight2" passes over "BrakeLight" and is matched by
    // its own entry.
    for (const char16_t* kind : kLampKinds) {
        if (recordName.StartsWithNoCase(kind)) {
            return kind;
        }
    }
    return u"";
}

qzEffectLight* CreateModelLight(qzAdvancedMesh*, const qzMeshLight& record) {
    auto* light = new qzEffectLight;
    switch (record.kind) {
        case kRecordOmni:
            light->SetLightType(qzFastLight::kOmni);
            break;
        case kRecordSpot:
            light->SetLightType(qzFastLight::kSpot);
            break;
        case kRecordDirectional:
            light->SetLightType(qzFastLight::kDirectional);
            break;
        default:
            break;
    }
    qzQuaternion rotation = record.rotation;
    // Turns about different axes do not commute, so these three must stay in this order.
    QuaternionRotateLocalAxis(rotation, {0.0f, 0.0f, 1.0f}, kQuarterTurn);
    QuaternionRotateLocalAxis(rotation, {1.0f, 0.0f, 0.0f}, kQuarterTurn);
    QuaternionRotateLocalAxis(rotation, {0.0f, 1.0f, 0.0f}, kQuarterTurn);
    light->position = record.position;
    light->positionOffset = record.position;
    light->orientationOffset = rotation;
    // The conjugate is the inverse only for a unit quaternion, so the record's rotation has to be
    // of unit length.
    light->orientation = QuaternionConjugate(rotation);
    light->specularColour = {0.0f, 0.0f, 0.0f};
    for (int i = 0; i < 4; ++i) {
        light->diffuse0[i] = record.colourA[i];
        light->diffuse1[i] = record.colourA[i];
    }
    light->nearDistance = record.values[0];
    light->farDistance = record.values[1];
    light->staticShadow = record.flag ? 1 : 0;
    light->shadows = record.flag ? 1 : 0;
    light->shadowMapWidth = static_cast<int32_t>(record.words[0]);
    light->shadowMapHeight = static_cast<int32_t>(record.words[1]);
    light->intensityVariable = ModelLightKind(record.name);
    light->ApplyFade();
    light->TurnOn();
    light->UpdateParameters();
    return light;
}

qzMeshObjectMesh* CreateLightGlow(qzAdvancedMesh* mesh, const qzMeshHelper& helper) {
    auto* glow =
        new qzMeshObjectMesh(mesh, FormatString(u"Models\\%ls.QZM", helper.name.CStr()), u"");
    glow->offsetPosition = helper.first;
    // Declared before the alias is added, because an alias to an undeclared name does nothing.
    glow->DeclareEffectVariable(u"ColorFade");
    glow->AliasEffectVariable(helper.name, u"ColorFade");
    // The direction runs from the first point to the second: (0, 0, 1) and (0, 0, 3) give (0, 0,
    // 1).
    glow->offsetRotation =
        QuaternionFromMatrix3(Matrix3FromForward(Vector3Normalized(helper.second - helper.first)));
    QuaternionNormalize(glow->offsetRotation);
    return glow;
}
