// The career's shop and workshop: buying the car highlighted in the shop, selling one of the
// player's cars, two repair offers, engine and gearbox upgrades, nitro, and the texts of prices,
// levels, health, nitro and money.
//
//     <qzPanel>...<Enabled Func="qzBuyCar"/><Clicked Func="qzBuyCar" Amount="26"/></qzPanel>
//     <Text Key="Shop_Price" Func="qzBuyCar"/>              <!-- "%.0f": the shop car's price -->
//     <Clicked Func="qzSellCar" MinValue="1000" LastCar="Shop.qzMenu"/>
//     <Clicked Func="qzBuyEngine" PlayerIndex="0"/>         <!-- "CheckMoney" 0: no money test -->
//     <Text Key="Shop_Level" Func="qzCarUpgrade" Engine="1"/>
//     <Text Key="Shop_Money" Func="qzPlayerCash" TotalWorth="1"/>
//
// The nine functions keep no state: they read and change the one career (frontend/career/
// career.h) and the car definitions of its data files; nothing here saves the profile. The car
// they act on is the selected car of player "PlayerIndex"; a sale acts on the tournament car
// instead when "Tournament" is set. Texts are the element's text key through the language
// table, used as the format of one number (through the HUD's checked formatter, so a
// translation's stray "%s" never reads memory).
//
// Money is whole: every payment and credit is computed in floating point and truncated toward
// zero; a price equal to the money is affordable. Upgrade i of a list is the step from level i
// to i + 1. A car's worth (`CarWorth`) is its resale price plus the value share of the upgrades
// below its current level (levels 0 and 1 add nothing, level 2 the first), of its health and of
// its nitro. The click handlers rely on their elements being disabled when a purchase is not
// allowed: they do not test again.
//
// Decisions:
// - Without a car to act on (no player car, an index past the end after a sale in the other
//   mode, no shop car chosen) the functions answer disabled, leave texts alone and ignore clicks.
// - Money stays within the range of a 32-bit integer: a result beyond it is held at the limit
//   instead of wrapping.
// - The worth counts only the upgrades a car's definition has, whatever level a profile gives.
// - A fully upgraded engine or gearbox has no next price: its text is empty and a click does
//   nothing; levels stop at 9, the highest a set-up has a factor for.
// - A sale whose "LastCar" is missing pushes no menu.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_messages.h"

struct qzPlayerCarRecord;

// Resale price plus the value shares (see the header).
long double CarWorth(const qzPlayerCarRecord& record);

class qzBuyCar : public qzEntity {
    QZ_CLASS(qzBuyCar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    void OnText(qzMenuTextMsg* payload);
};

class qzSellCar : public qzEntity {
    QZ_CLASS(qzSellCar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
    void OnText(qzMenuTextMsg* payload);
};

class qzRepairCar : public qzEntity {
    QZ_CLASS(qzRepairCar, qzEntity, QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnEnabled(qzMenuEnabledMsg* payload) { payload->enabled = 1; }
    void OnClicked(qzMenuMessage* payload);
    void OnText(qzMenuTextMsg* payload);
};

class qzBuyTransmission : public qzEntity {
    QZ_CLASS(qzBuyTransmission, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzBuyEngine : public qzEntity {
    QZ_CLASS(qzBuyEngine, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzBuyNitro : public qzEntity {
    QZ_CLASS(qzBuyNitro, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzBuyRepair : public qzEntity {
    QZ_CLASS(qzBuyRepair, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};

class qzCarUpgrade : public qzEntity {
    QZ_CLASS(qzCarUpgrade, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
};

class qzPlayerCash : public qzEntity {
    QZ_CLASS(qzPlayerCash, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnClicked(qzMenuMessage* payload);
};
