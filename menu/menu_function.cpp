/*
 * Keeps one map from name id to menu function object and reaches functions through it. Names are
 * hashed to an id first, so registering, finding and unregistering by name all end in the id
 * versions. A binding resolves to its own object, else to whatever the map holds under its id at
 * that moment.
 */
#include "menu/menu_function.h"

#include <memory>

namespace {
// Built on the first call, so a registration made while another source file's statics are
// initialised still finds a constructed map.
std::map<int32_t, qzEntity*>& Registry() {
    static std::map<int32_t, qzEntity*> registry;
    return registry;
}
}  // namespace

int32_t MenuFunctionId(const qzSharedString& name) {
    std::unique_ptr<char[]> narrow = name.NewNarrow();
    return HashName(narrow ? narrow.get() : "");
}

qzMenuFunctionBinding::qzMenuFunctionBinding(qzEntity* target, const qzPropertyList& list)
    : function(target), parameters(list) {}

qzMenuFunctionBinding::qzMenuFunctionBinding(const qzSharedString& name, const qzPropertyList& list)
    : functionId(MenuFunctionId(name)), parameters(list) {}

qzEntity* qzMenuFunctionBinding::Resolve() const {
    if (function) {
        return function;
    }
    // Id 0 stands for "no name bound", so the registry is not even asked for it.
    return functionId != 0 ? FindMenuFunction(functionId) : nullptr;
}

void qzMenuFunctionBinding::SetFunctionName(const char* name) {
    // Changes the id only: a binding that holds a function object still resolves to that object.
    functionId = HashName(name);
}

const std::map<int32_t, qzEntity*>& MenuFunctionRegistry() {
    return Registry();
}

qzEntity* FindMenuFunction(int32_t id) {
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second;
}

qzEntity* FindMenuFunctionByName(const qzSharedString& name) {
    return FindMenuFunction(MenuFunctionId(name));
}

void RegisterMenuFunctionAs(qzEntity* function, int32_t id) {
    if (function) {
        // emplace leaves a taken id alone: registering B under an id that holds A keeps A, and the
        // caller is not told.
        Registry().emplace(id, function);
    }
}

void RegisterMenuFunction(qzEntity* function) {
    if (function) {
        RegisterMenuFunctionAs(function, function->GetTypeId());
    }
}

void RegisterMenuFunctionByName(qzEntity* function, const qzSharedString& name) {
    RegisterMenuFunctionAs(function, MenuFunctionId(name));
}

void UnregisterMenuFunction(int32_t id) {
    Registry().erase(id);
}

void UnregisterMenuFunctionByName(const qzSharedString& name) {
    UnregisterMenuFunction(MenuFunctionId(name));
}

void UnregisterMenuFunctionObject(qzEntity* function) {
    if (function) {
        UnregisterMenuFunction(function->GetTypeId());
    }
}

bool SendClickToBinding(const qzMenuFunctionBinding& binding, qzMenuMessage* payload) {
    return SendToBinding(binding, qzMessages::qzMenuClicked, payload);
}

bool SendMenuEnabledQuery(const qzMenuFunctionBinding& binding, qzMenuEnabledMsg* payload) {
    return SendToBinding(binding, qzMessages::qzMenuEnabled, payload);
}

void SendAddMenuFunc(qzEntity* element, qzAddMenuFuncMsg* payload, int32_t sender) {
    RegisterMenuMessageNames();
    if (element) {
        SendMessageTo(element, qzMessages::qzAddMenuFunc, payload, sender);
    }
}
