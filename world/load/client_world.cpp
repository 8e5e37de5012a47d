/*
 * Builds the drawn side of a level from its world file and then collects and draws views of it.
 * CreateSceneObjects makes the scene, render and lighting entities; the load steps fill them, and
 * they depend on one another: materials come before the mesh groups that point at them, groups
 * before the placed objects, and CloseWorldFile last, which reads markers and lights and offers
 * the objects to the scene. A list step keeps its place in the caller's *subStep and in
 * listCount_, and returns 1 when it is done. For a view, a collect call fills a queue and
 * RenderScene draws it through the shared variable set, both with that queue's material table
 * swapped in.
 */
#include "world/load/client_world.h"

#include "world/ads/ad_board.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/physics/physics_world.h"
#include "render/lights/fast_light.h"
#include "render/pipeline/material_table.h"
#include "render/pipeline/post_effects.h"
#include "render/variants/fast_lighting.h"
#include "render/variants/fast_wii_lighting.h"
#include "render/variants/simple_lighting.h"
#include "scene/level.h"
#include "video/camera.h"
#include "video/index_buffer.h"
#include "video/shader_instance.h"
#include "video/shader_var.h"
#include "video/texture.h"
#include "video/vertex_buffer.h"
#include "video/vertex_format.h"
#include "video/video.h"
#include "world/environment/alpha_blend.h"
#include "world/environment/cube_reflection.h"
#include "world/environment/render_utils.h"
#include "world/load/world_file.h"
#include "world/load/world_render.h"
#include "world/objects/ambient_sound.h"
#include "world/objects/deco_object.h"
#include "world/objects/world_geometry.h"
#include "world/roads/connection_net.h"
#include "world/visibility/racing_scene.h"
#include "world/visibility/vis_set.h"

#include <algorithm>
#include <cmath>

namespace {

// Upper limit on the records a list step handles before it returns to its caller, so a long list
// is spread over several calls.
constexpr uint32_t kRecordsPerCall = 1000;
constexpr uint32_t kSixteenBitVertices = 0x10000;

// Points into the world constructed last and owns nothing; that world's destructor clears it.
qzShaderVarSet* g_sceneVariables = nullptr;

// The length test comes first, so a text shorter than the prefix is refused without comparing.
// "sound Rain" matches u"SOUND", and so does "SOUNDTRACK", since nothing checks what follows the
// prefix.
bool StartsWithNoCase(const qzSharedString& text, const char16_t* prefix) {
    const int32_t length = static_cast<int32_t>(std::char_traits<char16_t>::length(prefix));
    return text.Length() >= length && CompareNoCase(text.CStr(), length, prefix, length) == 0;
}

// Progress of a list step that handles kRecordsPerCall records a call: below 1 after a full
// call (one more call finishes), else 1.
float ListProgress(uint32_t handled, uint32_t done, uint32_t count, float base, float span) {
    // `done` is the index of the last record handled. With 2500 records, base 0.2 and span 0.7,
    // the first call gives 0.2 + 0.7 * 1000 / 2500 = 0.48, the second 0.76, and the third handles
    // 500 and gives 1. Exactly 1000 records give 0.9 first, then an empty call that ends the step.
    // For an empty list the callers' index - 1 wraps round, but `handled` is 0 and the value is
    // not used.
    if (handled == kRecordsPerCall && count > 0) {
        return base + span * static_cast<float>(done + 1) / static_cast<float>(count);
    }
    return 1.0f;
}

}  // namespace

qzShaderVarSet* SceneVariableSet() {
    return g_sceneVariables;
}

namespace {
qzTramMaker* g_TramMaker = nullptr;
}  // namespace

// The maker is borrowed and may be null. It has to be set before CloseWorldFile runs, because
// MakeTrams reads it there and leaves the tracks empty without it.
void SetTramMaker(qzTramMaker* maker) {
    g_TramMaker = maker;
}

// Links track t to track u when t's end lies near u's start. The successors are addresses of
// elements of `tracks`, so the vector must not grow or be reordered afterwards, and a second run
// over the same tracks would add each link again.
void ChainTramTracks(std::vector<qzTramTrack>& tracks) {
    for (qzTramTrack& t : tracks) {
        for (qzTramTrack& u : tracks) {
            // A track whose end meets its own start does not count as its own predecessor, so it
            // can still be given a tram.
            if (&t == &u) {
                continue;
            }
            const qzVector3 d = t.end - u.start;
            // The squared distance is compared, so the reach is the square root of 10, about 3.16
            // units: a gap of 3 links (9 < 10), a gap of 4 does not (16).
            if (d.x * d.x + d.y * d.y + d.z * d.z < 10.0f) {
                u.hasPredecessor = 1;
                t.successors.push_back(&u);
            }
        }
    }
}

