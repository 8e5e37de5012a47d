// `qzHUDMap`: the level's minimap, a menu function that HUD elements bind to by its type name.
//
// It gives an element the level's map picture ("<world file less its extension>.QZT", so
// Maps\Demo.QZW shows Maps\Demo.QZT; a missing file shows the device's fallback texture), turns
// the picture with the followed player's heading and moves it so that the player's point of the
// map (or, with "FixedPos", the centre of the road network) lies on ("PosX", "PosY"), and keeps
// the element's items as markers: the targets of linked map-mode HUD actions, and every entity
// on its HUD-data list that answers `qzGetHUDData` with a picture (checkpoints put themselves
// there through `qzGetHUDMapList`).
//
//     <qzImageButton><Image Func="qzHUDMap"/>
//       <RenderSetup Func="qzHUDMap" PosX="120" PosY="470" FixedPos="1"/></qzImageButton>
//     <qzMultiList><Items Func="qzHUDMap" PosX="120" PosY="470" FixedPos="1"
//       Template="Map_Marker.qzMenu"/></qzMultiList>
//
// The picture's 16-pixel border lies outside the mapped area: the bounds (the road network's
// node box, or with "BoundingBox" the world's box) fill the picture less 32 pixels each way,
// north (larger z) up.
//
// Decisions:
// - The world loader makes the map through `MakeHUDMap`, which `RegisterHUDMap` hands it: the
//   loader sits below this folder.
// - Markers turn with the very rotation that turns the picture, so each marker stays on the map
//   feature under it (with the picture's rotation transposed they would turn the other way).
// - A marker item is any button: its position and colour are set, and an image element shows the
//   marker's picture; menu elements draw unturned, so the marker's turn stays on the marker.
//   Without "Template" the items come from "HUDMap_Marker.qzMenu".
// - Linked HUD actions are kept as entity ids: a map-mode link puts its id on the list and the
//   map asks it (`qzGetHUDLinkData`) for its picture, colour and watched entities.
// - An items list that names its own "PosX" and "PosY" places its markers on the map picture's
//   mapped area at that point, so the list works beside a picture that another function turns
//   (`qzPlayerMap`); without them it follows the map's last begin of drawing.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector3.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "mission/objects/checkpoint.h"
#include "scene/frame_messages.h"

#include <cstdint>
#include <vector>

class qzLevelMLP;
class qzLevelRuntime;
class qzTexture;

struct qzHUDMapMarker {
    qzTexture* image = nullptr;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t mapX = 0;
    int32_t mapY = 0;
    float rotation = 0.0f;  // radians
};

// What a map-mode HUD link tells the map: its picture, its colour and the entities it watches.
struct qzHUDLinkData {
    qzTexture* image = nullptr;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::vector<int32_t> watched;
};

namespace qzMessages {
inline constexpr qzMessageKind<qzHUDLinkData> qzGetHUDLinkData{"qzGetHUDLinkData"};
}

class qzHUDMap : public qzEntity {
    QZ_CLASS(qzHUDMap, qzEntity, QZ_ON(qzMessages::qzGameReset, OnGameReset),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzMenuImage, OnMenuImage),
             QZ_ON(qzMessages::qzMenuBeginRender, OnMenuBeginRender),
             QZ_ON(qzMessages::qzMenuEndRender, OnMenuEndRender),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnMenuItemUpdateItems),
             QZ_ON(qzMessages::qzGetHUDMapList, OnGetHUDMapList))
public:
    // Loads the map picture of the level's world file (none without a video device).
    explicit qzHUDMap(qzLevelRuntime* level);
    ~qzHUDMap() override;
    qzHUDMap(const qzHUDMap&) = delete;
    qzHUDMap& operator=(const qzHUDMap&) = delete;

    void OnGameReset(int32_t*);
    void OnSceneAdd(uint8_t*);
    void OnSceneDel(uint8_t*);
    void OnMenuImage(qzMenuImageMsg* payload);
    void OnMenuBeginRender(qzMenuItemMsg* payload);
    void OnMenuEndRender(qzMenuItemMsg* payload);
    void OnMenuItemUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    void OnGetHUDMapList(std::vector<int32_t>** list) { *list = &hudDataIds; }

    // A world point on the screen, through the last begin of drawing's map size and point.
    qzPoint2 WorldToMap(const qzVector3& point, int32_t playerIndex, bool boundingBox,
                        bool fixedPos) const;
    // The sprite transform that draws the picture for the element's properties.
    qzMatrix PictureTransform(const qzPropertyList& properties);

    // The texture name for a world file: its last four characters replaced by ".QZT".
    static qzSharedString MapTextureName(const qzSharedString& worldPath);

    qzLevelRuntime* level = nullptr;
    qzTexture* mapTexture = nullptr;  // owned
    std::vector<int32_t> linkedActions;
    std::vector<int32_t> hudDataIds;
    std::vector<qzHUDMapMarker> markers;
    float mapWidth = 0.0f;
    float mapHeight = 0.0f;
    float posX = 0.0f;
    float posY = 0.0f;

private:
    // The 2x2 turn of the picture for player `playerIndex` (the identity with `fixedPos`).
    void Turn(int32_t playerIndex, bool fixedPos, float turn[4]) const;
    const struct qzBox* Bounds(bool boundingBox) const;
};

// Lets the world loader make the level's map when "HUDMapEnabled" is set.
void RegisterHUDMap();
