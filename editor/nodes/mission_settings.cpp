/*
 * Carries mission settings between the start trigger's stored form and a form a dialog can edit,
 * and converts lists of numbers to and from text. FromTrigger reads the trigger, InitTeamLists
 * marks the list lines of each team's cars, TakeTeamSelections turns the marks back into cars, and
 * ApplyTo writes the result. Taking selections without first setting up the lists leaves the teams
 * with no cars.
 */
#include "editor/nodes/mission_settings.h"

#include "foundation/file_system.h"
#include "mission/core/start_trigger.h"
#include "vehicles/types/car_type.h"

#include <algorithm>

qzMissionSettings qzMissionSettings::FromTrigger(const qzStartTrigger& trigger) {
    qzMissionSettings s;
    s.worldMap = trigger.worldFile;
    s.loadingMenu = trigger.loadingMenu;
    s.textureFolder = trigger.textureFolder;
    s.fastLoad = trigger.fastLoad != 0;
    s.allowStart = trigger.allowStart != 0;
    s.pauseOnStart = trigger.pauseOnStart != 0;
    s.nameNumber = trigger.nameNumber;
    s.descriptionNumber = trigger.descriptionNumber;
    s.internalName = trigger.internalName;
    s.imageName = trigger.imageName;
    s.multiplay = trigger.multiplay != 0;
    // Teams go into fixed slots by index. One with an index outside the range is dropped, and of
    // two with the same index the later wins, so ApplyTo writes them back in ascending order
    // without duplicates.
    for (const qzMissionTeam& team : trigger.teams) {
        if (team.index < 0 || team.index >= kTeamCount) {
            continue;
        }
        qzMissionTeamBlock& block = s.teams[team.index];
        block.present = true;
        block.nameNumber = team.nameNumber;
        block.cars = team.cars;
    }
    s.respect = trigger.respect;
    s.money = trigger.money;
    s.contacts = trigger.contacts;
    s.aiMode = trigger.aiMode;
    s.playOnce = trigger.playOnce != 0;
    for (int i = 0; i < 4; ++i) {
        s.forcedCars[i] = trigger.forcedCars[i].car;
        // Shown one higher than stored, so a stored -1 appears as 0 and 0 as 1; ApplyTo subtracts
        // the one again.
        s.forcedColoursShown[i] = trigger.forcedCars[i].colour + 1;
    }
    return s;
}

// Names match without regard to case. A car that is not in carNames has no line to mark, so
// TakeTeamSelections will not bring it back.
void qzMissionSettings::InitTeamLists(const std::vector<qzSharedString>& carNames) {
    for (qzMissionTeamBlock& block : teams) {
        block.listNames = carNames;
        block.listSelected.assign(carNames.size(), false);
        for (size_t i = 0; i < carNames.size(); ++i) {
            block.listSelected[i] = std::any_of(
                block.cars.begin(), block.cars.end(),
                [&](const qzSharedString& car) { return car.EqualsNoCase(carNames[i]); });
        }
    }
}

void qzMissionSettings::TakeTeamSelections() {
    for (qzMissionTeamBlock& block : teams) {
        block.cars.clear();
        for (size_t i = 0; i < block.listNames.size() && i < block.listSelected.size(); ++i) {
            // Cars are taken in list order and with the list's spelling; selections beyond the
            // limit are ignored.
            if (block.listSelected[i] && static_cast<int32_t>(block.cars.size()) < kMaxTeamCars) {
                block.cars.push_back(block.listNames[i]);
            }
        }
    }
}

void qzMissionSettings::ApplyTo(qzStartTrigger& trigger) const {
    trigger.worldFile = worldMap;
    trigger.loadingMenu = loadingMenu;
    trigger.textureFolder = textureFolder;
    trigger.fastLoad = fastLoad ? 1 : 0;
    trigger.allowStart = allowStart ? 1 : 0;
    trigger.pauseOnStart = pauseOnStart ? 1 : 0;
    trigger.nameNumber = nameNumber;
    trigger.descriptionNumber = descriptionNumber;
    trigger.internalName = internalName;
    trigger.imageName = imageName;
    trigger.multiplay = multiplay ? 1 : 0;
    trigger.teams.clear();
    for (int32_t i = 0; i < kTeamCount; ++i) {
        if (!teams[i].present) {
            continue;
        }
        qzMissionTeam team;
        team.index = i;
        team.nameNumber = teams[i].nameNumber;
        team.cars = teams[i].cars;
        // The limit is applied here too, because cars copied by FromTrigger may arrive without
        // passing through TakeTeamSelections.
        if (static_cast<int32_t>(team.cars.size()) > kMaxTeamCars) {
            team.cars.resize(kMaxTeamCars);
        }
        trigger.teams.push_back(std::move(team));
    }
    trigger.respect = respect;
    trigger.money = money;
    trigger.contacts = contacts;
    trigger.aiMode = aiMode;
    trigger.playOnce = playOnce ? 1 : 0;
    for (int i = 0; i < 4; ++i) {
        trigger.forcedCars[i].car = forcedCars[i];
        trigger.forcedCars[i].colour = forcedColoursShown[i] - 1;
    }
}

std::vector<qzSharedString> ListMissionCarNames() {
    std::vector<qzSharedString> files;
    FindFiles(files, u"Vehicles\\*.QZC", false, true);
    std::vector<qzSharedString> names;
    for (const qzSharedString& file : files) {
        // Cuts the four characters of the extension: "Bus.QZC" has 7, so 3 are kept, giving "Bus".
        names.push_back(file.Mid(0, std::max(0, file.Length() - 4)));
    }
    return names;
}

// The format must take one double. Line breaks go only between values, since ParseValueLines would
// read a trailing one as a further line.
qzSharedString FormatValueLines(const std::vector<float>& values, const char* format) {
    qzSharedString text;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            text = text.Concat(u"\r\n");
        }
        text = text.Concat(FormatString(format, static_cast<double>(values[i])));
    }
    return text;
}

// Only a CR LF pair ends a line; either character alone stays in it. For "1\r\n2" the first line
// ends at 1, the next starts at 3 and ends at the length, 4. The last line is added before the
// loop stops, so even empty text yields one value.
std::vector<float> ParseValueLines(const qzSharedString& text) {
    std::vector<float> values;
    const char16_t* chars = text.CStr();
    const int32_t length = text.Length();
    int32_t start = 0;
    for (;;) {
        int32_t end = start;
        while (end < length &&
               !(chars[end] == u'\r' && end + 1 < length && chars[end + 1] == u'\n')) {
            ++end;
        }
        values.push_back(text.Mid(start, end - start).ToFloat());
        if (end >= length) {
            break;
        }
        start = end + 2;
    }
    return values;
}

void ApplyGearText(qzCarType& type, const qzSharedString& text) {
    type.gearRatios = ParseValueLines(text);
    // Two fewer than the ratios and never negative: six lines give 4, one line gives 0.
    type.forwardGearCount = std::max(0, static_cast<int32_t>(type.gearRatios.size()) - 2);
}