// Makes this world the current one for the process-wide accessors and for the level, then declares
// the variables whose ids RenderScene uses to set the camera for each view. A null level or video
// is accepted; a bare world skips the texture.
qzClientWorld::qzClientWorld(qzLevelMLP* level, qzVideo* video, bool bare)
    : qzWorld(level), video_(video) {
    g_sceneVariables = &sceneVariables_;
    SetEnvironmentScene(this);
    if (level_ != nullptr) {
        level_->sceneVariables = &sceneVariables_;
    }
    sceneVariables_.Declare(u"World", kShaderVarMatrix, false, true);
    sceneVariables_.Declare(u"PrevWorld", kShaderVarMatrix, false, true);
    viewId_ = sceneVariables_.Declare(u"View", kShaderVarMatrix, true, true);
    projId_ = sceneVariables_.Declare(u"Proj", kShaderVarMatrix, true, true);
    viewProjId_ = sceneVariables_.Declare(u"ViewProj", kShaderVarMatrix, false, true);
    camPosId_ = sceneVariables_.Declare(u"CamPos", kShaderVarMatrix, true, true);
    viewPosId_ = sceneVariables_.Declare(u"ViewPos", kShaderVarMatrix, true, true);
    viewRotId_ = sceneVariables_.Declare(u"ViewRot", kShaderVarMatrix, true, true);
    invViewRotId_ = sceneVariables_.Declare(u"InvViewRot", kShaderVarMatrix, true, true);
    if (!bare && video_ != nullptr) {
        const int32_t tex1 = sceneVariables_.Declare(u"Tex1", kShaderVarObject, false, false);
        // Owned by the world: the variable set holds the bare pointer and the destructor deletes
        // the texture.
        shinyTexture_ = video_->LoadTexture(u"Shiny.QZT");
        sceneVariables_.SetPointer(tex1, shinyTexture_);
    }
}

qzClientWorld::~qzClientWorld() {
    // Each registration is cleared only if it still names this world. When a new world is
    // constructed before the old one is destroyed, the new one's registrations survive.
    if (EnvironmentScene() == this) {
        SetEnvironmentScene(nullptr);
    }
    if (g_sceneVariables == &sceneVariables_) {
        g_sceneVariables = nullptr;
    }
    if (level_ != nullptr && level_->sceneVariables == &sceneVariables_) {
        level_->sceneVariables = nullptr;
    }
    delete shinyTexture_;
}

void qzClientWorld::MakeTrams() {
    // One tram of five cars starts on every track that no other track leads to.
    static const char16_t* const kCars[] = {u"Models\\Tram_Rear.QZM", u"Models\\Tram_Center.QZM",
                                            u"Models\\Tram_Center.QZM", u"Models\\Tram_Center.QZM",
                                            u"Models\\Tram_Front.QZM"};
    // Needs ChainTramTracks to have run, since it relies on hasPredecessor. Tracks that form a
    // closed ring all have a predecessor, so none of them starts a tram.
    for (const qzTramTrack& track : tramTracks) {
        if (track.hasPredecessor != 0) {
            continue;
        }
        // Tested inside the loop, so a world without a starting track prints nothing, and the
        // return keeps the message to one line however many tracks there are.
        if (g_TramMaker == nullptr) {
            ConsolePrintf(&g_Console,
                          "Trams are not available yet: the world's tram tracks "
                          "stay empty");
            return;
        }
        // Running offset along the track: each call is given the sum of what the earlier calls
        // returned. If the first two return 10 and 12, the cars are placed at 0, 10 and 22. The
        // last argument is true for the middle car alone.
        float distance = 0.0f;
        for (int i = 0; i < 5; ++i) {
            distance += g_TramMaker->AddTramCar(Level(), kCars[i], &track, distance, i == 2);
        }
    }
}

void qzClientWorld::AddAmbientSound(const qzWorldMarkerRecord& record) {
    if (level_ == nullptr || level_->entityManager == nullptr) {
        return;
    }
    auto* ambient = new qzAmbientSound(this);
    ambient->position = record.a;
    // The marker's second point sets the radius: a at the origin and b at (30, 40, 0) give a near
    // distance of 50 and a far distance of 100.
    const qzVector3 d = record.b - record.a;
    ambient->nearDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    ambient->farDistance = 2.0f * ambient->nearDistance;
    const int32_t length = record.name.Length();
    // Drops the five letters of the prefix and one separator, so "SOUND Rain" loads "Rain". A name
    // of six characters or fewer gives an empty set name.
    ambient->LoadSoundSet(length > 6 ? record.name.Mid(6, length - 6) : qzSharedString(u""));
    level_->entityManager->AddEntity(ambient);
}

void qzClientWorld::AddToManager(qzEntity* entity) {
    if (level_ != nullptr && level_->entityManager != nullptr) {
        level_->entityManager->AddEntity(entity);
    }
}

