/*
 * Connects menu elements to configuration variables through messages: an element asks for a
 * selection, value or colour, and the handler looks up the variable named by that element's
 * internal name. Edits travel back the same way and end in MarkChanged, which reaches the one
 * registered tracker. The tracker's clicks then save, reload or leave the options, depending on
 * its changed and tracking flags. Beside this stand helpers that build and find list rows, and a
 * selector that holds a chosen row back until a click confirms it.
 */
#include "frontend/options/config_func.h"

#include "app/command_queue.h"
#include "foundation/console.h"
#include "foundation/startup_switches.h"
#include "menu/button.h"
#include "menu/list_box.h"
#include "menu/live_menu.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"
#include "menu/text_button.h"

namespace {

qzConfigChanged* g_Tracker = nullptr;

// The variable an element names: its internal name; empty without an element.
qzSharedString VariableName(const qzGameMenuItem* element) {
    return element ? element->internalName : qzSharedString();
}

bool IntParameter(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).GetInt(0) != 0;
}

// Sets the variable and marks the options changed when its text is another afterwards: a list
// announces its initial selection when it is built, which is no edit.
void WriteOption(const qzSharedString& name, const qzSharedString& text) {
    // The old text has to be taken before Set. The new one is read back instead of trusting the
    // argument, so a write that leaves the variable at its old text is no edit. Case is ignored:
    // going from "high" to "HIGH" marks nothing.
    const qzSharedString before = g_Variables.Get(name).Text();
    g_Variables.Set(name, text);
    if (g_Variables.Get(name).Text().DiffersNoCase(before)) {
        qzConfigFunc::MarkChanged();
    }
}

}  // namespace

qzConfigChanged* ConfigChangeTracker() {
    return g_Tracker;
}

void SetConfigChangeTracker(qzConfigChanged* tracker) {
    g_Tracker = tracker;
}

qzGameMenuItem* AppendTemplateRow(qzMenuItemUpdateItemsMsg* payload,
                                  const qzSharedString& templateName, float offsetX, float offsetY,
                                  const qzPropertyList& properties, bool bindClicked) {
    qzGameMenuItem* row = LoadMenuElement(templateName, false, properties);
    if (!row) {
        return nullptr;
    }
    // The list owns its rows, not the loader's register of menu roots.
    ReleaseMenuRoot(row);
    AppendListRow(payload, row, offsetX, offsetY, bindClicked);
    return row;
}

void AppendListRow(qzMenuItemUpdateItemsMsg* payload, qzGameMenuItem* row, float offsetX,
                   float offsetY, bool bindClicked) {
    // Counted before the row is added, so the first row is not moved. With offsetY 24 the third
    // row finds two rows before it and moves down by 48.
    const auto n = static_cast<float>(payload->rows->size());
    // Only buttons are moved; a row of another kind is appended where its template put it.
    if (row->IsKindOf(qzButton::kTypeId)) {
        auto* button = static_cast<qzButton*>(row);
        button->x += offsetX * n;
        button->y += offsetY * n;
    }
    if (bindClicked) {
        qzAddMenuFuncMsg add;
        add.eventName = u"Clicked";
        // The list itself becomes the function for the row's "Clicked" event, which is how it
        // hears of a click on one of its rows.
        add.function = payload->item;
        SendAddMenuFunc(row, &add, 0);
    }
    payload->rows->push_back(row);
}

void ShowRowText(qzGameMenuItem* row, const qzSharedString& text) {
    qzGameMenuItem* shown = row;
    // Only the first child is looked at. A panel whose text element comes later in its children
    // shows no new text.
    if (row->IsKindOf(qzPanel::kTypeId) && !static_cast<qzPanel*>(row)->children.empty()) {
        shown = static_cast<qzPanel*>(row)->children.front();
    }
    if (shown->IsKindOf(qzTextButton::kTypeId)) {
        static_cast<qzTextButton*>(shown)->SetText(text);
    }
}

// The result points into the list itself: changes made through it change the list, and it must not
// be kept longer than the list lives.
std::vector<qzGameMenuItem*>* ListRows(qzGameMenuItem* list) {
    if (!list) {
        return nullptr;
    }
    if (list->IsKindOf(qzMultiList::kTypeId)) {
        return &static_cast<qzMultiList*>(list)->Rows();
    }
    if (list->IsKindOf(qzListBox::kTypeId)) {
        return &static_cast<qzListBox*>(list)->Rows();
    }
    return nullptr;
}

