// The mission editor's settings dialogs (window module): the mission root's "Mission" dialog and
// the modeless "Car settings" dialog over the game's car types. What they exchange, and the rules
// of the exchange, are in editor/nodes/mission_settings.h.
#include "editor/app/mission_editor_window.h"
#include "editor/nodes/edit_mission.h"
#include "editor/nodes/mission_settings.h"
#include "foundation/shared_string.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_type.h"

#include <wx/wx.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

// A decimal integer of a text field; false (and the toolkit's kind of message) when it is none.
bool ReadInt(wxTextCtrl* field, int32_t& out) {
    long value = 0;
    // The text is trimmed on a copy, so the field keeps what was typed. The conversion must use up
    // the whole text: "12a" or an empty field is refused, and `out` stays untouched.
    if (!field->GetValue().Trim().Trim(false).ToCLong(&value)) {
        wxMessageBox("Please enter an integer.", "Nodewright", wxOK | wxICON_EXCLAMATION,
                     field->GetParent());
        field->SetFocus();
        return false;
    }
    out = static_cast<int32_t>(value);
    return true;
}

// Works as `ReadInt` does, for numbers with a fraction. The conversion follows the C locale, so
// the decimal mark is a point whatever the user's regional settings are.
bool ReadFloat(wxTextCtrl* field, float& out) {
    double value = 0.0;
    if (!field->GetValue().Trim().Trim(false).ToCDouble(&value)) {
        wxMessageBox("Please enter a number.", "Nodewright", wxOK | wxICON_EXCLAMATION,
                     field->GetParent());
        field->SetFocus();
        return false;
    }
    out = static_cast<float>(value);
    return true;
}

wxString FloatText6(float value) {
    // Six significant digits, as the platform's float exchange shows them.
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%.6g", static_cast<double>(value));
    wxString text(buffer);
    // `snprintf` uses the current locale's decimal mark, which may be a comma; `ReadFloat` wants a
    // point. 0.25 comes out as "0.25", and 1234567 as "1.23457e+06", which `ReadFloat` accepts
    // too.
    text.Replace(",", ".");
    return text;
}