// Makes the scene first, since the base class's set-up runs with scene_ already in place, and then
// hands each entity to the manager. scene_ and racingScene_ are the same object under two types.
void qzClientWorld::CreateSceneObjects(bool bare) {
    racingScene_ = new qzRacingScene(level_);
    racingScene_->world = this;
    scene_ = racingScene_;
    qzWorld::SetUpEntities(bare);
    qzEntityManager* manager = level_ != nullptr ? level_->entityManager : nullptr;
    if (manager == nullptr) {
        // Without a session nothing owns the entities: the world keeps none.
        ConsolePrintf(&g_Console, "The client world has no entity manager: nothing is drawn");
        // Both pointers have to be cleared, as they name the one deleted object. worldRender_ is
        // not made on this path, which is why the load steps test it before they use it.
        delete racingScene_;
        racingScene_ = nullptr;
        scene_ = nullptr;
        return;
    }
    manager->AddListener(racingScene_);
    manager->AddEntity(racingScene_);
    worldRender_ = new qzWorldRender(video_, &sceneVariables_);
    manager->AddEntity(worldRender_);
    manager->AddEntity(new qzFenu);  // the advertising boards' manager
    if (bare) {
        return;
    }
    auto* renderUtils = new qzRenderUtils(level_, &sceneVariables_);
    // The address is given, not a copy, so the utilities see the bounds as loading changes them.
    // The racing scene gets its own copy in CloseWorldFile.
    renderUtils->worldBounds = &worldBounds;
    manager->AddEntity(renderUtils);
    manager->AddEntity(new qzAlphaBlend(&sceneVariables_));
    const bool wii = g_Variables.Get(u"WiiLighting").GetInt(0) != 0;
    // The Wii renderer wins when both settings are on. Deferred lighting also needs a device with
    // a high enough shader version: LightingQuality 1 with pixelShaderVersion 14 falls through to
    // simple lighting below.
    const bool deferred = g_Variables.Get(u"LightingQuality").GetInt(0) != 0 && video_ &&
                          video_->pixelShaderVersion >= 20;
    if (wii) {
        fastWiiLighting_ = new qzFastWiiLighting(level_, &sceneVariables_, this);
        manager->AddEntity(fastWiiLighting_);
    } else if (deferred) {
        fastLighting_ = new qzFastLighting(video_, level_, &sceneVariables_, this);
        manager->AddEntity(fastLighting_);
    }
    // Fallback that gives every world past the bare check exactly one lighting renderer.
    if (fastLighting_ == nullptr && fastWiiLighting_ == nullptr) {
        lighting_ = new qzSimpleLighting(video_, manager, &sceneVariables_, this);
        manager->AddEntity(lighting_);
    }
    // After the lighting renderer, so that its pass 20 captures the composed frame.
    manager->AddEntity(new qzPostEffects(&sceneVariables_));
    manager->AddEntity(new qzReflection(level_, &sceneVariables_));
}

// ---- Load steps ----------------------------------------------------------------------------

float qzClientWorld::LoadRoadNetworks(int32_t* subStep) {
    if (!reader_) {
        return 1.0f;
    }
    // The first two sub-steps belong to the base class; the call that finds *subStep at 2 or more
    // reads the connection net and the decoration routes and finishes the step.
    if (*subStep < 2) {
        return qzWorld::LoadRoadNetworks(subStep);
    }
    ++*subStep;
    auto* net = new ConnectionNet;
    reader_->ReadConnectionNet(net);
    net->BuildPrimeStrides();
    std::vector<qzDecoRoute> routes;
    uint32_t routeCount = 0;
    // Read before the manager is tested, so the reader has gone through the net and the routes
    // whether or not they can be used.
    reader_->ReadDecoRoutes(&routes, routeCount);
    qzEntityManager* manager = level_ != nullptr ? level_->entityManager : nullptr;
    if (manager == nullptr) {
        delete net;
        return 1.0f;
    }
    manager->AddEntity(net);
    for (const qzDecoRoute& record : routes) {
        std::vector<int32_t> route(record.nodes.begin(), record.nodes.end());
        // Checked against the net before an object is made, so a refused route leaves nothing to
        // clean up and the remaining routes still load.
        if (!qzDecoObject::CheckRoute(route, *net)) {
            continue;  // said why on the console
        }
        // Turns a number into a model file name: 0 gives "Models\A.QZM" and 2 gives
        // "Models\C.QZM". Just the low byte counts, and values above 25 leave the alphabet.
        const char16_t letter[2] = {static_cast<char16_t>(65 + (record.modelLetter & 0xFF)), 0};
        auto* deco = new qzDecoObject(FormatString(u"Models\\%ls.QZM", letter));
        // A plain pointer to the net that the manager was given above; the object does not own it.
        deco->network = net;
        deco->route = std::move(route);
        manager->AddEntity(deco);
        if (scene_ != nullptr) {
            scene_->AddVisCandidate(deco);
        }
    }
    return 1.0f;
}

