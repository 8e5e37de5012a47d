/*
 * Makes menu function objects, keeps them and takes them down again. The set owns its objects
 * while the registry holds plain pointers to them, so an object enters the set before it is
 * registered and leaves the registry before it is deleted.
 */
#include "menu/menu_function_set.h"

#include "menu/menu_function.h"

#include <algorithm>

int32_t qzMenuFunctionSet::RegisterMissing(std::span<const qzMenuFunctionEntry> entries) {
    int32_t made = 0;
    for (const qzMenuFunctionEntry& entry : entries) {
        // The key checked is also the key registered, so an entry listed twice makes one object:
        // the second finds the first.
        const int32_t key = entry.name != nullptr ? MenuFunctionId(entry.name) : entry.classId;
        if (FindMenuFunction(key) != nullptr) {
            continue;
        }
        objects_.emplace_back(entry.make());
        RegisterMenuFunctionAs(objects_.back().get(), key);
        ++made;
    }
    return made;
}

void qzMenuFunctionSet::Keep(qzEntity* function, const qzSharedString& name) {
    if (function == nullptr) {
        return;
    }
    objects_.emplace_back(function);
    if (name.Length() > 0) {
        RegisterMenuFunctionByName(function, name);
    } else {
        RegisterMenuFunction(function);
    }
}

qzEntity* qzMenuFunctionSet::FindKindOf(int32_t classId) const {
    for (const std::unique_ptr<qzEntity>& object : objects_) {
        if (object->IsKindOf(classId)) {
            return object.get();
        }
    }
    return nullptr;
}

bool qzMenuFunctionSet::Holds(const qzEntity* function) const {
    return std::any_of(
        objects_.begin(), objects_.end(),
        [function](const std::unique_ptr<qzEntity>& object) { return object.get() == function; });
}

void qzMenuFunctionSet::Release() {
    // Keys are collected first because erasing inside the loop would invalidate the map iterator
    // it stands on.
    std::vector<int32_t> keys;
    for (const auto& [key, function] : MenuFunctionRegistry()) {
        if (Holds(function)) {
            keys.push_back(key);
        }
    }
    for (int32_t key : keys) {
        UnregisterMenuFunction(key);
    }
    objects_.clear();
}
