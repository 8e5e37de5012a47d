// The menu functions a registrar command makes: one ordered list of what it registers, and the
// one place that keeps the objects it made.
//
// A registrar writes its functions as a list of entries (the class, and the name the menus bind
// when it is not the class's own) and hands the list to its set, which keeps every object it
// makes:
//
//     constexpr qzMenuFunctionEntry kScreens[] = {
//         MenuFunctionEntry<qzPrevRace>(), MenuFunctionEntry<qzAIName>(u"qzAIName0")};
//     set.RegisterMissing(kScreens);            // the first run makes and registers both
//     set.RegisterMissing(kScreens);            // a later run finds them registered: 0
//     set.Add(new qzInputType(1));              // an object the registrar built itself
//     set.Release();                            // registry entries out, objects deleted
//
// Decisions:
// - `RegisterMissing` makes an object only for an entry whose registry key (the name's id, else
//   the class id) holds nothing yet: the registry keeps its first entry under a key, so an
//   object made for a taken key could never be reached.
// - `Add` always keeps the object and asks the registry to enter it; a key that is taken keeps
//   its earlier entry (a registrar whose every run builds a new set of objects uses it).
// - `Release` takes out only the registry entries that point at the set's own objects, then
//   deletes them; entries of other objects under the same names stay.
// - Destroying a set deletes its objects without touching the registry: a set that lives to
//   the end of the program is released (or deliberately kept) before then.
// Main thread only, like the registry.
#pragma once

#include "foundation/entity.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One function of a registrar's list: its class, the name the menus bind (null: the class's own
// id) and how its object is made.
struct qzMenuFunctionEntry {
    int32_t classId = 0;
    const char16_t* name = nullptr;
    qzEntity* (*make)() = nullptr;
};

template <typename Function>
constexpr qzMenuFunctionEntry MenuFunctionEntry(const char16_t* name = nullptr) {
    return {Function::kTypeId, name, []() -> qzEntity* { return new Function; }};
}

class qzMenuFunctionSet {
public:
    qzMenuFunctionSet() = default;
    qzMenuFunctionSet(const qzMenuFunctionSet&) = delete;
    qzMenuFunctionSet& operator=(const qzMenuFunctionSet&) = delete;

    // In the list's order, makes, keeps and registers an object for every entry whose key holds
    // nothing yet; returns how many were made.
    int32_t RegisterMissing(std::span<const qzMenuFunctionEntry> entries);

    // Keeps the object and registers it under its class id, or under `name` when one is given.
    template <typename Function>
    Function* Add(Function* function, const qzSharedString& name = qzSharedString()) {
        Keep(function, name);
        return function;
    }

    // The first kept object of the class (or of a class derived from it); null when none.
    template <typename Function>
    Function* Find() const {
        return static_cast<Function*>(FindKindOf(Function::kTypeId));
    }
    bool Holds(const qzEntity* function) const;
    size_t Size() const { return objects_.size(); }

    // Every registry entry that points at a kept object goes, then the objects are deleted.
    void Release();

private:
    void Keep(qzEntity* function, const qzSharedString& name);
    qzEntity* FindKindOf(int32_t classId) const;

    std::vector<std::unique_ptr<qzEntity>> objects_;
};