// Validates the whole record and then makes its formats and buffers in slot `index`. A refused
// record returns false and leaves the slot empty but present, so the mesh numbers that later
// records refer to do not shift.
bool qzClientWorld::BuildRenderMesh(uint32_t index, const qzWorldRenderMesh& record) {
    qzRenderMesh& mesh = worldRender_->renderMeshes[index];
    const qzSharedString& path = reader_->Path();
    // Every check before any buffer is made.
    for (size_t e = 0; e < record.elements.size(); ++e) {
        const qzWorldVertexElement& element = record.elements[e];
        if (element.stream >= record.streams.size()) {
            ConsolePrintf(
                &g_Console, "%ls is not a valid world: render mesh %u reads stream %u of %u",
                path.CStr(), index, element.stream, static_cast<uint32_t>(record.streams.size()));
            return false;
        }
        const uint32_t end = element.offset + GetDeclTypeSize(element.type);
        const uint32_t stride = record.streams[element.stream].stride;
        // A type of size 0 is one the size table does not accept. Otherwise the element must end
        // inside the vertex: 8 bytes at offset 12 end at byte 20, which a 24-byte stride allows
        // and a 16-byte stride does not.
        if (GetDeclTypeSize(element.type) == 0 || end > stride) {
            ConsolePrintf(&g_Console,
                          "%ls is not a valid world: render mesh %u has an element of type %u "
                          "ending at byte %u of a %u-byte vertex",
                          path.CStr(), index, element.type, end, stride);
            return false;
        }
    }
    // The device stores 16-bit indices up to 0x10000 vertices: every index must fit.
    for (uint32_t value : record.indices) {
        // With 0x10000 vertices the largest index allowed is 0xFFFF, which still fits sixteen
        // bits; one more vertex makes 0x10000 a legal index.
        if (value >= record.vertexCount ||
            (record.vertexCount <= kSixteenBitVertices && value > 0xFFFFu)) {
            ConsolePrintf(&g_Console,
                          "%ls is not a valid world: render mesh %u has index %u for %u vertices",
                          path.CStr(), index, value, record.vertexCount);
            return false;
        }
    }
    // A valid record with nothing to build, or no device to build it on, counts as success and
    // leaves the slot without buffers.
    if (video_ == nullptr || record.vertexCount == 0 || record.streams.empty()) {
        return true;
    }
    std::vector<qzVertexElement> elements;
    for (const qzWorldVertexElement& e : record.elements) {
        elements.push_back({e.stream, e.offset, e.type, e.method, e.usage, e.usageIndex});
    }
    mesh.vertexFormat.reset(
        video_->CreateVertexFormat(elements.data(), static_cast<int32_t>(elements.size())));
    // The per-instance data takes the stream after the mesh's own: a mesh with streams 0 and 1
    // gets it in stream 2. The four elements lie at bytes 0, 16, 32 and 48, 64 bytes an instance,
    // as texture coordinates 1 to 4. They are appended after the plain format is made, so that
    // format does not contain them.
    const uint16_t instanceStream = static_cast<uint16_t>(record.streams.size());
    for (uint8_t i = 0; i < 4; ++i) {
        elements.push_back({instanceStream, static_cast<uint16_t>(16 * i), kDeclFloat4, 0,
                            kDeclUsageTexCoord, static_cast<uint8_t>(i + 1)});
    }
    mesh.instancedFormat.reset(
        video_->CreateVertexFormat(elements.data(), static_cast<int32_t>(elements.size())));
    mesh.vertexCount = static_cast<int32_t>(record.vertexCount);
    for (const qzWorldVertexStream& stream : record.streams) {
        std::unique_ptr<qzVertexBuffer> buffer(video_->CreateVertexBuffer(
            static_cast<int32_t>(stream.stride), mesh.vertexCount, stream.dynamic != 0, true));
        if (buffer) {
            if (void* bytes = buffer->Lock({0, mesh.vertexCount}, 0)) {
                std::copy(stream.bytes.begin(), stream.bytes.end(), static_cast<uint8_t*>(bytes));
                buffer->Unlock();
            }
        }
        // Pushed even when the device made no buffer, so that entry i of vertexBuffers stays
        // stream i of the format.
        mesh.vertexBuffers.push_back(std::move(buffer));
    }
    const int32_t indexCount = static_cast<int32_t>(record.indices.size());
    if (indexCount > 0) {
        mesh.indexBuffer.reset(
            video_->CreateIndexBuffer(indexCount, mesh.vertexCount, false, true));
        if (mesh.indexBuffer && mesh.indexBuffer->Lock({0, indexCount}, 0) != nullptr) {
            for (int32_t i = 0; i < indexCount; ++i) {
                if (uint32_t* slot = mesh.indexBuffer->IndexPointer(i)) {
                    *slot = record.indices[static_cast<size_t>(i)];
                }
            }
            mesh.indexBuffer->Unlock();
        }
    }
    return true;
}

// Call 0 opens the list and sizes it; after that *subStep - 1 is the next record to read, so the
// step resumes where the last call stopped. Without a reader or renderer the base class's version
// runs instead.
float qzClientWorld::LoadRenderMeshes(int32_t* subStep) {
    if (!reader_ || worldRender_ == nullptr) {
        return qzWorld::LoadRenderMeshes(subStep);
    }
    if (*subStep == 0) {
        ++*subStep;
        // listCount_ is shared by all the list steps, so it is cleared before the reader fills it
        // and the count of the previous list cannot carry over.
        listCount_ = 0;
        reader_->BeginRenderMeshes(listCount_);
        worldRender_->renderMeshes.resize(listCount_);
        return 0.2f;
    }
    uint32_t handled = 0;
    uint32_t index = static_cast<uint32_t>(*subStep - 1);
    while (index < listCount_ && handled < kRecordsPerCall) {
        qzWorldRenderMesh record;
        if (!reader_->ReadRenderMesh(&record)) {
            // A record that cannot be read ends the list: the entries already built are kept, the
            // unread tail is cut off, and the step reports that it is done.
            worldRender_->renderMeshes.resize(index);
            listCount_ = index;
            return 1.0f;
        }
        // The result is not needed here: a refused mesh has printed its reason, and its empty slot
        // keeps the numbering.
        BuildRenderMesh(index, record);
        ++index;
        ++handled;
        ++*subStep;
    }
    return ListProgress(handled, index - 1, listCount_, 0.2f, 0.7f);
}

