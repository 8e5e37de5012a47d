// What a model's nodes, light records and helpers attach, without a video device: the node
// names and the numbered keys, the lights made from light records (kinds, names, placement and
// its quarter turns), the lamp glows (file, place, aim and effect variables), the mesh objects'
// placement, visibility and scene entry, and the rotators.
#include "attachments/mesh_object.h"
#include "attachments/mesh_object_rotator.h"
#include "attachments/model_lights.h"
#include "attachments/registration.h"

#include "effects/lights/effect_light.h"
#include "effects/sound/effect_sound.h"
#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "model/mesh/advanced_mesh.h"
#include "model/mesh/mesh_services.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/temp_folder.h"
#include "video/camera.h"
#include "video/shader_var.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;

// Hands out ids in sequence from the number given to SetNextId.
class TestManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// A node entity of a glow's own mesh: keeps the effect variables it hears.
class qzGlowNodeProbe : public qzEntity {
    QZ_CLASS(qzGlowNodeProbe, qzEntity, QZ_ON(qzMessages::qzUpdateEffectVar, OnEffectVar))
public:
    void OnEffectVar(qzUpdateEffectVarMsg* message) {
        heard.push_back(std::u16string(message->name) + u"=" + message->value);
    }
    // Shared by all probes, because the glow's mesh creates them out of the tests' reach. SetUp
    // clears it so that no test sees the pairs of an earlier one.
    static inline std::vector<std::u16string> heard;
};

class qzGlowProbeFactory : public qzAttachmentFactory {
public:
    // The node and its properties are ignored: each node that names GlowProbe gets a probe.
    qzEntity* CreateNodeEntity(qzAdvancedMesh*, qzSubmesh*, const qzPropertyList&, bool*) override {
        return new qzGlowNodeProbe;
    }
};

void ExpectNear(const qzVector3& actual, const qzVector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The same rotation whatever the sign of the quaternion.
void ExpectSameRotation(const qzQuaternion& actual, const qzQuaternion& expected,
                        const char* what) {
    // For unit quaternions the dot product is the cosine of half the angle between the two
    // rotations, and q and -q differ only in its sign. The tolerance of 1e-4 therefore admits a
    // difference of about 1.6 degrees.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z +
                      actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-4f) << what;
}

class Attachments : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        std::filesystem::create_directories("Models");
        // The mesh factory is global, so its folder list is kept for TearDown and replaced by
        // Models alone; the tests then find just the files they write themselves.
        folders_ = g_MeshFactory.folders;
        g_MeshFactory.folders = {u"Models"};
        RegisterEffectSystem();
        RegisterEffectSounds();
        RegisterEffectLights();
        RegisterMeshAttachmentFactories();
        // Registered beside the engine's own node names, so a test mesh can ask for a probe with
        // an ENTITY key like any other attachment.
        NodeAttachmentFactories().Register(u"GlowProbe", std::make_unique<qzGlowProbeFactory>());
        qzGlowNodeProbe::heard.clear();
    }
    void TearDown() override {
        ClearEffectElements();
        ClearMeshAttachmentFactories();
        g_MeshFactory.folders = folders_;
        // Each mesh a test loaded must have been released by now; one left here means that a
        // model, or an entity attached to it, was not freed.
        EXPECT_TRUE(RigidMeshFactory().loaded.empty());
        TempFolderTest::TearDown();
    }

    // A unit quad with one node per properties text, and the helpers and lights given.
    static void WriteMesh(const std::string& path, const std::vector<std::string>& properties,
                          const std::vector<MeshFileWriter::Helper>& helpers = {},
                          const std::vector<MeshFileWriter::Light>& lights = {}) {
        // The quad supplies valid geometry, and only its nodes are replaced. Node i is called
        // Node0, Node1 and so on and stands at x = i, without rotation.
        MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0);
        w.nodes.clear();
        for (size_t i = 0; i < properties.size(); ++i) {
            w.nodes.push_back(
                {"Node" + std::to_string(i), {float(i), 0, 0}, {0, 0, 0, 1}, {}, properties[i], 0});
        }
        w.helpers = helpers;
        // An empty list leaves the lights the quad writer set up, whereas the helpers are replaced
        // in either case.
        if (!lights.empty()) {
            w.lights = lights;
        }
        const std::vector<uint8_t> bytes = w.Bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }

    // Lists the type names in the order of nodeEntities, so comparing the result checks the order
    // of creation as well as the kinds.
    static std::vector<std::u16string> Kinds(const qzAdvancedMesh& mesh) {
        std::vector<std::u16string> kinds;
        for (const auto& entry : mesh.nodeEntities) {
            kinds.emplace_back(entry.entity->GetTypeName()->View());
        }
        return kinds;
    }

    // Looks the name up to get the variable's handle, then finds the variable by that handle. A
    // missing variable gives -1, which cannot be mistaken for a fade of 0.
    static float ShaderValue(const qzMeshObjectMesh& glow, const char16_t* name) {
        qzShaderVar* var = nullptr;
        glow.variables.Find(glow.FindEffectVariable(name), var);
        return var != nullptr ? var->Value() : -1.0f;
    }

    std::vector<qzSharedString> folders_;
};

