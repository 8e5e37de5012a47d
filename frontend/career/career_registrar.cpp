#include "frontend/career/career_registrar.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/property_list.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/photo_score_menus.h"
#include "frontend/career/profile_file.h"
#include "frontend/career/race_setup.h"
#include "frontend/career/race_start_functions.h"
#include "menu/live_menu.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_function.h"

#include <vector>

namespace {

QZ_CONSOLE_COMMAND(qzLoadRacingFunctionsCommand, u"LOADRACINGFUNCTIONS");
QZ_CONSOLE_COMMAND(qzRaceDataSaveCommand, u"RaceDataSave");

void qzLoadRacingFunctionsCommand::Execute(const qzSharedString&) {
    RegisterCareerFunctions();
}

void qzRaceDataSaveCommand::Execute(const qzSharedString&) {
    SaveCareerProfile();
}

void ShowStorageError(const char16_t* menu, bool lockHomeMenu) {
    if (lockHomeMenu) {
        g_Variables.Set(u"HOMEMENUACCESS", u"0");
    }
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console,
                      "^1LOADRACINGFUNCTIONS: %ls cannot be shown: there is no main menu", menu);
        return;
    }
    PushMenuByName(menu, &g_RootMenu->dialogStack);
}

// The race start and race-state functions, in their places of the registration order; made once
// (a later run's objects could not displace these in the registry, so none are made). The first
// race start is the race starter, counting down on the engine's frame listeners.
void RegisterRaceStartFunctions() {
    static bool made = false;
    if (made) {
        return;
    }
    made = true;
    auto* raceStart = new qzRaceStart;
    RegisterMenuFunction(raceStart);
    SetRaceStarter(raceStart);
    g_Engine.frameListeners.push_back(raceStart);
    // They live to the end of the program, kept here (the registry only points at them).
    static auto* functions = new std::vector<qzEntity*>{
        new qzPLFContinue,    new qzPLFStart,      new qzPLFReset,     new qzRaceDataSave,
        new qzUnlockAllRaces, new qzUnlockAllCars, new qzGhostLapCount};
    for (qzEntity* function : *functions) {
        RegisterMenuFunction(function);
    }
    InstallCareerRaceContinuation(true);
    InstallCareerScriptLoader();
}

}  // namespace

void RegisterCareerFunctions() {
    RegisterMenuElementKinds();

    switch (ReloadCareerProfile(u"Misc\\Default.ZRW")) {
        case 10:
            ShowStorageError(u"NAND_Savefile_UnknownError.qzMenu", true);
            break;
        case 7:
            ShowStorageError(u"NAND_Savefile_NoAccess.qzMenu", true);
            break;
        case 4:
            ShowStorageError(u"NAND_Savefile_NANDDamage.qzMenu", true);
            break;
        case 3:
            ShowStorageError(u"NAND_Savefile_Corrupt.qzMenu", false);
            break;
        default:
            g_CommandQueue.Resume();
            break;
    }

    ConsolePrintf(&g_Console,
                  "LOADRACINGFUNCTIONS: the multiplayer race session is not "
                  "available yet: this version has no network race session");
    RegisterPlayerNameFunction();
    RegisterRaceStartFunctions();
    RegisterCarStatisticsFunctions();
    RegisterPhotoAndScoreFunctions();
    ConsolePrintf(&g_Console,
                  "LOADRACINGFUNCTIONS: the career's race selection, shop, car list, tournament, "
                  "opponent and lobby menu functions are not available yet: this version has no "
                  "such screens");

    static qzRaceDataSaveCommand raceDataSave;
    g_Engine.AddCommand(&raceDataSave);
}

void RegisterCareerCommands(qzEngine& engine) {
    static qzLoadRacingFunctionsCommand load;
    engine.AddCommand(&load);
}
