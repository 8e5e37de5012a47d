/*
 * Answers the menu messages that place, turn and fade HUD elements, working from the attributes in
 * the payload and in most cases writing the result back there. Rotation is the exception: it goes
 * into the menu's shared sprite renderer, so a begin of drawing must be followed by its end, or
 * later sprites would inherit the turn. An attribute may name another registered function, whose
 * number is then fetched through MenuFunctionValue. The handlers that need a car or a camera leave
 * the position as it came when one is missing.
 */
#include "race/hud/functions/element_transforms.h"

#include "foundation/math/matrix.h"
#include "menu/menu_function.h"
#include "menu/menu_resources.h"
#include "race/camera/entity_camera.h"
#include "race/hud/functions/hud_function.h"
#include "vehicles/car/car.h"
#include "video/sprite_renderer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Does nothing while the menu has no sprite renderer, so the handlers need no check of their own.
void SetSpriteTransform(const qzMatrix& matrix) {
    if (qzSpriteRenderer* renderer = MenuSpriteRenderer()) {
        renderer->SetTransform(matrix);
    }
}

// The function's value when "<name>Func" names a registered function, else "<name>".
float ValueOrAttribute(const qzPropertyList& parameters, const char16_t* function,
                       const char16_t* attribute) {
    // Read even when a function is named, because a name that is not registered still falls back
    // to it.
    const float fallback = FloatAttribute(parameters, attribute, 0.0f);
    const qzSharedString name = TextAttribute(parameters, function);
    return name.IsEmpty() ? fallback : MenuFunctionValue(name, fallback);
}

// The negated comparison makes a point exactly on a plane, or a NaN distance, count as outside.
bool InsideView(const qzCamera& camera, const qzVector3& point) {
    for (const qzFrustumPlane& plane : camera.frustum.planes) {
        if (!(plane.Distance(point) > 0.0f)) {
            return false;
        }
    }
    return true;
}

}  // namespace

float MenuFunctionValue(const qzSharedString& name, float fallback) {
    qzEntity* function = FindMenuFunctionByName(name);
    if (function == nullptr) {
        return fallback;
    }
    qzMenuValueMsg value;
    // Set before sending, so a function that does not answer yields 0 and not the fallback.
    value.value = 0.0f;
    SendMessageTo(function, qzMessages::qzMenuValue, &value);
    return value.value;
}

void qzMenuRotator::OnBeginRender(qzMenuItemMsg* payload) {
    const qzPropertyList& parameters = payload->parameters;
    const float v = ValueOrAttribute(parameters, u"RotateFunc", u"Rotate");
    // Without RotateScale the factor is 0, so v drops out and the offset alone turns the element.
    // Scale 2, v 30 and offset 90 give 150 degrees.
    const float degrees = FloatAttribute(parameters, u"RotateScale", 0.0f) * v +
                          FloatAttribute(parameters, u"RotateOffset", 0.0f);
    qzMatrix transform = kIdentityMatrix;
    MatrixRotateWorldAxis(transform, {0.0f, 0.0f, 1.0f}, kPi / 180.0f * degrees);
    // m[3] and m[7] hold the x and y translation. Written after the rotation, they stay plain
    // offsets that the angle does not swing round.
    transform.m[3] = FloatAttribute(parameters, u"PosX", 0.0f);
    transform.m[7] = FloatAttribute(parameters, u"PosY", 0.0f);
    SetSpriteTransform(transform);
}

void qzMenuRotator::OnEndRender(qzMenuItemMsg*) {
    SetSpriteTransform(kIdentityMatrix);
}

void qzMenuPosition::OnPosition(qzMenuPosMsg* payload) {
    const qzPropertyList& parameters = payload->parameters;
    // The cast drops the fraction, so 2.9 selects "x2" and "y2". A key without attributes gives 0
    // for that coordinate.
    const int32_t key = static_cast<int32_t>(ValueOrAttribute(parameters, u"PosFunc", u"Pos"));
    payload->x = FloatAttribute(parameters, FormatString(u"x%d", key).CStr(), 0.0f);
    payload->y = FloatAttribute(parameters, FormatString(u"y%d", key).CStr(), 0.0f);
}