float qzClientWorld::LoadMaterials(int32_t* subStep) {
    // Finishes the step: enters the materials in the world queue's table and leaves that table
    // current. Both a complete list and one cut short by a failed read end here.
    auto publish = [this]() {
        PublishMaterials(&renderQueue_.materialTable);
        SetCurrentMaterialTable(&renderQueue_.materialTable);
        return 1.0f;
    };
    if (!reader_ || worldRender_ == nullptr) {
        return qzWorld::LoadMaterials(subStep);
    }
    if (*subStep == 0) {
        ++*subStep;
        listCount_ = 0;
        reader_->BeginMaterials(listCount_);
        worldRender_->materials.resize(listCount_);
        return 0.0f;
    }
    uint32_t handled = 0;
    uint32_t index = static_cast<uint32_t>(*subStep - 1);
    while (index < listCount_ && handled < kRecordsPerCall) {
        qzWorldMaterial record;
        if (!reader_->ReadMaterial(&record)) {
            worldRender_->materials.resize(index);
            listCount_ = index;
            return publish();
        }
        qzWorldRenderMaterial& material = worldRender_->materials[index];
        if (video_ != nullptr) {
            // Each effect is loaded twice, once plain and once with INSTANCED defined, to go with
            // the two vertex formats each render mesh gets.
            qzPropertyList instancedDefines;
            instancedDefines.Set(u"INSTANCED", u"1");
            material.plain.reset(video_->LoadShader(record.effect, qzPropertyList()));
            material.instanced.reset(video_->LoadShader(record.effect, instancedDefines));
        }
        // Texture names are gathered in property order, and the loop below counts through them in
        // the same order. Properties of types 1, 0, 1 give two names, and the third property takes
        // name 1.
        for (const qzWorldMaterialProperty& property : record.properties) {
            material.properties.push_back({property.name, static_cast<int32_t>(property.type)});
            if (property.type == 1) {
                material.textureNames.push_back(property.value.Trim());
            }
        }
        for (qzShaderInstance* instance : {material.plain.get(), material.instanced.get()}) {
            // Without a device both instances are null, so the code past this test can use video_
            // without checking it.
            if (instance == nullptr) {
                continue;
            }
            instance->SelectStyleByName(record.technique);
            instance->SetParent(&sceneVariables_);
            size_t texture = 0;
            for (const qzWorldMaterialProperty& property : record.properties) {
                if (property.type != 1) {
                    continue;
                }
                const int32_t id = instance->Declare(property.name, kShaderVarObject, false, true);
                qzTexture* loaded = video_->LoadTexture(material.textureNames[texture++]);
                // Each instance loads its own textures, so `textures` holds one entry per name and
                // instance: two names and two instances give four entries, the plain instance's
                // first.
                material.textures.push_back(loaded);
                instance->SetPointer(id, loaded);
            }
        }
        ++index;
        ++handled;
        ++*subStep;
    }
    // A full call returns at most 0.9 and does not publish. The call that handles fewer than the
    // limit, possibly none, publishes the complete table.
    if (handled == kRecordsPerCall) {
        return ListProgress(handled, index - 1, listCount_, 0.0f, 0.9f);
    }
    return publish();
}

// Has to run after LoadMaterials, because each part takes a direct pointer to its material's plain
// shader instance here.
float qzClientWorld::LoadMeshGroups(int32_t* subStep) {
    if (!reader_ || worldRender_ == nullptr) {
        return qzWorld::LoadMeshGroups(subStep);
    }
    if (*subStep == 0) {
        ++*subStep;
        listCount_ = 0;
        reader_->BeginMeshGroups(listCount_);
        worldRender_->meshGroups.resize(listCount_);
        return 0.0f;
    }
    uint32_t handled = 0;
    uint32_t index = static_cast<uint32_t>(*subStep - 1);
    while (index < listCount_ && handled < kRecordsPerCall) {
        qzWorldMeshGroup record;
        if (!reader_->ReadMeshGroup(&record)) {
            worldRender_->meshGroups.resize(index);
            listCount_ = index;
            return 1.0f;
        }
        qzMeshGroup& group = worldRender_->meshGroups[index];
        group.localBox = record.bounds;
        group.value = record.value;
        for (const qzWorldSubmesh& submesh : record.submeshes) {
            qzMeshGroupPart part;
            part.firstIndex = submesh.firstIndex;
            part.indexCount = submesh.indexCount;
            part.firstVertex = submesh.firstVertex;
            part.vertexCount = submesh.vertexCount;
            part.materialIndex = submesh.material;
            part.renderMesh = submesh.renderMesh;
            // A material number outside the list, such as 10 when there are 10 materials, becomes
            // -1 and no shader is assigned. The part itself stays in the group.
            if (submesh.material >= 0 &&
                static_cast<size_t>(submesh.material) < worldRender_->materials.size()) {
                part.material = worldRender_->materials[submesh.material].plain.get();
            } else {
                part.materialIndex = -1;
            }
            group.parts.push_back(part);
        }
        ++index;
        ++handled;
        ++*subStep;
    }
    return ListProgress(handled, index - 1, listCount_, 0.0f, 0.9f);
}

