// The player's car configuration: the chosen car type, skin, decal, licence plate and part
// variations, kept as ordinary configuration variables of the global table (so they are saved
// with the configuration like any other) and read and written only through `qzCarConfig`.
//
//     qzCarConfig::SetCar(u"Runner");          // "CAR"
//     qzCarConfig::SetSkin(1);                 // "SKIN" = "1"
//     int32_t part = qzCarConfig::GetPart(3);  // "PART3", 0 when unset
//     ApplyCarConfig();                        // the online car set-up follows
//
// | Variable       | Read as                          |
// | "CAR"          | text, empty when undefined       |
// | "SKIN"         | integer, 0 when undefined        |
// | "Decal"        | integer, 0 when undefined        |
// | "LicensePlate" | text, empty when undefined       |
// | "PART<n>"      | integer, 0 when undefined        |
//
// Setters go through `qzPropertyList::Set` without forcing (so a name that differs only in
// letter case keeps the stored text and tells no watcher) and then mark the configuration
// changed through the marker the front end installs (`SetCarConfigChangeMarker`; the options'
// change tracker lives above this folder). Before one is installed marking does nothing. The
// licence plate has no setter: its text field writes the variable itself.
//
// Two pieces of the online session that the single-race menus need live here:
// - `OnlineCarSetup`: the car name and set-up `ApplyCarConfig` fills from "CAR", "SKIN" and
//   "Decal" (the decal goes to the set-up's first decal slot), the car an online race would use;
// - `OnlinePlayerName`: the online session's login name text (net/online/room_config.h), the
//   language text 80032 before any login or while no session exists.
//
// Decisions:
// - A part slot is a plain number here; the menus that read it range-check it against the car
//   type. Negative slots name no variable: reads give 0 and writes are refused with a console
//   line.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "vehicles/types/car_setup.h"

#include <cstdint>

// What a change of the car configuration marks: the configuration's pending-change flag.
class qzCarConfigChangeMarker {
public:
    virtual ~qzCarConfigChangeMarker() = default;
    virtual void MarkChanged() = 0;
};

// Installs the marker (not owned; null removes it).
void SetCarConfigChangeMarker(qzCarConfigChangeMarker* marker);

class qzCarConfig {
public:
    static qzSharedString GetCar();
    static void SetCar(const qzSharedString& name);
    static int32_t GetSkin();
    static void SetSkin(int32_t skin);
    static int32_t GetDecal();
    static void SetDecal(int32_t decal);
    static qzSharedString GetLicensePlate();
    static int32_t GetPart(int32_t slot);
    static void SetPart(int32_t slot, int32_t value);
};

// The car an online race would use (see the header).
struct qzOnlineCarSetup {
    qzSharedString car;
    qzCarSetup setup;
};
qzOnlineCarSetup& OnlineCarSetup();

// Fills `OnlineCarSetup` from "CAR", "SKIN" and "Decal".
void ApplyCarConfig();

// The online session's login name; language text 80032 before any login.
qzSharedString OnlinePlayerName();
