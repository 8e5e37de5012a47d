/*
 * Pins down how qzArray, its string variant and qzByteArray manage storage: when a resize reuses
 * it, what fills the new slots, and what is left after a shrink, a failure or a move. The tests
 * look at data, count and capacity directly, and Slots reads beyond the count to show values that
 * indexing would not normally reach. A resize takes a source and a stride: stride 0 repeats one
 * value, stride 1 walks through the source, and a null source gives zero or null elements. A
 * capacity set while there is no storage acts as a hint for the first allocation.
 */
#include "foundation/array.h"
#include "foundation/byte_array.h"
#include "foundation/memory_stream.h"
#include "foundation/string_array.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

template <typename E>
std::vector<E> Slots(const qzArray<E>& array) {
    // Copies up to the capacity, not the count, so slots out of use are compared too. An array
    // with only a capacity hint has no data yet and must not be passed in.
    return std::vector<E>(array.data, array.data + array.capacity);
}

qzArray<int32_t> Counted(std::vector<int32_t> values) {
    qzArray<int32_t> array;
    // With no hint set, the capacity comes out equal to the number of values, which the growth
    // tests rely on.
    ResizeIntArray(array, static_cast<uint32_t>(values.size()), values.data(), 1);
    return array;
}

TEST(Array, CapacityHintSizesTheFirstAllocationAndEverySlotIsFilled) {
    qzArray<int32_t> array;
    array.capacity = 8;
    const int32_t seven = 7;
    // The count is 3, but all 8 slots are built and take the repeated value.
    ResizeIntArray(array, 3, &seven, 0);
    ASSERT_NE(array.data, nullptr);
    EXPECT_EQ(array.count, 3u);
    EXPECT_EQ(array.capacity, 8u);
    EXPECT_EQ(Slots(array), std::vector<int32_t>(8, 7));

    const int32_t* storage = array.data;
    // Six still fits the capacity of 8, so nothing is allocated or filled: slot 5 keeps the 7 from
    // the first resize although no source is given.
    ResizeIntArray(array, 6, nullptr, 0);
    EXPECT_EQ(array.data, storage);
    EXPECT_EQ(array.count, 6u);
    EXPECT_EQ(array[5], 7);
}

TEST(Array, CapacityHintNeverReadsPastTheSource) {
    qzArray<int32_t> array;
    array.capacity = 8;
    const std::array<int32_t, 2> source = {5, 6};
    // Only the two requested elements are taken from the source. Walking on with stride 1 to fill
    // all 8 slots would read past its end, so the other six become zero.
    ResizeIntArray(array, 2, source.data(), 1);
    EXPECT_EQ(Slots(array), (std::vector<int32_t>{5, 6, 0, 0, 0, 0, 0, 0}));
}

TEST(Array, GrowingBeyondTheCapacityCopiesAndFills) {
    const int32_t seven = 7;
    const int32_t pair[] = {8, 9};
    struct Case {
        const char* name;
        const int32_t* source;
        int32_t stride;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"repeated value", &seven, 0, {1, 2, 3, 4, 7, 7}},
        {"no source", nullptr, 0, {1, 2, 3, 4, 0, 0}},
        {"stride 1", pair, 1, {1, 2, 3, 4, 8, 9}},
    };
    for (const Case& c : cases) {
        qzArray<int32_t> array = Counted({1, 2, 3, 4});
        ASSERT_EQ(array.capacity, 4u);
        // The source supplies only the new elements and is read from its start: with stride 1, 8
        // goes to slot 4 and 9 to slot 5.
        ResizeIntArray(array, 6, c.source, c.stride);
        EXPECT_EQ(array.count, 6u) << c.name;
        EXPECT_EQ(array.capacity, 6u) << c.name;  // exactly n once storage exists
        EXPECT_EQ(Slots(array), c.expected) << c.name;
    }
}

TEST(Array, ShrinkingKeepsTheValuesForRegrowth) {
    qzArray<int32_t> array = Counted({1, 2, 3, 4, 5});
    const int32_t* storage = array.data;
    const int32_t zero = 0;
    ResizeIntArray(array, 2, &zero, 0);
    // Growing back within the capacity does not write the source, so 3, 4 and 5 reappear instead
    // of zeros. Code that needs fresh values after a shrink cannot rely on the source here.
    ResizeIntArray(array, 5, &zero, 0);
    EXPECT_EQ(array.data, storage);
    EXPECT_EQ(Slots(array), (std::vector<int32_t>{1, 2, 3, 4, 5}));

    // Beyond the capacity only the elements in use are copied.
    ResizeIntArray(array, 2, nullptr, 0);
    // Six exceeds the capacity of 5, so new storage is made. Only the 2 elements in use move over,
    // and the old 3, 4 and 5 are gone.
    ResizeIntArray(array, 6, nullptr, 0);
    EXPECT_EQ(Slots(array), (std::vector<int32_t>{1, 2, 0, 0, 0, 0}));
}