float qzClientWorld::LoadPlacedObjects(int32_t* subStep) {
    if (!reader_ || worldRender_ == nullptr) {
        return 1.0f;
    }
    if (*subStep == 0) {
        ++*subStep;
        listCount_ = 0;
        reader_->BeginPlacedObjects(listCount_);
        // Reserved, not resized: skipped records leave no gaps, so a position in placedObjects is
        // not a record number in the file.
        worldRender_->placedObjects.reserve(listCount_);
        return 0.0f;
    }
    uint32_t handled = 0;
    uint32_t index = static_cast<uint32_t>(*subStep - 1);
    while (index < listCount_ && handled < kRecordsPerCall) {
        qzWorldPlacedObject record;
        bool dropped = false;
        if (!reader_->ReadPlacedObject(record, dropped)) {
            listCount_ = index;
            return 1.0f;
        }
        // Counted before the record can be skipped, so dropped records also use up the call's
        // allowance and *subStep stays in step with the reader.
        ++index;
        ++handled;
        ++*subStep;
        if (dropped || record.meshGroup >= worldRender_->meshGroups.size()) {
            continue;
        }
        qzWorldObject* object =
            qzWorld::CreateObjectFromProperties(level_, record.name, record.properties);
        object->name = record.name;
        object->PlaceAtSpawn(record.position, record.orientation);
        // Points into the meshGroups vector, which therefore must not be resized once objects are
        // placed.
        object->meshGroup = &worldRender_->meshGroups[record.meshGroup];
        if (geometry_ != nullptr && record.slotCount > 0) {
            geometry_->ClaimTriangles(object, static_cast<int32_t>(record.firstSlot),
                                      static_cast<int32_t>(record.slotCount), record.name);
        }
        // Comes after the position and the mesh group are set, since the world box depends on
        // where the object stands and on what it shows.
        object->UpdateWorldBox();
        object->OnPlaced();
        if (level_ == nullptr || level_->entityManager == nullptr) {
            // With no manager to take the object over, nothing else would own it.
            delete object;
            continue;
        }
        const int32_t id = level_->entityManager->AddEntity(object);
        // The id of the first object added becomes the scene's base id. The test works because the
        // object is pushed only afterwards; skipped records before it do not matter.
        if (worldRender_->placedObjects.empty() && racingScene_ != nullptr) {
            racingScene_->baseEntityId = id;
        }
        worldRender_->placedObjects.push_back(object);
    }
    return ListProgress(handled, index - 1, listCount_, 0.0f, 0.9f);
}

float qzClientWorld::CloseWorldFile(int32_t* subStep) {
    if (reader_) {
        std::vector<qzWorldMarkerRecord> records;
        reader_->ReadMarkers(records);
        for (const qzWorldMarkerRecord& record : records) {
            // Markers are sorted by how their names begin, ignoring case. Whatever is neither a
            // sound nor a tram track is kept under its full name for the scene.
            if (StartsWithNoCase(record.name, u"SOUND")) {
                AddAmbientSound(record);
            } else if (StartsWithNoCase(record.name, u"TRAM")) {
                qzTramTrack track;
                track.start = record.a;
                track.end = record.b;
                const qzVector3 d = record.b - record.a;
                const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
                // A track whose two points coincide has no direction to normalise, so a fixed one
                // along negative z avoids dividing by zero.
                track.direction =
                    length > 0.0f ? d * (1.0f / length) : qzVector3{0.0f, 0.0f, -1.0f};
                tramTracks.push_back(track);
            } else {
                markers.push_back({record.name, record.a, record.b});
            }
        }
        // Waits until all tracks are in the vector, since the links hold element addresses that
        // further growth would invalidate. The trams come next because they start on tracks
        // without a predecessor.
        ChainTramTracks(tramTracks);
        MakeTrams();
        // Moves the reader past records that are not used here, so that the lights can be read
        // next.
        reader_->SkipOrientedMarkers();
        std::vector<qzWorldLightRecord> lights;
        reader_->ReadStaticLights(lights);
        for (const qzWorldLightRecord& record : lights) {
            CreateStaticLight(record);
        }
    }
    // Follows the last use of reader_ in this step, and comes before the bounds are copied to the
    // scene below.
    qzWorld::CloseWorldFile(subStep);
    if (scene_ != nullptr && worldRender_ != nullptr) {
        for (qzWorldObject* object : worldRender_->placedObjects) {
            scene_->AddVisCandidate(object);
        }
        racingScene_->worldBounds = worldBounds;
        for (const qzWorldMarker& marker : markers) {
            racingScene_->markers.push_back({marker.name, marker.position});
        }
        scene_->RegisterCommands();
        const qzSharedString& path = level_ != nullptr ? level_->worldPath : qzSharedString();
        // Swaps a four-character extension, dot included, for the visibility file's:
        // "World\Bay.abc" becomes "World\Bay.QZV". A shorter path has nothing to swap, and a world
        // without the file simply loads no visibility data.
        if (path.Length() > 4) {
            const qzSharedString visPath =
                FormatString(u"%ls.QZV", path.Mid(0, path.Length() - 4).CStr());
            if (FileExists(visPath)) {
                scene_->LoadVis(visPath);
            }
        }
    }
    return 1.0f;
}

void SetLightFromWorldRecord(const qzWorldLightRecord& record, qzFastLight& light) {
    constexpr float kPi = 3.14159265358979f;
    // Kind 2 is directional, 3 is a spot, and any other value, unknown ones included, becomes an
    // omni light.
    switch (record.kind) {
        case 2:
            light.SetLightType(qzFastLight::kDirectional);
            break;
        case 3:
            light.SetLightType(qzFastLight::kSpot);
            break;
        default:
            light.SetLightType(qzFastLight::kOmni);
            break;
    }
    light.position = record.position;
    // A file's light is turned a quarter about the world's z, then x, then y axis (each turn
    // applied after the ones before), then inverted. Stored files rely on this: a builder that
    // means orientation W writes QuaternionMultiply(conjugate W, conjugate of the three turns).
    qzQuaternion q = record.orientation;
    q = QuaternionMultiply(q, QuaternionFromAxisAngle({0.0f, 0.0f, 1.0f}, kPi / 2.0f));
    q = QuaternionMultiply(q, QuaternionFromAxisAngle({1.0f, 0.0f, 0.0f}, kPi / 2.0f));
    q = QuaternionMultiply(q, QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, kPi / 2.0f));
    // The conjugate equals the inverse only for a unit quaternion, so the record's orientation has
    // to be normalised.
    light.orientation = QuaternionConjugate(q);
    light.diffuseColour = {record.diffuse[0], record.diffuse[1], record.diffuse[2]};
    light.diffuseIntensity = record.diffuse[3];
    light.specularColour = {record.specular[0], record.specular[1], record.specular[2]};
    light.specularIntensity = record.specular[3];
    // Cone angles are degrees in the file and radians in the light: 45 becomes about 0.785.
    light.innerAngle = record.innerConeDegrees * kPi / 180.0f;
    light.outerAngle = record.outerConeDegrees * kPi / 180.0f;
    light.nearDistance = record.nearDistance;
    light.farDistance = record.farDistance;
    light.shadows = record.shadowMode;
    light.shadowMapWidth = record.shadowMapWidth;
    light.shadowMapHeight = record.shadowMapHeight;
}

