// Screen particles on a device in memory: the renderer's ring, its quads built on every draw into
// buffers used as rings, the fade and the pass test; the container's registry and its views; the
// emitter's spawning for the player its "HitID" names; and an effect that brings all of it.
#include "effects/screen/screen_particle_container.h"
#include "effects/screen/screen_particle_emitter.h"
#include "effects/screen/screen_particle_renderer.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "tests/log_capture.h"
#include "tests/stub_video.h"
#include "tests/temp_folder.h"
#include "tests/video/recording_video.h"
#include "video/camera.h"
#include "video/shader_instance.h"
#include "video/shader_var_name.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Drives the screen particle classes by direct calls and messages, then reads the results back
// from ScreenVideo's memory buffers and its list of draws. ScreenParticles makes that device
// current and gives a renderer a texture, a shader and a pass mask, without which a draw would not
// pass the pass test. ScreenEffects adds an entity manager and a level with two players, and
// builds containers and emitters from description text. ScreenEffectFiles goes through effect
// files on disk instead. In the fixtures, what draws is destroyed before the device is withdrawn.
struct ScreenDraw {
    qzRange indices;
    qzRange vertices;
    int32_t vertexBase = 0;
    int32_t indexBase = 0;
};

// Buffers in memory, the last made of each kind kept; every indexed draw recorded with the
// bases its buffers were given.
class ScreenVideo : public StubVideo {
public:
    qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        // The caller gets the buffer and the device keeps a plain pointer to it, so after a second
        // renderer has made its buffers, Corner reads the newer ones.
        vertexBuffer = new MemoryVertexBuffer(stride, count);
        return vertexBuffer;
    }
    qzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        indexBuffer = new MemoryIndexBuffer(count);
        return indexBuffer;
    }
    qzTexture* LoadTexture(const qzSharedString&) override { return new SizedTexture(8, 8); }
    qzShaderInstance* LoadShader(const qzSharedString&, const qzPropertyList&) override {
        // The instance has no shader behind it, so Ready supplies its pass mask by hand through
        // the cache.
        return new qzShaderInstance(nullptr, u"", qzPropertyList());
    }
    void DrawIndexed(qzRange indices, qzRange vertices, int32_t type) override {
        EXPECT_EQ(type, kPrimitiveTriangles);
        // The bases come from the last buffers made, not from those of the renderer that draws.
        // They tell something where one renderer is in play; the test with two views therefore
        // compares index counts alone.
        draws.push_back({indices, vertices, vertexBuffer->base, indexBuffer->base});
    }

    MemoryVertexBuffer* vertexBuffer = nullptr;
    MemoryIndexBuffer* indexBuffer = nullptr;
    std::vector<ScreenDraw> draws;
};

constexpr int32_t kPass = 27;

// Its centre of (0.25, -0.5) and half sizes of 0.25 and 0.125 put the corners at x 0 and 0.5, y
// -0.625 and -0.375. These fractions are exact in binary.
qzScreenParticle Particle(float lifetime = 1.0f) {
    qzScreenParticle particle;
    particle.x = 0.25f;
    particle.y = -0.5f;
    particle.width = 0.5f;
    particle.height = 0.25f;
    particle.lifetime = lifetime;
    return particle;
}

