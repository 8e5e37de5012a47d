#include "video/shader_var_set.h"

#include "video/shader_define.h"
#include "video/shader_var_name.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using Matrix = std::array<float, 16>;

Matrix Filled(float value) {
    Matrix m;
    m.fill(value);
    return m;
}

float FirstFloat(const qzShaderVar* var) {
    float value;
    std::memcpy(&value, var->Pointer(), sizeof value);
    return value;
}

qzShaderVar* Own(qzShaderVarSet& set, int32_t id) {
    return set.Records().at(id).get();
}

TEST(ShaderVarName, InternsOnceWithoutRegardToCase) {
    EXPECT_EQ(GetShaderVarId(u""), kNoShaderVar);
    EXPECT_EQ(GetShaderVarId(qzSharedString()), kNoShaderVar);

    int32_t id = GetShaderVarId(u"TestViewProj");
    EXPECT_GE(id, 0);
    EXPECT_EQ(GetShaderVarId(u"testviewproj"), id);
    EXPECT_EQ(GetShaderVarId(u"TESTVIEWPROJ"), id);
    int32_t next = GetShaderVarId(u"TestViewProjNext");
    EXPECT_EQ(next, id + 1);  // ids follow first appearance

    EXPECT_EQ(GetShaderVarName(id).View(), u"TestViewProj");  // as first written
    EXPECT_TRUE(GetShaderVarName(1 << 30).IsEmpty());
    EXPECT_TRUE(GetShaderVarName(-1).IsEmpty());
}

TEST(ShaderVarSet, DeclareKeepsTheFirstTypeAndFlags) {
    qzShaderVarSet set;
    int32_t id = set.Declare(u"TestDeclared", kShaderVarMatrix, true, true);
    EXPECT_EQ(set.Declare(u"testdeclared", kShaderVarFloat, false, false), id);
    EXPECT_EQ(id, GetShaderVarId(u"TestDeclared"));
    const qzShaderVar* var = Own(set, id);
    EXPECT_EQ(var->type, kShaderVarMatrix);
    EXPECT_TRUE(var->localOnly);
    EXPECT_TRUE(var->ownsCopy);
    EXPECT_TRUE(var->active);
    EXPECT_EQ(var->owner, &set);
    EXPECT_EQ(var->Pointer(), nullptr);
    EXPECT_EQ(var->size, 0);
    EXPECT_EQ(set.Records().size(), 1u);

    // Floats live in the record and never own.
    int32_t f = set.Declare(u"TestDeclaredFloat", kShaderVarFloat, false, true);
    EXPECT_FALSE(Own(set, f)->ownsCopy);
}

// grandparent <- parent <- child; the parent holds a local-only record.
struct ShaderVarChain : ::testing::Test {
    void SetUp() override {
        parent.SetParent(&grandparent);
        child.SetParent(&parent);
        shared = grandparent.Declare(u"TestChainShared", kShaderVarFloat, false, false);
        local = parent.Declare(u"TestChainLocal", kShaderVarFloat, true, false);
        shadowed = grandparent.Declare(u"TestChainShadowed", kShaderVarFloat, false, false);
        grandparent.Declare(u"TestChainLocal", kShaderVarFloat, false, false);
        child.Declare(u"TestChainShadowed", kShaderVarFloat, false, false);
    }

    qzShaderVarSet grandparent, parent, child;
    int32_t shared = 0, local = 0, shadowed = 0;
};

