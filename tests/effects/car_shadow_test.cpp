// The cars' ground shadows: batching by effect and texture, which passes draw, the texture
// matrix, the spawners' choice of technique, and the instance ring.
#include "effects/world/car_shadow.h"

#include "effects/world/ring_instance.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix3.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "tests/video/recording_video.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/shader_var_name.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Buffers in memory; each indexed draw keeps its ranges and the texture "Shadow" gave it.
class ShadowVideo : public StubVideo {
public:
    struct Draw {
        qzRange indices;
        qzRange vertices;
        qzTexture* shadow = nullptr;
    };

    qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        vertexBuffer = new MemoryVertexBuffer(stride, count);
        return vertexBuffer;
    }
    qzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        indexBuffer = new MemoryIndexBuffer(count);
        return indexBuffer;
    }
    void SetShader(qzShaderInstanceBase* instance, int32_t, uint32_t) override {
        shader_ = instance;
    }
    void DrawIndexed(qzRange indices, qzRange vertices, int32_t) override {
        Draw draw{indices, vertices, nullptr};
        qzShaderVar* texture = nullptr;
        if (shader_ != nullptr && shader_->Find(GetShaderVarId(u"Shadow"), texture) && texture) {
            draw.shadow = static_cast<qzTexture*>(texture->data.pointer);
        }
        draws.push_back(draw);
    }

    // Vertex `index` of the ring as floats (position, colour, texture matrix).
    const float* Vertex(int32_t index) const {
        return reinterpret_cast<const float*>(vertexBuffer->bytes.data() +
                                              static_cast<size_t>(index) * 92);
    }

    MemoryVertexBuffer* vertexBuffer = nullptr;  // owned by the shadow
    MemoryIndexBuffer* indexBuffer = nullptr;
    std::vector<Draw> draws;

private:
    qzShaderInstanceBase* shader_ = nullptr;
};

// A handle on a device texture: handles on one object are one texture.
class HandleTexture : public SizedTexture {
public:
    explicit HandleTexture(void* object) : SizedTexture(64.0f, 64.0f), object_(object) {}
    void* GetNative() override { return object_; }

private:
    void* object_;
};

class ShadowManager final : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

class CarShadowTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentVideoDevice(&video);
        level.players.push_back({&playerCamera, 0});
    }
    void TearDown() override { SetCurrentVideoDevice(nullptr); }

    void Feed(qzCarShadow& shadow, qzShaderInstance* shader, qzTexture* texture, float x) {
        const float colour[4] = {0.0f, 0.0f, 0.0f, 0.75f};
        shadow.UpdateCarShadow({x, 10.0f, 0.0f}, qzQuaternion(), 40.0f, 90.0f, shader, texture,
                               colour);
    }
    static void Render(qzCarShadow& shadow, qzCamera* camera, int32_t pass, int32_t technique) {
        qzRender message;
        message.camera = camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.techniqueOverride = technique;
        shadow.Render(&message);
    }

    ShadowVideo video;
    qzLevelMLP level;
    qzCamera playerCamera;
    qzShaderInstance shaderA{nullptr, u"", qzPropertyList()};
    qzShaderInstance shaderB{nullptr, u"", qzPropertyList()};  // the same (empty) effect
    SizedTexture textureA{64.0f, 64.0f};
    SizedTexture textureB{32.0f, 32.0f};
};