class ScreenParticles : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentVideoDevice(&video);
        // The aspect ends up as the y scale in the "World" matrix that the first test compares.
        video.aspect = 2.0f;
        message.camera = &camera;
        message.pass = kPass;
        message.passMask = RenderPassMask(kPass);
    }
    void TearDown() override {
        // The renderer goes while the device is still current; left to the member's destructor it
        // would go after the device was withdrawn.
        renderer.reset();
        SetCurrentVideoDevice(nullptr);
    }

    // A renderer whose shader draws in pass 27.
    void Make(int32_t capacity) {
        // On a second call in one test the new renderer is built before the old one is destroyed,
        // and the ring, the clock and the buffers start afresh.
        renderer = std::make_unique<qzScreenParticleRenderer>(capacity);
        Ready(*renderer);
    }
    void Ready(qzScreenParticleRenderer& screen) {
        screen.SetTexture(u"Glint.QZT");
        screen.SetShader(u"qzScreenParticle.QZS");
        // A fatal assertion in a helper leaves only the helper; the test that called it runs on.
        ASSERT_NE(screen.Shader(), nullptr);
        // The shader borrows the fixture's map, so the map must outlive it. The entry is keyed by
        // style id, and a shader without one would have no mask for pass 27.
        screen.Shader()->passMaskCache = &passMasks;
        passMasks[screen.Shader()->GetStyleId()] = RenderPassMask(kPass);
    }
    void Render() {
        // Emptied first, so that the number of draws a test sees belongs to this one call.
        video.draws.clear();
        renderer->Render(&message);
    }
    const qzScreenParticleVertex& Corner(int32_t index) const {
        // The index counts from the start of the buffer, not from the base of the last draw, so
        // corner k of the first quad is vertex k only while that quad was written at offset 0.
        return reinterpret_cast<const qzScreenParticleVertex*>(
            video.vertexBuffer->bytes.data())[index];
    }
    static void Step(qzEntity* entity, float dt) {
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }

    ScreenVideo video;
    qzCamera camera;
    qzRender message;
    std::map<uint32_t, uint32_t> passMasks;
    std::unique_ptr<qzScreenParticleRenderer> renderer;
};

TEST_F(ScreenParticles, AQuadIsBuiltOnTheProcessorAndTurnsHalfATurnASecondAtSpeedPi) {
    Make(4);
    qzScreenParticle particle = Particle(4.0f);
    particle.colour0[0] = 1.0f;
    particle.colour0[1] = 0.5f;
    particle.colour0[2] = 0.0f;
    particle.colour0[3] = 1.0f;
    // Both colours are made equal so that the fade cannot alter the value expected below, whatever
    // the particle's age.
    std::copy(particle.colour0, particle.colour0 + 4, particle.colour1);
    renderer->AddParticle(particle);
    Render();
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].indices.first, 0);
    EXPECT_EQ(video.draws[0].indices.count, 6);
    EXPECT_EQ(video.draws[0].vertices.count, 4);
    // Corner k: x from -w/2 (k < 2) to +w/2, y from -h/2 (k even) to +h/2; u, v alike.
    const struct {
        float x, y, u, v;
    } unturned[4] = {
        {0.0f, -0.625f, 0, 0}, {0.0f, -0.375f, 0, 1}, {0.5f, -0.625f, 1, 0}, {0.5f, -0.375f, 1, 1}};
    for (int32_t k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(Corner(k).x, unturned[k].x) << k;
        EXPECT_FLOAT_EQ(Corner(k).y, unturned[k].y) << k;
        EXPECT_EQ(Corner(k).u, unturned[k].u) << k;
        EXPECT_EQ(Corner(k).v, unturned[k].v) << k;
        EXPECT_EQ(Corner(k).z, -0.5f);
        // Red and alpha of 1 give FF and blue of 0 gives 00; green of 0.5 is 127.5 of 255, cut
        // down to 127, which is 7F.
        EXPECT_EQ(Corner(k).colour, 0xFFFF7F00u) << k;  // bytes blue, green, red, alpha
    }
    // Two triangles that share the diagonal from corner 0 to corner 3.
    EXPECT_EQ(std::vector<uint16_t>(video.indexBuffer->indices.begin(),
                                    video.indexBuffer->indices.begin() + 6),
              (std::vector<uint16_t>{0, 1, 3, 0, 3, 2}));
    // "World" maps screen units to -1..1 on a screen twice as wide as high.
    qzShaderVar* world = nullptr;
    ASSERT_TRUE(renderer->Find(GetShaderVarId(u"World"), world) && world != nullptr);
    const auto* m = static_cast<const float*>(world->Pointer());
    EXPECT_EQ(std::vector<float>(m, m + 16),
              (std::vector<float>{1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));

    // Half a turn after a second: corner 0 lies where corner 3 lay.
    qzScreenParticleRenderer turning(4);
    Ready(turning);
    // The angle is speed times age, here pi after one second, so corner 0's offset of (-0.25,
    // -0.125) from the centre becomes (0.25, 0.125). The lifetime of 4 keeps the particle live,
    // and the comparison has a tolerance because the sine of a rounded pi is not quite 0.
    particle.rotationSpeed = 3.14159265f;
    turning.AddParticle(particle);
    turning.Update(1.0f);
    video.draws.clear();
    turning.Render(&message);
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_NEAR(Corner(0).x, 0.5f, 1e-5f);
    EXPECT_NEAR(Corner(0).y, -0.375f, 1e-5f);
}

