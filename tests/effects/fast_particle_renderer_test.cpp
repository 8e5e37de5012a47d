// The fast particle renderer on a device in memory: the ring and its retirement, the quads
// written at birth, culling at the two ends, batching by texture and the pass test.
#include "effects/particles/fast_particle_renderer.h"

#include "model/mesh/mesh_services.h"
#include "tests/effects/word_index_buffer.h"
#include "tests/log_capture.h"
#include "tests/video/recording_video.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

// What one DrawIndexed call asked for. Render empties the list first, so the entries are the draws
// of a single frame, in the order the renderer made them.
struct ParticleDraw {
    qzRange indices;
    qzRange vertices;
    qzTexture* texture = nullptr;
};

// Records each indexed draw with the texture "Tex0" held when it was made.
class ParticleVideo : public ListeningVideo<StubVideo> {
public:
    // The renderer gets the buffer and the device keeps a bare pointer, so that tests can read
    // what was written. A second Make moves the pointer to the newer renderer's buffer.
    qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        vertexBuffer = new MemoryVertexBuffer(stride, count);
        return vertexBuffer;
    }
    qzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        indexBuffer = new WordIndexBuffer(count);
        return indexBuffer;
    }
    qzTexture* LoadTexture(const qzSharedString&) override { return new SizedTexture(8, 8); }
    qzShaderInstance* LoadShader(const qzSharedString&, const qzPropertyList&) override {
        return new qzShaderInstance(nullptr, u"", qzPropertyList());
    }
    // Remembered so that DrawIndexed can ask the bound shader for its texture.
    void SetShader(qzShaderInstanceBase* instance, int32_t, uint32_t) override {
        shader = instance;
    }
    void DrawIndexed(qzRange indices, qzRange vertices, int32_t type) override {
        EXPECT_EQ(type, kPrimitiveTriangles);
        ParticleDraw draw{indices, vertices, nullptr};
        qzShaderVar* texture = nullptr;
        // The texture is looked up at the moment of the draw: batches share one shader instance,
        // so a lookup after the frame would show the last batch's texture for every draw. Without
        // a shader or a bound "Tex0" the draw is still recorded, with a null texture.
        if (shader != nullptr && shader->Find(GetShaderVarId(u"Tex0"), texture) && texture) {
            draw.texture = static_cast<qzTexture*>(texture->data.pointer);
        }
        draws.push_back(draw);
    }

    MemoryVertexBuffer* vertexBuffer = nullptr;
    WordIndexBuffer* indexBuffer = nullptr;
    qzShaderInstanceBase* shader = nullptr;
    std::vector<ParticleDraw> draws;
};

constexpr int32_t kPass = 5;

class FastParticles : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentVideoDevice(&video);
        // Everything in front of z = 0 is in view; the other planes take everything.
        for (qzFrustumPlane& plane : camera.frustum.planes) {
            // With a normal of (0, 0, 1), d is the z from which a point counts as inside: -1e6
            // lets in whatever these tests place, and the near plane's 0 below cuts off what lies
            // behind.
            plane.a = plane.b = 0.0f;
            plane.c = 1.0f;
            plane.d = -1e6f;
        }
        camera.frustum.planes[qzFrustum::kNear].d = 0.0f;
        message.camera = &camera;
        message.pass = kPass;
        message.passMask = RenderPassMask(kPass);
    }
    // The renderer goes while the device it was built on is still the current one.
    void TearDown() override {
        renderer.reset();
        SetCurrentVideoDevice(nullptr);
    }

    // Needs the current device from SetUp, since the buffers, texture and shader come from it. A
    // repeated call gives an empty ring with its clock back at the start.
    void Make(int32_t capacity) {
        renderer = std::make_unique<qzFastParticleRenderer>(capacity);
        renderer->SetTexture(u"Smoke.QZT");
        renderer->SetShader(u"qzParticle.QZS");
        ASSERT_NE(renderer->Shader(), nullptr);
        // The stub's shader has no source behind it, so its pass mask is supplied through this map
        // under its style id. This must follow SetShader, which brings the instance the id belongs
        // to.
        renderer->Shader()->passMaskCache = &passMasks;
        passMasks[renderer->Shader()->GetStyleId()] = RenderPassMask(kPass);
    }
    // The half sizes 3 and 4 give a bounding radius of exactly 5. A texture of 0 stands for the
    // renderer's default texture.
    static qzFastParticle Particle(float z, float lifetime = 1.0f, uint32_t texture = 0) {
        qzFastParticle particle;
        particle.vertex.position = {0.0f, 0.0f, z};
        particle.vertex.halfWidth = 3.0f;
        particle.vertex.halfHeight = 4.0f;
        particle.vertex.lifetime = lifetime;
        particle.texture = texture;
        return particle;
    }
    void Render() {
        video.draws.clear();
        renderer->Render(&message);
    }
    // The index counts vertices, not particles: slot s owns vertices 4s to 4s + 3.
    const qzFastParticleVertex& Vertex(int32_t index) const {
        return reinterpret_cast<const qzFastParticleVertex*>(
            video.vertexBuffer->bytes.data())[index];
    }

    ParticleVideo video;
    qzCamera camera;
    qzRender message;
    std::map<uint32_t, uint32_t> passMasks;
    std::unique_ptr<qzFastParticleRenderer> renderer;
};

