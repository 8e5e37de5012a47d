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
    int sentinel = 0;
    int* out = &sentinel;
    EXPECT_TRUE(FindInNameMap(map, u"ENGINE", out));
    EXPECT_EQ(out, &engine);
    out = &sentinel;
    EXPECT_FALSE(FindInNameMap(map, u"Engines", out));
    EXPECT_EQ(out, &sentinel);
}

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