void qzClientWorld::CreateStaticLight(const qzWorldLightRecord& record) {
    if (level_ == nullptr || level_->entityManager == nullptr) {
        return;
    }
    auto* light = new qzFastLight();
    light->persistent = 1;
    SetLightFromWorldRecord(record, *light);
    // A size from the file becomes a texture's size: within what the device makes.
    const int32_t limit = ShadowMapSizeLimit();
    // Replaces the raw sizes that SetLightFromWorldRecord copied, before the light is turned on
    // and handed to the manager.
    light->shadowMapWidth = ClampShadowMapSize(record.shadowMapWidth, limit);
    light->shadowMapHeight = ClampShadowMapSize(record.shadowMapHeight, limit);
    light->TurnOn();
    level_->entityManager->AddEntity(light);
}

// Draws one object's parts directly, without a queue, using just those whose material has the
// technique. The result tells the caller whether anything was drawn; it is false for an object
// without a mesh group.
bool qzClientWorld::DrawOcclusionObject(qzWorldObject* object, uint32_t technique) {
    if (object == nullptr || object->meshGroup == nullptr || worldRender_ == nullptr) {
        return false;
    }
    qzRender message;
    message.pass = 0;
    message.passMask = 1;
    message.techniqueOverride = static_cast<int32_t>(technique);
    bool drawn = false;
    for (const qzMeshGroupPart& part : object->meshGroup->parts) {
        if (MaterialHasTechnique(part.material, technique)) {
            worldRender_->RenderItem(object, part, message);
            drawn = true;
        }
    }
    return drawn;
}

void qzClientWorld::PublishMaterials(qzMaterialTable* table) {
    if (table != nullptr && worldRender_ != nullptr) {
        worldRender_->PublishMaterials(*table);
    }
}

// ---- Rendering -----------------------------------------------------------------------------

void qzClientWorld::CollectVisible(qzCamera* camera, int32_t, int32_t, qzRenderQueue* queue,
                                   std::vector<qzEntity*>* list, bool collectVisible) {
    if (scene_ == nullptr || worldRender_ == nullptr || queue == nullptr) {
        return;
    }
    // Materials are numbered against whichever table is current, so the queue's own is swapped in
    // while it is filled and the caller's is put back at the end. The two unnamed parameters are
    // ignored: the scene is given 1 and 31 in any case.
    qzMaterialTable* saved = SetCurrentMaterialTable(&queue->materialTable);
    worldRender_->ResetMaterialTable();
    worldRender_->BeginCollect();
    static const std::vector<qzEntity*> kNone;
    scene_->CollectVisible(camera, 1, 31, queue, list != nullptr ? *list : kNone, collectVisible);
    SetCurrentMaterialTable(saved);
}

// Gives the scene's own list, not a copy, so changes made through it reach the scene. Null when
// there is no scene.
std::vector<qzEntity*>* qzClientWorld::SceneCandidates() {
    return racingScene_ != nullptr ? &racingScene_->candidates : nullptr;
}

void qzClientWorld::CollectVisibleInRegion(qzCamera* camera, int32_t, int32_t, int32_t callerWord,
                                           qzRenderQueue* queue) {
    if (scene_ == nullptr || worldRender_ == nullptr || queue == nullptr) {
        return;
    }
    qzMaterialTable* saved = SetCurrentMaterialTable(&queue->materialTable);
    worldRender_->ResetMaterialTable();
    worldRender_->BeginCollect();
    // Without a region the scene gathers from the camera's surroundings; otherwise the stored
    // pointer is turned back into the visibility node it stands for.
    if (region == nullptr) {
        scene_->CollectVisibleNearCamera(camera, 1, 31, callerWord, queue);
    } else {
        scene_->CollectVisibleInRegion(
            camera, 1, 31, callerWord, queue,
            const_cast<qzVisNode*>(static_cast<const qzVisNode*>(region)));
    }
    SetCurrentMaterialTable(saved);
}