TEST_F(FastParticles, ABirthWritesItsQuadOnceAndTheIndicesAreWrittenAtInit) {
    Make(3);
    ASSERT_NE(video.indexBuffer, nullptr);
    // Three slots of two triangles: 3 * 6 indices.
    ASSERT_EQ(video.indexBuffer->indices.size(), 18u);
    const std::vector<uint32_t> slot1(video.indexBuffer->indices.begin() + 6,
                                      video.indexBuffer->indices.begin() + 12);
    // Slot 1 starts at vertex 4, and its two triangles share the edge from 5 to 6.
    EXPECT_EQ(slot1, (std::vector<uint32_t>{4, 5, 6, 5, 7, 6}));
    // Three slots of four vertices make 12, at 116 bytes a vertex.
    EXPECT_EQ(video.vertexBuffer->bytes.size(), 12u * 116u);

    // The clock is moved off 0 before the birth, so that a spawn time left unset could not pass
    // for the right one.
    float half = 0.5f;
    renderer->OnUpdate(&half);
    qzFastParticle particle = Particle(10.0f);
    particle.vertex.texU = 0.5f;
    particle.vertex.texV = 0.25f;
    renderer->AddParticle(particle);
    EXPECT_EQ(video.vertexBuffer->lastLock.first, 0);
    EXPECT_EQ(video.vertexBuffer->lastLock.count, 4);
    // The no-overwrite lock promises the device that vertices it may still be drawing stay
    // untouched, so a birth needn't wait for it.
    EXPECT_EQ(video.vertexBuffer->lastLock.flags, static_cast<uint32_t>(kLockNoOverwrite));
    EXPECT_EQ(renderer->Slot(0).radius, 5.0f);
    EXPECT_EQ(renderer->Slot(0).vertex.spawnTime, 0.5f);
    const struct {
        // Half sizes become signed corner offsets. The particle's texU and texV are the far edges
        // of its image: u runs from 0 at the left to 0.5 at the right, v from 0 at the top to 0.25
        // at the bottom.
        float x, y, u, v;
    } corners[4] = {{-3, -4, 0, 0.25f}, {-3, 4, 0, 0}, {3, -4, 0.5f, 0.25f}, {3, 4, 0.5f, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(Vertex(i).halfWidth, corners[i].x) << i;
        EXPECT_EQ(Vertex(i).halfHeight, corners[i].y) << i;
        EXPECT_EQ(Vertex(i).texU, corners[i].u) << i;
        EXPECT_EQ(Vertex(i).texV, corners[i].v) << i;
        EXPECT_EQ(Vertex(i).spawnTime, 0.5f);
        EXPECT_EQ(Vertex(i).position.z, 10.0f);
        // The test sets no colour, so this is the particle's default alpha reaching the vertex.
        EXPECT_EQ(Vertex(i).colour1[3], 1.0f);
    }
    renderer->AddParticle(Particle(10.0f));
    EXPECT_EQ(video.vertexBuffer->lastLock.first, 4);
}

// Equal head and tail mean an empty ring, so one slot has to stay free. With capacity 4, three
// births fill slots 0 to 2; the fourth takes slot 3, the tail wraps to 0 and the head moves on to
// 1.
TEST_F(FastParticles, ARingOfCapacityNHoldsNMinusOneAndDropsTheOldest) {
    Make(4);
    for (int32_t i = 0; i < 3; ++i) {
        renderer->AddParticle(Particle(10.0f));
    }
    EXPECT_EQ(renderer->LiveCount(), 3);
    EXPECT_EQ(renderer->Head(), 0);
    renderer->AddParticle(Particle(10.0f));
    EXPECT_EQ(renderer->LiveCount(), 3);
    EXPECT_EQ(renderer->Head(), 1);
    EXPECT_EQ(renderer->Tail(), 0);

    // A game reset drops them all; the clock runs on.
    float second = 1.0f;
    renderer->OnUpdate(&second);
    int32_t unused = 0;
    renderer->OnGameReset(&unused);
    EXPECT_EQ(renderer->LiveCount(), 0);
    EXPECT_EQ(renderer->Clock(), 1.0f);
}

// Retirement needs an age strictly greater than the lifetime. Born at 0.25 with 0.5 to live, the
// particle is still there at 0.75 and goes 1/1024 s later. These are sums of powers of two, so the
// floats are exact and the comparison at the limit is a fair one.
TEST_F(FastParticles, AParticleRetiresOnTheFirstUpdatePastItsLifetime) {
    Make(8);
    float step = 0.25f;
    renderer->OnUpdate(&step);
    renderer->AddParticle(Particle(10.0f, 0.5f));
    renderer->OnUpdate(&step);
    renderer->OnUpdate(&step);  // the clock is exactly spawn time + lifetime
    EXPECT_EQ(renderer->LiveCount(), 1);
    Render();
    EXPECT_EQ(video.draws.size(), 1u);
    float tick = 1.0f / 1024.0f;
    renderer->OnUpdate(&tick);
    EXPECT_EQ(renderer->LiveCount(), 0);
    Render();
    EXPECT_TRUE(video.draws.empty());
    // The peak stays at its highest count after the ring has emptied.
    EXPECT_EQ(renderer->Peak(), 1);
}

TEST_F(FastParticles, ParticlesAreDrawnOneCallPerRunOfOneTexture) {
    SizedTexture fire(4, 4), dust(4, 4);
    const uint32_t fireHandle = RegisterParticleTexture(&fire);
    const uint32_t dustHandle = RegisterParticleTexture(&dust);
    const struct {
        std::vector<uint32_t> textures;
        size_t batches;
    } cases[] = {
        {{fireHandle, dustHandle, fireHandle, dustHandle}, 4},
        {{fireHandle, fireHandle, fireHandle, fireHandle}, 1},
        {{0, 0, dustHandle, dustHandle}, 2},
    };
    // x
    for (const auto& c : cases) {
        // A fresh ring for each case puts particle i in slot i, which the lookup by batch.first
        // below relies on.
        Make(8);
        for (uint32_t texture : c.textures) {
            renderer->AddParticle(Particle(10.0f, 1.0f, texture));
        }
        Render();
        ASSERT_EQ(renderer->Batches().size(), c.batches);
        ASSERT_EQ(video.draws.size(), c.batches);
        for (size_t i = 0; i < c.batches; ++i) {
            const qzParticleBatch& batch = renderer->Batches()[i];
            qzTexture* expected = ParticleTexture(c.textures[static_cast<size_t>(batch.first)]);
            // A handle without a texture, as 0 is here, falls back to the renderer's default.
            EXPECT_EQ(batch.texture, expected ? expected : renderer->DefaultTexture());
            EXPECT_EQ(video.draws[i].texture, batch.texture);
            EXPECT_EQ(video.draws[i].indices.first, 6 * batch.first);
            EXPECT_EQ(video.draws[i].indices.count, 6 * batch.count);
        }
    }
    // The textures live in this function's frame, so their handles are given back before it ends.
    ReleaseParticleTexture(fireHandle);
    ReleaseParticleTexture(dustHandle);
}

TEST_F(FastParticles, ABatchEndingAtTheLastSlotIsOneDrawAndAWrappingOneIsTwo) {
    Make(4);
    for (int32_t i = 0; i < 4; ++i) {
        renderer->AddParticle(Particle(10.0f));
    }
    // Slots 1 to 3: up to the ring's end and no further.
    Render();
    // Capacity 4 after four births leaves the head at 1 and the tail wrapped to 0. Nothing lives
    // in slot 0, so the wrapped tail must not cause a second, empty draw. Slot 1 starts at index 6
    // and vertex 4.
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].indices.first, 6);
    EXPECT_EQ(video.draws[0].indices.count, 18);
    EXPECT_EQ(video.draws[0].vertices.first, 4);
    EXPECT_EQ(video.draws[0].vertices.count, 12);

    // Slots 2, 3 and 0: two ranges.
    renderer->AddParticle(Particle(10.0f));
    Render();
    // The batch stays whole across the wrap; just its index range is split, since one draw takes
    // one contiguous range. Slots 2 and 3 are indices 12 to 23, slot 0 is indices 0 to 5.
    ASSERT_EQ(renderer->Batches().size(), 1u);
    ASSERT_EQ(video.draws.size(), 2u);
    EXPECT_EQ(video.draws[0].indices.first, 12);
    EXPECT_EQ(video.draws[0].indices.count, 12);
    EXPECT_EQ(video.draws[1].indices.first, 0);
    EXPECT_EQ(video.draws[1].indices.count, 6);
    EXPECT_EQ(video.draws[1].vertices.count, 4);
}

