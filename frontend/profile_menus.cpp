/*
 * Backs the profile screens with menu functions that share two pieces of state: the selected
 * profile path and the chosen difficulty. A list rebuild turns the profile files into rows whose
 * internal names are their paths; picking a row stores its path, which loading, deleting and the
 * enabled and colour handlers then read. Creating and loading both replace the career through
 * `ReloadCareerProfile` and then swap the main menu's root. The console command must run first,
 * since it registers the functions and fills the name field.
 */
#include "frontend/profile_menus.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/disk_stream.h"
#include "foundation/file_system.h"
#include "frontend/career/career.h"
#include "frontend/career/profile_file.h"
#include "menu/button.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_function_set.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/text_button.h"
#include "platform/os/file.h"
#include "platform/os/user_folders.h"
#include "race/session/game_entry.h"

#include <memory>
#include <vector>

namespace {

constexpr qzColour kGrey{0.5f, 0.5f, 0.5f, 1.0f};

bool ProfileSelected() {
    return !SelectedProfilePath().IsEmpty();
}

// "SelectedColor" of the binding over the colour (its empty text when missing).
void SetSelectedColour(qzMenuColorMsg* payload) {
    LerpColorFromText(payload, payload->parameters.Get(u"SelectedColor").Text(), 1.0f);
}

// A row's first child when it is a text element (the row itself when it is one).
qzTextButton* FirstText(qzGameMenuItem* row) {
    // A panel is replaced by its first child before the type test, so a text element further down
    // the panel is not found. The result is null for a null row, an empty panel or a first child
    // of another type, and callers must test it.
    if (row == nullptr) {
        return nullptr;
    }
    if (row->IsKindOf(qzPanel::kTypeId)) {
        const std::vector<qzGameMenuItem*>& children = static_cast<qzPanel*>(row)->children;
        row = children.empty() ? nullptr : children.front();
    }
    return row != nullptr && row->IsKindOf(qzTextButton::kTypeId) ? static_cast<qzTextButton*>(row)
                                                                  : nullptr;
}

// The first root element of "Main.qzMenu" becomes the main menu's root.
void ShowMainMenu() {
    if (g_RootMenu == nullptr) {
        ConsolePrintf(&g_Console, "Main.qzMenu cannot be shown: there is no main menu");
        return;
    }
    // When the file gives no element the old root stays, so the screen remains usable.
    if (qzGameMenuItem* root = LoadMenuElement(u"Main.qzMenu", true, qzPropertyList())) {
        g_RootMenu->root = root;
    }
}

void SetFieldText(const qzSharedString& text) {
    // Text and cursor are set together: a cursor left from a longer text would lie past the end of
    // the new one.
    ProfileNameField().editBuffer.text = text;
    ProfileNameField().editBuffer.cursor = text.Length();
}

// The functions LOADPROFILEFUNCTIONS makes, in its order. The name field is not among them: it
// holds the typed text, so it is the program's one field (`ProfileNameField`), registered beside
// them.
constexpr qzMenuFunctionEntry kProfileFunctions[] = {
    MenuFunctionEntry<qzProfiles>(), MenuFunctionEntry<qzCreateProfile>(),
    MenuFunctionEntry<qzDeleteProfile>(), MenuFunctionEntry<qzLoadProfile>(),
    MenuFunctionEntry<qzDifficulty>()};

qzMenuFunctionSet& ProfileFunctions() {
    // Built on first use and kept for the whole run, so registering and releasing work on the same
    // set.
    static qzMenuFunctionSet functions;
    return functions;
}

class qzLoadProfileFunctionsCommand final : public qzConsoleCommand {
public:
    qzLoadProfileFunctionsCommand() : qzConsoleCommand(u"LOADPROFILEFUNCTIONS") {}
    void Execute(const qzSharedString&) override { LoadProfileFunctions(); }
};

}  // namespace

qzSharedString& SelectedProfilePath() {
    static qzSharedString path;
    return path;
}

float& ChosenDifficulty() {
    // Kept apart from the career because the player can choose a difficulty before any career
    // exists; `qzCreateProfile` copies it into the new one.
    static float difficulty = 1.0f;
    return difficulty;
}

qzProfileName& ProfileNameField() {
    static qzProfileName field;
    return field;
}