TEST_F(ScreenParticles, EachDrawGoesBehindTheLastUntilTheBufferEndsThenStartsAgain) {
    Make(8);  // 32 vertices, 48 indices
    for (int32_t i = 0; i < 3; ++i) {
        renderer->AddParticle(Particle());
    }
    Render();
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].vertexBase, 0);
    EXPECT_EQ(video.vertexBuffer->lastLock.flags, static_cast<uint32_t>(kLockNoOverwrite));
    // Three particles took 3 * 4 vertices and 3 * 6 indices; the offsets are where the next draw
    // will write.
    EXPECT_EQ(renderer->Vertices()->offset, 12);
    EXPECT_EQ(renderer->Indices()->offset, 18);

    // One particle left: behind the last frame's data, its indices counted from its own first
    // vertex.
    renderer->Update(1.0f);
    renderer->AddParticle(Particle());
    Render();
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].vertexBase, 12);
    EXPECT_EQ(video.draws[0].indexBase, 18);
    EXPECT_EQ(video.draws[0].indices.first, 0);
    EXPECT_EQ(video.draws[0].vertices.first, 0);
    EXPECT_EQ(video.vertexBuffer->lastLock.flags, static_cast<uint32_t>(kLockNoOverwrite));
    // The third index of a quad is 3. Counted from the start of the buffer it would be 15, and the
    // draw's vertex base of 12 would then be added a second time.
    EXPECT_EQ(video.indexBuffer->indices[18 + 2], 3u);

    // Five would reach the ends: both buffers are discarded and written from 0.
    for (int32_t i = 0; i < 4; ++i) {
        // With the one still live this makes five: 16 + 20 vertices pass the end at 32, and 24 +
        // 30 indices pass the end at 48.
        renderer->AddParticle(Particle());
    }
    Render();
    ASSERT_EQ(video.draws.size(), 1u);
    EXPECT_EQ(video.draws[0].vertexBase, 0);
    EXPECT_EQ(video.draws[0].indexBase, 0);
    EXPECT_EQ(video.draws[0].indices.count, 30);
    EXPECT_EQ(video.vertexBuffer->lastLock.flags, static_cast<uint32_t>(kLockDiscard));
    EXPECT_EQ(video.indexBuffer->lastLock.flags, static_cast<uint32_t>(kLockDiscard));
}

TEST_F(ScreenParticles, TheRingHoldsCapacityLessOneAndRetiresAtExactlyTheLifetime) {
    Make(4);
    // One slot stays free so that equal head and tail can mean empty. The fourth particle moves
    // the tail from 3 round to 0, where the head stood, so the head moves to 1 and the oldest
    // particle is lost.
    for (int32_t i = 0; i < 4; ++i) {
        renderer->AddParticle(Particle(0.5f));
    }
    EXPECT_EQ(renderer->LiveCount(), 3);
    EXPECT_EQ(renderer->Head(), 1);
    EXPECT_EQ(renderer->Tail(), 0);

    Make(8);
    renderer->Update(0.25f);
    renderer->AddParticle(Particle(0.5f));
    // AddParticle stamps the particle with the renderer's clock, so this one expires at 0.25 + 0.5
    // = 0.75. Quarters and halves add up exactly, which lets the test stand on the very moment of
    // expiry.
    EXPECT_EQ(renderer->Slot(0).spawnTime, 0.25f);
    renderer->Update(0.25f);
    EXPECT_EQ(renderer->LiveCount(), 1);
    renderer->Update(0.25f);  // the clock is exactly spawn time + lifetime
    EXPECT_EQ(renderer->LiveCount(), 0);
    Render();
    EXPECT_TRUE(video.draws.empty());

    // A game reset empties the ring; the clock runs on.
    renderer->AddParticle(Particle());
    int32_t unused = 0;
    SendMessageTo(renderer.get(), qzMessages::qzGameReset, &unused);
    EXPECT_EQ(renderer->LiveCount(), 0);
    EXPECT_EQ(renderer->Clock(), 0.75f);
}

