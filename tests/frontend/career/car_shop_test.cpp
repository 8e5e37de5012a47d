// The shop and workshop functions on a small career: money arithmetic (truncated, never
// wrapping), the worth of a car, the enabled tests, sales and the texts.
#include "frontend/career/car_shop.h"
#include "frontend/career/career.h"
#include "menu/menu_function.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

namespace {

class CarShop : public ::testing::Test {
protected:
    void SetUp() override {
        career_ = std::make_unique<qzCareer>();
        g_Career = career_.get();
        auto car = std::make_unique<qzCareerCar>();
        car->name = u"Coupe";
        car->typeNames = {u"Coupe"};
        car->buy = 1000.0f;
        car->sell = 500.0f;
        car->repairCost = 301.0f;
        car->repairValuePerc = 0.5f;
        car->nitroCost = 100.0f;
        car->nitroValuePerc = 0.1f;
        car->nitroMax = 1.0f;
        car->engineUpgrades = {{200.0f, 0.5f, 1.1f}, {400.0f, 0.25f, 1.2f}, {800.0f, 0.1f, 1.3f}};
        car->transmissionUpgrades = {{300.0f, 0.5f, 1.05f}};
        car_ = car.get();
        career_->cars.push_back(std::move(car));
    }
    void TearDown() override {
        g_Career = nullptr;
        career_.reset();
    }

    qzPlayerCarRecord& Own() { return career_->AddPlayerCar(car_); }

    static qzPropertyList Parameters(
        std::initializer_list<std::pair<const char16_t*, const char16_t*>> values) {
        qzPropertyList parameters;
        for (const auto& [name, value] : values) {
            parameters.Set(name, value);
        }
        return parameters;
    }
    template <typename Function>
    static bool Enabled(const qzPropertyList& parameters = qzPropertyList()) {
        Function function;
        qzMenuEnabledMsg query;
        query.parameters = parameters;
        SendMessageTo(&function, qzMessages::qzMenuEnabled, &query);
        return query.enabled != 0;
    }
    template <typename Function>
    static void Click(const qzPropertyList& parameters = qzPropertyList()) {
        Function function;
        qzMenuMessage click;
        click.parameters = parameters;
        SendMessageTo(&function, qzMessages::qzMenuClicked, &click);
    }
    // The text of an element whose key (missing from the language table) is its own format.
    template <typename Function>
    static std::u16string Text(const char16_t* format,
                               const qzPropertyList& parameters = qzPropertyList()) {
        Function function;
        qzMenuTextMsg text;
        text.textKey = format;
        text.text = u"untouched";
        text.parameters = parameters;
        SendMessageTo(&function, qzMessages::qzMenuText, &text);
        return std::u16string(text.text.View());
    }