// Brings the existing rows to the number of files instead of rebuilding them all. Surplus rows are
// deleted from the end, missing ones are loaded from the template, and then every row is given its
// path and text again, because a new or removed file can shift the names between rows.
void qzProfiles::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (payload->rows == nullptr) {
        return;
    }
    MountWriteFolderSource();  // where profiles are saved
    // Each file once, however many sources show it, without its folder.
    std::vector<qzSharedString> names = FindDistinctFiles(u"Misc\\*.ZRW");
    for (qzSharedString& name : names) {
        // For "Misc\Anna.ZRW" the backslash is at 4 and the length is 13, so Mid(5, 8) leaves
        // "Anna.ZRW".
        const int32_t slash = name.FindLastChar(u'\\', 1, name.Length() - 1);
        if (slash >= 0) {
            name = name.Mid(slash + 1, name.Length() - slash - 1);
        }
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    while (rows.size() > names.size()) {
        delete rows.back();
        rows.pop_back();
    }
    qzVariable& parameter = payload->parameters.Get(u"Template");
    const qzSharedString templateName =
        parameter.IsDefined() ? parameter.Text() : qzSharedString(u"Profile_Template.qzMenu");
    while (rows.size() < names.size()) {
        qzGameMenuItem* row = LoadMenuElement(templateName, false, qzPropertyList());
        if (row == nullptr) {
            ConsolePrintf(&g_Console, "The profile list has no row: %ls gives no element",
                          templateName.CStr());
            break;
        }
        ReleaseMenuRoot(row);  // the list owns its rows
        if (row->IsKindOf(qzPanel::kTypeId)) {
            auto* panel = static_cast<qzPanel*>(row);
            // The row is not in the list yet, so size() is its own index: the first row stays
            // where the template puts it and the third moves down by two heights.
            panel->y += static_cast<float>(rows.size()) * panel->height;
        }
        qzAddMenuFuncMsg add;
        add.eventName = u"Clicked";
        // The row's click is bound to the list item itself, not to this function object.
        add.function = payload->item;
        SendAddMenuFunc(row, &add, 0);
        rows.push_back(row);
    }
    // Both bounds are needed: a template that gave no element leaves fewer rows than names.
    for (size_t i = 0; i < rows.size() && i < names.size(); ++i) {
        // The name keeps its four-character extension.
        const qzSharedString& name = names[i];
        rows[i]->internalName = FormatString(u"Misc\\%ls", name.CStr());
        if (qzTextButton* text = FirstText(rows[i])) {
            // "Anna.ZRW" has 8 characters, so the first 4, "Anna", are shown. The max keeps the
            // count from going negative.
            text->SetText(name.Mid(0, std::max(0, name.Length() - 4)));
        }
    }
}

void qzProfiles::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row == nullptr) {
        return;
    }
    // The internal name is the full path written by `OnUpdateItems`, so it can go to loading and
    // deleting unchanged. The row's text also goes into the name field, where a following create
    // would start from it.
    SelectedProfilePath() = payload->row->internalName;
    if (qzTextButton* text = FirstText(payload->row)) {
        SetFieldText(text->GetKeyText());
    }
}

void qzProfiles::OnColor(qzMenuColorMsg* payload) {
    if (payload->item != nullptr &&
        payload->item->internalName.EqualsNoCase(SelectedProfilePath())) {
        SetSelectedColour(payload);
    }
}

// Searches for a free file name before it touches the selection or the career, so a refusal leaves
// both as they were. The name field, however, has been emptied by then.
void qzCreateProfile::OnClicked(qzMenuMessage*) {
    const qzSharedString typed = ProfileNameField().editBuffer.text;
    if (typed.IsEmpty()) {
        return;
    }
    const qzSharedString name = typed.Trim();
    SetFieldText(qzSharedString(u""));
    qzSharedString path = FormatString(u"Misc\\%ls.ZRW", name.CStr());
    // The write folder must be mounted before the FileExists tests, so that profiles saved there
    // count as taken.
    MountWriteFolderSource();
    // If Misc\Anna.ZRW exists, counter 2 tries Misc\Anna_2.ZRW, and so on. When _99 is taken too,
    // the counter reaches 100 and the creation is refused.
    for (int32_t counter = 2; FileExists(path); ++counter) {
        if (counter > 99) {
            ConsolePrintf(&g_Console,
                          "^1No profile is created: Misc\\%ls.ZRW and its numbered names up to "
                          "_99 are all taken",
                          name.CStr());
            return;
        }
        path = FormatString(u"Misc\\%ls_%d.ZRW", name.CStr(), static_cast<int>(counter));
    }
    SelectedProfilePath() = path;
    ReloadCareerProfile(path);
    // Set after the reload, which replaces the career's contents. The player name is the typed one
    // without the number, so the file Anna_2.ZRW still belongs to "Anna".
    if (g_Career != nullptr) {
        g_Career->playerName = name;
        g_Career->difficulty = ChosenDifficulty();
    }
    ShowMainMenu();
}

