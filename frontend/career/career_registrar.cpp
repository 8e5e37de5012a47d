/*
 * Brings the career to life from the console. The load command runs `RegisterCareerFunctions`,
 * which reloads the profile, reacts to its status, links the session, registers the menu functions
 * and finally adds the save command. The functions come from several tables joined into one
 * ordered list, and a single kept set makes the objects for it. Function-local statics hold the
 * commands, the list and the set, so the work can run again without making them twice.
 */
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
#include "menu/menu_function_set.h"
#include "net/session/racing_tvl.h"

#include <span>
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

// The variable is set before the menu check, so the home menu lock takes effect even when there is
// no main menu to show the error on.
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

// The car list, opponent and shop functions that come before the race selection.
constexpr qzMenuFunctionEntry kCarAndOpponentFunctions[] = {
    MenuFunctionEntry<qzPrevAvailableCar>(),
    MenuFunctionEntry<qzNextAvailableCar>(),
    MenuFunctionEntry<qzAvailableCars>(),
    MenuFunctionEntry<qzPlayerCars>(),
    MenuFunctionEntry<qzPrevAICar>(),
    MenuFunctionEntry<qzNextAICar>(),
    MenuFunctionEntry<qzAICars>(),
    MenuFunctionEntry<qzAIName>(u"qzAIName0"),
    MenuFunctionEntry<qzAIName>(u"qzAIName1"),
    MenuFunctionEntry<qzAIName>(u"qzAIName2"),
    MenuFunctionEntry<qzAIName>(u"qzAIName3"),
    MenuFunctionEntry<qzAIName>(u"qzAIName4"),
    MenuFunctionEntry<qzAISkill>(),
    MenuFunctionEntry<qzAIEnabled>(),
    MenuFunctionEntry<qzBuyCar>(),
    MenuFunctionEntry<qzSellCar>(),
    MenuFunctionEntry<qzRepairCar>(),
    MenuFunctionEntry<qzCarSkins>(),
    MenuFunctionEntry<qzAICarSkins>()};

// The race start and race-state functions; the first race start made is the race starter.
constexpr qzMenuFunctionEntry kRaceStartFunctions[] = {
    MenuFunctionEntry<qzRaceStart>(),     MenuFunctionEntry<qzPLFContinue>(),
    MenuFunctionEntry<qzPLFStart>(),      MenuFunctionEntry<qzPLFReset>(),
    MenuFunctionEntry<qzRaceDataSave>(),  MenuFunctionEntry<qzUnlockAllRaces>(),
    MenuFunctionEntry<qzUnlockAllCars>(), MenuFunctionEntry<qzGhostLapCount>()};

// The opponent list, the upgrades and the part lists, after the car statistics.
constexpr qzMenuFunctionEntry kShopAndPartFunctions[] = {
    MenuFunctionEntry<qzAIList>(),     MenuFunctionEntry<qzBuyTransmission>(),
    MenuFunctionEntry<qzBuyEngine>(),  MenuFunctionEntry<qzBuyNitro>(),
    MenuFunctionEntry<qzBuyRepair>(),  MenuFunctionEntry<qzCarUpgrade>(),
    MenuFunctionEntry<qzPlayerCash>(), MenuFunctionEntry<qzAIImage>(),
    MenuFunctionEntry<qzCarParts>(),   MenuFunctionEntry<qzCarPartVariations>()};

// Every career function in the order LOADRACINGFUNCTIONS registers them.
std::vector<qzMenuFunctionEntry> CareerFunctionOrder() {
    std::vector<qzMenuFunctionEntry> order;
    // The loop deduces one element type for the braced list, so the three local arrays are wrapped
    // in spans to match what the family functions return. The order of the list is the
    // registration order, and `Find<qzRaceStart>` later relies on it for which race start it meets
    // first.
    for (std::span<const qzMenuFunctionEntry> family :
         {PlayerNameFunctions(), std::span<const qzMenuFunctionEntry>(kCarAndOpponentFunctions),
          RaceSelectionFunctions(), TournamentMenuFunctions(),
          std::span<const qzMenuFunctionEntry>(kRaceStartFunctions), LobbyFunctions(),
          LobbyConnectFunctions(), CarStatisticsFunctions(),
          std::span<const qzMenuFunctionEntry>(kShopAndPartFunctions), PhotoAndScoreFunctions()}) {
        order.insert(order.end(), family.begin(), family.end());
    }
    return order;
}

// The objects every run made; they live to the end of the program (menus and the race starter
// keep pointing at them).
qzMenuFunctionSet& CareerFunctions() {
    // A pointer rather than a static object: no destructor runs at exit, so the pointers kept
    // elsewhere never outlive the set.
    static auto* functions = new qzMenuFunctionSet;
    return *functions;
}

void RegisterCareerMenuFunctions() {
    // The list is built on the first call and reused. `RegisterMissing` runs on each call, so a
    // name that has lost its registration since gets an object again.
    static const std::vector<qzMenuFunctionEntry> order = CareerFunctionOrder();
    CareerFunctions().RegisterMissing(order);
    // The first run hands the race start it made to the frame listeners, which count its
    // countdown down, and installs the career's race continuation and script loader.
    static bool installed = false;
    // Without this flag a second LOADRACINGFUNCTIONS would find the same race start and add it to
    // the frame listeners again, putting it in the list twice.
    if (!installed) {
        installed = true;
        if (qzRaceStart* raceStart = CareerFunctions().Find<qzRaceStart>()) {
            SetRaceStarter(raceStart);
            g_Engine.frameListeners.push_back(raceStart);
        }
        InstallCareerRaceContinuation(true);
        InstallCareerScriptLoader();
    }
}

}  // namespace

void RegisterCareerFunctions() {
    RegisterMenuElementKinds();

    // The status decides both the menu and the queue. 10, 7 and 4 also lock the home menu, 3 shows
    // its menu without the lock, and other values fall to the default. The four error cases do not
    // call `Resume`, so commands after a BLOCK stay waiting behind the error menu.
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
    RegisterCareerMenuFunctions();

    // The engine is given the address, so the command must outlive this call; being static, it is
    // also the same object on a later run.
    static qzRaceDataSaveCommand raceDataSave;
    g_Engine.AddCommand(&raceDataSave);
}

void RegisterCareerCommands(qzEngine& engine) {
    // Static for the same reason as the save command: its address stays in use after this function
    // returns.
    static qzLoadRacingFunctionsCommand load;
    engine.AddCommand(&load);
}
