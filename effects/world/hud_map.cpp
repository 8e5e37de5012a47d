/*
 * Shows a level's map picture in a menu and lays markers over it, both placed relative to a
 * player's camera or, with "FixedPos", to the centre of the road network. The entity registers as
 * a menu function while it is in the scene, and the menu then asks it for the texture, for a
 * sprite transform around the picture's drawing and for the marker rows. PictureTransform leaves
 * the place and mapped size in members that WorldToMap reads, so a marker list without its own
 * "PosX" depends on a picture having been drawn before it.
 */
#include "effects/world/hud_map.h"

#include "foundation/entity_manager.h"
#include "foundation/math/box.h"
#include "foundation/math/quaternion.h"
#include "menu/image_button.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "mission/core/trigger_payloads.h"
#include "mission/objects/checkpoint.h"
#include "race/camera/entity_camera.h"
#include "race/hud/functions/hud_function.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car_messages.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"
#include "video/video.h"
#include "world/load/world.h"
#include "world/roads/car_net.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;
// The world's bounds cover the texture without this margin: a 512 pixel wide picture maps the
// world onto 480 pixels.
constexpr float kBorder = 32.0f;  // 16 pixels on each side

void SetSpriteTransform(const qzMatrix& matrix) {
    if (qzSpriteRenderer* renderer = MenuSpriteRenderer()) {
        renderer->SetTransform(matrix);
    }
}

// Position of a value within centre ± half as 0..1, clamped at the ends: value 50 with centre 0
// and half 100 gives 150 / 200 = 0.75. An axis without extent gives the middle instead of dividing
// by 0.
float Unit(float value, float centre, float half) {
    return half > 0.0f ? std::clamp((value - (centre - half)) / (2.0f * half), 0.0f, 1.0f) : 0.5f;
}

// The lists hold ids rather than pointers, so each use looks the entity up again and has to accept
// null.
qzEntity* LevelEntity(qzLevelRuntime* level, int32_t id) {
    return level != nullptr && level->entityManager != nullptr ? level->entityManager->GetEntity(id)
                                                               : nullptr;
}

// Stands in when there is no level or road network, so the callers of Bounds can dereference its
// result unchecked.
const qzBox kNoBounds{};

}  // namespace

qzHUDMap::qzHUDMap(qzLevelRuntime* runtime) : level(runtime) {
    RegisterMessageName(qzMessages::qzGetHUDLinkData);
    if (qzVideo* video = EngineVideo(); video != nullptr && level != nullptr) {
        mapTexture = video->LoadTexture(MapTextureName(level->worldPath));
    }
}

qzHUDMap::~qzHUDMap() {
    // An entity destroyed without a scene removal would still be registered, so it is taken out
    // here before it goes.
    UnregisterMenuFunctionObject(this);
    delete mapTexture;
}

qzSharedString qzHUDMap::MapTextureName(const qzSharedString& worldPath) {
    const std::u16string_view path = worldPath.View();
    // Cuts the last four characters, taken to be a dot and a three-letter extension: "City.abc"
    // becomes "City.QZT". A path shorter than four characters leaves an empty base. The copy
    // provides the terminating zero that the format call needs.
    const std::u16string base(path.substr(0, path.size() >= 4 ? path.size() - 4 : 0));
    return FormatString(u"%ls.QZT", base.c_str());
}

void qzHUDMap::OnGameReset(int32_t*) {
    linkedActions.clear();
}

void qzHUDMap::OnSceneAdd(uint8_t*) {
    RegisterMenuFunctionByName(this, u"qzHUDMap");
}

void qzHUDMap::OnSceneDel(uint8_t*) {
    UnregisterMenuFunctionObject(this);
}

void qzHUDMap::OnMenuImage(qzMenuImageMsg* payload) {
    // The picture stays owned by this entity, which deletes it in its destructor; it is null when
    // it was not loaded.
    payload->texture = mapTexture;
}

