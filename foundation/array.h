// The engine's growable array, `qzArray<E>`: three fields (data, count, capacity) and one
// resize rule shared by every element type. Many engine lists use it in place of a standard
// vector because of how it grows and shrinks:
//
// - Shrinking only lowers the count. The elements beyond it stay constructed and keep their
//   values, and growing again within the capacity brings those values back.
// - Growing beyond the capacity allocates exactly the new count (no doubling), copies the
//   elements in use and fills every further slot of the new storage from a fill source.
// - A capacity set while there is no storage is a size hint: the first allocation is at least
//   that large.
// - Resizing to 0 frees the storage and forgets the hint.
//
//     qzArray<int32_t> ids;
//     ids.capacity = 8;                 // first allocation holds 8
//     int32_t none = -1;
//     ids.Resize(3, &none, 0);          // 8 slots, all -1; count 3
//     ids.Resize(6);                    // within the capacity: only the count changes
//
// The fill source is read with a stride in elements (0 repeats one value; a null source fills
// with the element's zero value). An allocation that fails empties the array and the failure
// propagates to the caller. Callers keep their indexes below the count.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

template <typename E>
class qzArray {
public:
    E* data = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;

    qzArray() = default;
    qzArray(const qzArray& other) { Resize(other.count, other.data, 1); }
    qzArray(qzArray&& other) noexcept
        : data(other.data), count(other.count), capacity(other.capacity) {
        other.data = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    qzArray& operator=(const qzArray& other) {
        Assign(other);
        return *this;
    }
    qzArray& operator=(qzArray&& other) noexcept {
        if (this != &other) {
            Release();
            std::swap(data, other.data);
            std::swap(count, other.count);
            std::swap(capacity, other.capacity);
        }
        return *this;
    }
    ~qzArray() { Release(); }

    // Sets the count to n under the resize rule; new slots are filled from source, which
    // advances by stride elements per slot.
    void Resize(uint32_t n, const E* source = nullptr, int32_t stride = 0);

    // Frees the storage; data null, count 0, capacity 0.
    void Release();

    // A copy of the other array's elements in use. Equal counts assign element by element
    // within the present storage; different counts give fresh storage of exactly the other's
    // count.
    void Assign(const qzArray& other);

    E& operator[](uint32_t index) { return data[index]; }
    const E& operator[](uint32_t index) const { return data[index]; }
    E* begin() { return data; }
    E* end() { return data + count; }
    const E* begin() const { return data; }
    const E* end() const { return data + count; }

private:
    // Every slot of the storage holds a constructed element, in use or not.
    static void DestroyStorage(E* storage, uint32_t slots) {
        std::destroy_n(storage, slots);
        std::allocator<E>().deallocate(storage, slots);
    }
};

template <typename E>
void qzArray<E>::Resize(uint32_t n, const E* source, int32_t stride) {
    if (n == 0) {
        Release();
        return;
    }
    const uint32_t usable = data ? capacity : 0;
    if (n <= usable) {
        count = n;
        return;
    }

    const uint32_t newCapacity = data ? n : std::max(capacity, n);
    const uint32_t kept = data ? std::min(n, count) : 0;
    E* fresh = nullptr;
    uint32_t built = 0;
    try {
        fresh = std::allocator<E>().allocate(newCapacity);
        for (; built < kept; ++built) {
            ::new (static_cast<void*>(fresh + built)) E(data[built]);
        }
        // The source covers the slots up to n; a hinted capacity beyond n is filled with the
        // zero value rather than read past the caller's elements (a repeated value still
        // fills every slot).
        for (; built < newCapacity; ++built) {
            const ptrdiff_t step = static_cast<ptrdiff_t>(built - kept) * stride;
            if (source && (stride == 0 || built < n)) {
                ::new (static_cast<void*>(fresh + built)) E(source[step]);
            } else {
                ::new (static_cast<void*>(fresh + built)) E();
            }
        }
    } catch (...) {
        if (fresh) {
            std::destroy_n(fresh, built);
            std::allocator<E>().deallocate(fresh, newCapacity);
        }
        Release();
        throw;
    }

    if (data) {
        DestroyStorage(data, capacity);
    }
    data = fresh;
    capacity = newCapacity;
    count = n;
}

template <typename E>
void qzArray<E>::Release() {
    if (data) {
        DestroyStorage(data, capacity);
    }
    data = nullptr;
    count = 0;
    capacity = 0;
}

template <typename E>
void qzArray<E>::Assign(const qzArray& other) {
    if (this == &other) {
        return;
    }
    if (count != other.count) {
        Release();
        Resize(other.count, other.data, 1);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        data[i] = E(other.data[i]);
    }
}

// Arrays of plain values (integers, ids, pointers): new slots take the source's values or 0.
template <typename Value>
requires std::is_scalar_v<Value>
void ResizeIntArray(qzArray<Value>& array, uint32_t n, const std::type_identity_t<Value>* source,
                    int32_t stride) {
    array.Resize(n, source, stride);
}

// Arrays of three-float vectors: new slots take the source's vectors or (0, 0, 0).
template <typename Vector3>
requires std::is_trivially_copyable_v<Vector3> && requires(Vector3 v) {
    { v.x } -> std::convertible_to<float>;
    { v.y } -> std::convertible_to<float>;
    { v.z } -> std::convertible_to<float>;
}
void ResizeVector3Array(qzArray<Vector3>& array, uint32_t n,
                        const std::type_identity_t<Vector3>* source, int32_t stride) {
    array.Resize(n, source, stride);
}
