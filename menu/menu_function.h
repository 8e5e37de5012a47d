// Menu functions: the behaviour that menu files bind to their elements by name.
//
// A menu function is an engine object whose class answers menu messages (menu_messages.h).
// One instance of each class is entered in the process-wide registry under a name id; elements
// hold bindings (`qzMenuFunctionBinding`: a function object or a name id, plus the attributes the
// menu file wrote for it) and reach the function only by sending it a menu message:
//
//     static qzQuitFunc quit;                     // one instance serves every menu
//     RegisterMenuFunction(&quit);                // under its class's own id
//     qzMenuFunctionBinding click(u"qzQuitFunc", parameters);
//     SendClickToBinding(click, &clicked);        // false while nothing is registered
//
// A binding made from a name looks its function up at every use and never stores what it
// found, so a function registered after the menu was loaded is reached at its first use, and
// one that was unregistered is no longer reached. The registry holds pointers only: whoever
// deletes a registered function unregisters it first. The first registration under an id stays.
// Main thread only.
#pragma once

#include "foundation/entity.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <map>

class qzMenuFunctionBinding {
public:
    // No function and id 0: resolves to nothing until assigned.
    qzMenuFunctionBinding() = default;
    qzMenuFunctionBinding(qzEntity* function, const qzPropertyList& parameters);
    // Id = HashName of the name's 8-bit text (the id is case-sensitive).
    qzMenuFunctionBinding(const qzSharedString& name, const qzPropertyList& parameters);

    // The bound object, else the function registered under the id; null when neither.
    qzEntity* Resolve() const;
    void SetFunctionName(const char* name);

    qzEntity* function = nullptr;
    int32_t functionId = 0;
    qzPropertyList parameters;  // shared on copy, copied on change
};

// The registry, ordered by ascending id.
const std::map<int32_t, qzEntity*>& MenuFunctionRegistry();
qzEntity* FindMenuFunction(int32_t id);
qzEntity* FindMenuFunctionByName(const qzSharedString& name);
void RegisterMenuFunction(qzEntity* function);
void RegisterMenuFunctionByName(qzEntity* function, const qzSharedString& name);
void RegisterMenuFunctionAs(qzEntity* function, int32_t id);
void UnregisterMenuFunction(int32_t id);
void UnregisterMenuFunctionByName(const qzSharedString& name);
void UnregisterMenuFunctionObject(qzEntity* function);
// HashName of a wide name's 8-bit text in the system code page.
int32_t MenuFunctionId(const qzSharedString& name);

// Resolves the binding; when a function answers, the payload's parameter list becomes a shared
// copy of the binding's and the payload is dispatched with sender 0. False when nothing
// resolves (nothing is sent). For qzMenuEnabled the answer is in the payload.
template <typename Payload>
bool SendToBinding(const qzMenuFunctionBinding& binding, const qzMessageKind<Payload>& kind,
                   std::type_identity_t<Payload>* payload) {
    RegisterMenuMessageNames();
    qzEntity* function = binding.Resolve();
    if (!function) {
        return false;
    }
    payload->parameters = binding.parameters;
    SendMessageTo(function, kind, payload, 0);
    return true;
}

// The clicked send of elements and functions (qzMenuClicked with a qzMenuMessage).
bool SendClickToBinding(const qzMenuFunctionBinding& binding, qzMenuMessage* payload);
// False when the binding reaches no function; else the payload goes to it as qzMenuEnabled.
bool SendMenuEnabledQuery(const qzMenuFunctionBinding& binding, qzMenuEnabledMsg* payload);
// qzAddMenuFunc to the element's message target.
void SendAddMenuFunc(qzEntity* element, qzAddMenuFuncMsg* payload, int32_t sender);
