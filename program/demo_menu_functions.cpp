#include "program/demo_menu_functions.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/engine_class.h"
#include "frontend/career/car_lists.h"
#include "frontend/career/career.h"
#include "frontend/career/garage_render.h"
#include "frontend/single_race_menus.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/text_button.h"
#include "net/online/car_config.h"
#include "race/session/game_entry.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <utility>
#include <vector>

namespace {

// "DemoLabel": the language text of the binding's "Label", for rows of a list box written in the
// menu file (the closed box shows the chosen row's answer).
class qzDemoLabelFunc : public qzEntity {
    QZ_CLASS(qzDemoLabelFunc, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload) {
        payload->text =
            g_Engine.Language().GetText(payload->parameters.Get(u"Label").Text().CStr());
    }
};

// "DemoRace": the front menu's Race, the demo race as a fresh game; Escape in it comes back here.
class qzDemoRaceFunc : public qzEntity {
    QZ_CLASS(qzDemoRaceFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage*) { StartFrontMenuRace(u"Scripts\\Demo.qzScript"); }
};

// "DemoCareer": the career dialog's texts - the career's current race ("Show" = "Race") and the
// player's money ("Money") - until the career's own text functions (the race text and the
// player's cash of the career screens) are built; a dash without a career.
class qzDemoCareerFunc : public qzEntity {
    QZ_CLASS(qzDemoCareerFunc, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload) {
        if (g_Career == nullptr) {
            payload->text = u"-";
            return;
        }
        if (payload->parameters.Get(u"Show").Text().EqualsNoCase(u"Money")) {
            payload->text.Format(u"%d", static_cast<int>(g_Career->money));
        } else {
            payload->text =
                g_Career->currentRace.IsEmpty() ? qzSharedString(u"-") : g_Career->currentRace;
        }
    }
};

// "DemoQuit": ends the program as the EXIT command does.
class qzDemoQuitFunc : public qzEntity {
    QZ_CLASS(qzDemoQuitFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage*) { RunCommand(&g_Engine, u"EXIT", u""); }
};

// "DemoBack": takes the top dialog off the stack it was clicked in.
class qzDemoBackFunc : public qzEntity {
    QZ_CLASS(qzDemoBackFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload) {
        if (payload->stack) {
            PopMenuLink(payload->stack);
        }
    }
};

// "DemoTracks", "DemoCars": the rows of a list or a list box, made once as text elements that
// ask this function for their text (by "Index") and colour (the chosen row is lit); the list
// tells it which row is chosen.
class qzDemoListFunc : public qzEntity {
    QZ_CLASS(qzDemoListFunc, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnChanged),
             QZ_ON(qzMessages::qzMenuText, OnText), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    explicit qzDemoListFunc(std::vector<const char16_t*> rowTexts)
        : texts(std::move(rowTexts)), chosen(texts.front()) {}

    void OnItems(qzMenuItemUpdateItemsMsg* payload) {
        std::vector<qzGameMenuItem*>& rows = *payload->rows;
        if (!rows.empty()) {
            return;
        }
        const float height = payload->parameters.Get(u"RowHeight").GetFloat(24.0f);
        for (size_t i = 0; i < texts.size(); ++i) {
            auto* row = new qzTextButton();
            row->x = 8.0f;
            row->y = height * static_cast<float>(i) + 3.0f;
            row->maxWidth = 400.0f;
            row->maxHeight = height;
            row->alignment = qzTextButton::kLeft;
            row->internalName = texts[i];
            qzPropertyList parameters;
            parameters.Set(u"Index", FormatString(u"%d", static_cast<int>(i)));
            row->textBinding = qzMenuFunctionBinding(this, parameters);
            row->colourBinding = qzMenuFunctionBinding(this, qzPropertyList());
            row->Init();
            qzAddMenuFuncMsg add;
            add.eventName = u"Clicked";
            add.function = payload->item;
            SendAddMenuFunc(row, &add, 0);
            rows.push_back(row);
        }
    }
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload) { payload->selection = chosen; }
    void OnChanged(qzMenuItemSelectionChangedMsg* payload) {
        if (payload->row) {
            chosen = payload->row->internalName;
        }
    }
    void OnText(qzMenuTextMsg* payload) {
        const int32_t index = payload->parameters.Get(u"Index").GetInt(-1);
        if (index >= 0 && static_cast<size_t>(index) < texts.size()) {
            payload->text = texts[static_cast<size_t>(index)];
        }
    }
    void OnColor(qzMenuColorMsg* payload) {
        if (payload->item && payload->item->internalName.EqualsNoCase(chosen)) {
            payload->colour = {1.0f, 0.8f, 0.25f, 1.0f};
        }
    }

