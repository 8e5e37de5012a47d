// Spark pools and spark emitters read from effect descriptions and run in an entity manager:
// the pool's attributes and its registry by name, and the sparks an entity emitter of the kind
// "SparkEmitter" throws into it.
#include "effects/sparks/spark_emitter.h"

#include "effects/emitters/entity_emitter.h"
#include "effects/sparks/spark_container.h"
#include "effects/system/effect_elements.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "tests/effects/word_index_buffer.h"
#include "tests/log_capture.h"
#include "tests/video/recording_video.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class SparkManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// The root of a description: makes a pool or an entity emitter for their elements, as the
// effect does, and stays the handler of everything else.
class Root : public qzDescriptionHandler {
public:
    void OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                              const char** attributes) override {
        // The made object gets the same element and attributes it was chosen by, so it reads its
        // own attributes and takes over from the root. The pool's name is matched whole, while an
        // emitter is any name containing "Emitter".
        if (DescriptionNameIs(name, "SparkContainer")) {
            containers.push_back(new qzSparkContainer);
            containers.back()->OnDescriptionElement(stack, name, attributes);
        } else if (std::strstr(name, "Emitter") != nullptr) {
            emitters.push_back(new qzEntityEmitter);
            emitters.back()->OnDescriptionElement(stack, name, attributes);
        } else {
            stack.Push(this);
        }
    }
    // Plain pointers that the root never deletes: Read hands the objects to the entity manager,
    // and they stay usable after the root is gone.
    std::vector<qzSparkContainer*> containers;
    std::vector<qzEntityEmitter*> emitters;
};

// Runs vertex programs; remembers the shaders it loads.
class SparkVideo : public ListeningVideo<StubVideo> {
public:
    SparkVideo() { caps = kCapsVertexShaders | kCapsHardwareTransform; }
    qzVertexBuffer* CreateVertexBuffer(int32_t stride, int32_t count, bool, bool) override {
        // Remembers only the newest buffer, so after a second pool makes its own, Vertex no longer
        // reads the first pool's sparks.
        vertexBuffer = new MemoryVertexBuffer(stride, count);
        return vertexBuffer;
    }
    qzIndexBuffer* CreateIndexBuffer(int32_t count, int32_t, bool, bool) override {
        return new WordIndexBuffer(count);
    }
    qzTexture* LoadTexture(const qzSharedString&) override { return new SizedTexture(8, 8); }
    qzShaderInstance* LoadShader(const qzSharedString& name, const qzPropertyList&) override {
        // Names are kept in the order of loading, which lets a test see that one shader was
        // replaced by another.
        shaderNames.emplace_back(name.CStr());
        return new qzShaderInstance(nullptr, u"", qzPropertyList());
    }

    MemoryVertexBuffer* vertexBuffer = nullptr;
    std::vector<std::u16string> shaderNames;
};

// Each test gets a recording device, a level with one player camera and a fresh entity manager.
// Pools are found through a global registry, so TearDown empties it and the registered element and
// emitter kinds; otherwise names would leak into the next test.
class SparkEmitters : public ::testing::Test {
protected:
    void SetUp() override {
        SetCurrentVideoDevice(&video);
        RegisterSparkElements();
        manager.SetNextId(1);
        level.entityManager = &manager;
        level.players.push_back({&camera, 0});
    }
    void TearDown() override {
        // The manager is released first, while the device and the registries its entities use are
        // still in place.
        manager.Release();
        SetCurrentVideoDevice(nullptr);
        SparkContainerRegistry().clear();
        ClearEmitterKinds();
        ClearEffectElements();
    }

    // Reads a description and adds what it made, pools first.
    Root Read(const std::string& content) {
        const std::string text = "<Effect>" + content + "</Effect>";
        Root root;
        qzDescriptionStack stack;
        stack.Push(&root);
        EXPECT_TRUE(ReadDescription(stack, text.data(), text.size()));
        // Only the root is left when every handler pushed for an element has been popped again;
        // any other depth means an element pushed too many or too few.
        EXPECT_EQ(stack.Depth(), 1);
        for (qzSparkContainer* container : root.containers) {
            manager.AddEntity(container);
        }
        for (qzEntityEmitter* emitter : root.emitters) {
            // The emitter gets its level before it enters the manager, so it is never in the scene
            // without one.
            emitter->SetLevel(&level);
            manager.AddEntity(emitter);
        }
        return root;
    }
    // Tests that need a pool call this before they read an emitter, so that the name "Sparks" is
    // already registered when the emitter looks for it.
    qzSparkContainer* Pool() {
        const Root root = Read("<SparkContainer Name=\"Sparks\" MaxSparks=\"64\"/>");
        return root.containers.front();
    }
    static void Step(qzEntity* entity, float dt) {
        // The update message carries a pointer to the time step, which only has to live for the
        // duration of the call.
        SendMessageTo(entity, qzMessages::qzUpdate, &dt);
    }
    const qzFastSparkVertex& Vertex(int32_t spark, int32_t index) const {
        // A spark owns 20 vertices in a row, so spark 1 starts at vertex 20 and index 19 is the
        // last one of a spark.
        return reinterpret_cast<const qzFastSparkVertex*>(
            video.vertexBuffer->bytes.data())[20 * spark + index];
    }