void qzClientWorld::RenderScene(qzRender& message, qzRenderQueue& queue) {
    // Without a camera there are no matrices to set, so the draw goes straight to the entities
    // with the variables and the current queue as they are.
    if (message.camera == nullptr) {
        SceneDispatchRender(message, queue);
        return;
    }
    // Views nest (a reflection's faces are drawn inside the main view's pass 0): the outer
    // view's queue is current again once the inner one is drawn.
    qzRenderQueue* const outerQueue = currentQueue_;
    currentQueue_ = &queue;
    if (video_ != nullptr) {
        // The device's debug lines (road networks, collision views) are placed by the camera
        // variables of the set last given with the viewport: the scene's, while it draws.
        video_->SetViewport(&sceneVariables_, video_->viewport, 0.0f, 1.0f);
    }
    qzMaterialTable* saved = SetCurrentMaterialTable(&queue.materialTable);
    const qzCamera& camera = *message.camera;
    const qzMatrix& view = camera.view;
    const qzMatrix& projection = camera.projection;
    const qzMatrix viewProj = MatrixMultiply(view, projection);
    // Keeps the view's translation row and replaces its rotation with the identity.
    qzMatrix viewPos = view;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            viewPos.m[4 * r + c] = r == c ? 1.0f : 0.0f;
        }
    }
    float invViewRot[12] = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The inverse of a pure rotation is its transpose, so view.m[1] lands in element 4.
            // The fourth element of each row stays 0.
            invViewRot[4 * r + c] = view.m[4 * c + r];
        }
    }
    const qzVector3 position = camera.GetPosition();
    const float camPos[3] = {position.x, position.y, position.z};
    // The retaining setters keep the previous value for the restore at the end, so that a view
    // drawn inside another gives the outer one its camera back.
    sceneVariables_.SetMatrixRetaining(viewId_, view.m);
    sceneVariables_.SetMatrixRetaining(projId_, projection.m);
    sceneVariables_.SetMatrixRetaining(viewProjId_, viewProj.m);
    sceneVariables_.SetBytesRetaining(camPosId_, camPos, sizeof(camPos));
    sceneVariables_.SetMatrixRetaining(viewPosId_, viewPos.m);
    // Takes twelve floats, the first three rows of the view, which leaves the translation in the
    // fourth row out.
    sceneVariables_.SetMatrix3x4Retaining(viewRotId_, view.m);
    sceneVariables_.SetMatrix3x4Retaining(invViewRotId_, invViewRot);
    if (worldRender_ != nullptr) {
        // Instances are prepared before the queue's meshes are drawn and released straight after.
        // The entities are drawn next, while the camera variables are still set.
        worldRender_->PrepareInstances(queue);
        worldRender_->RenderQueue(message, queue);
        worldRender_->ReleaseInstances(queue);
    }
    SceneDispatchRender(message, queue);
    SetCurrentMaterialTable(saved);
    // Has to list every variable set with a retaining call above; one left out would keep this
    // view's value after the view ends.
    for (int32_t id :
         {viewId_, projId_, viewProjId_, camPosId_, viewPosId_, viewRotId_, invViewRotId_}) {
        sceneVariables_.RestoreRetained(id);
    }
    currentQueue_ = outerQueue;
}

// Sends the message to the queue's entities first and then to the scene's render-only ones, which
// get it whatever the queue holds. All share the one message by address.
void qzClientWorld::SceneDispatchRender(qzRender& message, qzRenderQueue& queue) {
    queue.DispatchRender(message);
    if (scene_ != nullptr) {
        // A copy: an entity may leave the scene while it draws.
        const std::vector<qzEntity*> renderOnly = scene_->renderOnly;
        for (qzEntity* entity : renderOnly) {
            if (entity != nullptr) {
                SendMessageTo(entity, qzMessages::qzRender, &message);
            }
        }
    }
}

void qzClientWorld::RenderPasses(qzRender* context, int32_t firstPass, int32_t passCount,
                                 qzRenderQueue* queue) {
    if (context == nullptr || queue == nullptr) {
        return;
    }
    // Draws passes firstPass up to but not including firstPass + passCount: 3 and 2 give passes 3
    // and 4, and a count of 0 draws nothing. Each pass starts from a fresh message that takes just
    // the camera and context from the caller's, so a technique override there is not passed on.
    for (int32_t pass = firstPass; pass < firstPass + passCount; ++pass) {
        qzRender message;
        message.camera = context->camera;
        message.pass = pass;
        message.passMask = RenderPassMask(pass);
        message.context = context->context;
        RenderScene(message, *queue);
    }
}

void qzClientWorld::PrepareFrame(qzRender* context) {
    if (context == nullptr || worldRender_ == nullptr) {
        return;
    }
    // Fills the world's own queue from the region or the camera's surroundings. The 1 and 31 are
    // ignored by the callee.
    CollectVisibleInRegion(context->camera, 1, 31, 0, &renderQueue_);
    if (context->camera != nullptr) {
        worldRender_->BeginFrame(*context->camera);
    }
    // Collecting has put the previous table back, so the queue's table is made current again for
    // the instances.
    qzMaterialTable* saved = SetCurrentMaterialTable(&renderQueue_.materialTable);
    worldRender_->PrepareInstances(renderQueue_);
    SetCurrentMaterialTable(saved);
}

void qzClientWorld::FinishFrame(qzRender*) {
    if (worldRender_ == nullptr) {
        return;
    }
    qzMaterialTable* saved = SetCurrentMaterialTable(&renderQueue_.materialTable);
    // Counterpart of PrepareInstances in PrepareFrame, done under the same material table.
    worldRender_->ReleaseInstances(renderQueue_);
    SetCurrentMaterialTable(saved);
}

void qzClientWorld::CollectAndRender(qzRender* context, int32_t firstPass, int32_t passCount,
                                     qzRenderQueue* queue) {
    // What is collected here goes into renderQueue_, while the passes draw the queue the caller
    // names; the new collection is drawn when the two are the same queue.
    PrepareFrame(context);
    RenderPasses(context, firstPass, passCount, queue);
    FinishFrame(context);
}
