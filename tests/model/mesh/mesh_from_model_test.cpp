// Meshes of in-memory models: the demo car drawn from its file and from its model gives the
// same golden image; model meshes are shared by path and suffix; models whose lists do not fit
// together, wide strides and nodes of no part.
#include "model/model_file.h"
#include "tests/log_capture.h"
#include "tests/model/mesh/mesh_device_fixture.h"
#include "tools/demo_meshes.h"

namespace {

// Draws and inspects meshes made from models held in memory, next to the same model loaded from a
// file. Both ways go through DrawCar and are held against one golden image, so they must agree
// with each other pixel for pixel. The other tests look at how mesh data is shared and at models
// that are damaged or unusual. Each mesh is released inside its test, as the base fixture
// requires.
class MeshFromModel : public MeshDevice {
protected:
    void SetUp() override {
        MeshDevice::SetUp();
        // The skip in the base class only leaves the base's SetUp, so without this check the rest
        // would run with no device.
        if (IsSkipped()) {
            return;
        }
        const float colour[4] = {0.7f, 0.15f, 0.1f, 1.0f};
        camera.SetBytes(camera.Declare(u"Colour", kShaderVarVector4, false, true), colour, 16);
        // Replaces the closer camera of the base class. The camera is 0.8 above the origin and
        // DrawCar puts the car 0.8 below it, so the car is seen from above.
        SetCamera({0, 0.8f, 7.0f});
    }

    // The car turned a little, so that its front, side and wheels show.
    std::vector<uint32_t> DrawCar(qzStaticMesh& car) {
        // Has to come before Render, since this is how the car's effects get at ViewProjection and
        // Colour.
        car.SetParent(&camera);
        // 0.7 radians is about 40 degrees about the Y axis.
        const qzMatrix placement =
            MatrixFromQuaternionPosition(QuaternionFromAxisAngle({0, 1, 0}, 0.7f), {0, -0.8f, 0});
        BeginFrame();
        car.Render(placement, 0, 0, nullptr);
        return EndFrame();
    }
};

TEST_F(MeshFromModel, TheDemoCarDrawsTheSameFromItsFileAndFromItsModel) {
    const qzModelFile model = MakeDemoCar();
    const std::vector<uint8_t> bytes = model.ToBytes();
    ASSERT_FALSE(bytes.empty());
    std::ofstream("Models/Car.QZM", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    {
        qzStaticMesh fromFile(u"Car.QZM");
        ASSERT_EQ(fromFile.submeshes.size(), model.nodes.size());
        ExpectGolden(DrawCar(fromFile), "demo_car");
    }
    qzModelFile reduced = model;
    // A model has no file name to go by, so its path serves as the name of the mesh data.
    reduced.path = u"Reduced\\Car";
    std::unique_ptr<qzStaticMesh> fromModel(qzStaticMesh::CreateFromModel(reduced, u""));
    EXPECT_EQ(fromModel->data->name.View(), u"Reduced\\Car");
    ASSERT_EQ(fromModel->submeshes.size(), model.nodes.size());
    // The same golden image as for the file. When the images are being updated, this drawing
    // overwrites the first one.
    ExpectGolden(DrawCar(*fromModel), "demo_car");
}

TEST_F(MeshFromModel, ModelMeshesAreSharedByPathAndSuffix) {
    qzModelFile model = MakeDemoProp();
    model.path = u"Memory\\Prop";
    std::unique_ptr<qzStaticMesh> a(qzStaticMesh::CreateFromModel(model, u""));
    std::unique_ptr<qzStaticMesh> b(qzStaticMesh::CreateFromModel(model, u""));
    // The same path with another suffix must give separate data, which is why the use count below
    // is 2 and not 3.
    std::unique_ptr<qzStaticMesh> c(qzStaticMesh::CreateFromModel(model, u"_B"));
    EXPECT_EQ(a->data, b->data);
    EXPECT_NE(a->data, c->data);
    EXPECT_EQ(a->data->useCount, 2);
    ASSERT_FALSE(a->effects.empty());
    EXPECT_NE(a->effects[0], nullptr);  // the material's effect is loaded by name
    // The data shared by a and b must survive the first release and be dropped with the second;
    // the empty list at the end shows that nothing was left behind.
    a.reset();
    b.reset();
    c.reset();
    EXPECT_TRUE(RigidMeshFactory().loaded.empty());
}

TEST_F(MeshFromModel, UnfitListsWideStridesAndNodesOfNoPart) {
    qzModelFile broken = MakeDemoProp();
    broken.path = u"Memory\\Broken";
    // Far beyond the prop's vertices. The expected message takes the real vertex count from the
    // model, so the test doesn't depend on the prop's exact size.
    broken.vertexGroups[0].indices.push_back(100000);
    {
        LogCapture log;
        std::unique_ptr<qzStaticMesh> mesh(qzStaticMesh::CreateFromModel(broken, u""));
        EXPECT_EQ(log.Count(u"Memory\\Broken is not a valid mesh: vertex group 0 uses vertex "
                            u"100000 of " +
                            std::u16string(
                                FormatString(u"%u", broken.vertexGroups[0].VertexCount()).View())),
                  1u);
        // A refused model still yields a mesh object, just one without submeshes.
        EXPECT_TRUE(mesh->submeshes.empty());
    }

    qzModelFile wide = MakeDemoProp();
    wide.path = u"Memory\\Wide";
    // The stride of 36 is the 32 bytes a model vertex keeps plus one float, which the extra
    // element at offset 32 reads.
    wide.vertexGroups[0].streams[0].stride = 36;
    wide.vertexGroups[0].elements.push_back({0, 32, kDeclFloat1, 0, kDeclUsageTexCoord, 1});
    wide.nodes.push_back(wide.nodes[0]);
    // A node that belongs to no part, as opposed to one with a part number that is out of range.
    wide.nodes.back().part = -1;
    std::unique_ptr<qzStaticMesh> mesh(qzStaticMesh::CreateFromModel(wide, u""));
    auto* data = static_cast<qzStaticMeshData*>(mesh->data);
    ASSERT_EQ(data->vertexGroups.size(), 1u);
    qzVertexBuffer& buffer = *data->vertexGroups[0].vertexBuffers[0];
    auto* bytes = static_cast<const uint8_t*>(buffer.Lock({0, 1}, kLockRead));
    ASSERT_NE(bytes, nullptr);
    // Starts at a value other than zero, so the zero expected below must have come from the
    // buffer.
    float tail = -1.0f;
    std::memcpy(&tail, bytes + 32, 4);
    EXPECT_EQ(tail, 0.0f);  // after the 32 bytes the model keeps: zeros, not the next vertex
    EXPECT_EQ(std::memcmp(bytes, wide.vertexGroups[0].streams[0].vertices[0].values, 32), 0);
    buffer.Unlock();
    ASSERT_EQ(mesh->submeshes.size(), wide.nodes.size());
    // The node without a part still gets a submesh, so submeshes and nodes keep the same
    // numbering; it simply has no batches.
    EXPECT_TRUE(mesh->submeshes.back().batches.empty());
    const qzMatrix m = kIdentityMatrix;
    // Nothing is compared here: the call has to get past the submesh without batches and return.
    mesh->Render(m, 0, 0, nullptr);
}

}  // namespace
