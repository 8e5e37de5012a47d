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
// - The markers of the other racers need the racers list to give each marker element the car it
//   stands for, which menu elements do not carry yet: a marker's position is left as the element
//   has it, and its colour is red (the player's own marker would be transparent).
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
    void OnPosition(qzMenuPosMsg*) {}
    void OnColor(qzMenuColorMsg* payload);
    void OnImage(qzMenuImageMsg*) {}
    void OnBeginRender(qzMenuItemMsg* payload);
    void OnEndRender(qzMenuItemMsg* payload);

    // The last begin of drawing's map position and picture size less the 16-pixel border.
    float mapX = 0.0f;
    float mapY = 0.0f;
    float mapWidth = 0.0f;
    float mapHeight = 0.0f;
};