TEST_F(CarShadowTest, CarsShareAnEntryPerEffectAndTextureAndEachEntryIsOneDraw) {
    qzCarShadow shadow(&level);
    Feed(shadow, &shaderA, &textureA, 0.0f);
    Feed(shadow, &shaderB, &textureA, 100.0f);  // same effect and texture: the same entry
    Feed(shadow, &shaderA, &textureB, 200.0f);  // another texture: an entry of its own
    ASSERT_EQ(shadow.Entries().size(), 2u);
    EXPECT_EQ(shadow.Entries()[0].instances.size(), 2u);
    EXPECT_EQ(shaderB.Parent(), &shadow.Variables());

    Render(shadow, &playerCamera, qzCarShadow::kDrawPass, 0);
    ASSERT_EQ(video.draws.size(), 2u);
    EXPECT_EQ(video.draws[0].indices.first, 0);
    EXPECT_EQ(video.draws[0].indices.count, 60);
    EXPECT_EQ(video.draws[0].vertices.count, 16);
    EXPECT_EQ(video.draws[0].shadow, &textureA);
    EXPECT_EQ(video.draws[1].indices.first, 60);
    EXPECT_EQ(video.draws[1].vertices.first, 16);
    EXPECT_EQ(video.draws[1].vertices.count, 8);
    EXPECT_EQ(video.draws[1].shadow, &textureB);
    EXPECT_TRUE(shadow.Entries().empty());

    // One lock for all three boxes; box 1's corners lie round its car, the lower four 1000
    // below the upper, each with the colour and the texture matrix.
    ASSERT_EQ(video.vertexBuffer->locks.size(), 1u);
    EXPECT_EQ(video.vertexBuffer->locks[0].count, 24);
    for (int32_t corner = 0; corner < 4; ++corner) {
        const float* top = video.Vertex(8 + corner);
        const float* bottom = video.Vertex(8 + corner + 4);
        EXPECT_NEAR(std::fabs(top[0] - 100.0f), 40.0f / 1.8f, 1e-3f);
        EXPECT_NEAR(std::fabs(top[2]), 90.0f / 1.8f, 1e-3f);
        EXPECT_FLOAT_EQ(top[1], 10.0f);
        EXPECT_FLOAT_EQ(bottom[1], 10.0f - 1000.0f);
        EXPECT_FLOAT_EQ(top[6], 0.75f);
        EXPECT_EQ(std::memcmp(top + 7, bottom + 7, 16 * sizeof(float)), 0);
    }
    // The index buffer: box k's ten triangles over its own eight vertices.
    EXPECT_EQ(video.indexBuffer->indices[30], 8);
    EXPECT_EQ(video.indexBuffer->indices[31], 10);
    EXPECT_EQ(video.indexBuffer->indices[30 * 767 + 29], 8 * 767 + 4);

    // The next frame's boxes follow in the ring.
    Feed(shadow, &shaderA, &textureA, 0.0f);
    Render(shadow, &playerCamera, qzCarShadow::kDrawPass, 0);
    EXPECT_EQ(video.vertexBuffer->locks.back().first, 24);
    EXPECT_EQ(video.vertexBuffer->base, 24);
}

TEST_F(CarShadowTest, HandlesOnOneDeviceTextureShareAnEntry) {
    int deviceTexture = 0;
    int otherTexture = 0;
    HandleTexture first(&deviceTexture);
    HandleTexture second(&deviceTexture);
    HandleTexture other(&otherTexture);
    qzCarShadow shadow(&level);
    Feed(shadow, &shaderA, &first, 0.0f);
    Feed(shadow, &shaderB, &second, 100.0f);
    Feed(shadow, &shaderB, &other, 200.0f);
    ASSERT_EQ(shadow.Entries().size(), 2u);
    EXPECT_EQ(shadow.Entries()[0].instances.size(), 2u);
}

TEST_F(CarShadowTest, OnlyPassNineOfAPlayersCameraDrawsAndOtherPassesKeepTheShadows) {
    qzCarShadow shadow(&level);
    Feed(shadow, &shaderA, &textureA, 0.0f);
    qzCamera mirror;
    const struct {
        qzCamera* camera;
        int32_t pass;
        int32_t technique;
    } ignored[] = {{&mirror, qzCarShadow::kDrawPass, 0},
                   {nullptr, qzCarShadow::kDrawPass, 0},
                   {&playerCamera, 8, 0},
                   {&playerCamera, qzCarShadow::kDrawPass, 12345}};
    for (const auto& c : ignored) {
        Render(shadow, c.camera, c.pass, c.technique);
    }
    EXPECT_TRUE(video.draws.empty());
    ASSERT_EQ(shadow.Entries().size(), 1u);
    EXPECT_EQ(shadow.Entries()[0].instances.size(), 1u);

    Render(shadow, &playerCamera, qzCarShadow::kDrawPass, 0);
    EXPECT_EQ(video.draws.size(), 1u);
    // Nothing fed: nothing locked or drawn.
    Render(shadow, &playerCamera, qzCarShadow::kDrawPass, 0);
    EXPECT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.vertexBuffer->locks.size(), 1u);
}