const qzBox* qzHUDMap::Bounds(bool boundingBox) const {
    if (level == nullptr) {
        return &kNoBounds;
    }
    // A request for the world's box falls back to the road network's when the level has no world.
    if (boundingBox && level->World() != nullptr) {
        return &level->World()->worldBounds;
    }
    return level->roadNetworks[1] != nullptr ? &level->roadNetworks[1]->nodeBounds : &kNoBounds;
}

// Fills a 2x2 matrix, row by row, that both the picture and the markers are turned with, so they
// stay aligned. Forward (0, 0, -1) gives right (-1, 0, 0) and the identity. Forward (1, 0, 0)
// gives rows (0, -1) and (1, 0), so an offset along forward again ends up along positive y.
void qzHUDMap::Turn(int32_t playerIndex, bool fixedPos, float turn[4]) const {
    turn[0] = 1.0f, turn[1] = 0.0f, turn[2] = 0.0f, turn[3] = 1.0f;
    qzEntityCamera* camera = level != nullptr ? level->GetPlayerCamera(playerIndex) : nullptr;
    if (fixedPos || camera == nullptr) {
        return;
    }
    // The heading: the camera's forward axis on the ground; right = up x forward.
    const qzMatrix rotation = QuaternionToMatrix(camera->orientation);
    qzVector3 forward{rotation.m[8], 0.0f, rotation.m[10]};
    // A camera looking straight up or down has no heading, and normalizing a zero vector would
    // fail; this direction yields the unturned map.
    if (Vector3LengthSquared(forward) <= 0.0f) {
        forward = {0.0f, 0.0f, -1.0f};
    }
    Vector3Normalize(forward);
    const qzVector3 right{forward.z, 0.0f, -forward.x};
    turn[0] = -right.x;
    turn[1] = -forward.x;
    turn[2] = -right.z;
    turn[3] = -forward.z;
}

// Builds the transform that puts the reference point of the picture at PosX, PosY and turns the
// picture around it. WorldToMap uses the same reference and the same turn, so a change to either
// must be made in both.
qzMatrix qzHUDMap::PictureTransform(const qzPropertyList& properties) {
    const int32_t playerIndex = IntAttribute(properties, u"PlayerIndex", 0);
    const bool fixedPos = IntAttribute(properties, u"FixedPos", 0) != 0;
    const bool boundingBox = IntAttribute(properties, u"BoundingBox", 0) != 0;
    posX = FloatAttribute(properties, u"PosX", 0.0f);
    posY = FloatAttribute(properties, u"PosY", 0.0f);
    const float width = mapTexture != nullptr ? mapTexture->GetWidth() : 0.0f;
    const float height = mapTexture != nullptr ? mapTexture->GetHeight() : 0.0f;
    mapWidth = width - kBorder;
    mapHeight = height - kBorder;

    const qzBox& bounds = *Bounds(boundingBox);
    // The fixed reference is the road network's centre even when the world's box sets the scale,
    // so it need not fall on the middle of the picture.
    qzVector3 reference = Bounds(false)->centre;
    if (!fixedPos) {
        if (qzEntityCamera* camera =
                level != nullptr ? level->GetPlayerCamera(playerIndex) : nullptr) {
            reference = camera->GetPosition();
        }
    }
    const float s = Unit(reference.x, bounds.centre.x, bounds.halfExtents.x);
    const float t = Unit(reference.z, bounds.centre.z, bounds.halfExtents.z);
    // Offset from the picture's middle in pixels: with 480 mapped pixels, s = 0.75 gives 120. The
    // vertical one is negated because Z runs against the picture's y.
    const float ox = s * mapWidth - mapWidth * 0.5f;
    const float oy = -(t * mapHeight - mapHeight * 0.5f);

    float turn[4];
    Turn(playerIndex, fixedPos, turn);
    qzMatrix transform = kIdentityMatrix;
    transform.m[0] = turn[0];
    transform.m[1] = turn[1];
    transform.m[4] = turn[2];
    transform.m[5] = turn[3];
    transform.m[3] = posX;
    transform.m[7] = posY;
    // Shifts in the picture's own axes, before the turn. For a 512 pixel texture and ox = 120 it
    // moves x by -376, which brings pixel 376 onto the pivot.
    MatrixTranslateLocal(transform, {-(width * 0.5f + ox), -(height * 0.5f + oy), 0.0f});
    return transform;
}

