/*
 * Supplies the rows, texts and colours of an inspector that shows a menu's element tree, the
 * selected element's property sheet, and the functions and bindings for a message type. Choosing a
 * tree row writes `g_SelectedMenuElement`, which the sheet, its value fields and the binding lists
 * then read. `ChosenRows` holds the chosen row of each binding list and is cleared when the
 * property panel notices another selection. On an update, lists reuse the rows they have, delete
 * the surplus from the end and load what is missing from a template.
 */
#include "menu/editor/editor_functions.h"

#include "foundation/containers.h"
#include "menu/button.h"
#include "menu/editor/menu_editor.h"
#include "menu/menu_function.h"
#include "menu/menu_loader.h"
#include "menu/panel.h"
#include "menu/text_button.h"

#include <map>
#include <string_view>

namespace {

using RowIndexMap = std::map<qzSharedString, int32_t, qzNameLess>;

// Maps a binding list's "Type" to the index of its chosen row. The map is made on first use and
// outlives the messages, since one message stores a choice and later ones read it.
RowIndexMap& ChosenRows() {
    static RowIndexMap rows;
    return rows;
}

const qzSharedString& TextParameter(const qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).Text();
}

// The index-th child of a row made from a template, when it is a text element.
qzTextButton* RowText(qzGameMenuItem* row, size_t index) {
    // Only panels and offsets are searched for children; a row of another kind gives null and its
    // caller leaves the text alone. A template's child order matters: the tree and the function
    // list write to child 0, the binding list to child 1.
    const std::vector<qzGameMenuItem*>* children = nullptr;
    if (row->IsKindOf(qzPanel::kTypeId)) {
        children = &static_cast<qzPanel*>(row)->children;
    } else if (row->IsKindOf(qzOffset::kTypeId)) {
        children = &static_cast<qzOffset*>(row)->children;
    }
    if (!children || index >= children->size() ||
        !(*children)[index]->IsKindOf(qzTextButton::kTypeId)) {
        return nullptr;
    }
    return static_cast<qzTextButton*>((*children)[index]);
}

// A new row from the template, owned by the list from now on, told to report its clicks to the
// list. Null when the template cannot be loaded (the loader said why).
qzGameMenuItem* LoadRow(const qzSharedString& templateName, qzGameMenuItem* list) {
    qzGameMenuItem* row = LoadMenuElement(templateName, false, qzPropertyList());
    if (!row) {
        return nullptr;
    }
    // The row has to leave the loader's register because `DeleteRowsFrom` later destroys it with a
    // plain delete.
    ReleaseMenuRoot(row);
    qzAddMenuFuncMsg add;
    add.eventName = u"Clicked";
    add.function = list;
    SendAddMenuFunc(row, &add, 0);
    return row;
}

// What the sheet's value field for `property` (the field's text key without its angle
// brackets) shows of the element; empty for a property the sheet cannot read back.
qzSharedString PropertyText(qzGameMenuItem* element, std::u16string_view property) {
    // Two decimals for each channel, so the default selected colour reads "0.95 0.55 0.00 1.00".
    auto colourText = [](const qzColour& c) {
        return FormatString(u"%.2f %.2f %.2f %.2f", c.r, c.g, c.b, c.a);
    };
    // Both pointers are null for an element of another kind, so the branches that need them are
    // passed over and the empty string at the end is the answer.
    auto* button = element->IsKindOf(qzButton::kTypeId) ? static_cast<qzButton*>(element) : nullptr;
    auto* text =
        element->IsKindOf(qzTextButton::kTypeId) ? static_cast<qzTextButton*>(element) : nullptr;
    if (property == u"Pos" && button) {
        return FormatString(u"%g, %g", button->x, button->y);
    }
    if (property == u"Size") {
        // The size comes from the element's rectangle, not from stored fields: one from (100, 40)
        // to (220, 54) reads "120 x 14".
        const qzFloatRect rect = element->GetRect();
        return FormatString(u"%g x %g", rect.x1 - rect.x0, rect.y1 - rect.y0);
    }
    if (property == u"Color" && button) {
        return colourText(button->normalColour);
    }
    if (property == u"SelectedColor" && button) {
        return colourText(button->selectedColour);
    }
    if (property == u"Text" && text) {
        return text->request.text;
    }
    if (property == u"Font" && text) {
        return text->fontName;
    }
    if (property == u"Clicked" && button) {
        return FormatString(u"%d binding(s)", static_cast<int>(button->clickBindings.size()));
    }
    if (property == u"Modal" && element->IsKindOf(qzDialog::kTypeId)) {
        return static_cast<qzDialog*>(element)->modal ? qzSharedString(u"yes")
                                                      : qzSharedString(u"no");
    }
    return qzSharedString();
}