void qzPlayerCrosshair::OnPosition(qzMenuPosMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    qzEntityCamera* camera = HUDCamera(payload->parameters);
    if (car == nullptr || camera == nullptr) {
        return;
    }
    const qzMatrix rotation = QuaternionToMatrix(car->GetQuaternion());
    const qzVector3 direction = rotation.TransformVector({0.0f, 0.0f, 1.0f});
    // Forward is the car's local -Z, hence the minus. The point lies 10000 units ahead, so the
    // projection shows a direction and not a nearby place.
    const qzPoint2 point = camera->ProjectToViewport(car->GetPosition() - direction * 10000.0f);
    payload->x = point.x;
    payload->y = point.y;
}

void qzTargetData::OnValue(qzMenuValueMsg* payload) {
    qzEntity* subject = HUDSubject(payload->parameters);
    // Tested apart from the car, so that a missing player leaves the value alone while a subject
    // of another kind still gets 0.5.
    if (subject == nullptr) {
        return;
    }
    qzCar* car = HUDCar(payload->parameters);
    payload->value = car == nullptr ? 0.5f : (car->lockedTargetId != 0 ? 1.0f : 0.0f);
}

void qzTargetData::OnText(qzMenuTextMsg* payload) {
    // Asks itself by message, so the text agrees with OnValue: a lock reads "1.00". The parameters
    // must be copied because OnValue finds the player through them.
    qzMenuValueMsg value;
    value.parameters = payload->parameters;
    value.item = payload->item;
    SendMessageTo(this, qzMessages::qzMenuValue, &value);
    payload->text = FormatString(u"%.2f", static_cast<double>(value.value));
}

void qzTargetData::OnPosition(qzMenuPosMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    qzEntityCamera* camera = HUDCamera(payload->parameters);
    if (car == nullptr || camera == nullptr) {
        return;
    }
    const int32_t width = g_Variables.Get(u"VirtualRTx").GetInt(800);
    const int32_t height = g_Variables.Get(u"VirtualRTy").GetInt(600);
    if (car->lockedTargetId != 0) {
        const qzPoint2 point = camera->ProjectToScreen(car->lockedTarget.position, width, height);
        payload->x = std::trunc(point.x);
        payload->y = std::trunc(point.y);
        return;
    }
    // Without a lock the marker rests at the centre, 400 by 300 on the default screen, and OnColor
    // hides it.
    payload->x = std::trunc(static_cast<float>(width) * 0.5f);
    payload->y = std::trunc(static_cast<float>(height) * 0.5f);
}

void qzTargetData::OnColor(qzMenuColorMsg* payload) {
    qzCar* car = HUDCar(payload->parameters);
    qzEntityCamera* camera = HUDCamera(payload->parameters);
    if (car == nullptr) {
        return;
    }
    // A missing camera counts as not seen. When the target is in view, the element keeps its own
    // alpha.
    const bool seen = car->lockedTargetId != 0 && camera != nullptr &&
                      InsideView(*camera, car->lockedTarget.position);
    if (!seen) {
        payload->colour.a = 0.0f;
    }
}

void qzRaceBonus::OnPosition(qzMenuPosMsg* payload) {
    // The car only decides whether to answer; nothing is read from it.
    if (HUDCar(payload->parameters) == nullptr) {
        return;
    }
    const qzPropertyList& parameters = payload->parameters;
    const float width = payload->width;
    // The defaults run from one and a half widths to the left up to 0: a width of 100 gives -150
    // and 0.
    float start = FloatAttribute(parameters, u"Start", -1.5f * width);
    float end = FloatAttribute(parameters, u"End", 0.0f);
    // A non-zero flag makes Start a fraction of the element's width: -0.5 at width 100 becomes
    // -50.
    if (IntAttribute(parameters, u"PercentageStart", 0) != 0) {
        start *= width;
    }
    if (IntAttribute(parameters, u"PercentageEnd", 0) != 0) {
        end *= width;
    }
    const float level = 0.0f;  // the car keeps no bonus levels
    // Linear from start at level 0 to end at level 1; with the level at 0, x equals start.
    payload->x = start + (end - start) * std::clamp(level, 0.0f, 1.0f);
}
