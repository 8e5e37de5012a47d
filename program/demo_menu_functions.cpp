#include "program/demo_menu_functions.h"

#include "app/engine.h"
#include "foundation/engine_class.h"
#include "frontend/career/career.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/text_button.h"
#include "menu/value_messages.h"
#include "race/session/game_entry.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

// "DemoVolume": the value of the options slider; a click adds the binding's "Step".
class qzDemoVolumeFunc : public qzEntity {
    QZ_CLASS(qzDemoVolumeFunc, qzEntity, QZ_ON(qzMessages::qzMenuValue, OnValue),
             QZ_ON(qzMessages::qzMenuItemValueChanged, OnChanged),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnValue(qzMenuValueMsg* payload) { payload->value = volume; }
    void OnChanged(qzMenuItemValueChangedMsg* payload) { Set(payload->value); }
    void OnClicked(qzMenuMessage* payload) {
        Set(volume + payload->parameters.Get(u"Step").GetFloat(0.0f));
    }
    // "Volume: 60%", for a text element bound to the same function.
    void OnText(qzMenuTextMsg* payload) {
        payload->text.Format(u"Volume: %d%%", static_cast<int>(std::lround(volume)));
    }

    float volume = 60.0f;

private:
    void Set(float value) {
        if (std::isfinite(value)) {
            volume = std::clamp(value, 0.0f, 100.0f);
        }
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

qzDemoVolumeFunc& Volume() {
    static qzDemoVolumeFunc function;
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

}  // namespace

namespace {

// The functions with the names the demo's menus bind them by.
std::vector<std::pair<qzEntity*, const char16_t*>> NamedFunctions() {
    return {{&Volume(), u"DemoVolume"}, {&Quit(), u"DemoQuit"},     {&Race(), u"DemoRace"},
            {&Back(), u"DemoBack"},     {&Tracks(), u"DemoTracks"}, {&Cars(), u"DemoCars"},
            {&Career(), u"DemoCareer"}};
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
