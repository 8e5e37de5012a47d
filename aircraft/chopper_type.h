// Helicopter types: one `qzChopperType` per folder under "Choppers", named after the folder.
// A type folder holds the body model "Body.QZM" (its nodes named "CHOPPER..." give the
// collision box, "Heli blades [main]" and "Heli blades [back]" are the rotors), the looping
// engine sound "EngineBase.WAV", the description "Properties.XML" whose "Camera" elements list
// the type's camera settings (vehicles/types/cam_mode.h, list form), and the camera placement
// files "1.CAM", "2.CAM"... numbered by the elements' order.
//
//     qzChopperType* type = FindChopperType(u"Gunship");   // loads every folder on first use
//     qzCamMode camera = type->cameras[0];
//     type->SaveCameras();                                 // the placements back to 1.CAM...
//
// The registry is read once: `LoadChopperTypes` lists "Choppers\*." (folders only, sorted
// without regard to case, each once) and does nothing more while it holds a type. Names are
// found by their id, the byte hash of the name's UTF-16 text (`HashString`), so the lookup is
// exact: "gunship" does not find "Gunship". An unknown name gives the first type.
//
// Decisions:
// - With no helicopter folder at all there is no type to fall back on: `FindChopperType` says
//   "No helicopter type in Choppers" once and returns null, and the helicopter's maker builds
//   nothing (aircraft/chopper.h).
// - A type always has at least one camera: a missing description ("Cannot find <path>") or one
//   without "Camera" elements gets one default camera; a malformed one ("Car reading error in
//   <path>", the vehicle readers' line) keeps the cameras read before the fault.
// - Saving writes the cameras the type has, at most four (1.CAM to 4.CAM, each with its "Wii"
//   copy): a type with fewer cameras never overwrites files of cameras it does not list.
// - The records stay where they are until `ReleaseChopperTypes` (shutdown and tests), so the
//   helicopters may keep pointers to them.
// Main thread only.
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/shared_string.h"
#include "vehicles/types/cam_mode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class qzChopperType {
public:
    // Reads the cameras from "<folder>\Properties.XML" (the list is emptied first).
    void Load();
    // The same from the description's text (null: the file is missing); `path` names it in
    // console lines.
    void LoadText(const qzSharedString& path, const char* text, size_t length);
    // Writes the placements of the first four cameras. False when a file was not written (each
    // failure said on the console).
    bool SaveCameras() const;
    // The mission editor's preview of a spawner of this type: draws nothing.
    void DrawPreview(const qzMatrix& transform, uint32_t passId) const;
    // "<folder>\<file>".
    qzSharedString FilePath(const char16_t* file) const;

    qzSharedString folder;  // "Choppers\<name>"
    qzSharedString name;
    int32_t nameId = 0;
    qzSharedString engineSound;  // "<folder>\EngineBase.WAV"
    std::vector<qzCamMode> cameras;
};

// The id a type name is found by: the hash of its UTF-16 text from seed 0.
int32_t ChopperTypeNameId(const qzSharedString& name);

// Reads every type folder once (nothing while a type is loaded).
void LoadChopperTypes();
// The type whose name id matches the name's, else the first type; null only when no type
// exists (said once).
qzChopperType* FindChopperType(const qzSharedString& name);
// The loaded types, in folder order.
const std::vector<qzChopperType>& ChopperTypes();
// Forgets every type; no helicopter may still use one.
void ReleaseChopperTypes();