    std::vector<const char16_t*> texts;
    qzSharedString chosen;
};

qzDemoListFunc& Tracks() {
    static qzDemoListFunc function({u"Harbour Loop", u"Canyon Run", u"Old Town", u"Airfield",
                                    u"Night Bridge", u"Quarry", u"Coast Road", u"Test Track"});
    return function;
}

qzDemoListFunc& Cars() {
    static qzDemoListFunc function(
        {u"Demo Coupe", u"Pick-up", u"Rally Hatch", u"Muscle Car", u"Van"});
    return function;
}

qzDemoBackFunc& Back() {
    static qzDemoBackFunc function;
    return function;
}

qzDemoLabelFunc& Label() {
    static qzDemoLabelFunc function;
    return function;
}

qzDemoRaceFunc& Race() {
    static qzDemoRaceFunc function;
    return function;
}

qzDemoCareerFunc& Career() {
    static qzDemoCareerFunc function;
    return function;
}

qzDemoQuitFunc& Quit() {
    static qzDemoQuitFunc function;
    return function;
}

// "DemoGarageCars": a list of the demo's car types, one text row each; the chosen type stands in
// slot 0 of the current garage preview. "DemoGarage": the front menu's Garage, which makes the
// preview when it does not exist yet, puts the career's selected car in it (the list's choice
// without a career) and opens "Garage.qzMenu", whose lists are the career's.
class qzDemoGarageCarsFunc : public qzEntity {
    QZ_CLASS(qzDemoGarageCarsFunc, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnItems),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnChanged),
             QZ_ON(qzMessages::qzMenuText, OnText), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnItems(qzMenuItemUpdateItemsMsg* payload) {
        std::vector<qzGameMenuItem*>& rows = *payload->rows;
        if (!rows.empty()) {
            return;
        }
        LoadCarTypes();
        const float height = payload->parameters.Get(u"RowHeight").GetFloat(24.0f);
        for (int32_t i = 0; i < CarTypeCount(); ++i) {
            auto* row = new qzTextButton();
            row->x = 8.0f;
            row->y = height * static_cast<float>(i) + 3.0f;
            row->maxWidth = 400.0f;
            row->maxHeight = height;
            row->alignment = qzTextButton::kLeft;
            row->internalName = CarTypeAt(i)->name;
            row->textBinding = qzMenuFunctionBinding(this, qzPropertyList());
            row->colourBinding = qzMenuFunctionBinding(this, qzPropertyList());
            row->Init();
            qzAddMenuFuncMsg add;
            add.eventName = u"Clicked";
            add.function = payload->item;
            SendAddMenuFunc(row, &add, 0);
            rows.push_back(row);
        }
    }
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload) { payload->selection = Chosen(); }
    void OnChanged(qzMenuItemSelectionChangedMsg* payload) {
        if (payload->row) {
            chosen = payload->row->internalName;
            ShowChosen();
        }
    }
    void OnText(qzMenuTextMsg* payload) {
        if (payload->item) {
            payload->text = payload->item->internalName;
        }
    }
    void OnColor(qzMenuColorMsg* payload) {
        if (payload->item && payload->item->internalName.EqualsNoCase(Chosen())) {
            payload->colour = {1.0f, 0.8f, 0.25f, 1.0f};
        }
    }
    // The chosen type's name: the first type until one is chosen.
    qzSharedString Chosen() {
        if (chosen.IsEmpty()) {
            LoadCarTypes();
            if (CarTypeCount() > 0) {
                chosen = CarTypeAt(0)->name;
            }
        }
        return chosen;
    }
    // Puts the chosen type, with its first skin and first part options, into slot 0.
    void ShowChosen() {
        qzGarageRender* garage = CurrentGarageRender();
        const int32_t index = FindCarTypeIndexByName(Chosen(), false);
        qzCarType* type = index >= 0 ? CarTypeAt(index) : nullptr;
        if (garage != nullptr && type != nullptr) {
            garage->LoadCar(type, 0, 0, 0, false, std::vector<int32_t>(type->partGroups.size(), 0));
        }
    }

    qzSharedString chosen;
};

