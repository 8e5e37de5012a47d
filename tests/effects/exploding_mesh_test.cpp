// Exploding meshes on a real entity manager over a temporary data folder: an effect that blows a
// model apart (pieces fly, "RUIN" parts stay, the effect's TTL ends it), the velocities a piece
// starts with, gravity in world space whatever the mesh's turn, a missing container, and the demo
// coin's burst.
#include "effects/emitters/exploding_mesh.h"
#include "effects/emitters/mesh_container.h"
#include "effects/emitters/mesh_emitter.h"

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "platform/text/random.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_file_writer.h"
#include "tests/temp_folder.h"
#include "tools/demo_props.h"
#include "video/camera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

class ExplodingManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// One part of a test model. The properties are lines of a key and a value, each ended by a
// carriage return and a line feed; an empty string means none.
struct NodeSpec {
    const char* name;
    std::array<float, 3> position;
    const char* properties;
};

// Writes a model whose parts are copies of the same quad and differ only in name, position and
// properties. The position is therefore also the centre of the part's box, from which the outward
// direction is taken.
void WriteMesh(const std::string& path, const std::vector<NodeSpec>& nodes) {
    MeshFileWriter w = MeshFileWriter::Quad("E.QZS", 0xFFFFFFFFu);
    // Copied by value, because clearing the list on the next line would destroy the node it came
    // from.
    const MeshFileWriter::Node quad = w.nodes[0];
    w.nodes.clear();
    for (const NodeSpec& spec : nodes) {
        MeshFileWriter::Node node = quad;
        node.name = spec.name;
        node.position = spec.position;
        node.properties = spec.properties;
        w.nodes.push_back(node);
    }
    const std::vector<uint8_t> bytes = w.Bytes();
    // An output stream does not create missing folders, so the folder has to exist before the file
    // is opened.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

void ExpectNear(const qzVector3& actual, const qzVector3& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

class ExplodingMeshes : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        RegisterMeshEmitters();
        RegisterExplodingMeshes();
        manager.SetNextId(1);
        qz::platform::SeedRand(1);
        // Two that stay (any mix of letter case), two that fly: one with "ruin" later in its name.
        WriteMesh("Models/Crate.QZM", {{"RUIN_Base", {0, 0, 5}, ""},
                                       {"rUiNWall", {0, 5, 0}, ""},
                                       {"Lid", {10, 0, 0}, ""},
                                       {"Side_ruin", {0, 0, -10}, ""}});
        // "Still" lies at (3, 4, 0), which is 5 long, so its direction is (0.6, 0.8, 0). The other
        // two lie on an axis and carry the properties under test, one of them with a value that is
        // no number.
        WriteMesh("Models/Spinner.QZM", {{"Still", {3, 4, 0}, ""},
                                         {"Fast", {0, 0, 2}, "LVelScale 3\r\nAVelScale 2\r\n"},
                                         {"Odd", {0, 2, 0}, "LVelScale lots\r\n"}});
    }
    // The manager goes first, so its entities are gone before the factories and the container
    // registry are emptied. The registry is shared between tests, and a name left in it could be
    // found by the next one.
    void TearDown() override {
        manager.Release();
        ClearEffectElements();
        ClearMeshAttachmentFactories();
        MeshContainerRegistry().clear();
        TempFolderTest::TearDown();
    }

    // Has to run before the mesh that names the container is added, since the mesh looks it up at
    // that point. The manager owns the container from AddEntity on.
    void AddContainer(const std::string& name, const std::string& pattern) {
        auto* container = new qzMeshContainer;
        qzDescriptionStack stack;
        stack.Push(container);
        const std::string xml =
            "<MeshContainer Name=\"" + name + "\" FileName=\"" + pattern + "\"/>";
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        manager.AddEntity(container);
    }
    // Reads the component's element as its effect would, places it and adds it: it explodes.
    qzExplodingMesh* Explode(const std::string& xml, const qzMatrix& placement,
                             const qzVector3& linear, const qzVector3& angular) {
        auto* exploding = new qzExplodingMesh;
        qzDescriptionStack stack;
        stack.Push(exploding);
        EXPECT_TRUE(ReadDescription(stack, xml.data(), xml.size()));
        // The placement has to arrive before AddEntity: the pieces take their starting velocity
        // from the owner's motion when the mesh explodes, and that happens while it is being
        // added.
        qzUpdateOrientationMsg where{placement, linear, angular};
        SendMessageTo(exploding, qzMessages::qzUpdateOrientation, &where);
        manager.AddEntity(exploding);
        return exploding;
    }
    // Finds a part by its exact name, letter case included. On a miss it records a failure and
    // returns the first part, so the caller still has something to refer to; a mesh without parts
    // makes at() throw.
    static const qzSubmesh& Submesh(const qzExplodingMesh& exploding, const char* name) {
        for (const qzSubmesh& submesh : exploding.mesh->submeshes) {
            // Widens the name one char at a time, which is right for the plain ASCII names used
            // here.
            if (std::u16string(submesh.name.View()) == std::u16string(name, name + strlen(name))) {
                return submesh;
            }
        }
        ADD_FAILURE() << name;
        return exploding.mesh->submeshes.at(0);
    }
    // A piece points at the submesh it moves, so the two are matched by address and not by name.
    // Submesh must therefore return a reference into the mesh and not a copy.
    static const qzExplodingMesh::Piece& PieceOf(const qzExplodingMesh& exploding,
                                                 const char* name) {
        const qzSubmesh* submesh = &Submesh(exploding, name);
        for (const qzExplodingMesh::Piece& piece : exploding.pieces) {
            if (piece.submesh == submesh) {
                return piece;
            }
        }
        ADD_FAILURE() << name << " is no piece";
        return exploding.pieces.at(0);
    }
    // Goes to every entity in the manager, so all meshes a test has added move on together.
    void Step(float dt) { manager.BroadcastMessage(qzMessages::qzUpdate.Id(), &dt, sizeof dt, 0); }

    ExplodingManager& manager = *new ExplodingManager;  // Release deletes it
};