TEST_F(FastParticles, OnlyTheEndsOfTheRingAreCulled) {
    Make(8);
    // Behind, in view, behind, just behind but within its radius, behind.
    for (float z : {-100.0f, 10.0f, -100.0f, -4.0f, -100.0f}) {
        renderer->AddParticle(Particle(z));
    }
    Render();
    ASSERT_EQ(video.draws.size(), 1u);
    // Slots 1 to 3 are drawn. Slot 2 is behind the camera but lies between visible ones, so it
    // stays; slot 3 at z = -4 reaches z = 1 with its radius of 5.
    EXPECT_EQ(video.draws[0].indices.first, 6);
    EXPECT_EQ(video.draws[0].indices.count, 18);

    // A particle born behind that has flown into view by now counts as visible.
    qzFastParticle flying = Particle(-100.0f);
    // After 0.5 s it has moved from z = -100 to -100 + 400 * 0.5 = 100.
    flying.vertex.velocity = {0.0f, 0.0f, 400.0f};
    renderer->AddParticle(flying);
    float half = 0.5f;
    renderer->OnUpdate(&half);
    Render();
    ASSERT_EQ(video.draws.size(), 1u);
    // The new particle in slot 5 is now the last visible one, so the range grows to slots 1 to 5
    // and takes in slot 4, which is still behind.
    EXPECT_EQ(video.draws[0].indices.count, 6 * 5);

    // Nothing in view: no draw.
    Make(8);
    renderer->AddParticle(Particle(-100.0f));
    Render();
    EXPECT_TRUE(video.draws.empty());
    // The peak counts live particles, whether or not they are in view.
    EXPECT_EQ(renderer->Peak(), 1);
}