TEST_F(Attachments, NodeNamesAndTheirNumberedKeys) {
    std::ofstream("Models/Part.QZM") << "";  // an empty file: a mesh object without submeshes
    WriteMesh("Models/Nodes.QZM",
              {
                  "ENTITY Mesh\r\nFileName Part.QZM\r\nENTITY1 Light\r\nENTITY3 Sound",
                  "ENTITY effectsystem",                   // letter case ignored
                  "ENTITY SpeedTrail\r\nENTITY1 Rotator",  // known, makes nothing, goes on
                  "ENTITY Misspelt\r\nENTITY1 ROTATOR",    // an unknown plain key alone
                  "ENTITY1 Nothing\r\nENTITY2 Rotator",    // an unknown key ends them
              });
    LogCapture log;
    qzAdvancedMesh model(nullptr, u"Nodes.QZM", u"");
    // Node 0 gives the mesh and the light; its ENTITY3 is not reached because there is no ENTITY2.
    // Node 1 gives the effect system, nodes 2 and 3 a rotator each from ENTITY1, and node 4
    // nothing, since its unknown ENTITY1 ends the search before ENTITY2.
    const std::vector<std::u16string> expected = {u"qzMeshObjectMesh", u"qzEffectLight",
                                                  u"qzEffectSystem", u"qzMeshObjectRotator",
                                                  u"qzMeshObjectRotator"};
    EXPECT_EQ(Kinds(model), expected);
    // Each keeps its node.
    EXPECT_EQ(model.nodeEntities[0].submesh, &model.mesh->submeshes[0]);
    // Entity 3 belongs to node 2, as node 0 made two entities: the indices of entities and nodes
    // do not run in step.
    EXPECT_EQ(model.nodeEntities[3].submesh, &model.mesh->submeshes[2]);
    auto* part = static_cast<qzMeshObjectMesh*>(model.nodeEntities[0].entity);
    EXPECT_EQ(part->carrier, &model);
    EXPECT_EQ(part->mesh->data->name.View(), u"Models\\Part.QZM");
    // The node light lives for its node's "TTL", 0 when it has none.
    EXPECT_EQ(static_cast<qzEffectLight*>(model.nodeEntities[1].entity)->ttl, 0.0f);
}

