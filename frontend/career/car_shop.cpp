/*
 * Menu functions for the career's shop and workshop. Each handler turns its message's parameters
 * into a player car or the shop's car, then answers enabled, formats a text, or carries out the
 * deal. Deals change g_Career: Pay and Credit move the money, and the set-up or the list of cars
 * is changed alongside. Price helpers are shared between a text and its click, so the amount shown
 * and the amount charged come from the same formula. Engine and gearbox run through one set of
 * functions steered by qzUpgradeKind, and an upgrade also refreshes the shared acceleration curve
 * that the garage's statistics read.
 */
#include "frontend/career/car_shop.h"

#include "frontend/career/car_lists.h"
#include "frontend/career/car_statistics.h"
#include "frontend/career/career.h"
#include "menu/live_menu.h"
#include "race/hud/functions/hud_function.h"
#include "vehicles/types/car_setup.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// The 0 is the fallback handed to GetInt, so a flag without a usable number acts as unset and such
// a PlayerIndex means player 0.
int32_t IntParameter(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).GetInt(0);
}

float FloatParameter(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).GetFloat(0.0f);
}

// "CheckMoney" present and 0 turns the money test off.
bool ChecksMoney(const qzPropertyList& parameters) {
    // Contains is asked first because a missing parameter would otherwise fall back to 0 and read
    // as an explicit "off".
    return !parameters.Contains(u"CheckMoney") || IntParameter(parameters, u"CheckMoney") != 0;
}

// trunc(value), held within the money's range.
int32_t WholeMoney(long double value) {
    // Truncation drops the fraction toward zero: 939.5 becomes 939 and -0.6 becomes 0.
    const long double whole = std::trunc(value);
    // The limits are tested before the cast because converting an out-of-range floating value to
    // int32_t is undefined in C++. A result of 3000000000 returns 2147483647.
    if (whole >= static_cast<long double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (whole <= static_cast<long double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(whole);
}

// Prices are counted to the cent: a price that float arithmetic leaves a hair above the amount
// shown (60.0000024 for 0.6 units at 100) costs the amount shown.
void Pay(long double amount) {
    // Rounding must come before the subtraction, since WholeMoney truncates. With 1000 in hand, a
    // price of 60.0000024 becomes 60 and leaves 940; unrounded, 939.9999976 would be cut to 939. A
    // real fraction still counts: a price of 60.5 leaves 939.
    amount = std::nearbyint(amount * 100.0L) / 100.0L;
    g_Career->money = WholeMoney(static_cast<long double>(g_Career->money) - amount);
}

// Unlike Pay, no rounding to the cent: the sum is only truncated, so 100 plus 59.75 gives 159.
void Credit(long double amount) {
    g_Career->money = WholeMoney(static_cast<long double>(g_Career->money) + amount);
}

// Compares in single precision, which holds whole amounts exactly up to 16777216. The negated test
// lets a price equal to the money pass.
bool Affordable(float price) {
    return !(price > static_cast<float>(g_Career->money));
}

// The selected car of player "PlayerIndex", or null.
qzPlayerCarRecord* PlayerCar(const qzPropertyList& parameters) {
    return g_Career != nullptr
               ? g_Career->GetPlayerCar(IntParameter(parameters, u"PlayerIndex"), false)
               : nullptr;
}

void SetNumberText(qzMenuTextMsg* payload, double value) {
    payload->text = FormatElementText(ElementFormat(*payload), {value});
}

void SetIntText(qzMenuTextMsg* payload, int32_t value) {
    payload->text = FormatElementText(ElementFormat(*payload), {value});
}

// The value shares of the first `count` upgrades of a list, summed in single precision.
template <typename Upgrade>
float UpgradeShares(const std::vector<Upgrade>& upgrades, int32_t count) {
    float sum = 0.0f;
    // A negative count has to become 0 before the cast, or it would turn into a huge size_t; level
    // 0 arrives here as -1. The cap at the list's size keeps the loop inside the list for a level
    // higher than the definition offers.
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), upgrades.size());
    for (size_t i = 0; i < n; ++i) {
        // With costs 500 and 800 and a share of 0.5 each, a count of 1 gives 250 and a count of 2
        // gives 650.
        sum += upgrades[i].cost * upgrades[i].valuePerc;
    }
    return sum;
}

