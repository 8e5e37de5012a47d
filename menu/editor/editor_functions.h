// The menu functions of the layout inspector's own menu (menu/editor/menu_editor.h).
//
// Each is one registered instance that the editor menu's files bind by class name. They read
// the open editor and the selection (`g_CurrentMenuEditor`, `g_SelectedMenuElement`) and keep
// nothing per element, except the property panel, which remembers whose sheet its list holds:
//
// - `qzMenuEditorTree`: the rows of the element tree, the selection by click, and the selected
//   colour of the selected element's lines ("Template", "OffsetX", "OffsetY", "SelectedColor").
// - `qzMenuEditorRender`: the preview texture, as the picture of an image element.
// - `qzMenuEditorPropertyPanel`: the sheet "Editor\<class name>.qzMenu" of the selected kind.
// - `qzMenuEditorValue`: the text field of the sheets' values; what is typed changes nothing.
// - `qzMenuEditorFunc`: the registered functions that answer the message named by "Type".
// - `qzMenuEditorActiveFunc`: the selected element's click ("qzMenuClicked") or enabled
//   ("qzMenuEnabled") bindings, one row each with its parameters; the row chosen first in a
//   list is remembered (per "Type") until another element is selected.
//
// Rows are made from the "Template" file and belong to their list; a template that cannot be
// loaded stops the row building (the loader said why). Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/functions/text_field.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"

#include <cstdint>

class qzMenuEditorTree : public qzEntity {
    QZ_CLASS(qzMenuEditorTree, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    virtual void OnColor(qzMenuColorMsg* payload);
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    virtual void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzMenuEditorRender : public qzEntity {
    QZ_CLASS(qzMenuEditorRender, qzEntity, QZ_ON(qzMessages::qzMenuImage, OnImage))
public:
    virtual void OnImage(qzMenuImageMsg* payload);
};

class qzMenuEditorPropertyPanel : public qzEntity {
    QZ_CLASS(qzMenuEditorPropertyPanel, qzEntity,
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems))
public:
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);

    // The element whose sheet the list holds; compared, never followed, once it has gone.
    qzGameMenuItem* shownElement = nullptr;
};

class qzMenuEditorValue : public qzTextField {
    QZ_CLASS(qzMenuEditorValue, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    // The edited text while editing; otherwise the element shows its own text.
    void FillText(qzMenuTextMsg* payload) override;
    virtual void OnTextChanged(qzTextChangedMsg* payload);
};

class qzMenuEditorFunc : public qzEntity {
    QZ_CLASS(qzMenuEditorFunc, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    virtual void OnColor(qzMenuColorMsg* payload);
    virtual void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    virtual void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

class qzMenuEditorActiveFunc : public qzEntity {
    QZ_CLASS(qzMenuEditorActiveFunc, qzEntity, QZ_ON(qzMessages::qzMenuColor, OnColor),
             QZ_ON(qzMessages::qzMenuItemInitSelection, OnInitSelection),
             QZ_ON(qzMessages::qzMenuItemUpdateItems, OnUpdateItems),
             QZ_ON(qzMessages::qzMenuItemSelectionChanged, OnSelectionChanged))
public:
    virtual void OnColor(qzMenuColorMsg* payload);
    virtual void OnInitSelection(qzMenuItemInitSelectionMsg* payload);
    virtual void OnUpdateItems(qzMenuItemUpdateItemsMsg* payload);
    virtual void OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload);
};

// The binding row chosen in a list, by the list's "Type"; emptied when the property panel sees
// a newly selected element.
int32_t ChosenBindingRow(const qzSharedString& type);  // -1 when none
void ForgetChosenBindingRows();

// The answer is always empty: a function list marks no row as chosen.
qzSharedString GetBindingKeyText(const qzSharedString& key);
// With mode 1 the field first takes the value; the text is the field as "%.2f", resp. "%d".
void FormatFloatField(qzSharedString& text, float& field, int32_t mode, float value);
void FormatIntField(qzSharedString& text, int32_t& field, int32_t mode, int32_t value);
