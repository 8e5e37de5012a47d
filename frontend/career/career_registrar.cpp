#include "frontend/career/career_registrar.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/property_list.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/profile_file.h"
#include "menu/live_menu.h"
#include "menu/menu_element_kinds.h"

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
    // The career's menu functions, in their order; the families not built yet are said below.
    RegisterCarStatisticsFunctions();
    ConsolePrintf(&g_Console,
                  "LOADRACINGFUNCTIONS: the career's race, tournament, shop, car list, opponent, "
                  "photo, score and lobby menu functions are not available yet: this version "
                  "has no screens for them");

    static qzRaceDataSaveCommand raceDataSave;
    g_Engine.AddCommand(&raceDataSave);
}

void RegisterCareerCommands(qzEngine& engine) {
    static qzLoadRacingFunctionsCommand load;
    engine.AddCommand(&load);
}