// The constructor fills the controls from the caller's settings and `OnOk` takes them back. The
// controls are children of the dialog and are deleted with it, so the plain pointers below need no
// clean-up.
class qzMissionDialog final : public wxDialog {
public:
    qzMissionDialog(wxWindow* parent, qzMissionSettings& settings)
        : wxDialog(parent, 289, "Mission", wxDefaultPosition, wxDefaultSize,
                   wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
          s_(settings) {
        auto* grid = new wxFlexGridSizer(2, 4, 4);
        // Each call adds a label and a field, one row of the two-column grid, so the order of the
        // calls further down is the order on the screen.
        auto text = [&](int id, const char* label, const qzSharedString& value) {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* field = new wxTextCtrl(this, id, ToWx(value), wxDefaultPosition, wxSize(220, -1));
            grid->Add(field, 1, wxEXPAND);
            return field;
        };
        auto number = [&](int id, const char* label, int32_t value) {
            return text(id, label, FormatString(u"%d", value));
        };
        auto check = [&](int id, const char* label, bool value) {
            auto* box = new wxCheckBox(this, id, label);
            box->SetValue(value);
            grid->Add(box);
            // A check box carries its own label and fills one cell only. The empty second cell
            // keeps the next label in the left column.
            grid->AddSpacer(0);
            return box;
        };
        map_ = text(1098, "Map:", s_.worldMap);
        loadScreen_ = text(1099, "Load screen:", s_.loadingMenu);
        textures_ = text(1113, "Texture dir:", s_.textureFolder);
        fastLoad_ = check(1125, "FastLoad", s_.fastLoad);
        allowStart_ = check(1115, "Allow Start", s_.allowStart);
        pause_ = check(1119, "Pause On Start", s_.pauseOnStart);
        name_ = number(1097, "Name", s_.nameNumber);
        description_ = number(1103, "Description", s_.descriptionNumber);
        internalName_ = text(1116, "Internal Name", s_.internalName);
        imageName_ = text(1111, "Image Name", s_.imageName);
        multiplay_ = check(1117, "Multiplay", s_.multiplay);
        respect_ = number(1105, "Respect", s_.respect);
        money_ = number(1106, "Money", s_.money);
        contacts_ = number(1107, "Contacts", s_.contacts);
        grid->Add(new wxStaticText(this, wxID_ANY, "AI Mode"), 0, wxALIGN_CENTER_VERTICAL);
        aiMode_ = new wxChoice(this, 1138);
        for (const char16_t* mode : kAIModeNames) {
            aiMode_->Append(ToWx(qzSharedString(mode)));
        }
        // A mode outside 0 to 4 shows as no selection instead of indexing past the five names.
        aiMode_->SetSelection(s_.aiMode >= 0 && s_.aiMode < 5 ? s_.aiMode : wxNOT_FOUND);
        grid->Add(aiMode_);
        playOnce_ = check(1120, "Play once", s_.playOnce);
        static constexpr int kCarIds[4] = {1108, 1110, 1121, 1123};
        static constexpr int kColourIds[4] = {1109, 1112, 1122, 1124};
        for (int i = 0; i < 4; ++i) {
            forcedCar_[i] = text(kCarIds[i], "Forced cars:", s_.forcedCars[i]);
            forcedColour_[i] = number(kColourIds[i], "Forced colors", s_.forcedColoursShown[i]);
        }

        // The team blocks: a box, a name number and a list of every car.
        s_.InitTeamLists(ListMissionCarNames());
        auto* teams = new wxBoxSizer(wxHORIZONTAL);
        static constexpr const char* kTeamNames[4] = {"Red Team", "Blue Team", "Green Team",
                                                      "Gold Team"};
        static constexpr int kBoxIds[4] = {1033, 1034, 1035, 1036};
        static constexpr int kNameIds[4] = {1100, 1101, 1102, 1104};
        static constexpr int kListIds[4] = {1118, 1090, 1089, 1091};
        for (int i = 0; i < 4; ++i) {
            auto* column = new wxBoxSizer(wxVERTICAL);
            teamBox_[i] = new wxCheckBox(this, kBoxIds[i], kTeamNames[i]);
            teamBox_[i]->SetValue(s_.teams[i].present);
            column->Add(teamBox_[i]);
            column->Add(new wxStaticText(this, wxID_ANY, "Name"));
            teamName_[i] = new wxTextCtrl(this, kNameIds[i],
                                          ToWx(FormatString(u"%d", s_.teams[i].nameNumber)));
            column->Add(teamName_[i], 0, wxEXPAND);
            teamList_[i] = new wxListBox(this, kListIds[i], wxDefaultPosition, wxSize(130, 140), 0,
                                         nullptr, wxLB_MULTIPLE);
            // Row j of the list box is entry j of `listNames` and `listSelected`. The box must
            // stay unsorted, because `OnOk` reads the selection back by the same index.
            for (size_t j = 0; j < s_.teams[i].listNames.size(); ++j) {
                teamList_[i]->Append(ToWx(s_.teams[i].listNames[j]));
                if (s_.teams[i].listSelected[j]) {
                    // In a list with multiple selection this adds the row to the selection and
                    // leaves the rows chosen before it alone.
                    teamList_[i]->SetSelection(static_cast<int>(j));
                }
            }
            column->Add(teamList_[i], 1, wxEXPAND);
            teams->Add(column, 1, wxEXPAND | wxALL, 4);
        }

        auto* top = new wxBoxSizer(wxVERTICAL);
        top->Add(grid, 0, wxEXPAND | wxALL, 8);
        top->Add(teams, 1, wxEXPAND);
        top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
        SetSizerAndFit(top);
        // This takes the place of the toolkit's own handling of OK, which would close the dialog;
        // here it stays open until every number can be read. Cancel keeps the standard handling.
        Bind(wxEVT_BUTTON, &qzMissionDialog::OnOk, this, wxID_OK);
    }

private:
    void OnOk(wxCommandEvent&) {
        // Everything is read into a copy, so a refused number further down leaves the caller's
        // settings without half of the changes.
        qzMissionSettings read = s_;
        // The chain stops at the first field that is no integer, so the user gets one message at a
        // time, with the focus on the field it is about.
        if (!ReadInt(name_, read.nameNumber) || !ReadInt(description_, read.descriptionNumber) ||
            !ReadInt(respect_, read.respect) || !ReadInt(money_, read.money) ||
            !ReadInt(contacts_, read.contacts)) {
            return;
        }
        for (int i = 0; i < 4; ++i) {
            if (!ReadInt(forcedColour_[i], read.forcedColoursShown[i]) ||
                !ReadInt(teamName_[i], read.teams[i].nameNumber)) {
                return;
            }
            read.forcedCars[i] = FromWx(forcedCar_[i]->GetValue());
            read.teams[i].present = teamBox_[i]->GetValue();
            for (size_t j = 0; j < read.teams[i].listSelected.size(); ++j) {
                read.teams[i].listSelected[j] = teamList_[i]->IsSelected(static_cast<int>(j));
            }
        }
        // This has to follow the loop, which brings the selection marks of all four teams up to
        // date.
        read.TakeTeamSelections();
        read.worldMap = FromWx(map_->GetValue());
        read.loadingMenu = FromWx(loadScreen_->GetValue());
        read.textureFolder = FromWx(textures_->GetValue());
        read.fastLoad = fastLoad_->GetValue();
        read.allowStart = allowStart_->GetValue();
        read.pauseOnStart = pause_->GetValue();
        read.internalName = FromWx(internalName_->GetValue());
        read.imageName = FromWx(imageName_->GetValue());
        read.multiplay = multiplay_->GetValue();
        // With nothing chosen the selection is `wxNOT_FOUND`, that is -1, and this is stored. The
        // constructor shows such a value as no selection again.
        read.aiMode = aiMode_->GetSelection();
        read.playOnce = playOnce_->GetValue();
        // The handler's one write to the caller's settings, reached only when all the number
        // fields were accepted.
        s_ = read;
        EndModal(wxID_OK);
    }

    // This refers to the caller's object, which must outlive the dialog.
    qzMissionSettings& s_;
    wxTextCtrl *map_, *loadScreen_, *textures_, *name_, *description_, *internalName_, *imageName_;
    wxTextCtrl *respect_, *money_, *contacts_;
    wxCheckBox *fastLoad_, *allowStart_, *pause_, *multiplay_, *playOnce_;
    wxChoice* aiMode_;
    wxTextCtrl* forcedCar_[4];
    wxTextCtrl* forcedColour_[4];
    wxCheckBox* teamBox_[4];
    wxTextCtrl* teamName_[4];
    wxListBox* teamList_[4];
};

class qzWxMissionDialogs final : public qzMissionDialogs {
public:
    bool RunMissionDialog(qzEditorWindow* parent, qzMissionSettings& settings) override {
        // The dialog can live on the stack because `ShowModal` returns only after it has ended.
        // The result is true just when `OnOk` has stored the settings.
        qzMissionDialog dialog(WindowOf(parent), settings);
        return dialog.ShowModal() == wxID_OK;
    }
};
// A static object, since `InstallMissionDialogs` hands out its address and the receiver may keep
// it.
qzWxMissionDialogs g_MissionDialogs;

// The car settings dialog's float fields: control id, label, field.
struct qzCarFloatField {
    int id;
    const char* label;
    // A pointer to member says which float is meant but not of which car; `type->*field` joins it
    // with the car at the time of use. One table can so serve for building, showing and reading
    // the fields.
    float qzCarType::*field;
};
// The position in this table is also the index into `floats_` and the order on the screen. A
// further float needs just one more entry here, with an id the dialog does not use yet.
constexpr qzCarFloatField kCarFloats[] = {
    {1151, "Hitpoints scale:", &qzCarType::hitpointsScale},
    {1098, "Differential ratio:", &qzCarType::differentialRatio},
    {1099, "Transmission efficiency:", &qzCarType::transmissionEfficiency},
    {1101, "Torque scale:", &qzCarType::torqueScale},
    {1100, "Roll friction:", &qzCarType::rollFriction},
    {1123, "Aero Friction:", &qzCarType::aeroFriction},
    {1125, "Rotational friction:", &qzCarType::rotationalFriction},
    {1126, "Mass:", &qzCarType::mass},
    {1129, "Brake Power:", &qzCarType::brakePower},
    {1130, "Suspension ERP:", &qzCarType::suspensionERP},
    {1131, "Suspension CFM:", &qzCarType::suspensionCFM},
    {1132, "Steering angle:", &qzCarType::steeringAngle},
    {1133, "Accel1 pitch RPM:", &qzCarType::accel1PitchRpm},
    {1134, "Accel2 Pitch RPM:", &qzCarType::accel2PitchRpm},
    {1135, "Accel2 Min RPM", &qzCarType::accel2MinRpm},
    {1136, "Accel2 Max RPM", &qzCarType::accel2MaxRpm},
    {1137, "Accel2 Min Volume:", &qzCarType::accel2MinVolume},
    {1138, "Accel2 Max Volume:", &qzCarType::accel2MaxVolume},
    {1139, "Collision ERP:", &qzCarType::collisionERP},
    {1140, "Collision CFM:", &qzCarType::collisionCFM},
    {1105, "0-100:", &qzCarType::time0To100},
    {1106, "0-160:", &qzCarType::time0To160},
    {1109, "Top Speed:", &qzCarType::topSpeed},
    {1107, "Weight:", &qzCarType::weight},
    {1141, "Burnout speed 1:", &qzCarType::burnoutSpeed1},
    {1142, "Burnout speed 2:", &qzCarType::burnoutSpeed2},
    {1145, "Burnout volume 1:", &qzCarType::burnoutVolume1},
    {1146, "Burnout volume 2:", &qzCarType::burnoutVolume2},
    {1143, "Blur speed 1:", &qzCarType::blurSpeed1},
    {1144, "Blur speed 2:", &qzCarType::blurSpeed2},
    {1147, "Blur amount 1:", &qzCarType::blurAmount1},
    {1148, "Blur amount 2:", &qzCarType::blurAmount2},
    {1149, "Boost blur add:", &qzCarType::boostBlurAdd},
    {1150, "Boost blur scale:", &qzCarType::boostBlurScale},
    {1152, "Drift start vel", &qzCarType::driftStartVelocity},
    {1153, "Drift vel range:", &qzCarType::driftVelocityRange},
    {1154, "Drift damper:", &qzCarType::driftDamper},
    {1155, "Roll fix:", &qzCarType::rollFix},
};

// Edits the game's car types themselves, without a copy. What was typed reaches the car in memory
// when another car is chosen or when Save or Close is pressed, and only Save writes the car's
// file. The dialog is modeless and has to be created with `new`, since it ends through `Destroy`.
class qzCarSettingsDialog final : public wxDialog {
public:
    qzCarSettingsDialog() : wxDialog(nullptr, 298, "Car settings") {
        auto* top = new wxBoxSizer(wxVERTICAL);
        cars_ = new wxComboBox(this, 1033, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                               nullptr, wxCB_READONLY);
        top->Add(cars_, 0, wxEXPAND | wxALL, 6);
        // Eight columns make four pairs of label and field in each row.
        auto* grid = new wxFlexGridSizer(8, 4, 4);
        for (const qzCarFloatField& field : kCarFloats) {
            grid->Add(new wxStaticText(this, wxID_ANY, field.label), 0, wxALIGN_CENTER_VERTICAL);
            // One field is added for each table entry, in table order; `ShowCar` and `ReadBack`
            // rely on `floats_[i]` belonging to `kCarFloats[i]`.
            floats_.push_back(
                new wxTextCtrl(this, field.id, "", wxDefaultPosition, wxSize(80, -1)));
            grid->Add(floats_.back());
        }
        auto intField = [&](int id, const char* label) {
            grid->Add(new wxStaticText(this, wxID_ANY, label), 0, wxALIGN_CENTER_VERTICAL);
            auto* field = new wxTextCtrl(this, id, "", wxDefaultPosition, wxSize(80, -1));
            grid->Add(field);
            return field;
        };
        traffic_ = intField(1127, "Traffic mult:");
        parked_ = intField(1128, "Parked mult:");
        class_ = intField(1104, "Class:");
        top->Add(grid, 0, wxALL, 6);
        auto* lines = new wxBoxSizer(wxHORIZONTAL);
        lines->Add(new wxStaticText(this, wxID_ANY, "Gears:"));
        gears_ =
            new wxTextCtrl(this, 1122, "", wxDefaultPosition, wxSize(100, 140), wxTE_MULTILINE);
        lines->Add(gears_, 0, wxRIGHT, 12);
        lines->Add(new wxStaticText(this, wxID_ANY, "Torque:"));
        torque_ =
            new wxTextCtrl(this, 1102, "", wxDefaultPosition, wxSize(100, 140), wxTE_MULTILINE);
        lines->Add(torque_);
        top->Add(lines, 0, wxALL, 6);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(new wxButton(this, 1080, "Save"), 0, wxRIGHT, 6);
        buttons->Add(new wxButton(this, 1081, "Close"));
        top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 6);
        SetSizerAndFit(top);

