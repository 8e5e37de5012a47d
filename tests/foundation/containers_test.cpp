/*
 * Checks the helpers for pointer lists, for maps ordered by name without regard to case, and for
 * members that hold a resource. List entries, map values and the resources in the swap test are
 * stack objects told apart by address, so a result shows which one was touched. The holder tests
 * read a list of Release arguments or a destructor flag, because the helpers return nothing that
 * they could check.
 */
#include "foundation/containers.h"
#include "foundation/held_resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(Containers, RemovePointerTakesOnlyTheFirstMatch) {
    int a = 0, b = 0, c = 0;
    std::vector<int*> list = {&a, &b, &a};
    EXPECT_TRUE(RemovePointer(list, &a));
    EXPECT_EQ(list, (std::vector<int*>{&b, &a}));
    EXPECT_FALSE(RemovePointer(list, &c));
    EXPECT_EQ(list.size(), 2u);
}

TEST(Containers, NameMapLooksUpWithoutRegardToCase) {
    int engine = 0;
    qzNameMap<int> map;
    map[u"Engine"] = &engine;
    // The sentinel shows that a failed look-up leaves the out pointer as it was instead of setting
    // it to null.
    int sentinel = 0;
    int* out = &sentinel;
    EXPECT_TRUE(FindInNameMap(map, u"ENGINE", out));
    EXPECT_EQ(out, &engine);
    out = &sentinel;
    EXPECT_FALSE(FindInNameMap(map, u"Engines", out));
    EXPECT_EQ(out, &sentinel);
}

TEST(Containers, NameMapKeepsTheCaseInsensitiveOrder) {
    int values[6] = {};
    qzNameMap<int> map;
    const char16_t* names[] = {u"zeta", u"Alpha", u"beta", u"ÉCOLE", u"delta", u"ﬁle"};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(map.emplace(qzSharedString(names[i]), &values[i]).second);
    }
    // Equal names (the collator's equality, also outside ASCII) find the stored entry.
    EXPECT_FALSE(map.emplace(qzSharedString(u"ALPHA"), &values[1]).second);
    int* out = nullptr;
    EXPECT_TRUE(FindInNameMap(map, u"école", out));
    EXPECT_EQ(out, &values[3]);
    EXPECT_TRUE(FindInNameMap(map, u"FILE", out));  // the ligature ties with its letters
    EXPECT_EQ(out, &values[5]);
    EXPECT_FALSE(FindInNameMap(map, u"ecole", out));  // accents count

    std::vector<std::u16string> order;
    for (const auto& [name, value] : map) {
        order.emplace_back(name.View());
    }
    EXPECT_EQ(order, (std::vector<std::u16string>{u"Alpha", u"beta", u"delta", u"ÉCOLE", u"ﬁle",
                                                  u"zeta"}));

    EXPECT_EQ(map.erase(u"BETA"), 1u);
    EXPECT_EQ(map.erase(u"beta"), 0u);
    EXPECT_FALSE(FindInNameMap(map, u"Beta", out));
    EXPECT_EQ(map.count(u"DELTA"), 1u);
    // The copy has entries of its own: six names less the erased one leave 5, and clearing the
    // original does not touch them. The mapped pointers are shared, so Zeta still leads to
    // values[0].
    qzNameMap<int> copy = map;
    map.clear();
    EXPECT_TRUE(map.empty());
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_TRUE(FindInNameMap(copy, u"Zeta", out));
    EXPECT_EQ(out, &values[0]);
}

// Records the argument of each Release, so the tests see both how often it was called and that the
// helpers pass 1.
struct Resource {
    std::vector<int> releases;
    void Release(int argument) { releases.push_back(argument); }
};

TEST(HeldResource, ReplacingReleasesTheOldOneOnce) {
    Resource first, second;
    Resource* holder = nullptr;
    SetHeldResource(holder, &first);
    SetHeldResource(holder, &first);  // the same pointer changes nothing
    EXPECT_TRUE(first.releases.empty());
    SetHeldResource(holder, &second);
    EXPECT_EQ(first.releases, std::vector<int>{1});
    EXPECT_EQ(holder, &second);

    ReleaseHeldResource(holder);
    EXPECT_EQ(second.releases, std::vector<int>{1});
    EXPECT_EQ(holder, &second);  // left to the owner, whose life is ending

    Resource* none = nullptr;
    ReleaseHeldResource(none);
    // The holder still points at second after ReleaseHeldResource, so replacing it with null
    // releases second again, which makes two.
    SetHeldResource(holder, none);
    EXPECT_EQ(second.releases.size(), 2u);
}

TEST(HeldResource, DeleteHeldObjectDeletesThroughTheDestructor) {
    struct Owned {
        explicit Owned(bool& deleted) : deleted(deleted) {}
        virtual ~Owned() { deleted = true; }
        bool& deleted;
    };
    bool deleted = false;
    Owned* holder = new Owned(deleted);
    DeleteHeldObject(holder);
    EXPECT_TRUE(deleted);
    Owned* none = nullptr;
    DeleteHeldObject(none);
}

}  // namespace