// Shifts the row from the position its template gave it; a row that is not button-based has no x
// and y here and stays put.
void MoveRow(qzGameMenuItem* row, float dx, float dy) {
    if (row->IsKindOf(qzButton::kTypeId)) {
        auto* button = static_cast<qzButton*>(row);
        button->x += dx;
        button->y += dy;
    }
}

// Removes from the back, so the first `keep` rows stay where they were placed when made. A `keep`
// at or above the current size removes nothing.
void DeleteRowsFrom(std::vector<qzGameMenuItem*>& rows, size_t keep) {
    while (rows.size() > keep) {
        delete rows.back();
        rows.pop_back();
    }
}

// Rows for the function and binding lists: each further row one of its own heights lower.
bool GrowRows(std::vector<qzGameMenuItem*>& rows, size_t count, const qzSharedString& templateName,
              qzGameMenuItem* list) {
    while (rows.size() < count) {
        qzGameMenuItem* row = LoadRow(templateName, list);
        if (!row) {
            return false;
        }
        // The row is measured and moved before it joins the list, so `rows.size()` is still its
        // own index: a row 14 high that comes third moves down 2 * 14 = 28.
        const qzFloatRect rect = row->GetRect();
        MoveRow(row, 0.0f, (rect.y1 - rect.y0) * static_cast<float>(rows.size()));
        rows.push_back(row);
    }
    return true;
}

// One pass over the editor's tree that writes a line per row into the list's own vector. `counter`
// is the index of the last row filled, -1 before the first, and `failed` stops further lines once
// a template cannot be loaded.
struct TreeFill {
    std::vector<qzGameMenuItem*>& rows;
    qzGameMenuItem* list;
    qzSharedString templateName;
    float offsetX;
    float offsetY;
    int32_t counter = -1;
    bool failed = false;

    // Makes row `index` exist; false when the template could not be had.
    bool MakeRow(int32_t index) {
        // `Line` asks for indices one after another, so at most one row is missing here and the
        // new one lands exactly at `index`.
        if (static_cast<int32_t>(rows.size()) > index) {
            return true;
        }
        qzGameMenuItem* row = LoadRow(templateName, list);
        if (!row) {
            return false;
        }
        // Offsets count from the template's own position: with an OffsetY of 18, row 3 is placed
        // 54 lower.
        const float n = static_cast<float>(rows.size());
        MoveRow(row, offsetX * n, offsetY * n);
        rows.push_back(row);
        return true;
    }

    void Line(const qzMenuEditorNode& node, const qzSharedString& indent, const char16_t* format) {
        if (failed) {
            return;
        }
        ++counter;
        if (!MakeRow(counter)) {
            failed = true;
            // Stepping back keeps `counter` on the last good row. If row 5 cannot be made it
            // returns to 4, and the caller keeps rows 0 to 4.
            --counter;
            return;
        }
        qzGameMenuItem* row = rows[static_cast<size_t>(counter)];
        // Reused rows may have stood for another element, so link and text are both written again
        // on each pass. The link is what selection and colouring go by.
        row->editorLink = node.element;
        if (qzTextButton* text = RowText(row, 0)) {
            text->SetText(FormatString(format, indent.CStr(), node.typeName.CStr()));
        }
    }

    // Walks the tree depth first, parents before children. A root with one childless child fills
    // three rows: the root's opening tag, the child's tag indented by two spaces, and the root's
    // closing tag. Both tags of an element link to it, so either one selects it.
    void Fill(const qzMenuEditorNode& node, int32_t depth) {
        qzSharedString indent;
        for (int32_t i = 0; i < depth; ++i) {
            indent = indent.Concat(u"  ");
        }
        Line(node, indent, u"%ls<%ls>");
        for (const qzMenuEditorNode& child : node.children) {
            Fill(child, depth + 1);
        }
        if (!node.children.empty()) {
            Line(node, indent, u"%ls</%ls>");
        }
    }
};

// The bindings a binding list shows for the selected element; null for none.
const std::vector<qzMenuFunctionBinding>* SelectedBindings(const qzSharedString& type) {
    qzGameMenuItem* selected = g_SelectedMenuElement;
    if (!selected) {
        return nullptr;
    }
    if (type.EqualsNoCase(u"qzMenuClicked")) {
        // Only button-based elements take clicks; the others have no click bindings to show.
        if (!selected->IsKindOf(qzButton::kTypeId)) {
            return nullptr;
        }
        return &static_cast<qzButton*>(selected)->clickBindings;
    }
    if (type.EqualsNoCase(u"qzMenuEnabled")) {
        return &selected->enabledBindings;
    }
    return nullptr;
}

void MoveToSelectedColour(qzMenuColorMsg* payload) {
    LerpColorFromText(payload, TextParameter(payload->parameters, u"SelectedColor"), 1.0f);
}

}  // namespace

