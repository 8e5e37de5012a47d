// What the weapons folder enters at start-up: the turret messages' names, the turret's node
// attachment factory and the weapon kinds each weapon class makes (weapons/weapon_kinds.h).
// Called once from the start-up registration list (program/startup_registration.cpp) before any
// level loads; tests that load a model with turrets call it too.
#pragma once

void RegisterWeapons();
