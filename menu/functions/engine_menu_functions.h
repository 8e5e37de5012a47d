// The engine's built-in menu functions, and the dialog-stack functions they share.
//
// Every menu file may bind these by class name ("Func"): links that push and pop menus, stack
// functions that clear, trim and reorder the dialog stack, console commands, activation of the
// clicked element, language and random texts, pointer-following, sliding, scaling, list
// scrolling, automatic clicks and web links. `RegisterEngineMenuFunctions` makes one instance of
// each class at start-up and enters it in the menu-function registry, in a fixed order; the
// instances live until the process ends (`UnregisterEngineMenuFunctions` takes them out again
// for tests and shut-down). A function keeps nothing per element: what must last between
// messages lives in maps keyed by the binding's "Name" parameter.
//
//     <Clicked Func="qzRunCommandFunc" Command="PUSHMENU" Args="Options.qzMenu"/>
//     <Clicked Func="qzStackSwapFunc"/>                 <!-- the top two dialogs change places -->
//     <Clicked Func="qzWebLink" URL="https://example.org/"/>
//
// Decisions:
// - Console commands from menus go through the engine's pending command lines and run at the
//   end of the frame, never inside the menu's own dispatch: a command such as POPMENU deletes
//   the menu whose element is still handling the click. A command name holding a blank or a
//   control character is refused, so the line splits back into exactly the command and its
//   arguments.
// - Web links open only http and https addresses, through `xdg-open` started with an argument
//   vector (no shell); the window is minimised afterwards. Tests replace the opener.
// - Functions that act on the main menu's stack ("ForceMenu") say so on the console and do
//   nothing while there is no main menu.
// - Clearing a stack sends nothing to the dialogs it drops, but entries that put themselves on
//   the stack (an editing text field) are deactivated first, so that no field keeps editing
//   off the stack.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"

#include <functional>

// A function with one action, run alike on activation, deactivation and click, so that a menu
// may bind it to whichever of the three events suits the dialog.
class qzMenuActionFunc : public qzEntity {
    QZ_CLASS(qzMenuActionFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate))
public:
    void OnDeactivate(qzMenuMessage* payload) { OnClicked(payload); }
    void OnActivate(qzMenuMessage* payload) { OnClicked(payload); }
    virtual void OnClicked(qzMenuMessage* payload) = 0;
};

class qzPopLinkFunc : public qzMenuActionFunc {
    QZ_CLASS(qzPopLinkFunc, qzMenuActionFunc)
public:
    void OnClicked(qzMenuMessage* payload) override;
};

// Writes "Activate" and "Deactivate" to the console: a probe for menu authors.
class qzDialogFunc : public qzEntity {
    QZ_CLASS(qzDialogFunc, qzEntity, QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate))
public:
    virtual void OnActivate(qzMenuMessage* payload);
    virtual void OnDeactivate(qzMenuMessage* payload);
};

// What loads a script for the menus: the career, built above this folder, installs one.
class qzScriptLoader {
public:
    virtual ~qzScriptLoader() = default;
    // With `reload` the game switches to the script at its next update, else at once.
    virtual void LoadScript(const qzSharedString& script, bool reload) = 0;
};
// Installs the loader (null removes it); not owned.
void SetScriptLoader(qzScriptLoader* loader);

// Loads the script "FileName" through the installed loader, reloading unless "RefreshMap" is 0;
// without a loader a click says that none is built.
class qzLoadScriptFunc : public qzEntity {
    QZ_CLASS(qzLoadScriptFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    virtual void OnClicked(qzMenuMessage* payload);
};

class qzWebLink : public qzEntity {
    QZ_CLASS(qzWebLink, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    virtual void OnClicked(qzMenuMessage* payload);

    // Set by a click with "Cache"; used by clicks without "URL". Empty until then.
    qzSharedString rememberedUrl;
};

// The clicked element activates itself (and so runs its own "Activate" bindings).
class qzActivateFunc : public qzEntity {
    QZ_CLASS(qzActivateFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    virtual void OnClicked(qzMenuMessage* payload);
};

class qzDeactivateFunc : public qzEntity {
    QZ_CLASS(qzDeactivateFunc, qzEntity, QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    virtual void OnClicked(qzMenuMessage* payload);
};

// Removes the stacked dialogs read from the menu file named by "Name" (every dialog when empty).
class qzSelectPopLinkFunc : public qzMenuActionFunc {
    QZ_CLASS(qzSelectPopLinkFunc, qzMenuActionFunc)
public:
    void OnClicked(qzMenuMessage* payload) override;
};

class qzClearStackFunc : public qzMenuActionFunc {
    QZ_CLASS(qzClearStackFunc, qzMenuActionFunc)
public:
    void OnClicked(qzMenuMessage* payload) override;
};

// Exchanges the stack entries at "CurIndex" (default the top) and "ToIndex" (the one below).
class qzStackSwapFunc : public qzMenuActionFunc {
    QZ_CLASS(qzStackSwapFunc, qzMenuActionFunc)
public:
    void OnClicked(qzMenuMessage* payload) override;
};

// Runs the console command "Command" with the arguments "Args" at the end of the frame.
class qzRunCommandFunc : public qzMenuActionFunc {
    QZ_CLASS(qzRunCommandFunc, qzMenuActionFunc)
public:
    void OnClicked(qzMenuMessage* payload) override;
};

// Creates and registers one instance of every built-in function class; repeated calls add
// nothing.
void RegisterEngineMenuFunctions();
// Takes the built-in instances out of the registry (entries of other objects stay).
void UnregisterEngineMenuFunctions();

// Exchanges the entries at "CurIndex" (default n - 1) and "ToIndex" (default n - 2); negative
// positions count as 0, a position at or past the end leaves the stack as it is.
void SwapStackEntries(const qzPropertyList& parameters, qzDialogStack* stack);
// Empties the stack; entries that are no dialogs are deactivated first (see the header note).
void ClearDialogStack(qzDialogStack* stack);
// Deactivates the entries that put themselves on the stack (an editing text field): all but
// dialogs and menu roots. Such an entry leaves the stack when deactivated; one that stays is
// passed over.
void DeactivateSelfPlacedEntries(qzDialogStack* stack);

// Opens an http or https address in the user's browser and minimises the game's window.
// Anything else is refused with a console line; false when nothing was opened.
bool OpenWebLink(const qzSharedString& url);
// Replaces what starts the browser (tests); an empty function restores `xdg-open`.
void SetWebLinkOpener(std::function<bool(const std::string& url)> opener);