// One kind of upgrade: its list in the car definition and its level in the set-up.
struct qzUpgradeKind {
    // True selects the engine's list and level, false the transmission's. Every method branches on
    // this alone, so list and level cannot be mixed up between kinds.
    bool engine;

    size_t Count(const qzCareerCar& car) const {
        return engine ? car.engineUpgrades.size() : car.transmissionUpgrades.size();
    }
    // Does no range check of its own: call it only after HasNext has accepted the level, which is
    // also the index of the next upgrade.
    float Cost(const qzCareerCar& car, int32_t level) const {
        const auto index = static_cast<size_t>(level);
        return engine ? car.engineUpgrades[index].cost : car.transmissionUpgrades[index].cost;
    }
    // Returns a reference into the set-up, so UpgradeClicked raises the stored level through it.
    int32_t& Level(qzCarSetup& setup) const {
        return engine ? setup.engineLevel : setup.transmissionLevel;
    }
    // Whether the record has a next upgrade: one the list has and a set-up level can hold.
    bool HasNext(qzPlayerCarRecord& record) const {
        // The order of the tests matters: the definition is checked before Count reads it, and the
        // sign before the cast to size_t. With three upgrades in the list, levels 0 to 2 have a
        // next one and level 3 has none.
        const int32_t level = Level(record.setup);
        return record.car != nullptr && level >= 0 &&
               static_cast<size_t>(level) < Count(*record.car) && level < qzCarSetup::kLevels - 1;
    }
};

void UpgradeText(const qzUpgradeKind& kind, qzMenuTextMsg* payload) {
    qzPlayerCarRecord* record = PlayerCar(payload->parameters);
    if (record == nullptr) {
        return;
    }
    // Clearing the text removes a price left from before the last upgrade; without a record the
    // text is not touched at all.
    if (!kind.HasNext(*record)) {
        payload->text = qzSharedString();
        return;
    }
    SetNumberText(payload, kind.Cost(*record->car, kind.Level(record->setup)));
}

void UpgradeEnabled(const qzUpgradeKind& kind, qzMenuEnabledMsg* payload) {
    qzPlayerCarRecord* record = PlayerCar(payload->parameters);
    // HasNext comes first because the price below can only be looked up when there is a next
    // upgrade.
    if (record == nullptr || !kind.HasNext(*record)) {
        payload->enabled = 0;
        return;
    }
    payload->enabled = !ChecksMoney(payload->parameters) ||
                               Affordable(kind.Cost(*record->car, kind.Level(record->setup)))
                           ? 1
                           : 0;
}

void UpgradeClicked(const qzUpgradeKind& kind, qzMenuMessage* payload) {
    qzPlayerCarRecord* record = PlayerCar(payload->parameters);
    if (record == nullptr || !kind.HasNext(*record)) {
        return;
    }
    // A reference to the record's own level, read for the price and then raised in place.
    int32_t& level = kind.Level(record->setup);
    // Pay before raising the level, since the level is the index of the price: at level 2 this
    // charges entry 2, then the level becomes 3. The other order would charge the following
    // upgrade or read past the list.
    Pay(kind.Cost(*record->car, level));
    ++level;
    // The statistics texts and the graph show the last computed curve, so without this they would
    // keep the figures from before the upgrade.
    ComputeRecordCurve(*record, g_SharedAccelerationCurve);
}

// The transmission and engine handlers below differ only in which of these two they pass on.
constexpr qzUpgradeKind kEngine{true};
constexpr qzUpgradeKind kTransmission{false};

// The amount one click adds: a whole unit, or what is left up to the maximum. With a maximum of 3,
// nitro at 1.5 gives 1 and nitro at 2.5 gives 0.5. Needs a record with a definition.
float NitroUnit(const qzPlayerCarRecord& record) {
    return std::min(record.car->nitroMax - record.setup.nitro, 1.0f);
}

// The missing health times the full repair cost: condition 0.75 at a cost of 400 gives 100.
float RepairPrice(const qzPlayerCarRecord& record) {
    return (1.0f - record.setup.condition) * record.car->repairCost;
}

