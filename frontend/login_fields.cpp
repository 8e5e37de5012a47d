#include "frontend/login_fields.h"

#include "menu/menu_function.h"

namespace {

qzLoginName* g_loginName = nullptr;
qzLoginPass* g_loginPass = nullptr;

// The field's text while it is edited or holds a character; else the caption stays.
void FillLoginText(qzTextField& field, qzMenuTextMsg* payload) {
    if (field.editing || field.editBuffer.text.Length() > 0) {
        field.qzTextField::FillText(payload);
    }
}

}  // namespace

void qzLoginName::FillText(qzMenuTextMsg* payload) {
    FillLoginText(*this, payload);
}

void qzLoginPass::FillText(qzMenuTextMsg* payload) {
    FillLoginText(*this, payload);
}

void RegisterLoginFields() {
    if (g_loginName != nullptr) {
        return;
    }
    // They live to the end of the program; the registry only points at them.
    g_loginName = new qzLoginName;
    RegisterMenuFunction(g_loginName);
    g_loginPass = new qzLoginPass;
    RegisterMenuFunction(g_loginPass);
}

qzLoginName* LoginNameField() {
    return g_loginName;
}

qzLoginPass* LoginPassField() {
    return g_loginPass;
}