qzSharedString* ListContentKey(qzGameMenuItem* list) {
    if (!list) {
        return nullptr;
    }
    if (list->IsKindOf(qzMultiList::kTypeId)) {
        return &static_cast<qzMultiList*>(list)->contentKey;
    }
    if (list->IsKindOf(qzListBox::kTypeId)) {
        return &static_cast<qzListBox*>(list)->contentKey;
    }
    return nullptr;
}

bool qzConfigWatcher::OnChanged(const qzSharedString&, const qzSharedString& text) {
    // An empty std::function throws when called, so a watcher made without one answers true
    // instead.
    return apply_ ? apply_(text) : true;
}

// --- qzConfigFunc ----------------------------------------------------------------------------

void qzConfigFunc::MarkChanged() {
    // While tracking is off the flag is left as it is, neither set nor cleared.
    if (g_Tracker && g_Tracker->tracking) {
        g_Tracker->changed = true;
    }
}

void qzConfigFunc::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    const qzSharedString name = VariableName(payload->item);
    payload->selection = name.IsEmpty() ? qzSharedString() : g_Variables.Get(name).Text();
}

void qzConfigFunc::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (!payload->row || !payload->item || payload->item->internalName.IsEmpty()) {
        return;
    }
    // A hand-made choice leaves the current video preset (the list announcing the value it
    // shows is none).
    const qzSharedString& name = payload->item->internalName;
    // This comparison must come before WriteOption. Afterwards the variable would already hold the
    // row's name and the preset would never be left.
    if (IntParameter(payload->parameters, u"AffectPreset") &&
        g_Variables.Get(name).Text().DiffersNoCase(payload->row->internalName)) {
        // Set directly, so leaving the preset does not mark the options changed by itself; the
        // write of the option below decides that.
        g_Variables.Set(u"VideoPreset", u"-1");
    }
    WriteOption(name, payload->row->internalName);
}

void qzConfigFunc::OnValue(qzMenuValueMsg* payload) {
    const qzSharedString name = VariableName(payload->item);
    payload->value = name.IsEmpty() ? 0.0f : g_Variables.Get(name).GetFloat(0.0f);
}

void qzConfigFunc::OnValueChanged(qzMenuItemValueChangedMsg* payload) {
    const qzSharedString name = VariableName(payload->item);
    if (name.IsEmpty()) {
        return;
    }
    // A slider reports its value on every frame it is drawn: only another value is an edit.
    const qzSharedString before =
        FormatString(u"%f", static_cast<double>(g_Variables.Get(name).GetFloat(0.0f)));
    const qzSharedString text = FormatString(u"%f", static_cast<double>(payload->value));
    g_Variables.Set(name, text);
    if (text.DiffersNoCase(before)) {
        MarkChanged();
    }
}

void qzConfigFunc::OnColor(qzMenuColorMsg* payload) {
    qzMenuEnabledMsg query;
    query.parameters = payload->parameters;
    query.item = payload->item;
    // The question goes to this object itself, so a derived class that handles qzMenuEnabled gives
    // the answer. The element and its parameters are passed on because the answer may depend on
    // them. This class has no such handler, and the query then keeps its initial value.
    SendMessageTo(this, qzMessages::qzMenuEnabled, &query, 0);
    if (!query.enabled) {
        payload->colour.r *= 0.5f;
        payload->colour.g *= 0.5f;
        payload->colour.b *= 0.5f;
    }
}

// --- qzConfigChanged -------------------------------------------------------------------------

void qzConfigChanged::OnColor(qzMenuColorMsg* payload) {
    bool shown = changed;
    if (IntParameter(payload->parameters, u"Not")) {
        shown = !shown;
    }
    if (!shown) {
        payload->colour.a = 0.0f;
    }
}

void qzConfigChanged::OnEnabled(qzMenuEnabledMsg* payload) {
    payload->enabled = changed ? 1 : 0;
}

