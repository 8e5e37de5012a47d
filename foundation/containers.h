// Small helpers for the engine's pointer lists and name maps.
//
// Pointer lists (entities, listeners, resources) are plain vectors of pointers; RemovePointer
// takes one entry out. Name maps are ordered maps from a `qzSharedString` to a pointer, ordered
// without regard to letter case so that look-ups match names as the console and the data
// files spell them; FindInNameMap looks a name up.
//
//     qzNameMap<qzShader> shaders;
//     qzShader* shader = nullptr;
//     if (FindInNameMap(shaders, name, shader)) ...
#pragma once

#include "foundation/shared_string.h"

#include <algorithm>
#include <map>
#include <vector>

// Erases the first entry equal to the pointer; false when there is none.
template <typename T>
bool RemovePointer(std::vector<T*>& list, const T* pointer) {
    auto found = std::find(list.begin(), list.end(), pointer);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

struct qzNameLess {
    bool operator()(const qzSharedString& a, const qzSharedString& b) const {
        return a.LessNoCase(b);
    }
};

template <typename T>
using qzNameMap = std::map<qzSharedString, T*, qzNameLess>;

// On a hit stores the mapped pointer in out and returns true; on a miss leaves out as it was.
template <typename T>
bool FindInNameMap(const qzNameMap<T>& map, const qzSharedString& name, T*& out) {
    auto found = map.find(name);
    if (found == map.end()) {
        return false;
    }
    out = found->second;
    return true;
}
