// The login-name and password fields of the online service's login screen; the score screens
// use them too: two text fields whose edit texts the login and the score submission read.
//
//     <Text Key="Name"><Clicked Func="qzLoginName"/><Text Func="qzLoginName"/></Text>
//     <Text Key="Password"><Clicked Func="qzLoginPass"/><Text Func="qzLoginPass" Mask="*"/></Text>
//
// Each shows its edit text while it is being edited or holds a character, else the element's
// own caption; Enter submits nothing. With the text parameter "Mask" the password field shows
// one mask character (the parameter's first) for every character typed, the cursor as it is.
// LOADTVLFUNCTIONS and `RegisterLoginFields` (the score screens' registrar) each make a field of
// a class only while none is registered; `LoginNameField` and `LoginPassField` find the
// registered ones, so whichever registrar ran first provides the fields both use.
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

// Makes and registers each field whose class holds no registry entry yet; they live to the end
// of the program.
void RegisterLoginFields();
// The registered fields, null while none is registered.
qzLoginName* LoginNameField();
qzLoginPass* LoginPassField();