// Returns -1 when nothing was chosen for the type; binding rows are numbered from 0, so that
// matches none of them.
int32_t ChosenBindingRow(const qzSharedString& type) {
    auto found = ChosenRows().find(type);
    return found == ChosenRows().end() ? -1 : found->second;
}

void ForgetChosenBindingRows() {
    ChosenRows().clear();
}

qzSharedString GetBindingKeyText(const qzSharedString& key) {
    // A chosen function would be looked up here; the inspector shows none as chosen.
    (void)ChosenBindingRow(key);
    return qzSharedString();
}

// Mode 1 stores `value` first; any other mode leaves the field as it is. The text is then made
// from the field, rounded to two decimals while the field keeps its precision: storing 1.234 shows
// "1.23".
void FormatFloatField(qzSharedString& text, float& field, int32_t mode, float value) {
    if (mode == 1) {
        field = value;
    }
    text = FormatString(u"%.2f", static_cast<double>(field));
}

void FormatIntField(qzSharedString& text, int32_t& field, int32_t mode, int32_t value) {
    if (mode == 1) {
        field = value;
    }
    text = FormatString(u"%d", field);
}

void qzMenuEditorTree::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (!g_CurrentMenuEditor || !payload->rows) {
        return;
    }
    const qzPropertyList& parameters = payload->parameters;
    qzSharedString templateName = TextParameter(parameters, u"Template");
    // The built-in template steps in only when the parameter is absent, not when it is present but
    // empty.
    if (!parameters.Get(u"Template").IsDefined()) {
        templateName = u"Editor\\MenuEditorTree_Element.qzMenu";
    }
    TreeFill fill{*payload->rows, payload->item, templateName,
                  parameters.Get(u"OffsetX").GetFloat(0.0f),
                  parameters.Get(u"OffsetY").GetFloat(18.0f)};
    if (g_CurrentMenuEditor->tree.element) {
        fill.Fill(g_CurrentMenuEditor->tree, 0);
    }
    // Drops rows left over from a larger tree. With no tree to show the counter is still -1, so
    // the count to keep is 0 and the list empties.
    DeleteRowsFrom(*payload->rows, static_cast<size_t>(fill.counter + 1));
}

void qzMenuEditorTree::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    // A change that carries no row leaves the current selection standing.
    if (payload->row) {
        g_SelectedMenuElement = payload->row->editorLink;
    }
}

void qzMenuEditorTree::OnColor(qzMenuColorMsg* payload) {
    // The link is tested for null first; otherwise, with nothing selected, an item without a link
    // would compare equal to the null selection and light up.
    if (payload->item && payload->item->editorLink &&
        payload->item->editorLink == g_SelectedMenuElement) {
        MoveToSelectedColour(payload);
    }
}

void qzMenuEditorRender::OnImage(qzMenuImageMsg* payload) {
    if (g_CurrentMenuEditor) {
        payload->texture = g_CurrentMenuEditor->previewTexture;
    }
}

void qzMenuEditorPropertyPanel::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    // Runs before the null check below, so clearing the selection also forgets the chosen rows.
    // Their indices refer to the previous element's bindings and would point at unrelated ones in
    // the next.
    if (g_SelectedMenuElement != shownElement) {
        shownElement = g_SelectedMenuElement;
        ForgetChosenBindingRows();
    }
    if (!shownElement || !payload->rows) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const qzSharedString* typeName = shownElement->GetTypeName();
    if (!typeName) {
        return;
    }
    // The sheet depends on the element's type alone. Moving between two elements of one type keeps
    // it, because its value fields read `g_SelectedMenuElement` each time they are asked for text.
    if (!rows.empty() && rows.front()->internalName.EqualsNoCase(*typeName)) {
        return;
    }
    // The replaced sheet belongs to the list alone, so it goes with it.
    DeleteRowsFrom(rows, 0);
    qzGameMenuItem* sheet = LoadMenuElement(FormatString(u"Editor\\%ls.qzMenu", typeName->CStr()),
                                            false, qzPropertyList());
    if (!sheet) {
        return;  // this kind has no sheet; the loader said so
    }
    ReleaseMenuRoot(sheet);
    // This name is what the check above compares on the next update; without it the sheet would be
    // deleted and loaded again each time.
    sheet->internalName = *typeName;
    rows.push_back(sheet);
}

void qzMenuEditorValue::FillText(qzMenuTextMsg* payload) {
    // While the user types, the field shows its own edit text, not the element's value.
    if (editing) {
        qzTextField::FillText(payload);
        return;
    }
    // A sheet's field names its property by its key ("<Pos>"): it shows the chosen element's
    // value, or a dash for what the sheet cannot read back.
    std::u16string_view key = payload->textKey.View();
    // At least three characters leave one between the brackets: "<Pos>" yields "Pos", while "<>"
    // is refused. A key of another form leaves the message's text as it came.
    if (!g_SelectedMenuElement || key.size() < 3 || key.front() != u'<' || key.back() != u'>') {
        return;
    }
    const qzSharedString value = PropertyText(g_SelectedMenuElement, key.substr(1, key.size() - 2));
    // An element whose text is really empty shows the dash too, since both cases arrive here as an
    // empty string.
    payload->text = value.IsEmpty() ? qzSharedString(u"-") : value;
}