    SparkVideo video;
    SparkManager& manager = *new SparkManager;  // Release deletes it
    qzLevelMLP level;
    qzCamera camera;
};

TEST_F(SparkEmitters, APoolReadsItsAttributesInOrderAndIsFoundByNameWhileInTheScene) {
    qzSparkContainer* pool =
        Read(
            "<SparkContainer Name=\"Sparks\" Texture=\"Spark.QZT\" Shader=\"Early.QZS\" "
            "MaxSparks=\"64\"><Ignored MaxSparks=\"3\"/></SparkContainer>")
            .containers.front();
    // The nested element's "MaxSparks" of 3 has no effect on the pool.
    EXPECT_EQ(pool->Capacity(), 64);
    EXPECT_TRUE(pool->IsKindOf(qzFastSparks::kTypeId));
    // The shader before "MaxSparks" gave way to the pool's own; the texture is kept for it.
    EXPECT_EQ(video.shaderNames, (std::vector<std::u16string>{u"Early.QZS", u"qzFastSpark.QZS"}));
    qzShaderVar* bound = nullptr;
    ASSERT_TRUE(pool->Shader()->Find(GetShaderVarId(u"Tex0"), bound) && bound != nullptr);
    EXPECT_EQ(bound->data.pointer, pool->Texture());

    qzSparkContainer* found = nullptr;
    // Names are matched without regard to case: the pool was registered as "Sparks".
    ASSERT_TRUE(FindInNameMap(SparkContainerRegistry(), u"SPARKS", found));
    EXPECT_EQ(found, pool);
    // A second pool of that name does not replace the first.
    qzSparkContainer* second = Read("<SparkContainer Name=\"sparks\"/>").containers.front();
    ASSERT_TRUE(FindInNameMap(SparkContainerRegistry(), u"Sparks", found));
    EXPECT_EQ(found, pool);
    // The registry entry goes by name, so taking out the second pool also drops the name under
    // which the first one was found.
    manager.RemoveEntityById(second->GetEntityId(), 1);
    EXPECT_EQ(SparkContainerRegistry().count(u"Sparks"), 0u);
    // Removal only takes the pool out of the manager, so the test has to delete it.
    delete second;
}

TEST_F(SparkEmitters, EachEmissionIsOneSparkOfTheEmittersRanges) {
    qzSparkContainer* pool = Pool();
    // Every range has equal ends, which fixes each drawn value; only the direction from the sphere
    // remains random. The container is named in lower case to go through the same caseless lookup.
    qzEntityEmitter* emitter =
        Read(
            "<SparkEmitter Container=\"sparks\" SpawnFreq0=\"4\" SpawnFreq1=\"4\">"
            "<Vel Emitter=\"Sphere\" Min=\"10\" Max=\"10\"/>"
            "<Gravity x=\"1\" y=\"-200\" z=\"2\"/><TTL Min=\"0.5\" Max=\"0.5\"/>"
            "<Width Min=\"0.75\" Max=\"0.75\"/><FadeStart Min=\"0.25\" Max=\"0.25\"/>"
            "<FadeSpeed Min=\"3\" Max=\"3\"/><Color0 r=\"0.5\"/>"
            "<Color1 r=\"1\" g=\"0.4\" b=\"0.1\" a=\"0\" x=\"9\"/></SparkEmitter>")
            .emitters.front();
    qzUpdateOrientationMsg placement;
    placement.placement = MatrixFromTranslation({100.0f, 5.0f, 0.0f});
    SendMessageTo(emitter, qzMessages::qzUpdateOrientation, &placement);
    // Four emissions a second make the interval 0.25, so a step of 0.5 holds an emission at both
    // its ends and one in the middle.
    Step(emitter, 0.5f);  // 0.5, 0.25, 0: three emissions
    ASSERT_EQ(pool->LiveCount(), 3);
    const qzFastSpark& spark = pool->Slot(0);
    EXPECT_EQ(spark.position.x, 100.0f);
    // The sphere leaves the direction open, so only the speed can be checked.
    EXPECT_NEAR(Vector3Length(spark.velocity), 10.0f, 1e-4f);
    EXPECT_EQ(spark.acceleration.y, -200.0f);
    EXPECT_EQ(spark.acceleration.z, 2.0f);
    EXPECT_EQ(spark.lifetime, 0.5f);
    EXPECT_EQ(spark.halfWidth, 0.75f);
    // The last of the first spark's 20 vertices: the fade and colours are checked in the buffer,
    // where writing has to have reached the end of the spark.
    const qzFastSparkVertex& v = Vertex(0, 19);
    EXPECT_EQ(v.fadeStart, 0.25f);
    EXPECT_EQ(v.fadeSpeed, 3.0f);
    // Channels that are not given stay at 1. The stray "x" of the second colour is ignored.
    const float first[4] = {0.5f, 1.0f, 1.0f, 1.0f};  // only "r" given
    const float second[4] = {1.0f, 0.4f, 0.1f, 0.0f};
    for (int32_t c = 0; c < 4; ++c) {
        EXPECT_EQ(v.colour0[c], first[c]) << c;
        EXPECT_EQ(v.colour1[c], second[c]) << c;
    }
}