TEST_F(Attachments, LightRecordsBecomeLightsOfTheirKindAndLamp) {
    struct Case {
        const char* name;
        uint32_t kind;
        int32_t type;
        const char16_t* lamp;
    };
    // Kind 3 makes a spot light, 2 a directional one, and the others here an omni light. The lamp
    // is found from the start of the name in any letter case: HeadLightLeft gives HeadLight, and
    // CopLight2Roof keeps its 2. FogLight belongs to no lamp, so its variable stays empty.
    const Case cases[] = {
        {"HeadLightLeft", 0, qzFastLight::kOmni, u"HeadLight"},
        {"Brakelight2", 3, qzFastLight::kSpot, u"BrakeLight"},
        {"FogLight", 2, qzFastLight::kDirectional, u""},
        {"REALBRAKELIGHT_1", 1, qzFastLight::kOmni, u"RealBrakeLight"},  // 1: the default kind
        {"CopLight2Roof", 7, qzFastLight::kOmni, u"CopLight2"},
        {"BoostLightRear", 3, qzFastLight::kSpot, u"BoostLight"},
    };
    std::vector<MeshFileWriter::Light> records;
    for (const Case& c : cases) {
        MeshFileWriter::Light record;
        record.name = c.name;
        record.kind = c.kind;
        record.position = {1, 2, 3};
        // The fourth component is the intensity, 2 here, which the fade at the end of the test
        // scales.
        record.colourA = {0.9f, 0.8f, 0.7f, 2.0f};
        // Differs from the first colour so that the checks can tell them apart: both diffuse
        // colours must come from colourA, and the specular colour must stay black.
        record.colourB = {0.1f, 0.1f, 0.1f, 0.1f};
        // The first two values become the near and far distances, 5 and 300.
        record.values = {5, 300, 7, 8};
        record.flag = 1;
        record.words = {128, 64};
        records.push_back(record);
    }
    WriteMesh("Models/Lamps.QZM", {""}, {}, records);
    qzAdvancedMesh model(nullptr, u"Lamps.QZM", u"");
    ASSERT_EQ(model.nodeEntities.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto* light = static_cast<qzEffectLight*>(model.nodeEntities[i].entity);
        ASSERT_TRUE(light->IsKindOf(qzEffectLight::kTypeId)) << cases[i].name;
        // A light record stands on its own in the file, so its entity has no node to keep.
        EXPECT_EQ(model.nodeEntities[i].submesh, nullptr);
        EXPECT_EQ(light->lightType, cases[i].type) << cases[i].name;
        EXPECT_EQ(light->intensityVariable.View(), cases[i].lamp) << cases[i].name;
        EXPECT_EQ(light->on, 1);
        EXPECT_EQ(light->position, (qzVector3{1, 2, 3}));
        EXPECT_EQ(light->positionOffset, (qzVector3{1, 2, 3}));
        EXPECT_EQ(light->specularColour, (qzVector3{0, 0, 0}));
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(light->diffuse0[k], records[i].colourA[k]);
            EXPECT_EQ(light->diffuse1[k], records[i].colourA[k]);
        }
        EXPECT_EQ(light->nearDistance, 5.0f);
        EXPECT_EQ(light->farDistance, 300.0f);
        EXPECT_EQ(light->staticShadow, 1);
        EXPECT_EQ(light->shadowMapWidth, 128);
        EXPECT_EQ(light->shadowMapHeight, 64);
    }
    // The car switches a lamp by its name: the fade becomes the light's intensity.
    auto* head = static_cast<qzEffectLight*>(model.nodeEntities[0].entity);
    model.SendEffectVar(u"HEADLIGHT", u"0.25");
    // Called by hand because no update runs in this test; it is the step that turns the stored
    // fade into the intensity.
    head->ApplyFade();
    EXPECT_FLOAT_EQ(head->diffuseIntensity, 0.5f);  // the colour's 2 x 0.25
}

TEST_F(Attachments, ALightRecordIsTurnedAQuarterTurnAboutZThenXThenY) {
    // The three quarter turns make the record's own y axis the direction the light looks in.
    struct Case {
        const char* what;
        qzQuaternion record;
        qzVector3 looks;
    };
    // Each direction is the y axis (0, 1, 0) turned by the record. A quarter turn of -90 degrees
    // about x takes it to (0, 0, -1), and one of +90 degrees about z takes it to (-1, 0, 0).
    const Case cases[] = {
        {"unturned", {}, {0, 1, 0}},
        {"tipped forward", QuaternionFromAxisAngle({1, 0, 0}, -kPi / 2), {0, 0, -1}},
        {"turned about z", QuaternionFromAxisAngle({0, 0, 1}, kPi / 2), {-1, 0, 0}},
    };
    for (const Case& c : cases) {
        qzMeshLight record;
        record.kind = 3;
        record.rotation = c.record;
        record.position = {0, 5, 0};
        qzEffectLight* light = CreateModelLight(nullptr, record);
        ExpectNear(light->constants.direction, c.looks, c.what);
        // The rest rotation: the record's, then the quarter turns about its own axes.
        qzQuaternion expected = c.record;
        // Each turn is about an axis already moved by the turns before it, so these three lines
        // must keep the order z, x, y; another order gives another rest rotation.
        QuaternionRotateLocalAxis(expected, {0, 0, 1}, kPi / 2);
        QuaternionRotateLocalAxis(expected, {1, 0, 0}, kPi / 2);
        QuaternionRotateLocalAxis(expected, {0, 1, 0}, kPi / 2);
        ExpectSameRotation(light->orientationOffset, expected, c.what);
        // Placed by the model where it stands, it looks the same way.
        qzUpdateOrientationMsg unmoved;
        // The light is placed again from its stored offsets, so the result must equal what
        // creation gave; a turn applied twice would show here as a changed direction.
        light->OnUpdateOrientation(&unmoved);
        ExpectNear(light->constants.direction, c.looks, c.what);
        ExpectNear(light->position, {0, 5, 0}, c.what);
        // The light was made without a model to own it, so the test frees it.
        delete light;
    }
    // Unturned, the three turns make half a turn about (0, 1, 1).
    qzEffectLight* plain = CreateModelLight(nullptr, qzMeshLight());
    // Half a turn has w = cos(90 degrees) = 0, and its axis (0, 1, 1) has the length sqrt(2),
    // which leaves sqrt(0.5) for y and z. This turn swaps y and z, so a light looking along z
    // looks along y.
    ExpectSameRotation(plain->orientationOffset, {0, std::sqrt(0.5f), std::sqrt(0.5f), 0},
                       "half turn");
    delete plain;
}