TEST_F(ShaderVarChain, LookupsWalkTheChainInOrder) {
    qzShaderVar* var = nullptr;
    ASSERT_TRUE(child.Find(shared, var));
    EXPECT_EQ(var->owner, &grandparent);
    ASSERT_TRUE(child.Find(shadowed, var));
    EXPECT_EQ(var->owner, &child);
    // Find sees a local-only record wherever it is.
    ASSERT_TRUE(child.Find(local, var));
    EXPECT_EQ(var->owner, &parent);
    // FindRecord skips it unless the walk started there, and goes on to the grandparent.
    ASSERT_TRUE(child.FindRecord(local, var, &child));
    EXPECT_EQ(var->owner, &grandparent);
    ASSERT_TRUE(parent.FindRecord(local, var, &parent));
    EXPECT_EQ(var->owner, &parent);
    // FindBelow stops before the stop set.
    EXPECT_FALSE(child.FindBelow(shared, var, &grandparent));
    EXPECT_EQ(var, nullptr);
    ASSERT_TRUE(child.FindBelow(local, var, &grandparent));
    EXPECT_EQ(var->owner, &parent);

    var = Own(child, shadowed);
    EXPECT_FALSE(child.Find(kNoShaderVar, var));
    EXPECT_EQ(var, nullptr);
    EXPECT_FALSE(child.Find(GetShaderVarId(u"TestChainNowhere"), var));

    // The chain is followed as it is now.
    child.SetParent(nullptr);
    EXPECT_FALSE(child.Find(shared, var));
}

TEST_F(ShaderVarChain, SettersChangeTheRecordTheChainResolves) {
    child.SetValue(shared, 2.5f);  // no record of its own: the grandparent's
    qzShaderVar* var = Own(grandparent, shared);
    EXPECT_EQ(var->Value(), 2.5f);
    EXPECT_EQ(var->size, 4);
    uint32_t bits;
    float value = 2.5f;
    std::memcpy(&bits, &value, 4);
    EXPECT_EQ(static_cast<uint32_t>(var->stamp), bits);
    EXPECT_FALSE(var->changed);

    child.SetValue(shadowed, 1.0f);  // the child's own record shadows the ancestor's
    EXPECT_EQ(Own(child, shadowed)->Value(), 1.0f);
    EXPECT_EQ(Own(grandparent, shadowed)->Value(), 0.0f);

    // The parent's local-only record is invisible to the child's setter.
    child.SetValue(local, 7.0f);
    EXPECT_EQ(Own(parent, local)->Value(), 0.0f);
    EXPECT_EQ(Own(grandparent, local)->Value(), 7.0f);

    // With no other holder, the setter does nothing.
    qzShaderVarSet lone, lonely;
    lonely.SetParent(&lone);
    int32_t id = lone.Declare(u"TestChainLoneLocal", kShaderVarFloat, true, false);
    lonely.SetValue(id, 3.0f);
    EXPECT_EQ(Own(lone, id)->Value(), 0.0f);
    ASSERT_TRUE(lonely.Find(id, var));
    lonely.SetValue(kNoShaderVar, 3.0f);
}

TEST(ShaderVarSet, OwningBuffersGrowOnlyWhenTheValueGrows) {
    qzShaderVarSet set;
    int32_t id = set.Declare(u"TestBlock", kShaderVarBlock, false, true);
    qzShaderVar* var = Own(set, id);
    std::vector<uint8_t> small(16, 1), large(64, 2);

    set.SetBytes(id, small.data(), 16);
    const void* first = var->Pointer();
    EXPECT_NE(first, small.data());  // a copy
    EXPECT_EQ(var->size, 16);
    EXPECT_TRUE(var->changed);

    set.SetBytes(id, large.data(), 64);
    EXPECT_EQ(var->size, 64);
    EXPECT_EQ(std::memcmp(var->Pointer(), large.data(), 64), 0);
    const void* grown = var->Pointer();

    set.SetBytes(id, small.data(), 16);
    EXPECT_EQ(var->Pointer(), grown);  // reused
    EXPECT_EQ(var->size, 16);
    // The size recorded is the last one, so 64 bytes allocate again (ASan catches a reuse).
    set.SetBytes(id, large.data(), 64);
    EXPECT_EQ(std::memcmp(var->Pointer(), large.data(), 64), 0);

    set.SetBytes(id, large.data(), -1);  // a negative count is ignored
    EXPECT_EQ(var->size, 64);
}