TEST(Array, ResizeToZeroFreesAndForgetsTheHint) {
    qzArray<int32_t> array = Counted({1, 2, 3});
    array.Resize(0);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.count, 0u);
    EXPECT_EQ(array.capacity, 0u);

    // With no storage this is only a hint, and a resize to zero must drop it so that it does not
    // size a later allocation.
    array.capacity = 16;
    array.Resize(0);
    EXPECT_EQ(array.capacity, 0u);
}

TEST(Array, Vector3SlotsFillWithZeroOrTheSource) {
    struct Vector3 {
        float x, y, z;
    };
    qzArray<Vector3> array;
    ResizeVector3Array(array, 2, nullptr, 0);
    const Vector3 up{0, 1, 0};
    ResizeVector3Array(array, 3, &up, 0);
    ASSERT_EQ(array.count, 3u);
    EXPECT_EQ(array[0].x + array[0].y + array[0].z, 0.0f);
    EXPECT_EQ(array[2].y, 1.0f);
}

// Copying throws once a given number of copies is reached.
struct Fragile {
    // Counts down with each copy. With 1 the first copy succeeds and leaves 0, and the second
    // finds 0 and throws.
    static inline int copiesLeft = 0;
    static inline int alive = 0;
    int value = 0;
    Fragile() { ++alive; }
    explicit Fragile(int v) : value(v) { ++alive; }
    // Declaring this leaves Fragile without a move constructor, so carrying elements into new
    // storage also goes through the counted copy.
    Fragile(const Fragile& other) : value(other.value) {
        if (copiesLeft-- == 0) {
            throw std::runtime_error("copy");
        }
        // Counted only after the point of failure, because no destructor runs for an object whose
        // constructor threw.
        ++alive;
    }
    Fragile& operator=(const Fragile&) = default;
    ~Fragile() { --alive; }
};

TEST(Array, FailureDuringAResizeEmptiesTheArrayAndPropagates) {
    {
        // The inner scope ends the lives of the array and of the source value before the count of
        // living objects is checked.
        qzArray<Fragile> array;
        Fragile::copiesLeft = 100;
        const Fragile one(1);
        array.Resize(3, &one, 0);
        Fragile::copiesLeft = 1;  // the second copy into new storage fails
        EXPECT_THROW(array.Resize(5, &one, 0), std::runtime_error);
        EXPECT_EQ(array.data, nullptr);
        EXPECT_EQ(array.count, 0u);
        EXPECT_EQ(array.capacity, 0u);
    }
    EXPECT_EQ(Fragile::alive, 0);  // nothing half-built was left behind
}

TEST(Array, CopiesAreDeepAndMovesHandOver) {
    qzArray<int32_t> original = Counted({1, 2, 3});
    qzArray<int32_t> copy(original);
    EXPECT_NE(copy.data, original.data);
    EXPECT_EQ(Slots(copy), Slots(original));

    // The move hands over the storage itself and leaves the old array without data, so the two
    // never own the same block.
    qzArray<int32_t> moved(std::move(copy));
    EXPECT_EQ(copy.data, nullptr);
    EXPECT_EQ(moved.count, 3u);
}

std::u16string Text(const qzSharedString& s) {
    return std::u16string(s.View());
}

TEST(StringArray, ElementsArePrivateCopiesAndMissingOnesAreNull) {
    qzArray<qzSharedString> names;
    const qzSharedString engine(u"Engine");
    ResizeStringArray(names, 2, &engine, 0);
    EXPECT_EQ(Text(names[1]), u"Engine");
    // A different address and a use count of 1 show that the element copied the text and does not
    // share the source's buffer.
    EXPECT_NE(names[1].CStr(), engine.CStr());
    EXPECT_EQ(engine.UseCount(), 1);

    // An empty string that is not null still ends up as a null element.
    const qzSharedString empty = qzSharedString::CreateSized(0);
    ResizeStringArray(names, 3, &empty, 0);
    EXPECT_TRUE(names[2].IsNull());
    ResizeStringArray(names, 5, nullptr, 0);
    EXPECT_TRUE(names[4].IsNull());
    EXPECT_EQ(Text(names[0]), u"Engine");
}

