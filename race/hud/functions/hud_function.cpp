/*
 * Finds the level, player, car and camera that HUD answers are about, reads element attributes,
 * builds formatted text and registers the function objects. The lookups build on one another, from
 * level to subject to car, and pass null along, so a caller need only test the last result. They
 * start from the global level on each call and cache nothing here. Registration starts at a
 * console command, which runs through one list of classes and makes a single static object for
 * each class whose id is still free.
 */
#include "race/hud/functions/hud_function.h"

#include "app/engine.h"
#include "foundation/console_command.h"
#include "foundation/entity_manager.h"
#include "menu/menu_loader.h"
#include "race/hud/functions/element_transforms.h"
#include "race/hud/functions/player_map.h"
#include "race/hud/functions/player_mirror.h"
#include "race/hud/functions/player_status_functions.h"
#include "race/hud/functions/race_players_function.h"
#include "race/hud/functions/race_standing_functions.h"
#include "race/rules/finish.h"
#include "race/session/level_runtime.h"
#include "vehicles/car/car.h"

#include <cstring>
#include <string>

qzLevelRuntime* HUDLevel() {
    return g_LevelRuntime;
}

namespace {

// The index is passed on as written, with no range check here.
int32_t PlayerIndex(const qzPropertyList& parameters) {
    return parameters.Get(u"PlayerIndex").GetInt(0);
}

}  // namespace

qzEntity* HUDSubject(const qzPropertyList& parameters) {
    qzLevelRuntime* level = HUDLevel();
    return level != nullptr ? level->GetPlayerEntity(PlayerIndex(parameters)) : nullptr;
}

qzCar* HUDCar(const qzPropertyList& parameters) {
    qzEntity* subject = HUDSubject(parameters);
    // The subject may be an entity of another kind, so the type test has to come before the
    // downcast.
    return subject != nullptr && subject->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(subject)
                                                                   : nullptr;
}

qzEntityCamera* HUDCamera(const qzPropertyList& parameters) {
    qzLevelRuntime* level = HUDLevel();
    return level != nullptr ? level->GetPlayerCamera(PlayerIndex(parameters)) : nullptr;
}

qzFinish* HUDFinish() {
    qzLevelRuntime* level = HUDLevel();
    if (level == nullptr || level->entityManager == nullptr) {
        return nullptr;
    }
    // Searching by qzFinish's own type id is what makes the downcast valid; a null result stays
    // null through it.
    return static_cast<qzFinish*>(level->entityManager->FindEntityOfType(qzFinish::kTypeId));
}

qzEntity* HUDEntity(int32_t id) {
    qzLevelRuntime* level = HUDLevel();
    // Id 0 stands for no entity, so callers can pass an element's entityReference without testing
    // it first.
    if (level == nullptr || level->entityManager == nullptr || id == 0) {
        return nullptr;
    }
    return level->entityManager->GetEntity(id);
}

int32_t IntAttribute(const qzPropertyList& parameters, const char16_t* name, int32_t fallback) {
    return parameters.Get(name).GetInt(fallback);
}

float FloatAttribute(const qzPropertyList& parameters, const char16_t* name, float fallback) {
    return parameters.Get(name).GetFloat(fallback);
}

qzSharedString TextAttribute(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).Text();
}

qzSharedString ElementFormat(const qzMenuTextMsg& payload) {
    if (payload.textKey.Length() == 0) {
        return qzSharedString();
    }
    return g_Engine.Language().GetText(payload.textKey.CStr());
}

qzSharedString LanguageNumberText(int32_t number) {
    return g_Engine.Language().GetText(static_cast<int>(number));
}

void LerpColorFromAttribute(qzMenuColorMsg* payload, const char16_t* attribute, float t) {
    // Get returns a variable even for an attribute the element lacks, so IsDefined decides whether
    // the colour is touched.
    qzVariable& variable = payload->parameters.Get(attribute);
    if (variable.IsDefined()) {
        LerpColorFromText(payload, variable.Text(), t);
    }
}