TEST_F(Attachments, LampHelpersBringGlowsFromTheirOwnModelFiles) {
    WriteMesh("Models/Headlight.QZM", {"ENTITY GlowProbe"});
    WriteMesh("Models/FogLight.QZM", {""});
    WriteMesh("Models/Car.QZM", {""},
              {{"Headlight_01", {1, 2, 3}, {1, 2, 13}},  // stored names lose "_01"
               {"FogLight", {0, 0, 0}, {0, 0, -1}},
               {"BrakeLight", {0, 1, 0}, {4, 1, 0}},
               {"RearLight", {0, 1, 0}, {0, 1, 0}}});
    LogCapture log;
    qzAdvancedMesh car(nullptr, u"Car.QZM", u"");
    // Four helpers give three glows: FogLight brings none although its file exists, while
    // BrakeLight and RearLight get their mesh objects although their files are missing.
    ASSERT_EQ(Kinds(car), (std::vector<std::u16string>{u"qzMeshObjectMesh", u"qzMeshObjectMesh",
                                                       u"qzMeshObjectMesh"}));
    auto* head = static_cast<qzMeshObjectMesh*>(car.nodeEntities[0].entity);
    auto* brake = static_cast<qzMeshObjectMesh*>(car.nodeEntities[1].entity);
    auto* rear = static_cast<qzMeshObjectMesh*>(car.nodeEntities[2].entity);
    // The file named as the helper spells it; the lamps without a file say so.
    EXPECT_EQ(head->mesh->data->name.View(), u"Models\\Headlight.QZM");
    EXPECT_EQ(head->mesh->submeshes.size(), 1u);
    EXPECT_EQ(log.Count(u"ResourceFactory: Resource ^1Models\\BrakeLight.QZM^7 not found!"), 1u);
    EXPECT_EQ(car.nodeEntities[0].submesh, nullptr);

    // Each glow sits at its point and looks at the second point, up staying up.
    const qzMatrix at = MatrixFromTranslation({0, 0, 100});
    // Only a translation, so the axes checked below come from the helpers' points alone, while the
    // head light's z becomes 3 + 100 = 103. Its aim runs from (1, 2, 3) to (1, 2, 13), which is
    // +z.
    car.SetWorldMatrices(&at, 1, {}, {});
    ExpectNear(MatrixTranslation(head->GetWorldMatrix()), {1, 2, 103}, "head light place");
    ExpectNear(MatrixAxisZ(head->GetWorldMatrix()), {0, 0, 1}, "head light forward");
    ExpectNear(MatrixAxisZ(brake->GetWorldMatrix()), {1, 0, 0}, "brake light forward");
    ExpectNear(MatrixGetColumn1(brake->GetWorldMatrix()), {0, 1, 0}, "brake light up");
    // A second point on the first: the engine's normalised zero vector, (0, 0, -1).
    ExpectNear(MatrixAxisZ(rear->GetWorldMatrix()), {0, 0, -1}, "rear light forward");
    // Both points coincide, so the aim has no length; dividing by that length would leave NaN in
    // the rotation and in each matrix built from it.
    EXPECT_FALSE(std::isnan(rear->offsetRotation.w));
}