void qzLoadProfile::OnClicked(qzMenuMessage*) {
    // Repeats the test of `OnEnabled`, so a click that arrives without a selection does nothing.
    if (!ProfileSelected()) {
        return;
    }
    ReloadCareerProfile(SelectedProfilePath());
    ShowMainMenu();
}

void qzLoadProfile::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = ProfileSelected() ? 1 : 0;
}

void qzLoadProfile::OnColor(qzMenuColorMsg* payload) {
    if (!ProfileSelected()) {
        payload->colour = kGrey;
    }
}

void qzDeleteProfile::OnClicked(qzMenuMessage*) {
    // Copied before the selection is cleared, as the accessor returns a reference. Clearing comes
    // first, so even a refused or failed removal leaves nothing selected and disables the load and
    // delete buttons.
    const qzSharedString path = SelectedProfilePath();
    SelectedProfilePath() = u"";
    // Only a profile of the list: a name in Misc with the profile extension.
    if (path.Length() < 9 || !path.Mid(0, 5).EqualsNoCase(u"Misc\\") ||
        !path.Mid(path.Length() - 4, 4).EqualsNoCase(u".ZRW") ||
        path.Mid(5, path.Length() - 5).FindLastChar(u'\\', 1, path.Length() - 6) >= 0) {
        return;
    }
    qzHostWriteTarget target;
    if (!ResolveWriteTarget(path, target)) {
        return;
    }
    // With an empty folder the relative path is used alone; joining it with "/" would turn it into
    // an absolute path.
    const std::string host =
        target.folder.empty() ? target.relative : target.folder + "/" + target.relative;
    if (!qz::platform::RemoveFile(host)) {
        ConsolePrintf(&g_Console, "^1The profile %ls could not be deleted", path.CStr());
    }
}

void qzDeleteProfile::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = ProfileSelected() ? 1 : 0;
}

void qzDeleteProfile::OnColor(qzMenuColorMsg* payload) {
    if (!ProfileSelected()) {
        payload->colour = kGrey;
    }
}

// Stores the value in both places: the chosen difficulty for the next new profile and, if there is
// one, the current career.
void qzDifficulty::OnClicked(qzMenuMessage* payload) {
    const float value = static_cast<float>(payload->parameters.Get(u"Val").GetInt(0));
    ChosenDifficulty() = value;
    if (g_Career != nullptr) {
        g_Career->difficulty = value;
    }
}

void qzDifficulty::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    // The current career's own difficulty takes precedence over the chosen one. The text has two
    // decimals, so 1.0 gives "1.00".
    const float difficulty = g_Career != nullptr ? g_Career->difficulty : ChosenDifficulty();
    payload->selection = FormatString(u"%.2f", static_cast<double>(difficulty));
}

void qzDifficulty::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (payload->row == nullptr) {
        return;
    }
    // The row's internal name is the number itself, and a row without a name counts as 0. Unlike a
    // click's "Val", it can hold a fraction.
    const float value =
        payload->row->internalName.IsEmpty() ? 0.0f : payload->row->internalName.ToFloat();
    ChosenDifficulty() = value;
    if (g_Career != nullptr) {
        g_Career->difficulty = value;
    }
}

void qzDifficulty::OnColor(qzMenuColorMsg* payload) {
    // An exact comparison is enough because a click stores the same whole number converted the
    // same way. A fraction chosen from a list, such as 1.5, highlights none of these buttons.
    if (static_cast<float>(payload->parameters.Get(u"Val").GetInt(0)) == ChosenDifficulty()) {
        SetSelectedColour(payload);
    }
}

void LoadProfileFunctions() {
    ProfileFunctions().RegisterMissing(kProfileFunctions);
    RegisterMenuFunction(&ProfileNameField());
    // Every run of the command refills the field, so it replaces a name that is being typed.
    SetFieldText(NewCareerPlayerName(qz::platform::UserName()));
    qzProfileName& field = ProfileNameField();
    field.minimumCharacters = 3;
    field.maximumCharacters = 32;
    field.maximumWidth = 110.0f;
}

void RegisterProfileCommands(qzEngine& engine) {
    // Static because the engine is given its address and uses it after this function returns.
    static qzLoadProfileFunctionsCommand command;
    engine.AddCommand(&command);
}

void ReleaseProfileFunctions() {
    // Only this field's own entry is removed; another object registered under the same type stays.
    // The field is a static object, so it is unregistered but not deleted, unlike the functions in
    // the set.
    if (FindMenuFunction(qzProfileName::kTypeId) == &ProfileNameField()) {
        UnregisterMenuFunction(qzProfileName::kTypeId);
    }
    ProfileFunctions().Release();
}
