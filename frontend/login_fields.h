// The login-name and password fields of the online service's login screen, as the score
// screens use them: two text fields whose edit texts the score submission reads.
//
//     <Text Key="Name"><Clicked Func="qzLoginName"/><Text Func="qzLoginName"/></Text>
//     <Text Key="E-mail"><Clicked Func="qzLoginPass"/><Text Func="qzLoginPass"/></Text>
//
// Each shows its edit text while it is being edited or holds a character, else the element's
// own caption; Enter submits nothing. `RegisterLoginFields` makes one of each (once),
// registers it and keeps it where `LoginNameField` and `LoginPassField` find it.
//
// The password field's text is never logged and never written to a configuration file (the
// variable the score submission copies it into, "TVL_PASS", is kept in memory only). Main thread
// only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/functions/text_field.h"

class qzLoginName : public qzTextField {
    QZ_CLASS(qzLoginName, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override;
    void OnTextChanged(qzTextChangedMsg*) {}
};

class qzLoginPass : public qzTextField {
    QZ_CLASS(qzLoginPass, qzTextField, QZ_ON(qzMessages::qzMenuText, FillText),
             QZ_ON(qzMessages::qzTextChanged, OnTextChanged))
public:
    void FillText(qzMenuTextMsg* payload) override;
    void OnTextChanged(qzTextChangedMsg*) {}
};

// Makes and registers the two fields on the first call; later calls do nothing.
void RegisterLoginFields();
// The registered fields, null before RegisterLoginFields.
qzLoginName* LoginNameField();
qzLoginPass* LoginPassField();