        // The car types must be loaded before they are counted and listed.
        LoadCarTypes();
        for (int32_t i = 0; i < CarTypeCount(); ++i) {
            qzCarType* type = CarTypeAt(i);
            type->RecomputeBounds();
            // The names are added in index order to an unsorted box, so the selected row is the
            // index for `CarTypeAt`. Sorting the box would make edits land on the wrong car.
            cars_->Append(ToWx(type->name));
        }
        // With no car types there is nothing to select, and the fields stay empty.
        if (CarTypeCount() > 0) {
            cars_->SetSelection(0);
            ShowCar(0);
        }
        cars_->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) {
            // The order matters: the fields still hold the previous car's values, and `ReadBack`
            // stores them in the car `shown_` names. With `shown_` changed first, they would
            // overwrite the newly chosen car.
            ReadBack();
            shown_ = cars_->GetSelection();
            ShowCar(shown_);
        });
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                // Reading back first makes the saved file hold what the fields show, not the
                // values from the last change of car.
                ReadBack();
                if (qzCarType* type = CarTypeAt(shown_)) {
                    type->SaveBinary();
                }
            },
            1080);
        Bind(
            wxEVT_BUTTON,
            [this](wxCommandEvent&) {
                ReadBack();
                // For a top-level window the toolkit puts off the deletion until pending events
                // are handled, so the dialog may call this from its own handler.
                Destroy();
            },
            1081);
        // Enter and Escape do nothing.
        Bind(wxEVT_CHAR_HOOK, [](wxKeyEvent& event) {
            if (event.GetKeyCode() != WXK_ESCAPE && event.GetKeyCode() != WXK_RETURN) {
                // `Skip` passes the key on. Without it the hook would swallow all typing in the
                // fields.
                event.Skip();
            }
        });
        // The window's own close button ends the dialog without `ReadBack`, unlike the Close
        // button above. `Destroy` is needed because a modeless dialog would otherwise only be
        // hidden and stay in memory.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Destroy(); });
    }