TEST_F(SparkEmitters, TheTimeOffsetChangesNothingThatIsDrawn) {
    Pool();
    std::vector<std::vector<uint8_t>> written;
    for (const char* offset : {"", "<TimeOffset Min=\"3\" Max=\"3\"/>"}) {
        const std::string xml = std::string("<SparkEmitter Container=\"Sparks\">") + offset +
                                "<TTL Min=\"1\" Max=\"1\"/><Width Min=\"1\" Max=\"1\"/>"
                                "</SparkEmitter>";
        // Each round makes a new emitter and steps only that one, so it adds one spark to the same
        // pool. The pool itself is not updated in between, so time cannot make the two sparks
        // differ.
        Step(Read(xml).emitters.front(), 0.01f);
        const auto* bytes = video.vertexBuffer->bytes.data();
        // A vertex is 104 bytes, so a spark takes 20 * 104 = 2080: the first round copies bytes 0
        // to 2079, the second 2080 to 4159.
        written.push_back(std::vector<uint8_t>(bytes + 20 * 104 * (written.size()),
                                               bytes + 20 * 104 * (written.size() + 1)));
    }
    EXPECT_EQ(written[0], written[1]);
    qzSparkContainer* pool = SparkContainerRegistry().begin()->second;
    // Slot 1 holds the spark thrown with the offset of 3, and its trail is still the constant one.
    EXPECT_EQ(pool->Slot(1).trail, kSparkTrail);
}

TEST_F(SparkEmitters, EmittersWithoutAPoolThrowNothing) {
    LogCapture log;
    // No "Container" at all: silent.
    Step(Read("<SparkEmitter/>").emitters.front(), 0.1f);
    EXPECT_TRUE(log.Lines().empty());
    // A name that is not there: said while the description is read.
    Step(Read("<SparkEmitter Container=\"Nowhere\"/>").emitters.front(), 0.1f);
    EXPECT_EQ(log.Count(u"SparkContainer Nowhere not found"), 1u);

    // A pool that left the scene after the emitter found it is not written through.
    qzSparkContainer* pool = Pool();
    qzEntityEmitter* emitter =
        Read(
            "<SparkEmitter Container=\"Sparks\" TTL=\"5\"><TTL Min=\"1\" Max=\"1\"/>"
            "</SparkEmitter>")
            .emitters.front();
    Step(emitter, 0.01f);
    EXPECT_EQ(pool->LiveCount(), 1);
    // The pool leaves the scene but still exists, so its live count can show whether the emitter
    // goes on writing to it.
    manager.RemoveEntityById(pool->GetEntityId(), 1);
    Step(emitter, 1.0f);
    EXPECT_EQ(pool->LiveCount(), 1);
    delete pool;
    // With the pool deleted, an emitter that still used the pointer it found earlier would touch
    // freed memory here.
    Step(emitter, 1.0f);
}

TEST_F(SparkEmitters, SparksOfRangesLeftAtZeroLiveForNoTime) {
    qzSparkContainer* pool = Pool();
    Step(Read("<SparkEmitter Container=\"Sparks\"/>").emitters.front(), 0.01f);
    // A spark with no lifetime still takes a slot and counts as live until the pool's own update
    // removes it.
    ASSERT_EQ(pool->LiveCount(), 1);
    EXPECT_EQ(pool->Slot(0).lifetime, 0.0f);
    EXPECT_EQ(pool->Slot(0).halfWidth, 0.0f);
    Step(pool, 0.01f);
    EXPECT_EQ(pool->LiveCount(), 0);
}

}  // namespace