// Walks the format once, copying plain characters and handing each conversion to FormatString with
// just its own argument. The whole format therefore never meets an argument list it does not
// match. "%d/%d" with 2 and 3 is built as "2", "/" and "3".
qzSharedString FormatElementText(const qzSharedString& format,
                                 std::initializer_list<qzHUDArg> args) {
    std::u16string out;
    const qzHUDArg* next = args.begin();
    const char16_t* p = format.CStr();
    while (p != nullptr && *p != 0) {
        if (*p != u'%') {
            out.push_back(*p++);
            continue;
        }
        // "%%" prints a percent sign and uses up no argument, so it is handled before any
        // conversion is parsed.
        if (p[1] == u'%') {
            out.push_back(u'%');
            p += 2;
            continue;
        }
        // One conversion: flags, width, precision, length, then its letter.
        const char16_t* start = p++;
        while (*p != 0 && std::u16string_view(u"-+ #0").find(*p) != std::u16string_view::npos) {
            ++p;
        }
        while (*p >= u'0' && *p <= u'9') {
            ++p;
        }
        // Digits after the point are optional, so both "%.f" and "%.2f" parse.
        if (*p == u'.') {
            ++p;
            while (*p >= u'0' && *p <= u'9') {
                ++p;
            }
        }
        while (*p == u'l' || *p == u'h') {
            ++p;
        }
        const char16_t letter = *p;
        // Covers a format that ends inside a conversion and one with more conversions than
        // arguments. The text so far is kept: "%d/%d" with only a 2 gives "2/".
        if (letter == 0 || next == args.end()) {
            break;
        }
        // Holds everything from the percent sign up to, but not including, the letter: "%05ld"
        // gives "%05l", and "%05" once the length prefix is dropped.
        std::u16string spec(start, static_cast<size_t>(p - start));
        // Drop the length prefixes: the argument's own kind decides the width read.
        std::erase(spec, u'l');
        std::erase(spec, u'h');
        const qzHUDArg& arg = *next;
        qzSharedString piece;
        switch (letter) {
            case u'd':
            case u'i':
            case u'u':
            case u'x':
            case u'X':
            case u'o':
            case u'c': {
                // A text cannot stand in for a number, so the result ends before this conversion.
                if (arg.kind == qzHUDArg::kText) {
                    return qzSharedString(out.c_str());
                }
                // A number argument loses its fraction here: 2.9 under "%d" prints 2.
                const int32_t value =
                    arg.kind == qzHUDArg::kInt ? arg.i : static_cast<int32_t>(arg.d);
                piece = FormatString((spec + letter).c_str(), static_cast<int>(value));
                break;
            }
            case u'f':
            case u'F':
            case u'e':
            case u'E':
            case u'g':
            case u'G': {
                if (arg.kind == qzHUDArg::kText) {
                    return qzSharedString(out.c_str());
                }
                // The vararg call does not convert an integer to a double by itself, so it must
                // happen here: 3 under "%.1f" prints 3.0.
                const double value = arg.kind == qzHUDArg::kNumber ? arg.d : arg.i;
                piece = FormatString((spec + letter).c_str(), value);
                break;
            }
            case u's':
            case u'S': {
                if (arg.kind != qzHUDArg::kText) {
                    return qzSharedString(out.c_str());
                }
                // Both "%s" and "%ls" go out as "ls", since the argument is a wide text either
                // way. Flags, width and precision are kept, and a null text prints as empty.
                piece = FormatString((spec + u"ls").c_str(), arg.text != nullptr ? arg.text : u"");
                break;
            }
            default:
                // "*", "%n" and anything unknown end the text.
                return qzSharedString(out.c_str());
        }
        out.append(piece.CStr(), static_cast<size_t>(piece.Length()));
        // The argument is used up only once its conversion has been printed. p still stands on the
        // letter, so it has to be stepped over too.
        ++next;
        ++p;
    }
    return qzSharedString(out.c_str());
}

namespace {

// Function needs a default constructor and a kTypeId.
template <typename Function>
bool RegisterOnce() {
    // Returning before the static below is reached means that no object is constructed for an id
    // that is already taken.
    if (FindMenuFunction(Function::kTypeId) != nullptr) {
        return false;
    }
    // Kept for the program's life, as the registry holds plain pointers.
    static Function function;
    RegisterMenuFunction(&function);
    // Counts as new only if the registry now answers this id with this very object.
    return FindMenuFunction(Function::kTypeId) == &function;
}

// The comma fold runs from left to right, so the classes are registered in the order they are
// listed, and the sum counts those that were new.
template <typename... Functions>
int32_t RegisterAll() {
    int32_t added = 0;
    ((added += RegisterOnce<Functions>() ? 1 : 0), ...);
    return added;
}

class qzLoadRacingHUDFunctionsCommand final : public qzConsoleCommand {
public:
    qzLoadRacingHUDFunctionsCommand() : qzConsoleCommand(u"LOADRACINGHUDFUNCTIONS") {}
    void Execute(const qzSharedString&) override { LoadRacingHUDFunctions(); }
};

}  // namespace

// Ids still registered from an earlier run are skipped, so an immediate second run returns 0. A
// new HUD function class has to be added to this list to be registered by the command.
int32_t LoadRacingHUDFunctions() {
    // The order of the class table.
    return RegisterAll<
        qzMenuRotator, qzMenuPosition, qzPlayerSpeed, qzPlayerRPM, qzPlayerGear, qzPlayerBoost,
        qzPlayerCoins, qzPlayerMirror, qzPlayerMap, qzPlayerHealth, qzPlayerCrosshair,
        qzPlayerRacePos, qzPlayerRaceLap, qzRaceTime, qzLapTime, qzRacePlayers, qzRaceNextPlayer,
        qzRacePrevPlayer, qzRaceWrongWay, qzRaceResultsHelpLine, qzRaceResultsName,
        qzRaceResultsPlace, qzRaceResultsTopSpeed, qzRaceResultsFastestLap, qzRaceResultsTotalTime,
        qzRaceResultsPrevCar, qzRaceResultsNextCar, qzRaceResultsContinue,
        qzRaceConnectionInterrupted, qzRaceBonus, qzPlayerAmmo, qzPlayerWeapon, qzTargetData,
        qzPlayerSteer, qzPlayerCombo, qzPlayerBonus, qzPlayerDamage, qzPlayerHit, qzEnemyHit,
        qzRaceCompleted, qzPauseFunc, qzCrosshairColorFunc, qzHUDMessage>();
}

void RegisterHUDFunctionCommands(qzEngine& engine) {
    // Static because the engine is given its address, which must stay valid after this function
    // returns.
    static qzLoadRacingHUDFunctionsCommand load;
    engine.AddCommand(&load);
}