qzDemoGarageCarsFunc& GarageCars() {
    static qzDemoGarageCarsFunc function;
    return function;
}

class qzDemoGarageFunc : public qzEntity {
    QZ_CLASS(qzDemoGarageFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload) {
        if (EnsureGarageRender() == nullptr) {
            ConsolePrintf(&g_Console, "^1The garage needs a video device");
            return;
        }
        // The career's selected car when there is one, else the demo list's choice.
        const qzPlayerCarRecord* record =
            g_Career != nullptr ? g_Career->GetPlayerCar(0, false) : nullptr;
        if (record != nullptr) {
            ShowPlayerCarInGarage(*record, record->setup.skinIndex);
        } else {
            GarageCars().ShowChosen();
        }
        if (payload->stack) {
            PushMenuByName(u"Garage.qzMenu", payload->stack);
        }
    }
};

qzDemoGarageFunc& Garage() {
    static qzDemoGarageFunc function;
    return function;
}

// "DemoSingleRace": the front menu's Single race, which makes the garage preview when it does
// not exist yet, gives a car configuration that names no car type the first type (so the demo
// shows the same car every run instead of a random one), shows the configured car and opens
// "SingleRace.qzMenu".
class qzDemoSingleRaceFunc : public qzEntity {
    QZ_CLASS(qzDemoSingleRaceFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload) {
        if (EnsureGarageRender() == nullptr) {
            ConsolePrintf(&g_Console, "^1The single race needs a video device");
            return;
        }
        LoadCarTypes();
        if (FindCarTypeIndexByName(qzCarConfig::GetCar(), false) < 0 && CarTypeCount() > 0) {
            qzCarConfig::SetCar(CarTypeAt(0)->name);
        }
        ShowCarConfigInGarage();
        if (payload->stack) {
            PushMenuByName(u"SingleRace.qzMenu", payload->stack);
        }
    }
};

qzDemoSingleRaceFunc& SingleRaceScreen() {
    static qzDemoSingleRaceFunc function;
    return function;
}

}  // namespace

namespace {

// The functions with the names the demo's menus bind them by.
std::vector<std::pair<qzEntity*, const char16_t*>> NamedFunctions() {
    return {{&Quit(), u"DemoQuit"},     {&Race(), u"DemoRace"},
            {&Back(), u"DemoBack"},     {&Tracks(), u"DemoTracks"},
            {&Cars(), u"DemoCars"},     {&Label(), u"DemoLabel"},
            {&Garage(), u"DemoGarage"}, {&GarageCars(), u"DemoGarageCars"},
            {&Career(), u"DemoCareer"}, {&SingleRaceScreen(), u"DemoSingleRace"}};
}

}  // namespace

void RegisterDemoMenuFunctions(qzEngine& engine) {
    (void)engine;
    for (const auto& [function, name] : NamedFunctions()) {
        RegisterMenuFunctionByName(function, name);
    }
}

void ReleaseDemoMenuFunctions() {
    // The entries are under the names, not under the classes' own ids; one that another object
    // registered first stays.
    for (const auto& [function, name] : NamedFunctions()) {
        if (FindMenuFunctionByName(name) == function) {
            UnregisterMenuFunctionByName(name);
        }
    }
}
