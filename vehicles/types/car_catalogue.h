// The vehicle catalogue: every vehicle type of the data tree, in the sorted order of the cache
// file names "Vehicles\*.QZC", built once and kept for the life of the process.
//
//     int32_t index = FindCarTypeIndexByName(u"Runner", false);   // -1: no such type
//     if (index >= 0) { const qzCarType& type = *CarTypeAt(index); ... }
//
// Cars, spawners, menus, the garage and the server name a type by its index here. A type
// exists because its cache file exists; `LoadCarTypes` reads each one (cache file, then its
// description file) under the car-type lock, so the catalogue is built exactly once whichever
// thread asks first; reading it afterwards takes no lock. A type the driving model cannot use
// (`qzCarType::WhyUnusable`) is left out with the console line "Vehicle type <name> is not
// used: its mass is not above 0" (or the field it is); no types at all leave the catalogue empty,
// and every look-up then lists the folder again.
//
// `CARREFRESH` reads every type's description file again while the game runs and prints what
// each type now holds (when nothing has built the catalogue yet, it builds it, which reads each
// description once). As the game has always done, a second reading replaces skins, cameras and
// engine sounds but appends chassis models, part groups, decal slots and weapons. A refreshed
// description whose ram timer is 0 keeps the ram settings it had, with a console line, since the
// driving model divides by the timer.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

class qzCarType;
class qzMLP;

void LoadCarTypes();
// The index of the first type with the name id; when none has it, a random index (the C
// run-time's generator) when `random` is set, else -1; -1 as well for an empty catalogue.
int32_t FindCarTypeIndex(int32_t nameId, bool random);
// The same by name (its type name id; an empty name has the id 0).
int32_t FindCarTypeIndexByName(const qzSharedString& name, bool random);
int32_t CarTypeCount();
// The type at the index, or null outside the catalogue.
qzCarType* CarTypeAt(int32_t index);
// CARREFRESH: the description file of every type again, in catalogue order. Returns the count.
int32_t ReloadCarTypesXml();

// Registers CARREFRESH with the process's command map.
void RegisterVehicleCommands(qzMLP& engine);
// Deletes every type (their textures belong to the video device, which goes after them).
void ReleaseCarTypes();