TEST_F(ScreenParticles, TheColourHoldsBlendsAndHoldsOverTheFade) {
    qzScreenParticle particle = Particle(1.0f);
    const float first[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    const float second[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    for (int32_t i = 0; i < 4; ++i) {
        particle.colour0[i] = first[i];
        particle.colour1[i] = second[i];
    }
    // The lifetime is 1, so ages read directly as fractions of it. fadeSpeed acts as the length of
    // the fade, not as a rate: the blend runs from 0.5 to 0.75.
    particle.fadeStart = 0.5f;
    particle.fadeSpeed = 0.25f;
    const struct {
        float age;
        uint32_t colour;
    } cases[] = {
        {0.0f, 0xFFFF0000u},  {0.5f, 0xFFFF0000u}, {0.625f, 0x7F7F007Fu},
        {0.75f, 0x000000FFu}, {0.9f, 0x000000FFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ScreenParticleColour(particle, c.age), c.colour) << c.age;
    }
    // A fade of no length is a step at its start; colours beyond 0..1 are held to it.
    particle.fadeSpeed = 0.0f;
    EXPECT_EQ(ScreenParticleColour(particle, 0.49f), 0xFFFF0000u);
    EXPECT_EQ(ScreenParticleColour(particle, 0.5f), 0x000000FFu);
    // With no lifetime to divide by, a particle counts as past its fade: age 0 already gives the
    // second colour although the fade starts at 0.5.
    particle.lifetime = 0.0f;
    EXPECT_EQ(ScreenParticleColour(particle, 0.0f), 0x000000FFu);
    // Blue of 7 is held to 1 and alpha of -3 to 0, so the result equals the one before. Unheld
    // values would spill into the neighbouring bytes or wrap.
    particle.colour1[2] = 7.0f;
    particle.colour1[3] = -3.0f;
    EXPECT_EQ(ScreenParticleColour(particle, 1.0f), 0x000000FFu);
}

TEST_F(ScreenParticles, APassOutsideTheShadersMaskWritesNothing) {
    Make(4);
    renderer->AddParticle(Particle());
    // The pass and its mask describe the same pass and have to change together.
    message.pass = 5;
    message.passMask = RenderPassMask(5);
    Render();
    EXPECT_TRUE(video.draws.empty());
    // The buffers exist but were not locked, so the pass test comes before the quads are built,
    // and a pass that is turned away uses up no room in the ring.
    EXPECT_TRUE(video.vertexBuffer->locks.empty());
    EXPECT_TRUE(video.indexBuffer->locks.empty());
    EXPECT_EQ(renderer->Vertices()->offset, 0);
}

TEST_F(ScreenParticles, ARendererWithoutARingDropsParticlesAndSaysSoOnce) {
    LogCapture log;
    qzScreenParticleRenderer empty;
    empty.AddParticle(Particle());
    // The second particle is dropped like the first but must not add a second line to the log.
    empty.AddParticle(Particle());
    empty.Update(1.0f);
    empty.Render(&message);
    EXPECT_EQ(empty.LiveCount(), 0);
    EXPECT_EQ(log.Count(u"A screen particle container without MaxParticles drops its particles"),
              1u);
    qzScreenParticleRenderer huge(100000);
    // 16384 quads have 65536 vertices, as many as a 16-bit index can name.
    EXPECT_EQ(huge.Capacity(), qzScreenParticleRenderer::kMaxCapacity);
    EXPECT_EQ(log.Count(u"A screen particle container of 100000 is cut to 16384 particles"), 1u);
}

// ---- the container and the emitter ---------------------------------------------------------

void Variable(qzEntity* entity, const char16_t* name, const char16_t* value) {
    // The message holds pointers to the caller's text, and the value travels as text even where
    // the receiver keeps a number, as with "HitID".
    qzUpdateEffectVarMsg variable{name, value};
    SendMessageTo(entity, qzMessages::qzUpdateEffectVar, &variable);
}

class ScreenManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// The root of a description: makes containers and emitters for their elements, as the effect
// does, and stays the handler of everything else.
class Root : public qzDescriptionHandler {
public:
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        if (DescriptionNameIs(name, "ScreenParticleContainer")) {
            containers.push_back(new qzScreenParticleContainer);
            // The new object gets the same element again, to read its own attributes from it.
            containers.back()->OnDescriptionElement(stack, name, attributes);
        } else if (DescriptionNameIs(name, "ScreenParticleEmitter")) {
            emitters.push_back(new qzScreenParticleEmitter);
            emitters.back()->OnDescriptionElement(stack, name, attributes);
        } else {
            // An element pushes one handler and its end takes one off; without this push for the
            // outer element the stack would not be back at depth 1 when Read checks it.
            stack.Push(this);
        }
    }
    // These are plain pointers. The manager owns the objects once Read has added them, and copying
    // a Root copies no entity.
    std::vector<qzScreenParticleContainer*> containers;
    std::vector<qzScreenParticleEmitter*> emitters;
};

class ScreenEffects : public ScreenParticles {
protected:
    void SetUp() override {
        ScreenParticles::SetUp();
        manager.SetNextId(1);
        level.entityManager = &manager;
        // The number beside the camera is the id of the player's car, which "HitID" is compared
        // with; the place in this list is the view and so the renderer.
        level.players.push_back({&camera, 501});
        level.players.push_back({&secondCamera, 502});
    }
    void TearDown() override {
        // Release comes first, so the entities leave while the registry and the device are still
        // there. Clearing the registry afterwards keeps a name from reaching the next test.
        manager.Release();
        ScreenParticleContainerRegistry().clear();
        ScreenParticles::TearDown();
    }

    // Reads a description and adds what it made, containers first.
    Root Read(const std::string& xml) {
        // A document may have one outermost element, so the wrapper lets a test pass several
        // elements side by side.
        const std::string text = "<Effect>" + xml + "</Effect>";
        Root root;
        qzDescriptionStack stack;
        stack.Push(&root);
        EXPECT_TRUE(ReadDescription(stack, text.data(), text.size()));
        // One handler is left, the root pushed above: each element that opened was also closed.
        EXPECT_EQ(stack.Depth(), 1);
        for (qzScreenParticleContainer* container : root.containers) {
            container->SetLevel(&level);
            manager.AddEntity(container);
        }
        for (qzScreenParticleEmitter* emitter : root.emitters) {
            emitter->SetLevel(&level);
            manager.AddEntity(emitter);
        }
        return root;
    }
    // It is held by reference to a heap object because Release deletes the manager; a plain member
    // would be destroyed a second time.
    ScreenManager& manager = *new ScreenManager;  // Release deletes it
    qzLevelMLP level;
    qzCamera secondCamera;
    static constexpr const char* kGlints =
        "<ScreenParticleContainer Name=\"Glints\" MaxParticles=\"64\" Texture=\"Glint.QZT\" "
        "Shader=\"qzScreenParticle.QZS\"/>";
};

TEST_F(ScreenEffects, TheRegistryKeepsTheFirstContainerAndEachTakesOutOnlyItsOwnEntry) {
    const Root first = Read(kGlints);
    // The name differs from the first in case alone, and names are compared without regard to
    // case, so this container finds its name taken.
    const Root second = Read("<ScreenParticleContainer Name=\"GLINTS\" MaxParticles=\"8\"/>");
    qzScreenParticleContainer* glints = first.containers[0];
    EXPECT_EQ(glints->Renderer(0).Capacity(), 64);
    EXPECT_EQ(glints->Renderer(1).Capacity(), 64);
    EXPECT_NE(glints->Renderer(1).Texture(), nullptr);
    EXPECT_NE(glints->Renderer(1).Shader(), nullptr);
    qzScreenParticleContainer* found = nullptr;
    ASSERT_TRUE(FindInNameMap(ScreenParticleContainerRegistry(), u"glints", found));
    EXPECT_EQ(found, glints);

    // The second leaves the scene, then goes: the first stays registered.
    manager.RemoveEntityById(second.containers[0]->GetEntityId(), 0);
    ASSERT_TRUE(FindInNameMap(ScreenParticleContainerRegistry(), u"Glints", found));
    EXPECT_EQ(found, glints);
    // The destructor is a second chance to erase the wrong entry, so the registry is checked again
    // after it.
    delete second.containers[0];
    EXPECT_EQ(ScreenParticleContainerRegistry().count(u"Glints"), 1u);
    manager.RemoveEntityById(glints->GetEntityId(), 0);
    EXPECT_EQ(ScreenParticleContainerRegistry().count(u"Glints"), 0u);
    delete glints;
}

TEST_F(ScreenEffects, EachRendererDrawsOnlyInItsPlayersViewAndAResetEmptiesBoth) {
    const Root root = Read(kGlints);
    qzScreenParticleContainer* glints = root.containers[0];
    for (int32_t view = 0; view < 2; ++view) {
        // Both renderers have their own shader, and a renderer without a mask for pass 27 would
        // draw nothing, which would look like the wrong view.
        Ready(glints->Renderer(view));
    }
    glints->Renderer(0).AddParticle(Particle());
    glints->Renderer(1).AddParticle(Particle());
    // One particle against two makes the index counts 6 and 12, so a count tells which renderer
    // drew.
    glints->Renderer(1).AddParticle(Particle());
    // This camera belongs to no player, as a view for a reflection would, so neither renderer
    // answers to it.
    qzCamera mirror;
    const struct {
        qzCamera* camera;
        int32_t quads;  // 0: no draw
    } cases[] = {{&camera, 1}, {&secondCamera, 2}, {&mirror, 0}};
    for (const auto& c : cases) {
        video.draws.clear();
        message.camera = c.camera;
        SendMessageTo(glints, qzMessages::qzRender, &message);
        if (c.quads == 0) {
            EXPECT_TRUE(video.draws.empty());
        } else {
            ASSERT_EQ(video.draws.size(), 1u);
            EXPECT_EQ(video.draws[0].indices.count, 6 * c.quads);
        }
    }
    // With one player, the second renderer never draws.
    level.players.pop_back();
    video.draws.clear();
    message.camera = &secondCamera;
    SendMessageTo(glints, qzMessages::qzRender, &message);
    EXPECT_TRUE(video.draws.empty());

    // One update moves both clocks. The particles live for 1 second and are only half a second
    // old, so the empty rings below come from the reset and not from age.
    Step(glints, 0.5f);
    EXPECT_EQ(glints->Renderer(1).Clock(), 0.5f);
    int32_t unused = 0;
    SendMessageTo(glints, qzMessages::qzGameReset, &unused);
    EXPECT_EQ(glints->Renderer(0).LiveCount(), 0);
    EXPECT_EQ(glints->Renderer(1).LiveCount(), 0);
}

TEST_F(ScreenEffects, TheEmitterSpawnsOnTheViewOfThePlayerItsHitIdNames) {
    // Equal ends pin the random ranges, so those values can be compared exactly; only the position
    // stays random, within Pos. The TTL attribute is the emitter's own lifetime, the TTL element
    // that of its particles.
    const Root root = Read(std::string(kGlints) +
                           "<ScreenParticleEmitter Container=\"Glints\" TTL=\"2\" "
                           "SpawnFreq0=\"10\" SpawnFreq1=\"10\">"
                           "<Pos Width=\"0.5\" Height=\"0.25\" OffsetX=\"1\" OffsetY=\"-1\"/>"
                           "<Size Width=\"0.2\" Height=\"0.1\"/>"
                           "<Color0 r=\"1\" g=\"0.5\" b=\"0\" a=\"1\"/>"
                           "<Roll Start0=\"1\" Start1=\"1\" Speed0=\"2\" Speed1=\"2\"/>"
                           "<Fade Start0=\"0.5\" Start1=\"0.5\" Speed0=\"0.25\" Speed1=\"0.25\"/>"
                           "<Grow Start0=\"0.1\" Start1=\"0.1\" Speed0=\"3\" Speed1=\"3\"/>"
                           "<TTL Min=\"1.5\" Max=\"1.5\"/></ScreenParticleEmitter>");
    qzScreenParticleContainer* glints = root.containers[0];
    qzScreenParticleEmitter* emitter = root.emitters[0];

    // No player named yet: nothing spawns and the emitter does not age.
    Step(emitter, 0.5f);
    Variable(emitter, u"HitID", u"777");  // no player's car
    Step(emitter, 0.5f);
    EXPECT_EQ(emitter->playerIndex, -1);
    // Two updates of half a second have taken nothing from the 2 seconds.
    EXPECT_EQ(emitter->lifetimeLeft, 2.0f);
    EXPECT_EQ(glints->Renderer(0).LiveCount() + glints->Renderer(1).LiveCount(), 0);

    // The second player's car: the first update spawns one at once, later ones 10 a second.
    Variable(emitter, u"hitid", u"502");
    // The player is looked up as soon as the variable arrives, without waiting for an update, and
    // the variable's name is matched without regard to case.
    EXPECT_EQ(emitter->playerIndex, 1);
    // A hundredth of a second at 10 a second is only a tenth of a particle, so the one found here
    // is the one that comes at once.
    Step(emitter, 0.01f);
    EXPECT_EQ(glints->Renderer(1).LiveCount(), 1);
    EXPECT_EQ(glints->Renderer(0).LiveCount(), 0);
    const qzScreenParticle& p = glints->Renderer(1).Slot(0);
    // The offset is the centre of the area: 1 plus or minus 0.25, and below -1 plus or minus
    // 0.125.
    EXPECT_GE(p.x, 0.75f);
    EXPECT_LE(p.x, 1.25f);
    EXPECT_GE(p.y, -1.125f);
    EXPECT_LE(p.y, -0.875f);
    EXPECT_EQ(p.width, 0.2f);
    EXPECT_EQ(p.height, 0.1f);
    EXPECT_EQ(p.colour0[1], 0.5f);
    EXPECT_EQ(p.rotation, 1.0f);
    EXPECT_EQ(p.rotationSpeed, 2.0f);
    EXPECT_EQ(p.fadeStart, 0.5f);
    EXPECT_EQ(p.fadeSpeed, 0.25f);
    EXPECT_EQ(p.lifetime, 1.5f);
    EXPECT_EQ(p.growStart, 0.1f);
    EXPECT_EQ(p.growSpeed, 3.0f);
    // With the step above this makes one second in all. Only the emitter is stepped, so the
    // renderer's clock stands still and no particle retires. The tolerance of 1 allows for the
    // first particle and for a hundred rounded additions of 0.01.
    for (int32_t i = 0; i < 99; ++i) {
        Step(emitter, 0.01f);
    }
    EXPECT_NEAR(glints->Renderer(1).LiveCount(), 10, 1);

    // Its lifetime over, the emitter ends itself.
    const int32_t id = emitter->GetEntityId();
    Step(emitter, 1.5f);
    EXPECT_EQ(manager.GetEntity(id), nullptr);
}

TEST_F(ScreenEffects, AnAmountVariableHoldsSpawningBackAndAMissingContainerIsSaid) {
    const Root root = Read(std::string(kGlints) +
                           "<ScreenParticleEmitter Container=\"Glints\" SpawnFreq0=\"64\" "
                           "SpawnFreq1=\"64\" AmountVar=\"Shine\"/>");
    qzScreenParticleEmitter* emitter = root.emitters[0];
    Variable(emitter, u"HitID", u"501");
    // The amount variable has not been given yet, so nothing spawns. This half second is not owed
    // later either: at 32 a second it would add 16 particles to the count below.
    Step(emitter, 0.5f);
    EXPECT_EQ(root.containers[0]->Renderer(0).LiveCount(), 0);
    // Half of 64 a second for an eighth of a second: four periods, and one at once.
    Variable(emitter, u"SHINE", u"0.5");
    Step(emitter, 0.125f);
    EXPECT_EQ(root.containers[0]->Renderer(0).LiveCount(), 5);

    LogCapture log;
    const Root lost = Read("<ScreenParticleEmitter Container=\"Mud\" SpawnFreq0=\"0\"/>");
    EXPECT_EQ(log.Count(u"ScreenParticleContainer Mud not found"), 1u);
    Variable(lost.emitters[0], u"HitID", u"501");
    Step(lost.emitters[0], 1.0f);
    // Without a TTL the emitter starts at 1e12 seconds, in effect without end. Floats of that size
    // lie 65536 apart, so taking off a second would leave the same value.
    EXPECT_EQ(lost.emitters[0]->lifetimeLeft, 1e12f);

    // A container that left the scene is not written through; the emitter waits.
    manager.RemoveEntityById(root.containers[0]->GetEntityId(), 0);
    // At 32 a second a tenth of a second would bring three more particles. The removed container
    // still exists until the delete below, so its count can be read to show that none came.
    Step(emitter, 0.1f);
    EXPECT_EQ(root.containers[0]->Renderer(0).LiveCount(), 5);
    delete root.containers[0];
}

// The demo's way: a level's effect brings the container, a coin's effect brings the emitter and
// is told whose car took the coin.
class ScreenEffectFiles : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        SetCurrentVideoDevice(&video);
        // The table of elements is shared between tests, so it is emptied before the screen
        // particle elements are registered.
        ClearEffectElements();
        RegisterScreenParticleElements();
        manager.SetNextId(1);
    }
    void TearDown() override {
        // The effects and their entities go while the device is current; the base fixture, which
        // was set up first, is taken down last.
        manager.Release();
        ClearEffectElements();
        ScreenParticleContainerRegistry().clear();
        SetCurrentVideoDevice(nullptr);
        TempFolderTest::TearDown();
    }
    static void Write(const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // in the file before an effect reads it.
        std::ofstream(name) << text;
    }

    ScreenVideo video;
    ScreenManager& manager = *new ScreenManager;  // Release deletes it
};