TEST(ShaderVarSet, NonOwningRecordsKeepTheCallersPointer) {
    qzShaderVarSet set;
    int32_t id = set.Declare(u"TestWorld", kShaderVarMatrix, false, false);
    qzShaderVar* var = Own(set, id);
    Matrix world = Filled(1.0f);
    set.SetMatrix(id, world.data());
    EXPECT_EQ(var->Pointer(), world.data());
    EXPECT_EQ(var->size, 64);
    EXPECT_TRUE(var->changed);

    Matrix other = Filled(2.0f);
    set.SetMatrixStamped(id, other.data(), 1234);
    EXPECT_EQ(var->Pointer(), other.data());
    EXPECT_EQ(var->stamp, 1234);
    EXPECT_FALSE(var->changed);

    // A float setter on a pointer record would leave a bad pointer behind: it is ignored.
    set.SetValue(id, 1.0f);
    EXPECT_EQ(var->Pointer(), other.data());
}

TEST(ShaderVarSet, OwningBufferRecordBorrowsAStoredPointer) {
    // A buffer record cannot know how a foreign pointer was made: it points at it, never
    // copies over it and never frees it (ASan reports a bad free if it did).
    qzShaderVarSet set;
    int32_t id = set.Declare(u"TestOwnedView", kShaderVarMatrix, false, true);
    Matrix mine = Filled(1.0f), theirs = Filled(2.0f);
    set.SetMatrix(id, mine.data());
    set.SetPointer(id, theirs.data());
    EXPECT_EQ(Own(set, id)->Pointer(), theirs.data());
    EXPECT_EQ(Own(set, id)->size, 4);
    set.SetMatrix(id, mine.data());
    EXPECT_NE(Own(set, id)->Pointer(), theirs.data());
    EXPECT_EQ(theirs[0], 2.0f);
    set.SetPointer(id, theirs.data());
}

TEST(ShaderVarSet, RetainingSettersNestAndRestore) {
    for (bool owns : {true, false}) {
        SCOPED_TRACE(owns ? "owning" : "borrowing");
        qzShaderVarSet set;
        int32_t id = set.Declare(u"TestViewNested", kShaderVarMatrix, false, owns);
        qzShaderVar* var = Own(set, id);
        Matrix a = Filled(1.0f), b = Filled(2.0f), c = Filled(3.0f);
        set.SetMatrix(id, a.data());
        set.SetMatrixRetaining(id, b.data());
        EXPECT_EQ(FirstFloat(var), 2.0f);
        set.SetMatrixRetaining(id, c.data());
        EXPECT_EQ(FirstFloat(var), 3.0f);

        set.RestoreRetained(id);
        EXPECT_EQ(FirstFloat(var), 2.0f);
        EXPECT_TRUE(var->changed);
        set.RestoreRetained(id);
        EXPECT_EQ(FirstFloat(var), 1.0f);
        const void* restored = var->Pointer();
        set.RestoreRetained(id);  // nothing left to restore
        EXPECT_EQ(var->Pointer(), restored);
        EXPECT_EQ(FirstFloat(var), 1.0f);
    }
}

TEST(ShaderVarSet, RestoredBuffersKeepTheirOwnSize) {
    // A 3x4 matrix retained over a 4x4 one: after the restore, a 4x4 store must not reuse the
    // 48-byte buffer (ASan reports the overflow if it does).
    qzShaderVarSet set;
    int32_t id = set.Declare(u"TestBones", kShaderVarBlock, false, true);
    Matrix full = Filled(1.0f), three = Filled(2.0f);
    set.SetMatrix3x4Retaining(id, three.data());
    set.SetMatrixRetaining(id, full.data());
    set.RestoreRetained(id);
    EXPECT_EQ(Own(set, id)->size, 48);
    set.SetMatrix(id, full.data());
    EXPECT_EQ(FirstFloat(Own(set, id)), 1.0f);
    // Values still retained when the set goes are freed with it (LeakSanitizer checks).
    set.SetBytesRetaining(id, full.data(), 64);
}

// Stands in for a texture: counts clones and destructions through the object operations.
struct FakeTexture {
    int serial;
    static inline int destroyed = 0;
    static inline int cloned = 0;
};