// Only a name that begins with "RUIN", in any letter case, keeps a part in place; "Side_ruin"
// flies. The effect asks for "crates" and finds "Crates", so container names ignore case too.
TEST_F(ExplodingMeshes, AnEffectBlowsTheModelApartWhileItsRuinPartsStay) {
    AddContainer("Crates", "Models\\Crate.QZM");
    std::filesystem::create_directories("FX");
    std::ofstream("FX/Boom.xml") << "<Boom><ExplodingMesh Container=\"crates\" TTL=\"1\">"
                                    "<VelocityScale x0=\"20\" y0=\"20\" z0=\"20\" x1=\"20\" "
                                    "y1=\"20\" z1=\"20\"/></ExplodingMesh></Boom>";
    auto* effect = new qzEffectSystem(u"FX\\Boom.xml", 1);
    qzUpdateOrientationMsg where{MatrixFromTranslation({100.0f, 0.0f, 0.0f}), {}, {}};
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    manager.AddEntity(effect);
    Step(0.0f);  // the component's start delay of 0 runs out: it joins and explodes

    std::vector<qzEntity*> found;
    manager.GetEntitiesOfType(found, qzExplodingMesh::kTypeId);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0]->IsKindOf(qzAdvancedMesh::kTypeId));
    const auto& exploding = *static_cast<qzExplodingMesh*>(found[0]);
    ASSERT_TRUE(exploding.mesh);
    ASSERT_EQ(exploding.pieces.size(), 2u);
    // The component was never placed by the test: it took over the placement that was sent to its
    // effect.
    ExpectNear(MatrixTranslation(exploding.GetWorldMatrix()), {100.0f, 0.0f, 0.0f});

    Step(0.5f);
    // Outwards from the model's origin at 20 a second; the ruins where they were.
    ExpectNear(Submesh(exploding, "Lid").position, {20.0f, 0.0f, 0.0f});
    // Positions are in the model's own space, so the effect's 100 along x does not show. Half a
    // second at 20 adds 10 outwards: the lid goes from 10 to 20 and this part from -10 to -20.
    ExpectNear(Submesh(exploding, "Side_ruin").position, {0.0f, 0.0f, -20.0f});
    ExpectNear(Submesh(exploding, "RUIN_Base").position, {0.0f, 0.0f, 5.0f});
    ExpectNear(Submesh(exploding, "rUiNWall").position, {0.0f, 5.0f, 0.0f});

    Step(0.6f);  // its TTL runs out here; the next update finds it finished
    Step(0.1f);  // and the effect goes, taking it along
    // The list is filled afresh, because the old pointer and the reference made from it must not
    // be used once the effect has taken the mesh along.
    found.clear();
    manager.GetEntitiesOfType(found, qzExplodingMesh::kTypeId);
    EXPECT_TRUE(found.empty());
}