TEST_F(ScreenEffectFiles, ACoinsEffectPutsGlintsOnTheTakersView) {
    Write("Global.xml",
          "<GlobalFX><ScreenParticleContainer Name=\"Glints\" MaxParticles=\"16\"/></GlobalFX>");
    Write("Coin.xml",
          "<Coin><ScreenParticleEmitter Container=\"Glints\" TTL=\"0.25\" SpawnFreq0=\"16\" "
          "SpawnFreq1=\"16\"><TTL Min=\"1\" Max=\"1\"/></ScreenParticleEmitter></Coin>");
    manager.AddEntity(new qzEffectSystem(u"Global.xml", 0));
    std::vector<qzEntity*> found;
    // The effect made the container itself and hands out no pointer, so the test finds it by type
    // in the manager.
    manager.GetEntitiesOfType(found, qzScreenParticleContainer::kTypeId);
    ASSERT_EQ(found.size(), 1u);
    auto* glints = static_cast<qzScreenParticleContainer*>(found[0]);
    qzLevelMLP level;
    qzCamera camera;
    level.players.push_back({&camera, 42});
    glints->SetLevel(&level);

    // The taker is named while the effect still holds its emitter, before it joins the scene.
    auto* coin = new qzEffectSystem(u"Coin.xml", 1);
    Variable(coin, u"HitID", u"42");
    const int32_t coinId = manager.AddEntity(coin);
    found.clear();
    manager.GetEntitiesOfType(found, qzScreenParticleEmitter::kTypeId);
    ASSERT_EQ(found.size(), 1u);
    auto* emitter = static_cast<qzScreenParticleEmitter*>(found[0]);
    // The id must have been passed on by the effect and kept by the emitter, although the test's
    // player list was not yet in its reach.
    EXPECT_EQ(emitter->hitId, 42);
    emitter->SetLevel(&level);  // the running level's list stands in for this one
    // HitID is turned into a place in the player list when it arrives, so it is sent again now
    // that the emitter has a level with car 42 in it.
    Variable(emitter, u"HitID", u"42");

    // Sixteen a second for a quarter of a second, and one at once: five glints, then it ends.
    const int32_t emitterId = emitter->GetEntityId();
    // The second step uses up the TTL of 0.25 exactly, and the particles due in that step still
    // spawn before the emitter ends: 16 * 0.25 = 4, plus the first. After the loop the emitter
    // pointer must not be used, hence the id taken above.
    for (float dt : {0.125f, 0.125f}) {
        SendMessageTo(emitter, qzMessages::qzUpdate, &dt);
    }
    EXPECT_EQ(glints->Renderer(0).LiveCount(), 5);
    EXPECT_EQ(manager.GetEntity(emitterId), nullptr);
    float dt = 0.125f;
    // The coin's effect ends in an update of its own, after its emitter has gone; the container,
    // which came with the other effect, still holds the five particles.
    SendMessageTo(coin, qzMessages::qzUpdate, &dt);
    EXPECT_EQ(manager.GetEntity(coinId), nullptr);
}

}  // namespace
