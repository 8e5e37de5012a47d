// What the mission root's "Mission" dialog and the "Car settings" dialog exchange with the runtime
// objects, apart from their windows: the windows live in the editor's window module and fill
// their controls from these records, so the rules below hold whatever draws the controls.
//
// The "Mission" dialog works on a `qzMissionSettings`, filled from the start trigger and written
// back only on OK:
//
//     qzMissionSettings settings = qzMissionSettings::FromTrigger(trigger);
//     settings.InitTeamLists(carNames);              // the car list of every team block
//     if (dialog OK) settings.ApplyTo(trigger);      // Cancel: nothing changes
//
// Forced colours are shown as the stored index + 1; a team block whose box is not ticked on OK
// loses its record, car list included; a team keeps at most 64 cars.
//
// The car settings dialog shows a car type's gear ratios ("%.3f") and torque curve ("%.0f") one
// value a line, lines joined by "\r\n"; reading them back splits at "\r\n" and takes from each
// piece the longest leading decimal number (0 when it has none). The gear count becomes the line
// count minus 2 (reverse and neutral), never below 0.
// Main thread only.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

class qzStartTrigger;
class qzCarType;

inline constexpr int32_t kMaxTeamCars = 64;
inline constexpr int32_t kTeamCount = 4;

struct qzMissionTeamBlock {
    bool present = false;
    int32_t nameNumber = 0;
    std::vector<qzSharedString> cars;
    // The dialog's list: every car name, and which are selected.
    std::vector<qzSharedString> listNames;
    std::vector<bool> listSelected;
};

struct qzMissionSettings {
    qzSharedString worldMap;
    qzSharedString loadingMenu;
    qzSharedString textureFolder;
    bool fastLoad = false;
    bool allowStart = false;
    bool pauseOnStart = false;
    int32_t nameNumber = 0;
    int32_t descriptionNumber = 0;
    qzSharedString internalName;
    qzSharedString imageName;
    bool multiplay = false;
    qzMissionTeamBlock teams[kTeamCount];
    int32_t respect = 0;
    int32_t money = 0;
    int32_t contacts = 0;
    int32_t aiMode = 0;
    bool playOnce = false;
    qzSharedString forcedCars[4];
    int32_t forcedColoursShown[4] = {};  // the stored colour index + 1

    static qzMissionSettings FromTrigger(const qzStartTrigger& trigger);
    // Every car name in every team's list, selected where the team holds it (any case).
    void InitTeamLists(const std::vector<qzSharedString>& carNames);
    // OK: each team's car list becomes its selected list entries, in list order, at most 64.
    void TakeTeamSelections();
    void ApplyTo(qzStartTrigger& trigger) const;
};

// The AI mode list of the dialog, in index order.
inline constexpr const char16_t* kAIModeNames[] = {u"Equal Type", u"Equal Color", u"Equal Class",
                                                   u"Higher Class", u"Lower Class"};

// The car names the dialog lists: "Vehicles\*.QZC" sorted, without the extension.
std::vector<qzSharedString> ListMissionCarNames();

// The gear and torque texts of the car settings dialog.
qzSharedString FormatValueLines(const std::vector<float>& values, const char* format);
std::vector<float> ParseValueLines(const qzSharedString& text);
// Reads the gear text into the car type: its ratios and its forward gear count.
void ApplyGearText(qzCarType& type, const qzSharedString& text);