// Scales the full repair price by the share that CarWorth gives to health, so the price matches
// the worth the repair adds. Condition 0.75, cost 400 and share 0.5 give 50, and CarWorth's health
// part rises from 150 to 200.
float BuyRepairPrice(const qzPlayerCarRecord& record) {
    return (1.0f - record.setup.condition) * record.car->repairValuePerc * record.car->repairCost;
}

// The player car with a definition, or null.
qzPlayerCarRecord* DefinedPlayerCar(const qzPropertyList& parameters) {
    // Callers of this one read the definition directly, so a record without one is treated as no
    // car.
    qzPlayerCarRecord* record = PlayerCar(parameters);
    return record != nullptr && record->car != nullptr ? record : nullptr;
}

}  // namespace

// For example, a resale price of 5000, engine level 2 whose first upgrade adds 250, transmission
// level 1, health adding 150 and nitro adding 100 make 5500. Nothing is rounded here; Credit and
// qzPlayerCash truncate later.
long double CarWorth(const qzPlayerCarRecord& record) {
    const qzCareerCar* car = record.car;
    if (car == nullptr) {
        return 0.0L;
    }
    const qzCarSetup& setup = record.setup;
    // Level 1 is the starting point without value, hence the minus one: level 3 counts the first
    // two upgrades.
    const float engine = UpgradeShares(car->engineUpgrades, setup.engineLevel - 1);
    const float transmission =
        UpgradeShares(car->transmissionUpgrades, setup.transmissionLevel - 1);
    return static_cast<long double>(car->sell) + engine + transmission +
           static_cast<long double>(car->repairCost) * car->repairValuePerc * setup.condition +
           static_cast<long double>(car->nitroCost) * car->nitroValuePerc * setup.nitro;
}

// ---- buying the shop's car

void qzBuyCar::OnEnabled(qzMenuEnabledMsg* payload) {
    const qzCareerCar* car = g_Career != nullptr ? g_Career->activeAvailableCar : nullptr;
    if (car == nullptr || !Affordable(car->buy)) {
        payload->enabled = 0;
        return;
    }
    const std::vector<qzCareerCar*>& available = g_Career->availableCars;
    // Compares pointers, so the highlighted definition itself has to be in the list of available
    // cars; an equal copy would not do.
    payload->enabled = std::find(available.begin(), available.end(), car) != available.end();
}

void qzBuyCar::OnClicked(qzMenuMessage* payload) {
    const int32_t player = IntParameter(payload->parameters, u"PlayerIndex");
    // The player number is checked here because it indexes selectedCar directly, without going
    // through GetPlayerCar.
    if (g_Career == nullptr || g_Career->activeAvailableCar == nullptr || player < 0 ||
        player >= qzCareer::kPlayers) {
        return;
    }
    // Read before AddPlayerCar: the old size is the index of a record added at the end. With three
    // cars owned, the new one is number 3.
    const auto index = static_cast<int32_t>(g_Career->playerCars.size());
    g_Career->selectedCar[player] = index;
    // Scrolls the player's car list to the new entry, "Amount" being the distance per car: index 3
    // with an Amount of 26 gives 78.
    g_Career->playerCarScroll = WholeMoney(static_cast<long double>(
        static_cast<float>(index) * FloatParameter(payload->parameters, u"Amount")));
    qzCareerCar* car = g_Career->activeAvailableCar;
    g_Career->AddPlayerCar(car);
    Pay(car->buy);
}

void qzBuyCar::OnText(qzMenuTextMsg* payload) {
    if (g_Career != nullptr && g_Career->activeAvailableCar != nullptr) {
        SetNumberText(payload, g_Career->activeAvailableCar->buy);
    }
}

// ---- selling the designated car

namespace {

qzPlayerCarRecord* DesignatedCar(const qzPropertyList& parameters) {
    return g_Career != nullptr
               ? g_Career->GetPlayerCar(IntParameter(parameters, u"PlayerIndex"),
                                        IntParameter(parameters, u"Tournament") != 0)
               : nullptr;
}

}  // namespace

