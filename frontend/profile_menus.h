// The profile menus: the list of saved profiles ("Misc\*.ZRW"), and creating, loading and
// deleting one; the difficulty a new career starts with.
//
//     <qzMultiList><Items Func="qzProfiles" Template="Profile_Template.qzMenu"/>
//       <Ref Func="qzProfiles" SelectedColor="1,0.8,0.25,1"/></qzMultiList>
//     <Text Func="qzProfileName"/>  <Clicked Func="qzCreateProfile"/>  <Clicked
//     Func="qzLoadProfile"/> <Clicked Func="qzDifficulty" Val="2"/>
//
// One profile is selected at a time: the list's choice or the profile just created
// ("Misc\<name>.ZRW"). Creating takes the name typed in the profile-name field, starts a new
// career for the first free file name ("Misc\<name>.ZRW", then "Misc\<name>_2.ZRW" up to _99)
// with the chosen difficulty, and shows "Main.qzMenu"; nothing is written until the career is
// saved. Loading replaces the career with the selected profile's. Deleting removes the selected
// profile's file. `LOADPROFILEFUNCTIONS` registers the functions (a later run registers nothing
// new) and fills the name field with the user's login name.
//
// Decisions:
// - When every file name up to "_99" is taken the creation is refused with a console line: a
//   taken name would load, and later overwrite, another player's profile.
// - Deleting removes the file the career saves to (the write folder's "Misc\<name>.ZRW") and only
//   a selected "Misc\*.ZRW" name; a failed removal is reported on the console.
// - A list template that gives no element stops the rebuild with a console line.
// - The delete button's colour when a profile is selected is left as it is (the element list
//   that the original counted has no counterpart here).
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/functions/text_field.h"
#include "menu/menu_messages.h"

class qzEngine;

// The selected profile's path ("Misc\<file name>"); empty when none is selected.
qzSharedString& SelectedProfilePath();
// The difficulty a new profile receives (1.0 at start).
float& ChosenDifficulty();

class qzProfiles : public qzEntity {
    QZ_CLASS(qzProfiles, qzEntity, QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzCreateProfile : public qzEntity {
    QZ_CLASS(qzCreateProfile, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    void OnClicked(qzMenuMessage* payload);
};

class qzLoadProfile : public qzEntity {
    QZ_CLASS(qzLoadProfile, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

class qzDeleteProfile : public qzEntity {
    QZ_CLASS(qzDeleteProfile, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnEnabled(qzMenuEnabledMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

// The name typed for a new profile; a confirmed entry does nothing of its own.
class qzProfileName : public qzTextField {
    QZ_CLASS(qzProfileName, qzTextField, QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void OnTextChanged(qzTextChangedMsg*) {}
};

class qzDifficulty : public qzEntity {
    QZ_CLASS(qzDifficulty, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    void OnClicked(qzMenuMessage* payload);
    void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    void OnColor(qzMenuColorMsg* payload);
};

// The program's profile-name field.
qzProfileName& ProfileNameField();

// What LOADPROFILEFUNCTIONS does.
void LoadProfileFunctions();
void RegisterProfileCommands(qzEngine& engine);
// Shut-down and tests: every object out of the registry, the made ones deleted.
void ReleaseProfileFunctions();
