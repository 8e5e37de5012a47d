/*
 * Turns and shifts the map picture under the player's camera and places car markers on it.
 * OnBeginRender works out the turn, the anchor and the usable size, sets the sprite transform and
 * stores the same numbers in the object's fields. OnPosition reads those fields, so markers follow
 * the picture drawn last and need that drawing to come first. One object serves every element that
 * names it, so with two maps the later one's values would win. OnEndRender must follow, or the
 * turn would carry over to other sprites.
 */
#include "race/hud/functions/player_map.h"

#include "foundation/math/matrix.h"
#include "menu/menu_item.h"
#include "menu/menu_resources.h"
#include "race/camera/entity_camera.h"
#include "race/hud/functions/hud_function.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"
#include "video/sprite_renderer.h"
#include "world/load/world.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>

namespace {

void SetSpriteTransform(const qzMatrix& matrix) {
    if (qzSpriteRenderer* renderer = MenuSpriteRenderer()) {
        renderer->SetTransform(matrix);
    }
}

}  // namespace

void qzPlayerMap::OnColor(qzMenuColorMsg* payload) {
    qzEntity* subject = HUDSubject(payload->parameters);
    if (subject == nullptr) {
        return;
    }
    // Reference 0 means the element stands for no entity, so it is never taken for the player's
    // own.
    const bool own = payload->item != nullptr && payload->item->entityReference != 0 &&
                     payload->item->entityReference == subject->GetEntityId();
    payload->colour = own ? qzColour{0.0f, 0.0f, 0.0f, 0.0f} : qzColour{1.0f, 0.0f, 0.0f, 1.0f};
}

void qzPlayerMap::OnPosition(qzMenuPosMsg* payload) {
    qzLevelRuntime* level = HUDLevel();
    qzEntityCamera* camera = HUDCamera(payload->parameters);
    if (level == nullptr || camera == nullptr || HUDSubject(payload->parameters) == nullptr ||
        payload->item == nullptr || level->roadNetworks[1] == nullptr) {
        return;
    }
    qzEntity* racer = HUDEntity(payload->item->entityReference);
    if (racer == nullptr || !racer->IsKindOf(qzCar::kTypeId)) {
        return;  // only cars are placed
    }
    const qzVector3 position = static_cast<qzCar*>(racer)->GetPosition();
    const qzBox& bounds = level->roadNetworks[1]->nodeBounds;
    const qzVector3 eye = camera->GetPosition();
    // Maps the box to -1..1 along an axis; a flat box gives 0, which avoids dividing by zero.
    auto normalised = [](float value, float middle, float half) {
        return half > 0.0f ? (value - middle) / half : 0.0f;
    };
    // The offset from the camera in half-box units. With a half extent of 1000, a car 500 further
    // along x gives 0.5, and a map width of 128 makes f 32 pixels.
    const float dx = normalised(position.x, bounds.centre.x, bounds.halfExtents.x) -
                     normalised(eye.x, bounds.centre.x, bounds.halfExtents.x);
    const float dz = normalised(position.z, bounds.centre.z, bounds.halfExtents.z) -
                     normalised(eye.z, bounds.centre.z, bounds.halfExtents.z);
    const float f = mapWidth * 0.5f * dx;
    // Negated because larger world z lies higher on the picture, where y is smaller.
    const float g = mapHeight * 0.5f * -dz;
    // The picture's own turn, so the marker stays on the road under it.
    payload->x = turn[0] * f + turn[1] * g + mapX;
    payload->y = turn[2] * f + turn[3] * g + mapY;
}

void qzPlayerMap::OnBeginRender(qzMenuItemMsg* payload) {
    qzLevelRuntime* level = HUDLevel();
    qzEntityCamera* camera = HUDCamera(payload->parameters);
    if (level == nullptr || camera == nullptr || payload->item == nullptr) {
        return;
    }
    const qzFloatRect rect = payload->item->GetRect();
    const float width = rect.x1 - rect.x0;
    const float height = rect.y1 - rect.y0;
    mapX = FloatAttribute(payload->parameters, u"PosX", 0.0f);
    mapY = FloatAttribute(payload->parameters, u"PosY", 0.0f);
    // Takes the 16-pixel border off both sides, so a 160-pixel element leaves 128 for the map.
    mapWidth = width - 32.0f;
    mapHeight = height - 32.0f;

    // The heading: the camera's forward axis on the ground.
    const qzMatrix rotation = QuaternionToMatrix(camera->orientation);
    // Dropping y flattens the axis onto the ground. A camera looking straight up or down leaves no
    // length to normalise, so a fixed heading takes over; (0, 0, -1) leaves the picture unturned.
    qzVector3 forward{rotation.m[8], 0.0f, rotation.m[10]};
    if (Vector3LengthSquared(forward) <= 0.0f) {
        forward = {0.0f, 0.0f, -1.0f};
    }
    Vector3Normalize(forward);
    const qzVector3 right = Vector3Normalized(Vector3Cross({0.0f, 1.0f, 0.0f}, forward));

    qzBox bounds;
    if (IntAttribute(payload->parameters, u"BoundingBox", 0) != 0 && level->World() != nullptr) {
        bounds = level->World()->worldBounds;
    } else if (level->roadNetworks[1] != nullptr) {
        bounds = level->roadNetworks[1]->nodeBounds;
    }
    const qzVector3& centre = bounds.centre;
    const qzVector3& half = bounds.halfExtents;
    const qzVector3 eye = camera->GetPosition();
    // Gives the place across the box as 0..1. A camera outside is held at the edge, and an axis
    // without extent gives the middle.
    auto unit = [](float value, float middle, float extent) {
        return extent > 0.0f ? std::clamp((value - (middle - extent)) / (2.0f * extent), 0.0f, 1.0f)
                             : 0.5f;
    };
    const float u = unit(eye.x, centre.x, half.x);
    const float v = unit(eye.z, centre.z, half.z);
    // Pixels from the picture's centre: u of 0.75 on a 128-pixel map gives 96 - 64 = 32. b has its
    // sign flipped, as y runs against z.
    const float a = mapWidth * u - mapWidth * 0.5f;
    const float b = -(mapHeight * v - mapHeight * 0.5f);

    qzMatrix transform = kIdentityMatrix;
    transform.m[0] = -right.x;
    transform.m[1] = -forward.x;
    transform.m[4] = -right.z;
    transform.m[5] = -forward.z;
    // Kept for OnPosition, which must turn its offsets exactly as the picture is turned.
    turn[0] = transform.m[0];
    turn[1] = transform.m[1];
    turn[2] = transform.m[4];
    turn[3] = transform.m[5];
    transform.m[3] = mapX;
    transform.m[7] = mapY;
    // Applied in the picture's own space, before the turn, this brings the camera's point to the
    // origin. The picture then rotates about that point, which lands on (mapX, mapY). At width 160
    // and a of 32, the shift in x is -112.
    MatrixTranslateLocal(transform, {-(width * 0.5f + a), -(height * 0.5f + b), 0.0f});
    SetSpriteTransform(transform);
}

void qzPlayerMap::OnEndRender(qzMenuItemMsg*) {
    SetSpriteTransform(kIdentityMatrix);
}
