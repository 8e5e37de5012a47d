/*
 * Loads a sky set in the constructor, publishes its textures and inverse rotation to the level's
 * scene variables, and draws the dome in OnRender. The newest sky registers itself in a file-level
 * pointer and takes the mesh away from the one before it, so drawing depends on the mesh still
 * being there. The small flare-file reader and writer share one byte layout and must change
 * together. A pointer to the lens-flare maker is also kept here, without ownership.
 */
#include "world/environment/sky.h"

#include "foundation/console.h"
#include "foundation/decoder_factory.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "model/mesh/mesh.h"
#include "model/mesh/mesh_services.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/shader_var_set.h"
#include "video/texture.h"
#include "video/video.h"

#include <algorithm>
#include <cstring>

namespace {

qzSky* g_CurrentSky = nullptr;

constexpr qzVector3 kSkyUp{0.0f, 1.0f, 0.0f};
// 3 bytes of magic, 4 of the skipped word and 12 of direction.
constexpr size_t kFlareFileSize = 19;

// Joins with a backslash: "Skies\Demo" and "Flare.ZRW" give "Skies\Demo\Flare.ZRW".
qzSharedString InFolder(const qzSharedString& folder, const char16_t* file) {
    qzSharedString path;
    path.Format(u"%ls\\%ls", folder.CStr(), file);
    return path;
}

}  // namespace

qzLensFlareMaker* g_LensFlareMaker = nullptr;

void SetLensFlareMaker(qzLensFlareMaker* maker) {
    g_LensFlareMaker = maker;
}

qzLensFlareMaker* LensFlareMaker() {
    return g_LensFlareMaker;
}

qzSky* CurrentSky() {
    return g_CurrentSky;
}

// The fallback direction is written first, so a rejected file leaves a defined result.
bool ReadFlareFile(const uint8_t* bytes, size_t count, qzVector3& direction) {
    direction = {0.0f, 0.0f, -1.0f};
    if (bytes == nullptr || count < 10 || std::memcmp(bytes, "QZ2", 3) != 0) {
        return false;
    }
    float values[3] = {0.0f, 0.0f, 0.0f};
    // The count is at least 10 here, so the subtraction cannot wrap: 10 bytes leave 3 for the
    // floats, 19 or more leave 12.
    const size_t available = std::min(count, kFlareFileSize) - 7;
    // The floats start at the odd offset 7, so they are copied bytewise rather than read through a
    // float pointer.
    std::memcpy(values, bytes + 7, available);
    direction = {values[0], values[1], values[2]};
    return true;
}

std::vector<uint8_t> EncodeFlareFile(const qzVector3& direction) {
    std::vector<uint8_t> bytes(kFlareFileSize, 0);
    std::memcpy(bytes.data(), "QZ2", 3);
    const uint32_t word = 0x10000000u;
    std::memcpy(bytes.data() + 3, &word, 4);
    const float values[3] = {direction.x, direction.y, direction.z};
    std::memcpy(bytes.data() + 7, values, sizeof(values));
    return bytes;
}

// Returns straight after the erase, which invalidates the iterator.
bool RemoveNameFromList(std::vector<qzSharedString>& list, const qzSharedString& name) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->EqualsNoCase(name)) {
            list.erase(it);
            return true;
        }
    }
    return false;
}

