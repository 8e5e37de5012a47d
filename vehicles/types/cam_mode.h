// Vehicle camera settings: one `qzCamMode` record per camera mode in which the entity camera
// can follow an entity of a type.
//
// A record says where the chase camera sits relative to the followed entity (`Position`,
// turned by `Orientation`), where it looks (`Target`), and how quickly each part of the camera
// follows, in two blocks of follow parameters: `Data[0]` at or below the speed `Vel0`, `Data[1]`
// at or above `Vel1`, blended by speed in between. The placement comes from a small camera view
// file (".CAM"); the follow parameters from the "Camera" elements of a type's description file
// (vehicles/types/car_type_xml.cpp). Records hold no owned pointers and are copied by value.
//
// Camera view file, little-endian: "QZ2", a uint32 (3, ignored on reading), the position (3
// floats), the orientation (x, y, z, w) and the target (3 floats): 47 bytes. Its big-endian
// twin, the same path followed by "Wii", swaps the uint32 and each float. A file shorter than
// ten bytes, or one not beginning with "QZ2", counts as missing; a file between ten and 47 bytes
// keeps the default for every field it does not reach.
//
// The reader and writer of camera view files live here, below the vehicle types and the entity
// camera (race/camera/) that both use them; `ParseCameraView` reads either byte order from
// memory (the big-endian twin too), and `CameraViewBytes` makes either.
//
// Types hold their records in one of two forms. The list form (car and helicopter types) has one
// record per "Camera" element of the description file, its placement from the file numbered by
// the element's place (`ReadCameraElements` reads them for types outside vehicles/). The fixed form
// (character types, later airplanes and ships) has exactly `kFixedCameraCount` records: records 0
// to 3 take their placement from 1.CAM to 4.CAM of the type's folder and their own index as `Mode`,
// the rest stay default; no follow parameter is read for them:
//
//     qzCamMode cameras[kFixedCameraCount];
//     LoadFixedCameras(u"Characters\\Driver", cameras);   // "... is missing!" per absent file
//     float fov = BlendedCameraValue(cameras[0], &qzCamData::FOV);
//
// `ShockLerp` has no value from a file that omits it; it starts at 0.1 (a tenth of the shock
// dies away at each answer), and `Blend` starts at 0 (the low-speed block).
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class qzEntity;

// The follow parameters of one speed: twenty floats in this order.
struct qzCamData {
    float FOV = 0.7853982f;  // radians (45 degrees)
    float RotLerp = 1.0f;
    float LocalLerp = 1.0f;
    float WorldLerp = 1.0f;
    float WorldYLerp = 1.0f;
    float TargetLerp = 1.0f;
    float PosRumbleMult = 1.0f;
    float RotRumbleMult = 1.0f;
    float RumbleLerp = 1.0f;
    float PosShock = 1.0f;
    float RotShock = 1.0f;
    float ShockLerp = 0.1f;
    float RotateAngle = 1.0f;
    float RotateLerp = 1.0f;
    float RumbleDecay = 5.0f;
    float EaseValue = 0.0f;
    float EaseRate = 1.0f;
    float Height = 0.0f;
    float HeightLerp = 1.0f;
    float HeightSplit = 0.5f;
};
static_assert(sizeof(qzCamData) == 20 * sizeof(float));

struct qzCamMode {
    qzEntity* Requester = nullptr;  // in a request: the asking camera; overwritten by the answer
    int32_t Mode = 0;               // in a request: the mode asked for
    qzVector3 Position;
    qzQuaternion Orientation;
    qzVector3 Target;
    qzCamData Data[2];
    float Vel0 = 0.0f;
    float Vel1 = 0.0f;
    bool EntityVisible = true;
    bool Attached = false;
    float Blend = 0.0f;  // run time: 0 = Data[0], 1 = Data[1]
    qzQuaternion Turn;   // run time
    float Shock = 0.0f;  // run time
    float RumbleScale = 0.0f;
};

// A block field through the blend rule: Data[0] + (Data[1] - Data[0]) x Blend, with Blend
// clamped to [0, 1]. Callers apply `RumbleScale` and `Shock` themselves.
float BlendedCameraValue(const qzCamMode& record, float qzCamData::*field);
// The speed blend of a vehicle moving at `speed`: 0 at or below Vel0, 1 at or above Vel1, in
// between (speed - Vel0) / (Vel1 - Vel0).
float CameraSpeedBlend(const qzCamMode& record, float speed);

// The fixed form's record count and the camera files it reads and writes.
inline constexpr int32_t kFixedCameraCount = 10;
inline constexpr int32_t kFixedCameraFiles = 4;

// "<folder>\<number>.CAM": a type's camera view file, numbered from 1.
qzSharedString CameraFilePath(const qzSharedString& folder, int32_t number);
// The fixed form: records 0..3 from the folder's 1.CAM..4.CAM (missing files reported, their
// records default) with `Mode` = their index; records 4..9 default. Returns the number of
// camera files read.
int32_t LoadFixedCameras(const qzSharedString& folder, qzCamMode (&records)[kFixedCameraCount]);
// Writes records 0..3 to the folder's 1.CAM..4.CAM, each with its big-endian twin. False when
// a file could not be written (each failure said on the console).
bool SaveFixedCameras(const qzSharedString& folder, const qzCamMode (&records)[kFixedCameraCount]);

// The list form's reader: parses a type's description text and appends one record per "Camera"
// element (names without regard to case; every other element ignored): the placement of
// "<folder>\<n>.CAM", n being the list's new length ("... is missing!" when absent), then the
// element's attributes in document order, as the car description reads them. The list is not
// emptied first. False when the text is not well-formed XML; the records read before the fault
// stay.
bool ReadCameraElements(const qzSharedString& folder, const char* text, size_t length,
                        std::vector<qzCamMode>& cameras);

// The record of the camera view file: the defaults with the file's position, orientation and
// target. A missing or bad file gives the default record and, when `reportMissing` is set, the
// console line "<path> is missing!".
qzCamMode LoadCameraView(const qzSharedString& path, bool reportMissing);
// Writes the record's placement to `path` and its big-endian twin to `path` + "Wii". False,
// with a console line, when a file could not be written.
bool SaveCameraView(const qzSharedString& path, const qzCamMode& record);
// The 47 bytes of a camera view file in either byte order.
std::vector<uint8_t> CameraViewBytes(const qzCamMode& record, bool bigEndian);
// Reads a camera view file's placement from memory into the record (fields the bytes do not
// reach keep theirs); false, leaving the record as it was, for fewer than ten bytes or no "QZ2".
bool ParseCameraView(const uint8_t* bytes, size_t size, bool bigEndian, qzCamMode& record);