TEST_F(CarShadowTest, MoreBoxesThanTheRingHoldsDrawOnlyWhatFits) {
    qzCarShadow shadow(&level);
    for (int32_t i = 0; i < qzCarShadow::kMaxBoxes + 5; ++i) {
        Feed(shadow, &shaderA, i % 2 == 0 ? &textureA : &textureB, static_cast<float>(i));
    }
    Render(shadow, &playerCamera, qzCarShadow::kDrawPass, 0);
    ASSERT_EQ(video.draws.size(), 2u);
    EXPECT_EQ(video.draws[0].vertices.count + video.draws[1].vertices.count,
              8 * qzCarShadow::kMaxBoxes);
    EXPECT_LE(video.draws[1].indices.first + video.draws[1].indices.count, 30 * 768);
    EXPECT_TRUE(shadow.Entries().empty());
}

// Where the texture matrix takes a world point: (u, v, depth).
qzVector3 ToTexture(const qzMatrix& m, const qzVector3& p) {
    return MatrixTransformPoint(m, p, 1.0f);
}

TEST(CarShadowTextureMatrix, TheCentreMapsToTheTextureCentreAndTheBoxToTheTexture) {
    const qzVector3 centre{30.0f, 5.0f, -12.0f};
    const float width = 40.0f;
    const float length = 90.0f;
    const struct {
        float pitch;  // radians about the car's X axis
        float heading;
    } cars[] = {{0.0f, 0.0f}, {0.0f, 0.7f}, {0.5f, 0.0f}, {-0.4f, 2.0f}};
    for (const auto& car : cars) {
        SCOPED_TRACE(car.pitch);
        SCOPED_TRACE(car.heading);
        const qzQuaternion orientation =
            QuaternionMultiply(QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, car.pitch),
                               QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, car.heading));
        const qzMatrix m = CarShadowTextureMatrix(centre, orientation, width, length, 64.0f, 32.0f);
        const qzVector3 middle = ToTexture(m, centre);
        EXPECT_NEAR(middle.x, 0.5f + 0.5f / 64.0f, 1e-4f);
        EXPECT_NEAR(middle.y, 0.5f + 0.5f / 32.0f, 1e-4f);
        EXPECT_NEAR(middle.z, 0.0f, 1e-4f);
        // Straight down from the centre: the same texel, deeper into the box.
        const qzVector3 below = ToTexture(m, centre - qzVector3{0.0f, 500.0f, 0.0f});
        EXPECT_NEAR(below.x, middle.x, 1e-4f);
        EXPECT_NEAR(below.z, 0.5f, 1e-4f);
        // The car's side keeps the full width, however it is pitched; its nose the tilted
        // length.
        const qzMatrix3 r = Matrix3FromQuaternion(orientation);
        const qzVector3 side{r.m[0], r.m[4], r.m[8]};
        const qzVector3 nose{r.m[2], r.m[6], r.m[10]};
        EXPECT_NEAR(std::fabs(ToTexture(m, centre + side * (width / 2)).x - middle.x), 0.5f, 1e-3f);
        EXPECT_NEAR(std::fabs(ToTexture(m, centre + nose * (length / 2)).y - middle.y), 0.5f,
                    1e-3f);
    }
}

TEST(InstanceRing, SubmissionsTooOldOrWithoutOwnerAreRefused) {
    std::vector<qzRingInstance>& ring = InstanceRing();
    std::vector<qzInstanceRecord>& list = GlobalInstances();
    ASSERT_EQ(ring.size(), 1u);
    const size_t before = list.size();

    EXPECT_FALSE(SubmitRingInstance(0));  // the start slot has no owner
    EXPECT_EQ(list.size(), before);

    qzInstanceOwner owner;
    ring[0].owner = &owner;
    ring[0].record.values[2] = 7.0f;
    EXPECT_TRUE(SubmitRingInstance(0));
    ASSERT_EQ(list.size(), before + 1);
    EXPECT_EQ(owner.positions, std::vector<int32_t>{static_cast<int32_t>(before)});
    EXPECT_EQ(list.back().values[2], 7.0f);
    EXPECT_EQ(list.back().factors[3], 1.0f);

    // With the counter at 5 and one slot, only 4 and later are still in the ring.
    InstanceRingCounter() = 5;
    for (int32_t old : {3, -1}) {
        EXPECT_FALSE(SubmitRingInstance(old));
    }
    EXPECT_EQ(list.size(), before + 1);
    EXPECT_EQ(owner.positions.size(), 1u);
    EXPECT_TRUE(SubmitRingInstance(4));

    InstanceRingCounter() = 0;
    ring[0] = qzRingInstance();
    list.resize(before);
}

}  // namespace