TEST_F(Attachments, AGlowsEffectVariablesReachItsShaderAndItsOwnNodes) {
    WriteMesh("Models/HeadLight.QZM", {"ENTITY GlowProbe"});
    WriteMesh("Models/Car.QZM", {""}, {{"HeadLight", {0, 0, 0}, {0, 0, -1}}});
    qzAdvancedMesh car(nullptr, u"Car.QZM", u"");
    ASSERT_EQ(car.nodeEntities.size(), 1u);
    auto* glow = static_cast<qzMeshObjectMesh*>(car.nodeEntities[0].entity);
    // The lamp starts dark, and a result of 0 rather than -1 also shows that the glow's mesh has
    // the variable.
    EXPECT_EQ(ShaderValue(*glow, u"ColorFade"), 0.0f);
    struct Step {
        const char16_t* name;
        const char16_t* value;
        float fade;
    };
    // The fade is the value expected after the step, not the one sent. HeadLight sets 1.0, and the
    // two steps after it must leave that value unchanged.
    const Step steps[] = {
        {u"ColorFade", u"0.5", 0.5f},      {u"colorfade", u"0.25", 0.25f},  // letter case ignored
        {u"HeadLight", u"1.000000", 1.0f},  // the car's own name for its lamp
        {u"BrakeLight", u"0.7", 1.0f},      // another lamp's
        {u"Undeclared", u"0.9", 1.0f},
    };
    for (const Step& step : steps) {
        car.SendEffectVar(step.name, step.value);
        EXPECT_EQ(ShaderValue(*glow, u"ColorFade"), step.fade)
            << std::string(step.name, step.name + std::char_traits<char16_t>::length(step.name));
    }
    // Every pair reaches the glow's own node entities, declared or not.
    ASSERT_EQ(qzGlowNodeProbe::heard.size(), std::size(steps));
    // The car passes the pair to the glow, and the glow passes it to the nodes of its own mesh,
    // with the name and value as they were sent.
    EXPECT_EQ(qzGlowNodeProbe::heard.back(), u"Undeclared=0.9");
}

TEST_F(Attachments, AMeshObjectFollowsItsCarrierWithItsOffset) {
    WriteMesh("Models/Part.QZM", {""});
    WriteMesh("Models/Carrier.QZM", {""});
    auto* owned = new TestManager;  // Release deletes it
    owned->SetNextId(1);
    auto* carrier = new qzAdvancedMesh(nullptr, u"Carrier.QZM", u"");
    // The handle returned here is later used to find the value in the part's variables, so it has
    // to mean the same variable in both sets.
    const int32_t tint = carrier->variables.Declare(u"Tint", kShaderVarFloat, false, true);
    carrier->variables.SetValue(tint, 0.75f);
    auto* part = new qzMeshObjectMesh(carrier, u"Part.QZM", u"");
    part->offsetPosition = {1, 0, 0};
    part->offsetRotation = QuaternionFromAxisAngle({0, 1, 0}, kPi / 2);
    // From here on the manager owns the part, which is why the test never deletes it directly.
    owned->AddEntity(part);
    // The carrier's values reach the object's effects through its variables.
    qzShaderVar* var = nullptr;
    part->variables.Find(tint, var);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var->Value(), 0.75f);

    // The offset first, then the placement received: its x axis turns to -z, then moves.
    qzUpdateOrientationMsg where;
    where.placement = MatrixFromAxisAnglePosition({0, 1, 0}, kPi / 2, {0, 0, 10});
    where.linearVelocity = {3, 0, 0};
    SendMessageTo(part, qzMessages::qzUpdateOrientation, &where);
    ASSERT_EQ(part->worldMatrices.size(), 1u);
    // The quarter turn about y takes the offset (1, 0, 0) to (0, 0, -1), and adding the position
    // (0, 0, 10) gives (0, 0, 9). Moving first and turning afterwards would give another point.
    ExpectNear(MatrixTranslation(part->GetWorldMatrix()), {0, 0, 9}, "placed offset");
    // The offset's quarter turn and the placement's add up to half a turn about y, so the x axis
    // points along -x.
    ExpectNear(MatrixGetColumn0(part->GetWorldMatrix()), {-1, 0, 0}, "turned twice");
    EXPECT_EQ(part->linearVelocity, (qzVector3{3, 0, 0}));

    qzCamera view;
    view.SetViewport(0, 0, 64, 64);
    // Needed before the frustum is read, so that it matches the viewport just set.
    view.Update();
    // Asks the frustum which side the camera looks to instead of assuming the sign of z. The
    // opposite point then lies behind the camera.
    const float ahead = view.frustum.ContainsPoint({0.0f, 0.0f, 50.0f}) ? 50.0f : -50.0f;
    // With both offsets cleared the part stands exactly at the placement sent, so the loop alone
    // decides whether it is in view.
    part->offsetRotation = {};
    part->offsetPosition = {};
    for (const float z : {ahead, -ahead}) {
        where.placement = MatrixFromTranslation({0.0f, 0.0f, z});
        SendMessageTo(part, qzMessages::qzUpdateOrientation, &where);
        qzVisTest test;
        test.camera = &view;
        SendMessageTo(part, qzMessages::qzVisTest, &test);
        EXPECT_EQ(test.visible, z == ahead ? 1 : 0) << z;
    }
    // The part reads its carrier's variables, so it must go before the carrier does. Releasing the
    // manager takes the part with it.
    owned->Release();
    delete carrier;
}

