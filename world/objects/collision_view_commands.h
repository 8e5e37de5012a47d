// SHOWCOLLISION and SHOWCOLLISIONFACES: the switches of the collision mesh's debug view
// (world_geometry.h), for the program's start-up list.
#pragma once

class qzMLP;

// Adds both commands to a command map (the engine's at start-up; each level's world geometry
// adds them to its level as well).
void RegisterCollisionViewCommands(qzMLP& owner);
