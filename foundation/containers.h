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
#include "platform/text/text.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <utility>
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

// A name-keyed map in the case-insensitive order, with a hash index beside the ordered tree:
// a look-up hashes the name once (printable ASCII through a table, other names through the
// collator) and compares only names in its bucket, instead of running the collator at every
// level of the tree. Iteration keeps the case-insensitive order.
template <typename T>
class qzNameMap {
public:
    using Ordered = std::map<qzSharedString, T*, qzNameLess>;
    using iterator = typename Ordered::iterator;
    using const_iterator = typename Ordered::const_iterator;
    using value_type = typename Ordered::value_type;

    qzNameMap() = default;
    qzNameMap(const qzNameMap& other) { *this = other; }
    qzNameMap& operator=(const qzNameMap& other) {
        if (this != &other) {
            clear();
            for (const value_type& entry : other.ordered_) {
                emplace(entry.first, entry.second);
            }
        }
        return *this;
    }

    iterator begin() { return ordered_.begin(); }
    iterator end() { return ordered_.end(); }
    const_iterator begin() const { return ordered_.begin(); }
    const_iterator end() const { return ordered_.end(); }
    size_t size() const { return ordered_.size(); }
    bool empty() const { return ordered_.empty(); }

    iterator find(const qzSharedString& name) { return Find(name, HashOf(name)); }
    const_iterator find(const qzSharedString& name) const {
        return const_cast<qzNameMap*>(this)->Find(name, HashOf(name));
    }
    size_t count(const qzSharedString& name) const { return find(name) != end() ? 1 : 0; }

    // Inserts unless an equal name is there already, as std::map does.
    template <typename Name>
    std::pair<iterator, bool> emplace(Name&& name, T* value) {
        qzSharedString key(std::forward<Name>(name));
        const uint32_t hash = HashOf(key);
        iterator found = Find(key, hash);
        if (found != end()) {
            return {found, false};
        }
        iterator added = ordered_.emplace(std::move(key), value).first;
        index_.emplace(hash, added);
        return {added, true};
    }
    T*& operator[](const qzSharedString& name) { return emplace(name, nullptr).first->second; }

    size_t erase(const qzSharedString& name) {
        const uint32_t hash = HashOf(name);
        iterator found = Find(name, hash);
        if (found == end()) {
            return 0;
        }
        Unindex(found, hash);
        ordered_.erase(found);
        return 1;
    }
    iterator erase(iterator position) {
        Unindex(position, HashOf(position->first));
        return ordered_.erase(position);
    }
    void clear() {
        index_.clear();
        ordered_.clear();
    }

private:
    static uint32_t HashOf(const qzSharedString& name) {
        return qz::platform::HashNoCase(name.CStr(), name.Length());
    }
    iterator Find(const qzSharedString& name, uint32_t hash) {
        auto [first, last] = index_.equal_range(hash);
        for (; first != last; ++first) {
            if (first->second->first.EqualsNoCase(name)) {
                return first->second;
            }
        }
        return ordered_.end();
    }
    void Unindex(iterator entry, uint32_t hash) {
        auto [first, last] = index_.equal_range(hash);
        for (; first != last; ++first) {
            if (first->second == entry) {
                index_.erase(first);
                return;
            }
        }
    }

    Ordered ordered_;
    std::unordered_multimap<uint32_t, iterator> index_;
};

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