TEST_F(ExplodingMeshes, PiecesStartWithTheOwnersMotionPlusTheirOwnDraws) {
    AddContainer("Spinners", "Models\\Spinner.QZM");
    const qzVector3 linear{1.0f, 2.0f, 3.0f};
    const qzVector3 angular{0.0f, 0.5f, 0.0f};
    // The axis is the same for all pieces and has length 1, so "AVelScale" is directly a speed in
    // radians a second.
    const qzVector3 axis = ExplodingPieceSpinAxis();
    EXPECT_NEAR(Vector3Length(axis), 1.0f, 1e-4f);

    // All ranges 0: every piece only drifts and spins with the owner's last placement.
    qzExplodingMesh* still =
        Explode("<ExplodingMesh Container=\"Spinners\"/>", kIdentityMatrix, linear, angular);
    ASSERT_EQ(still->pieces.size(), 3u);
    for (const qzExplodingMesh::Piece& piece : still->pieces) {
        ExpectNear(piece.velocity, linear);
        ExpectNear(piece.gravity, {});
    }
    ExpectNear(PieceOf(*still, "Still").angularVelocity, angular);
    // "Fast" adds its own 2 radians a second to the owner's spin, while "Still", having no
    // "AVelScale", keeps the owner's spin alone.
    ExpectNear(PieceOf(*still, "Fast").angularVelocity, angular + axis * 2.0f);

    // With a scale range: the outward direction (the box centre made unit length) times the
    // draw times "LVelScale"; a property that is no number reads as 0. The add range adds on.
    qzExplodingMesh* scaled = Explode(
        "<ExplodingMesh Container=\"Spinners\">"
        "<VelocityScale x0=\"10\" y0=\"10\" z0=\"10\" x1=\"10\" y1=\"10\" z1=\"10\"/>"
        "<VelocityAdd x0=\"0\" y0=\"0\" z0=\"1\" x1=\"0\" y1=\"0\" z1=\"1\"/>"
        "<Gravity x0=\"0\" y0=\"-5\" z0=\"0\" x1=\"0\" y1=\"-5\" z1=\"0\"/></ExplodingMesh>",
        kIdentityMatrix, {}, {});
    // The direction (0.6, 0.8, 0) times 10 gives (6, 8, 0), and the add range puts 1 on z.
    ExpectNear(PieceOf(*scaled, "Still").velocity, {6.0f, 8.0f, 1.0f});
    // One along z times 10 times the "LVelScale" of 3 is 30, plus the added 1. Had the scale
    // covered the add range too, this would be 33.
    ExpectNear(PieceOf(*scaled, "Fast").velocity, {0.0f, 0.0f, 31.0f});
    // The scale reads as 0 and removes the outward part, but the added velocity stays.
    ExpectNear(PieceOf(*scaled, "Odd").velocity, {0.0f, 0.0f, 1.0f});
    ExpectNear(PieceOf(*scaled, "Still").gravity, {0.0f, -5.0f, 0.0f});
    // The submesh's box keeps its own centre: it is the part's bounds, not a direction.
    ExpectNear(Submesh(*scaled, "Still").box.centre, {3.0f, 4.0f, 0.0f});

    // "AVelScale" 2 spins the piece at 2 radians a second about the fixed axis.
    qzQuaternion before = Submesh(*still, "Fast").rotation;
    Step(0.25f);
    // The owner's spin and the piece's own are summed into one vector. Its direction is the axis
    // and its length the speed, so a quarter of a second is a single turn and not two turns one
    // after the other.
    QuaternionRotateWorldAxis(before, Vector3Normalized(angular + axis * 2.0f),
                              Vector3Length(angular + axis * 2.0f) * 0.25f);
    const qzQuaternion after = Submesh(*still, "Fast").rotation;
    EXPECT_NEAR(after.x, before.x, 1e-4f);
    EXPECT_NEAR(after.y, before.y, 1e-4f);
    EXPECT_NEAR(after.z, before.z, 1e-4f);
    EXPECT_NEAR(after.w, before.w, 1e-4f);
}