    std::unique_ptr<qzCareer> career_;
    qzCareerCar* car_ = nullptr;
};

TEST_F(CarShop, BuyingTheShopCarPaysItsPriceAndSelectsTheNewRecord) {
    Own();
    career_->availableCars = {car_};
    career_->activeAvailableCar = car_;
    career_->money = 1000;  // exactly the price: affordable
    EXPECT_TRUE(Enabled<qzBuyCar>());
    EXPECT_EQ(Text<qzBuyCar>(u"%.0f"), u"1000");
    Click<qzBuyCar>(Parameters({{u"Amount", u"26.5"}}));
    EXPECT_EQ(career_->money, 0);
    ASSERT_EQ(career_->playerCars.size(), 2u);
    EXPECT_EQ(career_->selectedCar[0], 1);
    EXPECT_EQ(career_->playerCarScroll, 26);
    EXPECT_EQ(career_->playerCars[1].setup.engineFactors[3], 1.3f);
    EXPECT_FALSE(Enabled<qzBuyCar>());  // 0 left
    // A car that is not in the shop's available cars, or none at all, cannot be bought.
    career_->money = 5000;
    career_->availableCars.clear();
    EXPECT_FALSE(Enabled<qzBuyCar>());
    career_->activeAvailableCar = nullptr;
    EXPECT_FALSE(Enabled<qzBuyCar>());
    Click<qzBuyCar>();
    EXPECT_EQ(career_->playerCars.size(), 2u);
    EXPECT_EQ(Text<qzBuyCar>(u"%.0f"), u"untouched");
}

TEST_F(CarShop, RepairsChargeTheirShareTruncated) {
    qzPlayerCarRecord& record = Own();
    career_->money = 1000;
    record.setup.condition = 0.5f;
    EXPECT_EQ(Text<qzRepairCar>(u"%.1f"), u"150.5");
    EXPECT_EQ(Text<qzBuyRepair>(u"%.2f"), u"75.25");
    Click<qzRepairCar>();
    EXPECT_EQ(career_->money, 849);  // 1000 - 150.5, truncated
    EXPECT_EQ(record.setup.condition, 1.0f);
    // Undamaged: the bought repair is off, the workshop's still on and free.
    EXPECT_FALSE(Enabled<qzBuyRepair>());
    EXPECT_TRUE(Enabled<qzRepairCar>());
    Click<qzRepairCar>();
    EXPECT_EQ(career_->money, 849);
    // Damaged and too poor: the money test can be switched off.
    record.setup.condition = 0.0f;
    career_->money = 100;
    EXPECT_FALSE(Enabled<qzBuyRepair>());
    EXPECT_TRUE(Enabled<qzBuyRepair>(Parameters({{u"CheckMoney", u"0"}})));
    EXPECT_FALSE(Enabled<qzBuyRepair>(Parameters({{u"CheckMoney", u"1"}})));
}

TEST_F(CarShop, WorthCountsTheUpgradesBelowTheCurrentLevel) {
    qzPlayerCarRecord& record = Own();
    record.setup.condition = 1.0f;
    record.setup.nitro = 0.0f;
    const long double base = 500.0L + 301.0L * 0.5L;
    struct Case {
        int32_t engine;
        long double expected;
    } cases[] = {{0, base}, {1, base}, {2, base + 100.0L}, {3, base + 100.0L + 100.0L}};
    for (const Case& c : cases) {
        record.setup.engineLevel = c.engine;
        EXPECT_NEAR(static_cast<double>(CarWorth(record)), static_cast<double>(c.expected), 1e-3)
            << c.engine;
    }
    // A profile's level beyond the car's list counts only the upgrades the car has.
    record.setup.engineLevel = 9;
    EXPECT_NEAR(static_cast<double>(CarWorth(record)), static_cast<double>(base) + 280.0, 1e-3);
}

TEST_F(CarShop, UpgradesStepTheLevelUntilTheListEnds) {
    qzPlayerCarRecord& record = Own();
    career_->money = 350;
    EXPECT_EQ(Text<qzBuyEngine>(u"%.0f"), u"200");
    EXPECT_TRUE(Enabled<qzBuyEngine>());
    Click<qzBuyEngine>();
    EXPECT_EQ(record.setup.engineLevel, 1);
    EXPECT_EQ(career_->money, 150);
    EXPECT_FALSE(Enabled<qzBuyEngine>());  // 400 > 150
    EXPECT_TRUE(Enabled<qzBuyEngine>(Parameters({{u"CheckMoney", u"0"}})));
    EXPECT_EQ(Text<qzCarUpgrade>(u"%d", Parameters({{u"Engine", u"1"}})), u"2");
    EXPECT_EQ(Text<qzCarUpgrade>(u"%d", Parameters({{u"Transmission", u"1"}, {u"Offset", u"2"}})),
              u"3");
    career_->money = 1000;
    Click<qzBuyTransmission>();
    EXPECT_EQ(record.setup.transmissionLevel, 1);
    // The last upgrade is bought: no next price, no button, and a click does nothing.
    EXPECT_FALSE(Enabled<qzBuyTransmission>(Parameters({{u"CheckMoney", u"0"}})));
    EXPECT_EQ(Text<qzBuyTransmission>(u"%.0f"), u"");
    Click<qzBuyTransmission>();
    EXPECT_EQ(record.setup.transmissionLevel, 1);
    EXPECT_EQ(career_->money, 700);
}

TEST_F(CarShop, NitroBuysUpToOneUnitOfTheRoomLeft) {
    qzPlayerCarRecord& record = Own();
    record.setup.nitro = 0.4f;
    career_->money = 100;
    EXPECT_EQ(Text<qzBuyNitro>(u"%.0f"), u"60");
    EXPECT_TRUE(Enabled<qzBuyNitro>());
    Click<qzBuyNitro>();
    EXPECT_FLOAT_EQ(record.setup.nitro, 1.0f);
    EXPECT_EQ(career_->money, 40);
    // Full: both answers are no.
    qzBuyNitro function;
    qzMenuEnabledMsg query;
    SendMessageTo(&function, qzMessages::qzMenuEnabled, &query);
    EXPECT_EQ(query.enabled, 0);
    EXPECT_EQ(query.secondAnswer, 0);
    // Room but too poor for the full price: only the first answer is no.
    record.setup.nitro = 0.9f;
    career_->money = 50;
    qzMenuEnabledMsg poor;
    SendMessageTo(&function, qzMessages::qzMenuEnabled, &poor);
    EXPECT_EQ(poor.enabled, 0);
    EXPECT_EQ(poor.secondAnswer, 1);
}

TEST_F(CarShop, SellingCreditsTheWorthAndKeepsTheIndexInTheList) {
    Own();
    Own();
    Own();
    career_->selectedCar[0] = 2;
    career_->money = 0;
    EXPECT_TRUE(Enabled<qzSellCar>(Parameters({{u"MinValue", u"1000000"}})));  // more than one
    Click<qzSellCar>();
    EXPECT_EQ(career_->playerCars.size(), 2u);
    EXPECT_EQ(career_->selectedCar[0], 1);
    EXPECT_EQ(career_->money, 660);  // 500 + 301 x 0.5 x 1 + 100 x 0.1 x 1, truncated
    // Selling with "Tournament" moves only the tournament index.
    career_->tournamentCar[0] = 1;
    Click<qzSellCar>(Parameters({{u"Tournament", u"1"}}));
    EXPECT_EQ(career_->tournamentCar[0], 0);
    EXPECT_EQ(career_->selectedCar[0], 1);  // now past the end: designates nothing
    EXPECT_EQ(Text<qzSellCar>(u"%.0f"), u"untouched");
    Click<qzSellCar>();
    EXPECT_EQ(career_->playerCars.size(), 1u);
    // One car left: its worth and the money must exceed "MinValue".
    career_->selectedCar[0] = 0;
    EXPECT_TRUE(Enabled<qzSellCar>(Parameters({{u"MinValue", u"1000"}})));   // 660.5 + 1320
    EXPECT_FALSE(Enabled<qzSellCar>(Parameters({{u"MinValue", u"2000"}})));  // not above
    Click<qzSellCar>();
    EXPECT_TRUE(career_->playerCars.empty());
    EXPECT_EQ(career_->selectedCar[0], 0);
    EXPECT_FALSE(Enabled<qzSellCar>());
}

TEST_F(CarShop, CashShowsMoneyAndWorthAndNeverWraps) {
    Own().setup.nitro = 0.0f;
    Own().setup.nitro = 0.0f;
    car_->repairCost = 0.0f;
    car_->sell = 10.7f;
    career_->money = 100;
    EXPECT_EQ(Text<qzPlayerCash>(u"%d"), u"100");
    EXPECT_EQ(Text<qzPlayerCash>(u"%d", Parameters({{u"TotalWorth", u"1"}})), u"120");
    EXPECT_TRUE(Enabled<qzPlayerCash>(Parameters({{u"Value", u"100"}})));
    EXPECT_FALSE(Enabled<qzPlayerCash>(Parameters({{u"Value", u"100.5"}})));
    Click<qzPlayerCash>(Parameters({{u"Value", u"-150.9"}}));
    EXPECT_EQ(career_->money, -50);  // nothing keeps it above zero
    Click<qzPlayerCash>(Parameters({{u"Value", u"1e12"}}));
    EXPECT_EQ(career_->money, std::numeric_limits<int32_t>::max());
}

}  // namespace