struct ShaderVarObjects : ::testing::Test {
    void SetUp() override {
        FakeTexture::destroyed = 0;
        FakeTexture::cloned = 0;
        qzShaderObjectOps ops;
        ops.destroy = [](void* object) {
            ++FakeTexture::destroyed;
            delete static_cast<FakeTexture*>(object);
        };
        ops.clone = [](const void* object) -> void* {
            ++FakeTexture::cloned;
            return new FakeTexture{static_cast<const FakeTexture*>(object)->serial + 100};
        };
        SetShaderObjectOps(ops);
    }
    void TearDown() override { SetShaderObjectOps({}); }
};

TEST_F(ShaderVarObjects, CopiesCloneOwnedObjectsAndDropOwnedBuffers) {
    qzShaderVarSet source;
    int32_t tex = source.Declare(u"TestDiffuseTex", kShaderVarObject, false, true);
    int32_t owned = source.Declare(u"TestOwnedMatrix", kShaderVarMatrix, true, true);
    int32_t borrowed = source.Declare(u"TestBorrowedMatrix", kShaderVarMatrix, false, false);
    int32_t scale = source.Declare(u"TestScale", kShaderVarFloat, false, false);
    Matrix m = Filled(5.0f);
    source.SetPointer(tex, new FakeTexture{1});
    source.SetMatrix(owned, m.data());
    source.SetMatrix(borrowed, m.data());
    source.SetValue(scale, 0.5f);

    qzShaderVarSet copy;
    int32_t kept = copy.Declare(u"TestScale", kShaderVarFloat, false, false);
    copy.SetValue(kept, 9.0f);
    copy.CopyFrom(source);

    const qzShaderVar* t = Own(copy, tex);
    EXPECT_EQ(static_cast<const FakeTexture*>(t->Pointer())->serial, 101);
    EXPECT_EQ(t->owner, &copy);
    EXPECT_TRUE(t->changed);
    EXPECT_EQ(t->stamp, 0);
    const qzShaderVar* o = Own(copy, owned);
    EXPECT_EQ(o->Pointer(), nullptr);
    EXPECT_EQ(o->size, 0);
    EXPECT_TRUE(o->localOnly);
    EXPECT_EQ(Own(copy, borrowed)->Pointer(), m.data());
    EXPECT_EQ(Own(copy, borrowed)->size, 64);
    EXPECT_EQ(Own(copy, scale)->Value(), 9.0f);  // an id already held keeps its record
    EXPECT_EQ(FakeTexture::cloned, 1);
}

TEST_F(ShaderVarObjects, OwningRecordsReleaseReplacedAndFinalObjects) {
    {
        qzShaderVarSet set;
        int32_t tex = set.Declare(u"TestNormalTex", kShaderVarObject, false, true);
        auto* first = new FakeTexture{1};
        set.SetPointer(tex, first);
        set.SetPointer(tex, first);  // the same object again stays
        EXPECT_EQ(FakeTexture::destroyed, 0);
        set.SetPointer(tex, new FakeTexture{2});
        EXPECT_EQ(FakeTexture::destroyed, 1);
        EXPECT_EQ(Own(set, tex)->size, 4);
        EXPECT_TRUE(Own(set, tex)->changed);

        // A borrowing texture record never destroys what it points at.
        int32_t view = set.Declare(u"TestBorrowedTex", kShaderVarObject, false, false);
        FakeTexture onStack{3};
        set.SetPointer(view, &onStack);
    }
    EXPECT_EQ(FakeTexture::destroyed, 2);
}

TEST(ShaderDefine, SettingANameAgainMovesItToTheEndWithTheNewSpelling) {
    SetShaderDefine(u"TestPS20", u"1");
    SetShaderDefine(u"TestOther", u"x");
    SetShaderDefine(u"testps20", u"0");
    std::vector<std::u16string> names;
    const qzShaderDefine* last = nullptr;
    for (const qzShaderDefine& define : ShaderDefines()) {
        if (define.name.EqualsNoCase(u"TestPS20")) {
            names.emplace_back(define.name.View());
        }
        last = &define;
    }
    EXPECT_EQ(names, std::vector<std::u16string>{u"testps20"});
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->name.View(), u"testps20");
    EXPECT_EQ(last->value.View(), u"0");
}

}  // namespace
