// `qzPlayerMap`: turns an element drawn as the level's map with the player's heading and places
// the player's camera point of the map at ("PosX", "PosY").
//
// At the element's begin of drawing the sprite renderer's transform turns the picture by the
// heading of player "PlayerIndex"'s camera (its forward axis on the ground) and moves it so that
// the camera's place in the level's bounds (the road network's box, or with "BoundingBox" the
// world's box) lies on ("PosX", "PosY"); the end of drawing restores the identity:
//
//     <qzImageButton><Size x="160" y="160"/><Image Name="Map.png"/>
//       <RenderSetup Func="qzPlayerMap" PosX="700" PosY="480"/></qzImageButton>
//
// Decisions:
// - The function supplies no picture of its own: the element draws its image, and its own size
//   stands for the picture's size.
// - Markers: elements whose `entityReference` is a racer's car (the racers list in its
//   entity-reference mode) are placed where that car is on the picture of the last begin of
//   drawing, turned by the picture's own turn so each stays on the road under it; the player's own
//   marker is transparent, the others red; an element standing for anything but a car keeps its
//   position. The picture can come from the level's minimap:
//
//     <qzImageButton><Image Func="qzHUDMap"/><RenderSetup Func="qzPlayerMap" PosX="200"
//     PosY="380"/>
//     </qzImageButton>
//     <qzMultiList><Items Func="qzRacePlayers" PlayerPos="1"
//     Template="Map_Marker.qzMenu"/></qzMultiList>
//
//   with a template element that asks `<Pos Func="qzPlayerMap"/>` and `<Color
//   Func="qzPlayerMap"/>`.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

class qzPlayerMap : public qzEntity {
    QZ_CLASS(qzPlayerMap, qzEntity, QZ_ON(qzMessages::qzMenuPos, OnPosition),
             QZ_ON(qzMessages::qzMenuColor, OnColor), QZ_ON(qzMessages::qzMenuImage, OnImage),
             QZ_ON(qzMessages::qzMenuBeginRender, OnBeginRender),
             QZ_ON(qzMessages::qzMenuEndRender, OnEndRender))
public:
    void OnPosition(qzMenuPosMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
    void OnImage(qzMenuImageMsg*) {}
    void OnBeginRender(qzMenuItemMsg* payload);
    void OnEndRender(qzMenuItemMsg* payload);

    // The last begin of drawing's map position and picture size less the 16-pixel border.
    float mapX = 0.0f;
    float mapY = 0.0f;
    float mapWidth = 0.0f;
    float mapHeight = 0.0f;
    float turn[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // the picture's 2x2 turn, row by row
};
