// Arrays of shared strings: a `qzArray<qzSharedString>` and the operations its owners use.
// Elements are copy-constructed into new storage and from the fill source, so each array holds
// private copies of its strings (an empty source string becomes the null handle); slots
// without a source hold the null handle.
//
//     qzArray<qzSharedString> names;
//     ResizeStringArray(names, 2, nullptr, 0);   // two null handles
//     names[0] = u"Engine";
//     ...
//     DestroyStringArray(names);
#pragma once

#include "foundation/array.h"
#include "foundation/shared_string.h"

inline void ResizeStringArray(qzArray<qzSharedString>& array, uint32_t n,
                              const qzSharedString* source, int32_t stride) {
    array.Resize(n, source, stride);
}

// Empties the array: data null, count 0, capacity 0. Arrays never share storage (copies are
// deep and hand-overs are moves), so the storage and every string in it are released whichever
// way the flag is set; the flag stays so callers can say which they mean.
inline void ClearStringArray(qzArray<qzSharedString>& array, bool releaseElements = true) {
    array.Release();
}

inline void DestroyStringArray(qzArray<qzSharedString>& array) {
    ClearStringArray(array, true);
}

// Equal counts assign each element a copy of the other's; different counts start from fresh
// storage of exactly the other's count.
inline void AssignStringArray(qzArray<qzSharedString>& array,
                              const qzArray<qzSharedString>& other) {
    array.Assign(other);
}