void qzSellCar::OnEnabled(qzMenuEnabledMsg* payload) {
    if (g_Career == nullptr || g_Career->playerCars.empty()) {
        payload->enabled = 0;
        return;
    }
    // Only the sale of the last car is subject to the MinValue test.
    if (g_Career->playerCars.size() > 1) {
        payload->enabled = 1;
        return;
    }
    const qzPlayerCarRecord* record = DesignatedCar(payload->parameters);
    // The player must end up with more than MinValue, not just reach it. With MinValue 1000 and a
    // car worth 600, money of 400 answers disabled and 401 enabled.
    payload->enabled = record != nullptr &&
                       static_cast<float>(CarWorth(*record)) + static_cast<float>(g_Career->money) >
                           FloatParameter(payload->parameters, u"MinValue");
}

void qzSellCar::OnClicked(qzMenuMessage* payload) {
    const qzPlayerCarRecord* record = DesignatedCar(payload->parameters);
    // Also covers a missing career, so the code below can use g_Career without another test.
    if (record == nullptr) {
        return;
    }
    const int32_t player = IntParameter(payload->parameters, u"PlayerIndex");
    const bool tournament = IntParameter(payload->parameters, u"Tournament") != 0;
    // A reference to the stored choice, so the correction after the erase lands in the career
    // itself.
    int32_t& index = tournament ? g_Career->tournamentCar[player] : g_Career->selectedCar[player];
    // The worth has to be taken before the erase, which destroys or shifts records and leaves this
    // pointer unusable.
    Credit(CarWorth(*record));
    std::vector<qzPlayerCarRecord>& cars = g_Career->playerCars;
    cars.erase(cars.begin() + index);
    // Selling the last entry moves the choice back by one: index 2 of three cars becomes 1.
    // Elsewhere the index stays and now names the car that followed. It stops at 0 when the list
    // becomes empty.
    if (index >= static_cast<int32_t>(cars.size()) && index != 0) {
        --index;
    }
    if (!cars.empty()) {
        // Looks the car up afresh, because the record from before the erase must not be used any
        // more.
        if (const qzPlayerCarRecord* now = g_Career->GetPlayerCar(player, tournament)) {
            ShowCarInGarage(now->car, now->typeIndex, now->setup.skinIndex, 0);
        }
        return;
    }
    // Reached only when the last car is gone: the garage falls back to the shop's highlighted car,
    // and the LastCar menu is opened.
    ShowCarInGarage(g_Career->activeAvailableCar, 0, 0, 0);
    const qzSharedString lastCar = payload->parameters.Get(u"LastCar").Text();
    if (!lastCar.IsEmpty() && payload->stack != nullptr) {
        PushMenuByName(lastCar, payload->stack);
    }
}

void qzSellCar::OnText(qzMenuTextMsg* payload) {
    if (const qzPlayerCarRecord* record = DesignatedCar(payload->parameters)) {
        SetNumberText(payload, static_cast<double>(CarWorth(*record)));
    }
}

// ---- the two repair offers

void qzRepairCar::OnClicked(qzMenuMessage* payload) {
    if (qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters)) {
        // The price depends on the condition, so it is paid before the condition is reset;
        // afterwards it would be 0.
        Pay(RepairPrice(*record));
        record->setup.condition = 1.0f;
    }
}

void qzRepairCar::OnText(qzMenuTextMsg* payload) {
    if (const qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters)) {
        SetNumberText(payload, RepairPrice(*record));
    }
}

void qzBuyRepair::OnText(qzMenuTextMsg* payload) {
    if (const qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters)) {
        SetNumberText(payload, BuyRepairPrice(*record));
    }
}

void qzBuyRepair::OnEnabled(qzMenuEnabledMsg* payload) {
    const qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters);
    if (record == nullptr ||
        (ChecksMoney(payload->parameters) && !Affordable(BuyRepairPrice(*record)))) {
        payload->enabled = 0;
        return;
    }
    // The exact comparison works because both repair clicks store exactly 1.0f; a car in full
    // health has nothing to repair.
    payload->enabled = record->setup.condition != 1.0f;
}

void qzBuyRepair::OnClicked(qzMenuMessage* payload) {
    if (qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters)) {
        Pay(BuyRepairPrice(*record));
        record->setup.condition = 1.0f;
    }
}

// ---- upgrades

void qzBuyTransmission::OnText(qzMenuTextMsg* payload) {
    UpgradeText(kTransmission, payload);
}

void qzBuyTransmission::OnEnabled(qzMenuEnabledMsg* payload) {
    UpgradeEnabled(kTransmission, payload);
}

