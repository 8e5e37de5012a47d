// Option functions: menu functions that show and change one configuration variable.
//
// The variable is named by the element that asks, never by the function: a list element named
// after the variable whose rows are named after its values (a list "ShadowQuality" with the rows
// "0", "1", "2"), or a slider named after the variable. `qzConfigFunc` shows the variable's
// current text as the list's selection, writes the chosen row's name back, answers sliders with
// the variable read as a float and stores a moved slider's value as "%f" text. Its subclasses
// (frontend/options/option_functions.h) add a test of which values this machine allows, and
// the base draws a row that its class reports disabled at half brightness.
//
//     <qzMultiList><Ref Func="qzShadowQuality" IntName="ShadowQuality"/> ... rows "0", "1", "2"
//     <qzSlider><Range Min="0" Max="1"/><Ref Func="qzMusicVolume" IntName="MusicVolume"/>
//
// `qzConfigChanged` is the change tracker: every option write calls `qzConfigFunc::MarkChanged`,
// which sets its changed flag while tracking is on. Its clicks save the variables to
// "Config.cfg" ("SAVE"), take them back from it ("LOAD"), turn tracking on ("TRACKCHANGES",
// remembering the "Background" menu) or off ("NOTRACKCHANGES"), or leave the options, pushing
// the "Link" menu (else the background menu) when something is unsaved. There is one tracker
// per process, the one LOADOPTIONS makes (`SetConfigChangeTracker`); before it exists marking a
// change does nothing.
//
// `qzMultiListSelectFunc` keeps a pending row of a list until a click confirms it (the click is
// forwarded to the row) or drops it ("Flush" 1). The object is shared, so one pending row serves
// every list bound to it.
//
// Decisions:
// - A save that fails to write "Config.cfg" is reported on the console and leaves the changes
//   marked unsaved, and so does a take-back when "Config.cfg" is missing: nothing was saved or
//   restored, and a later leave click still offers the unsaved-changes menu.
// - A write marks the options changed only when it changes the value (a list's text, a
//   slider's number at six decimals, so "1" and "1.000000" are one value): lists announce their
//   initial selection when they are built and sliders report their value on every frame they
//   are drawn, and neither is an edit (nor is a value the lighting guard turned back). A
//   preset is left ("AffectPreset") only by a choice of another value.
// - A payload without an element reads and writes nothing (no variable has the empty name).
// - The pending row of `qzMultiListSelectFunc` is found again by name in a list made anew (its
//   dialog closed and opened again); a list without a row of that name starts afresh. So the
//   object never reaches a row deleted with its list.
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <functional>

class qzConfigFunc : public qzEntity {
    QZ_CLASS(qzConfigFunc, qzEntity, QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuValue, OnValue),
             QZ_ON(qzMessages::qzMenuItemValueChanged, OnValueChanged),
             QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    virtual void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    virtual void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    virtual void OnValue(qzMenuValueMsg* payload);
    virtual void OnValueChanged(qzMenuItemValueChangedMsg* payload);
    // Halves red, green and blue of an element this object's own class reports disabled.
    virtual void OnColor(qzMenuColorMsg* payload);

    // Sets the tracker's changed flag while it tracks; nothing before LOADOPTIONS.
    static void MarkChanged();
};

class qzConfigChanged : public qzEntity {
    QZ_CLASS(qzConfigChanged, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    // Visible (alpha kept) while changed, or while unchanged with "Not" non-zero; else alpha 0.
    virtual void OnColor(qzMenuColorMsg* payload);
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
    virtual void OnClicked(qzMenuMessage* payload);

    qzSharedString backgroundMenu;
    bool changed = false;
    bool tracking = false;
};

// The process's change tracker, or null; LOADOPTIONS sets it (tests and shut-down clear it).
qzConfigChanged* ConfigChangeTracker();
void SetConfigChangeTracker(qzConfigChanged* tracker);

class qzMultiListSelectFunc : public qzEntity {
    QZ_CLASS(qzMultiListSelectFunc, qzEntity,
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged),
             QZ_ON(qzMessages::qzMenuColor, OnColor), QZ_ON(qzMessages::qzMenuClicked, OnClicked))
public:
    virtual void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    virtual void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
    virtual void OnColor(qzMenuColorMsg* payload);
    virtual void OnClicked(qzMenuMessage* payload);

    qzGameMenuItem* pending = nullptr;
    qzSharedString pendingName;  // the pending row's name, compared without touching the row
};

// The rows of a list element (a multi-row list or a list box); null for other elements.
std::vector<qzGameMenuItem*>* ListRows(qzGameMenuItem* list);
// The content key a list keeps for its items function; null for other elements.
qzSharedString* ListContentKey(qzGameMenuItem* list);

// Appends one row to the asking list's rows: the first element of the menu file `templateName`
// (read without the cache, so every row is its own copy, owned by the list from then on), moved
// by (offsetX, offsetY) times the number of rows before it and, unless `bindClicked` is clear,
// bound to the list for "Clicked". `properties` is the parameter list the file is read with.
// Null, with nothing appended, when the file gives no element.
qzGameMenuItem* AppendTemplateRow(qzMenuItemUpdateItemsMsg* payload,
                                  const qzSharedString& templateName, float offsetX, float offsetY,
                                  const qzPropertyList& properties = qzPropertyList(),
                                  bool bindClicked = true);

// Appends a row the caller made (and the list owns from now on): moved by (offsetX, offsetY)
// times the number of rows before it and, unless `bindClicked` is clear, bound to the list for
// "Clicked".
void AppendListRow(qzMenuItemUpdateItemsMsg* payload, qzGameMenuItem* row, float offsetX,
                   float offsetY, bool bindClicked = true);

// Shows a text on a row: on its first child when it is a panel with children, else on itself;
// only text elements show it.
void ShowRowText(qzGameMenuItem* row, const qzSharedString& text);

// The watcher member of the option classes that apply a value at once: it hands every new text
// of its variable to the function it was made with, whose answer it returns.
class qzConfigWatcher : public qzVariableListener {
public:
    explicit qzConfigWatcher(std::function<bool(const qzSharedString& text)> apply)
        : apply_(std::move(apply)) {}
    bool OnChanged(const qzSharedString& name, const qzSharedString& text) override;

private:
    std::function<bool(const qzSharedString&)> apply_;
};