TEST_F(ExplodingMeshes, APieceFallsAlongWorldDownWhateverTheMeshsTurn) {
    AddContainer("Spinners", "Models\\Spinner.QZM");
    // Turned about a slanted axis, so that gravity applied in the mesh's own space would drift
    // sideways and fail the check.
    const qzMatrix turned = MatrixFromQuaternionPosition(
        QuaternionFromAxisAngle(Vector3Normalized({1.0f, 1.0f, 0.3f}), 1.1f), {5.0f, 6.0f, 7.0f});
    qzExplodingMesh* exploding = Explode(
        "<ExplodingMesh Container=\"Spinners\"><Gravity x0=\"0\" y0=\"-9.81\" z0=\"0\" "
        "x1=\"0\" y1=\"-9.81\" z1=\"0\"/></ExplodingMesh>",
        turned, {}, {});
    // A reference, so the position read after the steps is the moved one.
    const qzSubmesh& still = Submesh(*exploding, "Still");
    const qzVector3 start = exploding->GetWorldMatrix().TransformPoint(still.position);
    for (int i = 0; i < 10; ++i) {
        Step(0.1f);
    }
    // Both points go through the mesh's world matrix, so its translation drops out of the
    // difference. The fall comes to 0.45 times 9.81, about 4.41. Adding gravity before each move
    // would sum 1 to 10 and give about 5.40, well outside the tolerance.
    const qzVector3 moved = exploding->GetWorldMatrix().TransformPoint(still.position) - start;
    // Explicit Euler: the velocity gains gravity after each move, so 0+1+...+9 steps of it.
    ExpectNear(moved, {0.0f, -9.81f * 0.01f * 45.0f, 0.0f});
}

TEST_F(ExplodingMeshes, AMissingContainerSaysSoAndShowsNothing) {
    LogCapture log;
    qzExplodingMesh* exploding =
        Explode("<ExplodingMesh Container=\"Nowhere\"/>", kIdentityMatrix, {}, {});
    EXPECT_EQ(log.Count(u"MeshContainer Nowhere not found"), 1u);
    EXPECT_FALSE(exploding->mesh);
    EXPECT_TRUE(exploding->pieces.empty());
    // With no mesh and no pieces, an update has to pass without touching either.
    Step(0.1f);
    qzCamera camera;
    qzVisTest test{};
    test.camera = &camera;
    // Starts as visible, so the 0 at the end can only come from the exploding mesh's answer.
    test.visible = 1;
    SendMessageTo(exploding, qzMessages::qzVisTest, &test);
    EXPECT_EQ(test.visible, 0);
}

TEST_F(ExplodingMeshes, TheTakenCoinBurstsIntoShardsThatFlyUpAndOut) {
    std::filesystem::create_directories("Models");
    ASSERT_TRUE(MakeDemoCoinBurstModel().WriteFile(u"Models\\CoinBurst.QZM"));
    std::filesystem::create_directories("FX");
    // The effect is the one in the data folder and not a copy written for the test, so changing
    // its ranges there can make this test fail.
    std::filesystem::copy_file(std::filesystem::path(QZ_DATA_DIR) / "FX" / "Coin.xml",
                               "FX/Coin.xml");
    AddContainer("CoinBurst", "Models\\CoinBurst.QZM");
    auto* effect = new qzEffectSystem(u"FX\\Coin.xml", 1);
    // The owner neither moves nor spins, so all the motion measured below comes from the effect's
    // own description.
    qzUpdateOrientationMsg where{kIdentityMatrix, {}, {}};
    SendMessageTo(effect, qzMessages::qzUpdateOrientation, &where);
    manager.AddEntity(effect);
    Step(0.0f);
    std::vector<qzEntity*> found;
    manager.GetEntitiesOfType(found, qzExplodingMesh::kTypeId);
    ASSERT_EQ(found.size(), 1u);
    const auto& exploding = *static_cast<qzExplodingMesh*>(found[0]);
    ASSERT_EQ(exploding.pieces.size(), 9u);
    // Keyed by the submesh's address, which works as long as the mesh keeps its submeshes in place
    // between the two loops.
    std::map<const qzSubmesh*, qzVector3> start;
    for (const qzExplodingMesh::Piece& piece : exploding.pieces) {
        start[piece.submesh] = piece.submesh->position;
    }
    Step(0.2f);
    for (const qzExplodingMesh::Piece& piece : exploding.pieces) {
        const qzVector3 moved = piece.submesh->position - start[piece.submesh];
        // Lower bounds instead of exact values, since the velocities are drawn from ranges. Over
        // 0.2 seconds they ask for an average of more than 50 a second upwards and more than 60 in
        // all.
        EXPECT_GT(moved.y, 10.0f);
        EXPECT_GT(Vector3Length(moved), 12.0f);
    }
}

}  // namespace