TEST_F(Attachments, ARotatorTurnsItsNodeAboutTheModelsAxis) {
    struct Case {
        const char* what;
        std::string keys;
        qzQuaternion start;
        int updates;
        float step;
        qzQuaternion turn;  // the turn expected after the updates, in the model's frame
    };
    const qzQuaternion tipped = QuaternionFromAxisAngle({1, 0, 0}, kPi / 2);
    // The angle is a speed in radians per second, so the turn is updates * step * Angle: 10 * 0.1
    // * 3.14159 is half a turn, and 2 * 0.25 * 1 is 0.5. The axis is normalised, so AxisY 4 with
    // Angle 2 turns by 0.5 * 2 = 1 and not by 4. Without an Angle the speed is 0.
    const Case cases[] = {
        {"half a turn a second",
         "AxisY 1\r\nAngle 3.14159",
         {},
         10,
         0.1f,
         QuaternionFromAxisAngle({0, 1, 0}, 3.14159f)},
        {"no axis: about -z", "Angle 1", {}, 2, 0.25f, QuaternionFromAxisAngle({0, 0, -1}, 0.5f)},
        {"no angle: still", "AxisX 1", {}, 5, 0.2f, {}},
        {"an axis of any length",
         "AxisY 4\r\nAngle 2",
         {},
         1,
         0.5f,
         QuaternionFromAxisAngle({0, 1, 0}, 1.0f)},
        {"the model's axis, not the node's", "AxisY 1\r\nAngle 1", tipped, 1, 1.0f,
         QuaternionFromAxisAngle({0, 1, 0}, 1.0f)},
    };
    for (const Case& c : cases) {
        WriteMesh("Models/Spinner.QZM", {"ENTITY Rotator\r\n" + c.keys});
        qzAdvancedMesh model(nullptr, u"Spinner.QZM", u"");
        ASSERT_EQ(Kinds(model), std::vector<std::u16string>{u"qzMeshObjectRotator"}) << c.what;
        qzSubmesh& node = model.mesh->submeshes[0];
        // Set after loading, because the file writer gives its nodes no rotation; the rotator then
        // has to turn the node from this start.
        node.rotation = c.start;
        for (int i = 0; i < c.updates; ++i) {
            // The update message carries a pointer to the elapsed seconds, so the step needs a
            // variable of its own.
            float step = c.step;
            SendMessageTo(model.nodeEntities[0].entity, qzMessages::qzUpdate, &step);
        }
        // The start comes first and the turn second, about the model's axis. The tipped case is
        // the one that shows this order, as the others start unturned and would pass with either.
        ExpectSameRotation(node.rotation, QuaternionMultiply(c.start, c.turn), c.what);
    }
}

TEST_F(Attachments, ARotatorLetsGoOfANodeWhoseMeshWasReplaced) {
    WriteMesh("Models/Spinner.QZM", {"ENTITY Rotator\r\nAxisY 1\r\nAngle 1"});
    qzAdvancedMesh model(nullptr, u"Spinner.QZM", u"");
    ASSERT_EQ(model.nodeEntities.size(), 1u);
    auto* rotator = static_cast<qzMeshObjectRotator*>(model.nodeEntities[0].entity);
    // The rotator of the first mesh stays at index 0 of nodeEntities, and the one made for the new
    // mesh follows at index 1.
    model.LoadMesh(nullptr, u"Spinner.QZM", u"");  // the first node is freed
    float step = 0.5f;
    SendMessageTo(rotator, qzMessages::qzUpdate, &step);
    // The rotator finds out during its update that its node is gone and clears the pointer, so it
    // never writes to the freed node.
    EXPECT_EQ(rotator->submesh, nullptr);
    // The new mesh's rotator turns the new node.
    SendMessageTo(model.nodeEntities[1].entity, qzMessages::qzUpdate, &step);
    // One update of 0.5 seconds at 1 radian per second gives 0.5. Had the old rotator turned the
    // new node as well, the angle would be 1.0.
    ExpectSameRotation(model.mesh->submeshes[0].rotation, QuaternionFromAxisAngle({0, 1, 0}, 0.5f),
                       "new node");
}

}  // namespace
