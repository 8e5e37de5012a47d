#include "net/online/menus/login_fields.h"

#include "menu/menu_function.h"

#include <string>
#include <vector>

namespace {

// The field's text while it is edited or holds a character; else the caption stays.
bool FillLoginText(qzTextField& field, qzMenuTextMsg* payload) {
    if (field.editing || field.editBuffer.text.Length() > 0) {
        field.qzTextField::FillText(payload);
        return true;
    }
    return false;
}

template <typename Field>
Field* Registered() {
    qzEntity* function = FindMenuFunction(Field::kTypeId);
    return function != nullptr && function->IsKindOf(Field::kTypeId) ? static_cast<Field*>(function)
                                                                     : nullptr;
}

// Every field made here, to the end of the program (the registry only points at them).
std::vector<qzTextField*>& MadeFields() {
    static auto* fields = new std::vector<qzTextField*>;  // never destroyed, as the fields
    return *fields;
}

}  // namespace

void qzLoginName::FillText(qzMenuTextMsg* payload) {
    FillLoginText(*this, payload);
}

void qzLoginPass::FillText(qzMenuTextMsg* payload) {
    if (!FillLoginText(*this, payload)) {
        return;
    }
    const qzSharedString mask = payload->parameters.Get(u"Mask").Text();
    if (mask.IsEmpty()) {
        return;
    }
    // Every typed character becomes the mask; the blinking cursor keeps its place.
    const bool withCursor = editing && payload->render;
    std::u16string shown(payload->text.View());
    for (size_t i = 0; i < shown.size(); ++i) {
        if (!(withCursor && i == static_cast<size_t>(editBuffer.cursor))) {
            shown[i] = mask.View()[0];
        }
    }
    payload->text = qzSharedString::FromWide(shown.data(), static_cast<int32_t>(shown.size()));
}

void RegisterLoginFields() {
    if (FindMenuFunction(qzLoginName::kTypeId) == nullptr) {
        MadeFields().push_back(new qzLoginName);
        RegisterMenuFunction(MadeFields().back());
    }
    if (FindMenuFunction(qzLoginPass::kTypeId) == nullptr) {
        MadeFields().push_back(new qzLoginPass);
        RegisterMenuFunction(MadeFields().back());
    }
}

qzLoginName* LoginNameField() {
    return Registered<qzLoginName>();
}

qzLoginPass* LoginPassField() {
    return Registered<qzLoginPass>();
}
