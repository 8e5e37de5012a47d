// The console commands of the road networks: SHOWNODES toggles the networks' debug view and
// PAINTNODES [file] writes the node image of the level's first-read network (default
// "TrackImage.TGA"). One command object per name serves the whole program; every network made
// with an owner adds both to that owner's command map, and the first registration of a name in
// a map stays in force.
#pragma once

class qzMLP;

void RegisterRoadNetworkCommands(qzMLP& owner);