void qzHUDMap::OnMenuBeginRender(qzMenuItemMsg* payload) {
    SetSpriteTransform(PictureTransform(payload->parameters));
}

void qzHUDMap::OnMenuEndRender(qzMenuItemMsg*) {
    // The transform belongs to the renderer, so without this reset later sprites would be drawn
    // turned and shifted as well.
    SetSpriteTransform(kIdentityMatrix);
}

qzPoint2 qzHUDMap::WorldToMap(const qzVector3& point, int32_t playerIndex, bool boundingBox,
                              bool fixedPos) const {
    qzVector3 reference = Bounds(false)->centre;
    if (!fixedPos) {
        if (qzEntityCamera* camera =
                level != nullptr ? level->GetPlayerCamera(playerIndex) : nullptr) {
            reference = camera->GetPosition();
        }
    }
    const qzBox& bounds = *Bounds(boundingBox);
    // A box without extent gets a half size of 1, which avoids a division by 0.
    const float hx = bounds.halfExtents.x > 0.0f ? bounds.halfExtents.x : 1.0f;
    const float hz = bounds.halfExtents.z > 0.0f ? bounds.halfExtents.z : 1.0f;
    // Half the mapped width stands for half the world's: with 480 pixels and a half extent of
    // 1000, a point 250 units away in X lands 60 pixels from the pivot.
    const float u = mapWidth * 0.5f * (point.x - reference.x) / hx;
    const float v = -mapHeight * 0.5f * (point.z - reference.z) / hz;
    float turn[4];
    Turn(playerIndex, fixedPos, turn);
    return {std::trunc(turn[0] * u + turn[1] * v + posX),
            std::trunc(turn[2] * u + turn[3] * v + posY)};
}