TEST(StringArray, StringsBeyondTheCountAreReleasedToo) {
    qzArray<qzSharedString> names;
    const qzSharedString name(u"kept beyond the count");
    ResizeStringArray(names, 4, &name, 0);
    // Slots 1 to 3 fall out of use but still hold their strings. The next resize copies only slot
    // 0, so it must release the others along with the old storage.
    ResizeStringArray(names, 1, nullptr, 0);
    ResizeStringArray(names, 6, nullptr, 0);  // reallocates: slots 1..3 must not leak
    EXPECT_TRUE(names[3].IsNull());
    ResizeStringArray(names, 2, nullptr, 0);
    ClearStringArray(names, false);
    EXPECT_EQ(names.data, nullptr);
    EXPECT_EQ(names.capacity, 0u);
}

TEST(StringArray, AssignCopiesInPlaceOrAfresh) {
    qzArray<qzSharedString> source;
    const qzSharedString words[] = {u"one", u"two"};
    ResizeStringArray(source, 2, words, 1);

    qzArray<qzSharedString> target;
    // Gives the target more room than the source needs: despite 8 slots, unequal counts (3 and 2)
    // lead to new storage of exactly 2.
    target.capacity = 8;
    ResizeStringArray(target, 3, nullptr, 0);
    AssignStringArray(target, source);  // different counts: fresh, exact storage
    EXPECT_EQ(target.capacity, 2u);
    EXPECT_EQ(Text(target[1]), u"two");

    const qzSharedString* storage = target.data;
    source[0] = u"three";
    AssignStringArray(target, source);  // equal counts: same storage
    EXPECT_EQ(target.data, storage);
    EXPECT_EQ(Text(target[0]), u"three");
    EXPECT_NE(target[0].CStr(), source[0].CStr());

    // Assigning an array to itself must not release the strings before they are copied.
    AssignStringArray(target, target);
    EXPECT_EQ(Text(target[0]), u"three");
    DestroyStringArray(target);
    EXPECT_EQ(target.count, 0u);
}

std::string Bytes(const qzByteArray& array) {
    return std::string(reinterpret_cast<const char*>(array.data), array.count);
}

qzByteArray FromText(const std::string& text) {
    qzByteArray array;
    array.Resize(static_cast<uint32_t>(text.size()), reinterpret_cast<const uint8_t*>(text.data()),
                 1);
    return array;
}

TEST(ByteArray, ResizeFillKeepsTheOldBytesAndFillsTheRest) {
    struct Case {
        std::string before;
        uint32_t size;
        std::string after;
    };
    const Case cases[] = {
        {"abc", 5, "abcxx"}, {"abc", 2, "ab"}, {"abc", 0, ""}, {"", 3, "xxx"}, {"abc", 3, "abc"},
    };
    for (const Case& c : cases) {
        qzByteArray array = FromText(c.before);
        array.ResizeFill(c.size, 'x');
        EXPECT_EQ(Bytes(array), c.after) << c.before << " to " << c.size;
        // The capacity follows the size even when shrinking, whereas Resize keeps the larger
        // storage.
        EXPECT_EQ(array.capacity, c.size);
    }
}

TEST(ByteArray, ResizeFillDoesNotBringBackStaleBytes) {
    qzByteArray array = FromText("abcde");
    // Only the count drops to 2; the bytes "cde" stay in the storage. ResizeFill must overwrite
    // them, or the result would be "abcd".
    array.Resize(2);
    array.ResizeFill(4, 'x');
    EXPECT_EQ(Bytes(array), "abxx");
}

TEST(ByteArray, AssignCopiesInPlaceOrAfresh) {
    qzByteArray target = FromText("abc");
    const uint8_t* storage = target.data;
    // Equal counts copy into the existing storage. The next text has another length, so no address
    // is compared there.
    target.Assign(FromText("xyz"));
    EXPECT_EQ(target.data, storage);
    EXPECT_EQ(Bytes(target), "xyz");
    target.Assign(FromText("hello"));
    EXPECT_EQ(Bytes(target), "hello");
    target.Assign(target);
    EXPECT_EQ(Bytes(target), "hello");
    // An empty source leaves no storage at all, not a block of length zero.
    target.Assign(qzByteArray());
    EXPECT_EQ(target.data, nullptr);
}

}  // namespace

namespace {

TEST(ByteArrayStream, WritesItsBytesInOneBlockAndNothingWhenEmpty) {
    qzByteArray bytes;
    qzMemoryOutputStream empty;
    WriteByteArray(empty, bytes);
    EXPECT_TRUE(empty.Bytes().empty());

    bytes.Resize(3, reinterpret_cast<const uint8_t*>("abc"), 1);
    qzMemoryOutputStream out;
    WriteByteArray(out, bytes);
    // The stream holds just the three bytes, with no count in front, so a reader has to know the
    // length from elsewhere.
    EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

}  // namespace