TEST_F(FastParticles, APassOutsideTheShadersMaskDrawsNothingAndKeepsTheBatches) {
    Make(8);
    renderer->AddParticle(Particle(10.0f));
    Render();
    ASSERT_EQ(renderer->Batches().size(), 1u);
    // Born after the first frame, so batches built afresh would hold two particles. The count of 1
    // below shows that the refused pass left the old ones alone.
    renderer->AddParticle(Particle(10.0f, 1.0f, 0));
    message.pass = 3;
    message.passMask = RenderPassMask(3);
    Render();
    EXPECT_TRUE(video.draws.empty());
    ASSERT_EQ(renderer->Batches().size(), 1u);
    EXPECT_EQ(renderer->Batches()[0].count, 1);
    EXPECT_EQ(renderer->Peak(), 2);  // counted before the pass test
}

TEST_F(FastParticles, APoolWithoutARingDropsParticlesAndSaysSoOnce) {
    LogCapture log;
    // Built without a capacity, so there is no ring to write into.
    qzFastParticleRenderer empty;
    empty.AddParticle(Particle(10.0f));
    empty.AddParticle(Particle(10.0f));
    EXPECT_EQ(empty.LiveCount(), 0);
    EXPECT_EQ(log.Count(u"A particle pool without MaxParticles drops its particles"), 1u);
    float step = 1.0f;
    // Neither call has a result to check; they have to cope with a pool that has no ring and no
    // shader set.
    empty.OnUpdate(&step);
    empty.Render(&message);
}

TEST_F(FastParticles, ADeviceResetDropsTheParticlesAndWritesTheIndicesAgain) {
    Make(4);
    renderer->AddParticle(Particle(10.0f));
    // Wiped first, so that the right value afterwards can only come from the reset writing it
    // again.
    std::fill(video.indexBuffer->indices.begin(), video.indexBuffer->indices.end(), 0u);
    video.LoseAndReset();
    EXPECT_EQ(renderer->LiveCount(), 0);
    // Index 23 is the last of slot 3: its vertices start at 12 and the pattern ends on the third
    // of them, 14.
    EXPECT_EQ(video.indexBuffer->indices[23], 14u);
}

}  // namespace