// The parameters are tested in a fixed order and the first non-zero one decides, so a click with
// both "SAVE" and "LOAD" only saves. A click with none of the four is taken as leaving the
// options.
void qzConfigChanged::OnClicked(qzMenuMessage* payload) {
    const qzPropertyList& parameters = payload->parameters;
    if (IntParameter(parameters, u"SAVE")) {
        // WriteConfig reports a failed write itself; the changes stay unsaved then.
        if (g_Variables.WriteConfig(g_SavedConfigFileName)) {
            changed = false;
        }
        return;
    }
    if (IntParameter(parameters, u"LOAD")) {
        if (!g_CommandQueue.LoadFile(g_SavedConfigFileName, false)) {
            ConsolePrintf(&g_Console, "^1The options were not taken back: %ls is missing",
                          g_SavedConfigFileName.CStr());
            return;
        }
        // The flag is cleared only after the queue has run, so marks set by the commands that
        // restore the variables are dropped too.
        g_CommandQueue.Run();
        changed = false;
        return;
    }
    if (IntParameter(parameters, u"NOTRACKCHANGES")) {
        tracking = false;
        return;
    }
    if (IntParameter(parameters, u"TRACKCHANGES")) {
        backgroundMenu = parameters.Get(u"Background").Text();
        // Turning tracking on does not reset the changed flag. In this class only a successful
        // save or load clears it, so edits left unsaved earlier still count.
        tracking = true;
        return;
    }
    // Leaving the options: unsaved changes bring up the "Link" menu, else the background one.
    if (!changed) {
        // With nothing unsaved no menu is pushed. Tracking ends only if the click names a "Link";
        // without one it goes on.
        if (parameters.Contains(u"Link")) {
            tracking = false;
        }
        return;
    }
    const qzSharedString menu =
        parameters.Contains(u"Link") ? parameters.Get(u"Link").Text() : backgroundMenu;
    if (payload->stack) {
        PushMenuByName(menu, payload->stack);
    }
    // Only tracking ends here. The changed flag stays set, so elements bound to the tracker still
    // show that something is unsaved.
    tracking = false;
}

// --- qzMultiListSelectFunc -------------------------------------------------------------------

void qzMultiListSelectFunc::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    std::vector<qzGameMenuItem*>* rows = ListRows(payload->item);
    // The pending row is kept by name as well: a list made anew (its dialog closed and opened
    // again) finds it again by that name, and a list without that row starts afresh, so the
    // object never reaches a row that was deleted with its list.
    if (pending && rows) {
        qzGameMenuItem* found = nullptr;
        for (qzGameMenuItem* row : *rows) {
            // Only the pointers are compared: the pending row may already be deleted and must not
            // be read. Identity is tried before the name, so among rows of the same name the one
            // really chosen wins.
            if (row == pending) {
                found = row;
                break;
            }
        }
        for (size_t i = 0; !found && i < rows->size(); ++i) {
            if ((*rows)[i]->internalName.EqualsNoCase(pendingName)) {
                found = (*rows)[i];
            }
        }
        pending = found;
    }
    if (!pending && rows && !rows->empty()) {
        pending = rows->front();
        const qzSharedString variable = payload->parameters.Get(u"Var").Text();
        if (!variable.IsEmpty()) {
            const float value = g_Variables.Get(variable).GetFloat(0.0f);
            for (qzGameMenuItem* row : *rows) {
                // Compared as numbers, so a variable holding "2.000000" picks the row "2". The
                // first equal row wins; if none is equal, the first row of the list stays pending.
                if (row->internalName.ToFloat() == value) {
                    pending = row;
                    break;
                }
            }
        }
        pendingName = pending->internalName;
    }
    // The name counts only while a row is pending. After a search that found nothing in an empty
    // list, pendingName still holds the old name, but the answer is empty.
    payload->selection = pending ? pendingName : qzSharedString();
}

void qzMultiListSelectFunc::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    pending = payload->row;
    pendingName = pending ? pending->internalName : qzSharedString();
    // With "ClickOnChange" the row is clicked as soon as it is selected, and it stays pending. The
    // menu stack is passed along for the row's own click functions.
    if (pending && IntParameter(payload->parameters, u"ClickOnChange")) {
        qzMenuClickedMsg click(payload->stack);
        click.item = pending;
        SendMessageTo(pending, qzMessages::qzMenuClicked, &click, 0);
    }
}

void qzMultiListSelectFunc::OnColor(qzMenuColorMsg* payload) {
    // Matched by name, so the pending pointer is only tested for null and never followed. Any
    // element of that name asking this object gets the colour, whichever list it is in.
    if (pending && payload->item && payload->item->internalName.EqualsNoCase(pendingName)) {
        LerpColorFromText(payload, payload->parameters.Get(u"SelectedColor").Text(), 1.0f);
    }
}

void qzMultiListSelectFunc::OnClicked(qzMenuMessage* payload) {
    if (!pending) {
        return;
    }
    // Only the value 1 drops the row; any other number, such as 2, still forwards the click.
    if (payload->parameters.Get(u"Flush").GetInt(0) != 1) {
        SendMessageTo(pending, qzMessages::qzMenuClicked, payload, 0);
    }
    // The row is not touched after the click was sent, since its handlers may have closed the menu
    // that owned it. Clearing both fields makes a second click do nothing until another row is
    // pending.
    pending = nullptr;
    pendingName = qzSharedString();
}