void qzHUDMap::OnMenuItemUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    const qzPropertyList& properties = payload->parameters;
    const int32_t playerIndex = IntAttribute(properties, u"PlayerIndex", 0);
    const bool boundingBox = IntAttribute(properties, u"BoundingBox", 0) != 0;
    const bool fixedPos = IntAttribute(properties, u"FixedPos", 0) != 0;
    // A list of its own place (beside a picture placed by another function) puts its markers on
    // the picture's mapped area at that place.
    if (!TextAttribute(properties, u"PosX").IsEmpty()) {
        posX = FloatAttribute(properties, u"PosX", 0.0f);
        posY = FloatAttribute(properties, u"PosY", 0.0f);
        mapWidth = mapTexture != nullptr ? mapTexture->GetWidth() - kBorder : 0.0f;
        mapHeight = mapTexture != nullptr ? mapTexture->GetHeight() - kBorder : 0.0f;
    }
    // The markers are rebuilt from nothing on each update, linked targets first and then the HUD
    // data entities. Nothing filters duplicates, so a target reached through two links gets two
    // markers.
    markers.clear();
    auto add = [&](qzTexture* image, const float colour[4], const qzVector3& position,
                   float rotation) {
        const qzPoint2 at = WorldToMap(position, playerIndex, boundingBox, fixedPos);
        qzHUDMapMarker& marker = markers.emplace_back();
        marker.image = image;
        std::copy(colour, colour + 4, marker.colour);
        marker.mapX = static_cast<int32_t>(at.x);
        marker.mapY = static_cast<int32_t>(at.y);
        marker.rotation = rotation;
    };

    for (int32_t actionId : linkedActions) {
        qzEntity* action = LevelEntity(level, actionId);
        qzHUDLinkData link;
        // A result of 0 is taken as no answer, and the entry is skipped; the queries below follow
        // the same rule.
        if (action == nullptr || SendMessageTo(action, qzMessages::qzGetHUDLinkData, &link) == 0) {
            continue;
        }
        for (int32_t watchedId : link.watched) {
            qzEntity* watched = LevelEntity(level, watchedId);
            ::qzGetTriggerTarget targets;
            if (watched == nullptr ||
                SendMessageTo(watched, qzMessages::qzGetTriggerTarget, &targets) == 0) {
                continue;
            }
            for (int32_t targetId : targets.ids) {
                qzEntity* target = LevelEntity(level, targetId);
                qzTargetMessageInfo record;
                if (target != nullptr &&
                    SendMessageTo(target, qzMessages::qzTargetMessage, &record) != 0 &&
                    record.health != 0.0f) {
                    add(link.image, link.colour, record.position, 0.0f);
                }
            }
        }
    }

    for (int32_t id : hudDataIds) {
        qzEntity* entity = LevelEntity(level, id);
        qzHUDDataInfo record;
        if (entity == nullptr || SendMessageTo(entity, qzMessages::qzGetHUDData, &record) == 0 ||
            record.image == nullptr) {
            continue;
        }
        const qzMatrix rotation = QuaternionToMatrix(record.rotation);
        qzVector3 forward{rotation.m[2], 0.0f, rotation.m[10]};  // the entity's own Z axis
        float angle = kPi;  // a vertical forward axis (to rounding): the direction (0, -1)
        if (Vector3LengthSquared(forward) > 1e-6f) {
            Vector3Normalize(forward);
            // Measured from the Z axis towards X: forward (0, 1) gives 0 and (1, 0) gives a
            // quarter turn.
            angle = std::atan2(forward.x, forward.z);
        }
        add(record.image, record.colour, record.position, angle);
    }

    if (payload->rows == nullptr) {
        return;
    }
    std::vector<qzGameMenuItem*>& items = *payload->rows;
    // Rows are reused between updates and only the surplus at the end is destroyed. This also
    // ensures there are never more rows than markers, which the indexing in the last loop relies
    // on.
    while (items.size() > markers.size()) {
        qzGameMenuItem* last = items.back();
        items.pop_back();
        // A row that is still registered as a menu root has to go through the loader's own
        // deletion.
        if (IsMenuRoot(last)) {
            DeleteMenuRoot(last);
        } else {
            delete last;
        }
    }
    qzSharedString templateName = TextAttribute(properties, u"Template");
    if (templateName.IsEmpty()) {
        templateName = u"HUDMap_Marker.qzMenu";
    }
    while (items.size() < markers.size()) {
        qzGameMenuItem* item = LoadMenuElement(templateName, false, qzPropertyList());
        // A failed load adds no row, so going on would loop forever; the markers left over simply
        // have no row.
        if (item == nullptr) {
            break;
        }
        ReleaseMenuRoot(item);  // the list owns its rows, not the loader's register
        items.push_back(item);
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const qzHUDMapMarker& marker = markers[i];
        auto* button = dynamic_cast<qzButton*>(items[i]);
        // A template whose root is not a button leaves its row untouched, though the row still
        // uses up its marker.
        if (button == nullptr) {
            continue;
        }
        button->x = static_cast<float>(marker.mapX);
        button->y = static_cast<float>(marker.mapY);
        button->normalColour = {marker.colour[0], marker.colour[1], marker.colour[2],
                                marker.colour[3]};
        // Both states share the marker's colour, so selecting a row does not change its look.
        button->selectedColour = button->normalColour;
        // A marker without an image keeps the textures that the template came with.
        if (auto* image = dynamic_cast<qzImageButton*>(button);
            image != nullptr && marker.image != nullptr) {
            image->currentTextures[0] = marker.image;
            image->currentTextures[1] = marker.image;
        }
    }
}

namespace {

// Only a level that is a qzLevelRuntime gets a map; another kind, or null, yields null.
qzEntity* MakeMap(qzLevelMLP* level) {
    auto* runtime = dynamic_cast<qzLevelRuntime*>(level);
    return runtime != nullptr ? new qzHUDMap(runtime) : nullptr;
}

}  // namespace

void RegisterHUDMap() {
    SetHUDMapMaker(&MakeMap);
}