void qzMenuEditorValue::OnTextChanged(qzTextChangedMsg*) {
    // The inspector changes nothing in the menus it shows.
}

void qzMenuEditorFunc::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (!payload->rows) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const int32_t id = MenuFunctionId(TextParameter(payload->parameters, u"Type"));
    // Collects the registered functions that handle the message named by "Type". The list is
    // gathered anew on each update, so it follows changes in the registry.
    std::vector<qzEntity*> answering;
    for (const auto& [functionId, function] : MenuFunctionRegistry()) {
        if (function && function->HandlesMessage(id)) {
            answering.push_back(function);
        }
    }
    DeleteRowsFrom(rows, answering.size());
    GrowRows(rows, answering.size(), TextParameter(payload->parameters, u"Template"),
             payload->item);
    // Bounded by both sizes, because `GrowRows` stops early when the template cannot be loaded and
    // leaves fewer rows than functions.
    for (size_t i = 0; i < rows.size() && i < answering.size(); ++i) {
        const qzSharedString* name = answering[i]->GetTypeName();
        const qzSharedString shown = name ? *name : qzSharedString();
        rows[i]->internalName = shown;
        if (qzTextButton* text = RowText(rows[i], 0)) {
            text->SetText(shown);
        }
    }
}

void qzMenuEditorFunc::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    payload->selection = GetBindingKeyText(TextParameter(payload->parameters, u"Type"));
}

void qzMenuEditorFunc::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    // Choosing a function edits nothing.
    (void)GetBindingKeyText(TextParameter(payload->parameters, u"Type"));
}

void qzMenuEditorFunc::OnColor(qzMenuColorMsg*) {}

void qzMenuEditorActiveFunc::OnUpdateItems(qzMenuItemUpdateItemsMsg* payload) {
    if (!payload->rows) {
        return;
    }
    std::vector<qzGameMenuItem*>& rows = *payload->rows;
    const qzSharedString type = TextParameter(payload->parameters, u"Type");
    const std::vector<qzMenuFunctionBinding>* bindings = SelectedBindings(type);
    // No selection, an unknown type or an element without click bindings counts as 0, which
    // empties the list.
    const size_t count = bindings ? bindings->size() : 0;
    DeleteRowsFrom(rows, count);
    if (bindings) {
        GrowRows(rows, count, TextParameter(payload->parameters, u"Template"), payload->item);
    }
    for (size_t i = 0; i < count && i < rows.size(); ++i) {
        qzGameMenuItem* row = rows[i];
        if (row->IsKindOf(qzButton::kTypeId)) {
            // `OnColor` finds the chosen row by the "Type" in its message's parameters, so the
            // row's colour binding has to carry the type of the list it belongs to.
            static_cast<qzButton*>(row)->colourBinding.parameters.Set(u"Type", type);
        }
        // The row's index, kept as text in its name, is how the selection and colour handlers
        // below tell which binding the row stands for.
        row->internalName = FormatString(u"%d", static_cast<int32_t>(i));
        if (qzTextButton* text = RowText(row, 1)) {
            text->SetText((*bindings)[i].parameters.ToAttributeText());
        }
    }
}

void qzMenuEditorActiveFunc::OnInitSelection(qzMenuItemInitSelectionMsg* payload) {
    // Gives the choice in the same decimal form as the row names, so index 2 is "2"; with no
    // choice it is "-1", a name no row gets.
    payload->selection =
        FormatString(u"%d", ChosenBindingRow(TextParameter(payload->parameters, u"Type")));
}

void qzMenuEditorActiveFunc::OnSelectionChanged(qzMenuItemSelectionChangedMsg* payload) {
    if (!payload->row) {
        return;
    }
    // Reads back the index that `OnUpdateItems` wrote into the row's name and files it under the
    // list's type, so the click and enabled lists keep separate choices.
    MapInsertByName(ChosenRows(), TextParameter(payload->parameters, u"Type"),
                    payload->row->internalName.ToInt());
}

void qzMenuEditorActiveFunc::OnColor(qzMenuColorMsg* payload) {
    if (!payload->item) {
        return;
    }
    const int32_t chosen = ChosenBindingRow(TextParameter(payload->parameters, u"Type"));
    // Only the chosen row changes colour; the others keep the colour the message came with.
    if (payload->item->internalName.ToInt() == chosen) {
        MoveToSelectedColour(payload);
    }
}
