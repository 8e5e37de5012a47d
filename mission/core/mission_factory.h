// The mission factory: the one list of creators of the mission object classes a mission script
// may hold, and the start-settings reader that learns a script's world before its level exists.
//
// Every reader of a mission script is handed the whole list before it reads, so that it can build
// each object from the class id stored in the file:
//
//     RegisterMissionObjectCreators();             // once; later calls do nothing
//     qzSerializeLoad reader;
//     AddMissionObjectCreators(reader);            // one creator per class, in list order
//     reader.ReadDump(path, roots, true);
//
// The list grows as mission object classes are built. Adding one is a line in
// `RegisterMissionObjectCreators`, which is defined beside the classes it creates
// (mission/objects/mission_object_creators.cpp, the one file that sees every class of this
// folder), in the order the classes are listed there; a class whose folder is above this one (cars,
// drivers, the race rules) registers its creator from its own registration with
// `AddMissionObjectCreator` before the first level loads. A script naming a class that has no
// creator yet is refused by the reader as an unknown class.
//
// `ReadMissionStartSettings` reads a script's root objects into a scratch manager with the
// full-load flag clear and pulses them without an owner, so the start trigger publishes its
// settings (g_MissionStartSettings, mission/core/start_trigger.h) and nothing else runs; the
// scratch objects are deleted before it returns. Main thread only.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>

class qzEntity;
class qzSerializeLoad;

using qzMissionObjectFactory = qzEntity* (*)();

// Fills the creator list once with the classes of this folder.
void RegisterMissionObjectCreators();
// Appends a creator for the class id; an id already listed keeps its first creator.
void AddMissionObjectCreator(int32_t classId, qzMissionObjectFactory create);
// The same for a class made by its default constructor under its `kTypeId`.
template <class Class>
void AddMissionObjectCreatorOf() {
    AddMissionObjectCreator(Class::kTypeId, []() -> qzEntity* { return new Class; });
}
// Hands the reader one creator per listed class, in list order.
void AddMissionObjectCreators(qzSerializeLoad& reader);
int32_t MissionObjectCreatorCount();

// False when no mounted source has the script; true otherwise, also when the reader refused it.
bool ReadMissionStartSettings(const qzSharedString& path);
