// Airplane and ship types: the records that every airplane (aircraft/airplane.h) and every ship
// is built from, their two registries and the look-up by name.
//
// A type is a folder under "Planes" or "Ships" in the data tree holding the body model
// "Body.QZM", the engine sound "Engine.WAV", the camera placement files "1.CAM" to "4.CAM" and a
// "Properties.XML" whose one element "Plane" (or "Ship") carries the flight or sailing figures
// as attributes:
//
//     <Plane AttackMode="Bomber" Speed="1.2" UpDown="0.8" LeftRight="0.6" RollSpeed="1.5"
//            RetargetTimer="6" HUDColorR="255" HUDColorG="128" HUDRadar="Bomber.QZT"/>
//
//     const qzAirPlaneType* type = FindPlaneType(spawnData);  // loads the folders on first use
//     if (type != nullptr) mesh = LoadBody(type->folder);
//
// The registries are filled once, in the sorted order of the folder listing, and kept for the
// whole run; a look-up while no folder was found tries again on its next call. Types are found
// by the name id (`HashString` of the folder name, so the match is case-sensitive); a name that
// matches nothing gets the first type.
//
// Decisions:
// - A registry with no type at all answers null; the spawners then refuse to build (the maker
//   says so on the console) instead of building an entity with no type.
// - A ship type whose "Properties.XML" omits a figure keeps a neutral value: speed, steer and
//   sink roll speed 1, trail size 2, explode while sinking and target centre 0.
// - A damaged "Properties.XML" keeps the attributes read before the fault and prints
//   "qzAirPlaneType reading error" (or "qzShipType reading error") once.
// - Only the XML reader (aircraft/plane_ship_types_xml.cpp) sees expat.
// Main thread only.
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/objects/spawning_actions.h"
#include "vehicles/types/cam_mode.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct qzAirPlaneType {
    qzSharedString folder;  // "Planes\<name>"
    qzSharedString name;
    uint32_t nameId = 0;
    qzSharedString engineSound;  // "<folder>\Engine.WAV"
    float hudColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    qzSharedString hudRadar{u"Checkpoint.QZT"};
    qzCamMode cameras[kFixedCameraCount];
    int32_t bomber = 0;
    float speed = 1.0f;
    float upDown = 1.0f;     // pitch rate
    float leftRight = 1.0f;  // turn rate
    float spare = 1.0f;
    float rollSpeed = 1.0f;
    float retargetTimer = 5.0f;  // seconds
    float trailSize = 2.0f;
    float trailAlpha = 1.0f;
    float secondColor[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    std::vector<qzVector3> trailPoints;

    // Records 0..3 from the folder's 1.CAM..4.CAM (a missing file is reported and stays
    // default), each with `Mode` = its index; 4..9 default.
    void LoadCameras();
    // Writes records 0..3 back (placement only); false when a file could not be written.
    bool SaveCameras() const;
    // The spawner preview's hook: a type draws nothing.
    void DrawPreview(const qzMatrix& transform, int32_t renderPass) const;
    // The start-element handler of "Properties.XML": applies the attributes of a "Plane"
    // element (letter case ignored): name, value, ... ending with a null name.
    void OnXmlElement(const char* element, const char* const* attributes);
};

struct qzShipType {
    qzSharedString folder;  // "Ships\<name>"
    qzSharedString name;
    uint32_t nameId = 0;
    qzSharedString engineSound;
    float speed = 1.0f;
    float steer = 1.0f;
    float trailSize = 2.0f;
    float explodeWhileSinking = 0.0f;
    float sinkRotSpeed = 1.0f;
    float targetCenter = 0.0f;
    float hudColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    qzSharedString hudRadar;
    qzCamMode cameras[kFixedCameraCount];

    void LoadCameras();
    bool SaveCameras() const;
    void DrawPreview(const qzMatrix& transform, int32_t renderPass) const;
    void OnXmlElement(const char* element, const char* const* attributes);
};

// The registries, in the order of the sorted folder listing.
std::vector<qzAirPlaneType>& PlaneTypes();
std::vector<qzShipType>& ShipTypes();

// Fill the registry from "Planes\*." (or "Ships\*.") when it is empty; nothing otherwise.
void LoadPlaneTypes();
void LoadShipTypes();

// The type a spawn record names: loads the registry, then the first type whose name id is the
// record's type name's; else the first type; null when the family has no type at all.
qzAirPlaneType* FindPlaneType(const qzVehicleSpawnData& data);
qzShipType* FindShipType(const qzVehicleSpawnData& data);

// Empties both registries (tests that change the data folder).
void ReleasePlaneShipTypes();

// The reader of "Properties.XML" (aircraft/plane_ship_types_xml.cpp): parses the text and hands
// every start element to the type's handler. False when the text is not well-formed; the
// attributes applied before the fault stay.
bool ParsePlaneTypeXml(qzAirPlaneType& type, const char* text, size_t length);
bool ParseShipTypeXml(qzShipType& type, const char* text, size_t length);