void qzBuyTransmission::OnClicked(qzMenuMessage* payload) {
    UpgradeClicked(kTransmission, payload);
}

void qzBuyEngine::OnText(qzMenuTextMsg* payload) {
    UpgradeText(kEngine, payload);
}

void qzBuyEngine::OnEnabled(qzMenuEnabledMsg* payload) {
    UpgradeEnabled(kEngine, payload);
}

void qzBuyEngine::OnClicked(qzMenuMessage* payload) {
    UpgradeClicked(kEngine, payload);
}

// ---- nitro

void qzBuyNitro::OnText(qzMenuTextMsg* payload) {
    if (const qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters)) {
        // Prices what a click would add, so a last partial fill costs less: 0.5 units at 100 show
        // 50.
        SetNumberText(payload, record->car->nitroCost * NitroUnit(*record));
    }
}

void qzBuyNitro::OnEnabled(qzMenuEnabledMsg* payload) {
    const qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters);
    const bool room = record != nullptr && record->car->nitroMax > record->setup.nitro;
    payload->enabled = room;
    // Keeps telling whether there is room even when the money test below clears enabled, so the
    // two answers can differ.
    payload->secondAnswer = room;
    if (room && ChecksMoney(payload->parameters) && !Affordable(record->car->nitroCost)) {
        payload->enabled = 0;
    }
}

void qzBuyNitro::OnClicked(qzMenuMessage* payload) {
    if (qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters)) {
        // Taken once before the change: price and added amount must come from the same unit, and
        // it shrinks as the nitro rises.
        const float unit = NitroUnit(*record);
        Pay(record->car->nitroCost * unit);
        record->setup.nitro += unit;
    }
}

// ---- texts of the player's car and the money

void qzCarUpgrade::OnText(qzMenuTextMsg* payload) {
    const qzPlayerCarRecord* record = DefinedPlayerCar(payload->parameters);
    if (record == nullptr) {
        return;
    }
    const qzPropertyList& parameters = payload->parameters;
    const int32_t offset = IntParameter(parameters, u"Offset");
    const qzCarSetup& setup = record->setup;
    // The first parameter equal to 1 decides, in the order of these tests; if none is, the text
    // stays as it was.
    if (IntParameter(parameters, u"Engine") == 1) {
        // Stored levels start at 0 and shown ones at 1; Offset lets an element show a later level.
        // Level 2 shows 3, and with Offset 1 it shows 4.
        SetIntText(payload, setup.engineLevel + offset + 1);
    } else if (IntParameter(parameters, u"Transmission") == 1) {
        SetIntText(payload, setup.transmissionLevel + offset + 1);
    } else if (IntParameter(parameters, u"Repair") == 1) {
        SetNumberText(payload, setup.condition * 100.0f);
    } else if (IntParameter(parameters, u"Nitro") == 1) {
        SetNumberText(payload,
                      static_cast<float>(offset) * NitroUnit(*record) + setup.nitro * 100.0f);
    } else if (IntParameter(parameters, u"Value") == 1) {
        // The definition's resale price alone, without the shares that CarWorth adds for upgrades,
        // health and nitro.
        SetNumberText(payload, record->car->sell);
    }
}

void qzPlayerCash::OnText(qzMenuTextMsg* payload) {
    if (g_Career == nullptr) {
        return;
    }
    int32_t total = g_Career->money;
    if (IntParameter(payload->parameters, u"TotalWorth") != 0) {
        for (const qzPlayerCarRecord& record : g_Career->playerCars) {
            // Truncates after each car, as Credit does, so the total equals what selling the cars
            // one by one would leave. Money of 100 and two cars worth 50.6 each give 150, then
            // 200, not 201.
            total = WholeMoney(static_cast<long double>(total) + CarWorth(record));
        }
    }
    SetIntText(payload, total);
}

void qzPlayerCash::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = g_Career != nullptr && !(FloatParameter(payload->parameters, u"Value") >
                                                static_cast<float>(g_Career->money));
}

void qzPlayerCash::OnClicked(qzMenuMessage* payload) {
    if (g_Career != nullptr) {
        // Here "Value" is an amount to hand out, while OnEnabled reads it as the least money the
        // player must have.
        Credit(FloatParameter(payload->parameters, u"Value"));
    }
}
