#include "frontend/career/career_registrar.h"

#include "app/command_queue.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/property_list.h"
#include "frontend/career/car_lists.h"
#include "frontend/career/car_shop.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/lobby_menus.h"
#include "frontend/career/opponent_menus.h"
#include "frontend/career/photo_score_menus.h"
#include "frontend/career/profile_file.h"
#include "frontend/career/race_selection.h"
#include "frontend/career/race_setup.h"
#include "frontend/career/race_start_functions.h"
#include "frontend/career/session_link.h"
#include "frontend/career/tournament_menus.h"
#include "menu/live_menu.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_function.h"
#include "net/session/racing_tvl.h"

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

// Makes one object of the class and registers it under its class id, unless one is registered
// already (a later run's object could not displace it). Kept to the end of the program.
std::vector<qzEntity*>& KeptFunctions() {
    static auto* kept = new std::vector<qzEntity*>;
    return *kept;
}

template <typename Function>
void RegisterOnce() {
    if (FindMenuFunction(Function::kTypeId) == nullptr) {
        KeptFunctions().push_back(new Function);
        RegisterMenuFunction(KeptFunctions().back());
    }
}

// The car list, opponent and shop functions that come before the race start in the order.
void RegisterCarAndOpponentFunctions() {
    RegisterOnce<qzPrevAvailableCar>();
    RegisterOnce<qzNextAvailableCar>();
    RegisterOnce<qzAvailableCars>();
    RegisterOnce<qzPlayerCars>();
    RegisterOnce<qzPrevAICar>();
    RegisterOnce<qzNextAICar>();
    RegisterOnce<qzAICars>();
    for (const char16_t* name :
         {u"qzAIName0", u"qzAIName1", u"qzAIName2", u"qzAIName3", u"qzAIName4"}) {
        if (FindMenuFunctionByName(name) == nullptr) {
            KeptFunctions().push_back(new qzAIName);
            RegisterMenuFunctionByName(KeptFunctions().back(), name);
        }
    }
    RegisterOnce<qzAISkill>();
    RegisterOnce<qzAIEnabled>();
    RegisterOnce<qzBuyCar>();
    RegisterOnce<qzSellCar>();
    RegisterOnce<qzRepairCar>();
    RegisterOnce<qzCarSkins>();
    RegisterOnce<qzAICarSkins>();
}

// Those that come after the car statistics.
void RegisterShopAndPartFunctions() {
    RegisterOnce<qzAIList>();
    RegisterOnce<qzBuyTransmission>();
    RegisterOnce<qzBuyEngine>();
    RegisterOnce<qzBuyNitro>();
    RegisterOnce<qzBuyRepair>();
    RegisterOnce<qzCarUpgrade>();
    RegisterOnce<qzPlayerCash>();
    RegisterOnce<qzAIImage>();
    RegisterOnce<qzCarParts>();
    RegisterOnce<qzCarPartVariations>();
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

    InstallSessionCareer();
    CreateRacingSession();
    RegisterPlayerNameFunction();
    RegisterCarAndOpponentFunctions();
    RegisterRaceSelectionFunctions();
    RegisterTournamentMenuFunctions();
    RegisterRaceStartFunctions();
    RegisterLobbyFunctions();
    RegisterLobbyConnectFunctions();
    RegisterCarStatisticsFunctions();
    RegisterShopAndPartFunctions();
    RegisterPhotoAndScoreFunctions();

    static qzRaceDataSaveCommand raceDataSave;
    g_Engine.AddCommand(&raceDataSave);
}

void RegisterCareerCommands(qzEngine& engine) {
    static qzLoadRacingFunctionsCommand load;
    engine.AddCommand(&load);
}