private:
    // Fills the fields from one car and leaves `shown_` alone, so the caller must keep the two in
    // step.
    void ShowCar(int32_t index) {
        qzCarType* type = CarTypeAt(index);
        if (type == nullptr) {
            return;
        }
        for (size_t i = 0; i < floats_.size(); ++i) {
            // `ChangeValue` sets the text without sending a text event, where `SetValue` would
            // send one for every field.
            floats_[i]->ChangeValue(FloatText6(type->*kCarFloats[i].field));
        }
        traffic_->ChangeValue(wxString::Format("%d", static_cast<int>(type->trafficMultiplier)));
        parked_->ChangeValue(wxString::Format("%d", static_cast<int>(type->parkedMultiplier)));
        class_->ChangeValue(wxString::Format("%d", type->vehicleClass));
        gears_->ChangeValue(ToWx(FormatValueLines(type->gearRatios, "%.3f")));
        torque_->ChangeValue(ToWx(FormatValueLines(type->torqueCurve, "%.0f")));
    }

    // The shown values into the car type shown so far; a field that is no number keeps its
    // old value (and says so).
    void ReadBack() {
        qzCarType* type = CarTypeAt(shown_);
        if (type == nullptr) {
            return;
        }
        for (size_t i = 0; i < floats_.size(); ++i) {
            // Starts from the car's present value, and the result is stored only on success. A
            // refused field does not end the loop, so the remaining fields are still taken; this
            // differs from the mission dialog, which stops at the first.
            float value = type->*kCarFloats[i].field;
            if (ReadFloat(floats_[i], value)) {
                type->*kCarFloats[i].field = value;
            }
        }
        // The three integer fields share this variable. Each stores it only after its own
        // successful read, so a refused field cannot pass on its neighbour's number.
        int32_t value = 0;
        if (ReadInt(traffic_, value)) {
            type->trafficMultiplier = static_cast<float>(value);
        }
        if (ReadInt(parked_, value)) {
            type->parkedMultiplier = static_cast<float>(value);
        }
        if (ReadInt(class_, value)) {
            type->vehicleClass = value;
        }
        // The two multi-line texts are applied on every read-back, even when a number field above
        // was refused. The torque curve is replaced as a whole by what its text holds.
        ApplyGearText(*type, FromWx(gears_->GetValue()));
        type->torqueCurve = ParseValueLines(FromWx(torque_->GetValue()));
    }

    wxComboBox* cars_;
    std::vector<wxTextCtrl*> floats_;
    wxTextCtrl *traffic_, *parked_, *class_, *gears_, *torque_;
    // The index of the car whose values are in the fields. The combo box cannot serve for this,
    // because its selection has already moved on when the change event arrives.
    int32_t shown_ = 0;
};

}  // namespace

// Has to run before the editor asks for the mission dialog through the installed object.
void InstallMissionDialogs() {
    SetMissionDialogs(&g_MissionDialogs);
}

void OpenCarSettingsDialog() {
    // No `delete` belongs to this `new`: the dialog removes itself through `Destroy` when it is
    // closed. Each call opens a further dialog of its own.
    auto* dialog = new qzCarSettingsDialog;
    dialog->Show(true);
}
