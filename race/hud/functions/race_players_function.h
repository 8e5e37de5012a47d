// `qzRacePlayers`: the HUD's list of racers, one item a racer, built from a template menu.
//
// A list element asks it with `qzMenuItemUpdateItems` every frame; it keeps exactly one item per
// racer of the race rules' table (deleting items from the end, loading new ones from the first
// root element of "Template", "RacePlayers_Template.qzMenu" by default) and fills item k for the
// racer holding place k, in one of three uses:
//
// - standings (the default): the item at (k x "OffsetX", k x "OffsetY") in the "Player" colour
//   for the player's own racer and the "Normal" colour for the others; its children from
//   "ItemOffset" on show the place, the racer's name (or with "CarName" its car type's name), and
//   the gap to the leader coloured by the relative place ("Color0" behind, "Color1" level,
//   "Color2" ahead); a human's name takes the "HumanColor";
// - name tags ("PlayerText"): the item floats above the racer's car (20 units up) where the
//   player's camera sees it within "MaxVisRange", else at x -1000 (off screen); never for the car
//   the camera follows; the first child shows the name, or with "ShowPlace" the language text
//   "KeyOffset" + place;
// - entity references ("PlayerPos"): the item and the elements inside it get the racer's car as
//   their `entityReference`, for other functions to read (the player map's markers).
//
//     <qzMultiList><Update Func="qzRacePlayers" OffsetY="22" Template="Standings_Row.qzMenu"/>
//
// Decisions:
// - A template with fewer children than a use needs fills the children it has.
// - The tournament points column stays as it is: no career, so no race definition lists points.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_messages.h"

class qzRacePlayers : public qzEntity {
    QZ_CLASS(qzRacePlayers, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
};
