/*
 * Builds the wide strings of registered names on demand, with one lock around the table.
 */
#include "foundation/registered_name.h"

const qzSharedString& qzRegisteredName::String() const {
    return g_RegisteredNames.StringFor(text_);
}

const qzSharedString& qzRegisteredNameTable::StringFor(const char* text) {
    qzLockGuard guard(lock_);
    // The key only views `text`, so those characters must outlive the table.
    auto [it, inserted] = strings_.try_emplace(std::string_view(text));
    if (inserted) {
        it->second = qzSharedString::FromNarrow(text);
    }
    // Rehashing does not move the elements of an unordered_map, so the reference stays valid after
    // the lock is released.
    return it->second;
}

bool qzRegisteredNameTable::Holds(std::string_view text) {
    qzLockGuard guard(lock_);
    return strings_.contains(text);
}