qzSky::qzSky(qzLevelMLP* owner, float rotation, const qzSharedString& folder)
    : owner_(owner), rotation_(rotation), folder_(folder) {
    if (g_CurrentSky != nullptr) {
        g_CurrentSky->mesh_.reset();  // one dome at a time
    }
    g_CurrentSky = this;
    qzShaderVarSet* scene = owner_ != nullptr ? owner_->sceneVariables : nullptr;

    // The set's folder is searched first (the last folder is) for the dome's textures.
    g_TextureFactory.folders.push_back(folder_);
    mesh_ = std::make_unique<qzStaticMesh>(qzSharedString(u"Models\\Sky.QZM"));
    // The folder is needed just while the mesh loads; left in the list, it would also be searched
    // for textures of later meshes.
    RemoveNameFromList(g_TextureFactory.folders, folder_);
    if (scene != nullptr) {
        mesh_->SetParent(scene);
    }

    qzVideo* video = CurrentVideoDevice();
    if (video != nullptr) {
        reflection_.reset(video->LoadTexture(InFolder(folder_, u"Reflection.QZT")));
        waterReflection_.reset(video->LoadTexture(InFolder(folder_, u"WaterReflection.QZT")));
    }
    if (scene != nullptr) {
        // Published even when null, which happens when there is no device.
        reflectionTexId_ = scene->Declare(u"ReflectionTex", kShaderVarObject, false, false);
        scene->SetPointer(reflectionTexId_, reflection_.get());
        const int32_t waterId =
            scene->Declare(u"WaterReflectionTex", kShaderVarObject, false, false);
        scene->SetPointer(waterId, waterReflection_.get());
    }

    std::vector<uint8_t> flare;
    if (std::unique_ptr<qzInputStream> in = OpenFile(InFolder(folder_, u"Flare.ZRW"))) {
        uint8_t buffer[kFlareFileSize] = {};
        const int32_t read = in->Read(buffer, static_cast<int32_t>(kFlareFileSize));
        // A negative read count is taken as no data, so the reader below rejects it just like a
        // file that could not be opened.
        flare.assign(buffer, buffer + std::max(read, 0));
    }
    hasFlare_ = ReadFlareFile(flare.data(), flare.size(), flareDirection_) ? 1 : 0;
    carLights_ = FileExists(InFolder(folder_, u"CarLights.ZRW")) ? 1 : 0;
    ready_ = 1;

    skySizeId_ = mesh_->Declare(u"SkySize", kShaderVarFloat, true, false);
    if (scene != nullptr) {
        qzMatrix turn = kIdentityMatrix;
        MatrixRotateWorldAxis(turn, kSkyUp, rotation_);
        // The rigid inverse is valid because the matrix holds a rotation and no scale; it undoes
        // the turn that DomeMatrix gives the dome.
        inverseRotation_ = MatrixInverseRigid(turn);
        const int32_t id = scene->Declare(u"InvSkyRotMatrix", kShaderVarMatrix, true, true);
        scene->SetMatrix(id, inverseRotation_.m);
    }
}

// An older sky that dies after a newer one was made leaves the newer one current.
qzSky::~qzSky() {
    if (g_CurrentSky == this) {
        g_CurrentSky = nullptr;
    }
    // The scene's variables must not keep pointing at the textures that go now.
    qzShaderVarSet* scene = owner_ != nullptr ? owner_->sceneVariables : nullptr;
    if (scene != nullptr && reflectionTexId_ != 0) {
        scene->SetPointer(reflectionTexId_, nullptr);
        scene->SetPointer(scene->Declare(u"WaterReflectionTex", kShaderVarObject, false, false),
                          nullptr);
    }
}

void qzSky::OnGameReset(int32_t*) {
    DestroyViaEntity();
}

qzMatrix qzSky::DomeMatrix(const qzVector3& position, float farDistance) const {
    // A far distance of 50000 gives 40000 / 25406.86 = 1.574, so the dome's radius becomes 40000
    // and stays inside the far plane.
    const float k = farDistance * 0.8f / kMeshRadius;
    qzMatrix world = kIdentityMatrix;
    world.PreScale({k, k, k});
    MatrixRotateWorldAxis(world, kSkyUp, rotation_);
    world.PreTranslate(position);
    return world;
}

// A sky that lost its mesh to a newer one stops at the first test, as does a message without a
// camera.
void qzSky::OnRender(qzRender* message) {
    if (ready_ == 0 || !mesh_ || message->camera == nullptr) {
        return;
    }
    const uint32_t technique = static_cast<uint32_t>(message->techniqueOverride);
    // Skips the matrix and the draw when the mesh has no pass in the mask for this technique.
    if ((mesh_->GetPassMask(technique) & message->passMask) == 0) {
        return;
    }
    const qzCamera& camera = *message->camera;
    mesh_->Render(DomeMatrix(camera.GetPosition(), camera.farPlane), message->pass, technique,
                  nullptr);
}
