// The client world: the world of a level that is drawn.
//
// The level makes a `qzClientWorld` instead of the base world whenever a video device exists.
// It adds a scene variable set (the camera values every shader of the scene reads, published
// program-wide as the scene variables), creates the racing scene, the world renderer and the
// lighting renderer when the level is set up, and replaces load steps 3 to 8 so that the world
// file's render sections become vertex and index buffers, materials with shader instances, mesh
// groups and placed objects; its last step sorts the markers, chains tram tracks and reads the
// visibility file beside the world file. The level runtime drives it like the base world:
//
//     qzClientWorld world(level, video, false);
//     world.CreateSceneObjects(false);             // scene, world renderer, lighting renderer
//     qzWorldLoading loading;
//     while (!loading.Loaded()) loading.Advance(world);
//     ...
//     qzRender view;                                // every frame: camera of the view
//     view.camera = &camera;
//     world.CollectAndRender(&view, 0, 2, &world.RenderQueue());
//
// CollectAndRender culls the view into the world's own queue (PrepareFrame), draws passes
// first..first + count - 1 (RenderPasses: per pass RenderScene, the world renderer's buckets
// first, then the queued entities) and gives the instance region back (FinishFrame). Other
// views (lights, reflections) fill queues of their own through the Collect operations and draw
// them with RenderScene; the renderers below the world reach it through `qzSceneRenderer`.
//
// Render data is outside input checked before any buffer is filled: a render mesh whose vertex
// element lies past its stream's stride, names a stream it does not have, or whose indices do
// not fit the index size the device picks, is dropped with a console line naming the world
// file ("<path> is not a valid world: ..."); parts that use it draw nothing. Counts, indices
// and ranges are checked by the file reader (world_file.h).
//
// The entities the set-up makes belong to the level's entity manager; the world owns its scene
// variables and tram tracks. Main thread only.
#pragma once

#include "render/pipeline/scene_renderer.h"
#include "video/shader_var_set.h"
#include "world/environment/environment_scene.h"
#include "world/load/world.h"
#include "world/load/world_file.h"
#include "world/visibility/vis_compute.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzSceneGraph;
class qzRacingScene;
class qzFastLight;
class qzFastLighting;
class qzSimpleLighting;
class qzFastWiiLighting;
class qzTexture;
class qzVideo;
class qzWorldRender;

struct qzTramTrack {
    qzVector3 start;
    qzVector3 end;
    qzVector3 direction;  // normalised end - start; (0, 0, -1) for a zero track
    std::vector<qzTramTrack*> successors;
    uint8_t hasPredecessor = 0;
};

// Makes the cars of the trams on a level's tracks. The cars subsystem, above the world,
// implements it and start-up installs it; without one the tracks stay empty and the world says
// so once per load.
class qzTramMaker {
public:
    virtual ~qzTramMaker() = default;
    // One tram car on `track`, `distance` along it, added to the level's entity manager; its
    // length along the track, which spaces the next car.
    virtual float AddTramCar(qzLevelMLP* level, const char16_t* model, const qzTramTrack* track,
                             float distance, bool withSound) = 0;
};
void SetTramMaker(qzTramMaker* maker);

// Sorts a marker record: "SOUND..." areas (an ambient sound each, world/objects/ambient_sound.h)
// and "TRAM..." tracks, the rest into the world's markers. Chains the tracks whose end and start
// lie closer than sqrt(10). Used by the last load step; public for its tests.
void ChainTramTracks(std::vector<qzTramTrack>& tracks);

// Sets `light` from a world file's light record as the last load step does: its kind, place,
// orientation (turned into the engine's), colours, angles, range, shadows and shadow-map size
// (unclamped). It is neither switched on nor added anywhere.
void SetLightFromWorldRecord(const qzWorldLightRecord& record, qzFastLight& light);

class qzClientWorld : public qzWorld,
                      public qzSceneRenderer,
                      public qzOcclusionWorld,
                      public qzEnvironmentScene {
public:
    // The scene variables are made and published here; unless bare, "Tex1" holds "Shiny.QZT".
    qzClientWorld(qzLevelMLP* level, qzVideo* video, bool bare);
    ~qzClientWorld() override;

    // The racing scene, the base set-up, the world renderer and (unless bare) the lighting
    // renderer, each added to the level's entity manager.
    void CreateSceneObjects(bool bare);
    void SetUpEntities(bool bare) override { CreateSceneObjects(bare); }

    void CollectVisible(qzCamera* camera, int32_t firstPass, int32_t passCount,
                        qzRenderQueue* queue, std::vector<qzEntity*>* list,
                        bool collectVisible) override;
    void CollectVisibleInRegion(qzCamera* camera, int32_t firstPass, int32_t passCount,
                                int32_t callerWord, qzRenderQueue* queue) override;
    void CollectAndRender(qzRender* context, int32_t firstPass, int32_t passCount,
                          qzRenderQueue* queue) override;
    void PrepareFrame(qzRender* context) override;
    void RenderPasses(qzRender* context, int32_t firstPass, int32_t passCount,
                      qzRenderQueue* queue) override;
    void FinishFrame(qzRender* context) override;
    void PublishMaterials(qzMaterialTable* table) override;
    // qzOcclusionWorld: the object's parts whose materials have the technique, in pass 0.
    bool DrawOcclusionObject(qzWorldObject* object, uint32_t technique) override;

    // qzSceneRenderer.
    void RenderScene(qzRender& message, qzRenderQueue& queue) override;
    // The queue RenderScene is drawing (an off-screen view's own while it draws), else the
    // main view's: a renderer's derived passes draw what the view they serve collected.
    qzRenderQueue& SceneQueue() override {
        return currentQueue_ != nullptr ? *currentQueue_ : renderQueue_;
    }
    std::vector<qzEntity*>* SceneCandidates() override;
    qzSceneGraph* VisibilityScene() override { return scene_; }

    float LoadRoadNetworks(int32_t* subStep) override;
    float LoadRenderMeshes(int32_t* subStep) override;
    float LoadMaterials(int32_t* subStep) override;
    float LoadMeshGroups(int32_t* subStep) override;
    float LoadPlacedObjects(int32_t* subStep) override;
    float CloseWorldFile(int32_t* subStep) override;

    qzShaderVarSet& SceneVariables() { return sceneVariables_; }
    qzSceneGraph* Scene() const { return scene_; }
    qzRacingScene* RacingScene() const { return racingScene_; }
    qzWorldRender* WorldRender() const { return worldRender_; }
    // The forward renderer, or null where the deferred renderer draws ("LightingQuality").
    qzSimpleLighting* Lighting() const { return lighting_; }
    qzFastLighting* FastLighting() const { return fastLighting_; }
    // The one-target deferred renderer, installed in place of the others when "WiiLighting" is set.
    qzFastWiiLighting* FastWiiLighting() const { return fastWiiLighting_; }
    qzVideo* Video() const override { return video_; }
    // The queue RenderScene is drawing, or null between views.
    qzRenderQueue* CurrentQueue() const { return currentQueue_; }

    std::vector<qzTramTrack> tramTracks;

private:
    // Vertex and index buffers for one mesh record; false (nothing made) when it is refused.
    bool BuildRenderMesh(uint32_t index, const qzWorldRenderMesh& record);
    void AddToManager(qzEntity* entity);
    // The trams of the chained tracks, through the installed tram maker.
    void MakeTrams();
    // The ambient sound of a "SOUND<c><set>" marker: at its first point, heard fully within the
    // distance to its second and fading out to twice that, playing set <set>.
    void AddAmbientSound(const qzWorldMarkerRecord& record);
    // A persistent, switched-on dynamic light for a static light of the file.
    void CreateStaticLight(const qzWorldLightRecord& record);
    // The scene's pass of a view: every queued entity, then the scene's render-only entities.
    void SceneDispatchRender(qzRender& message, qzRenderQueue& queue);

    qzVideo* video_;
    qzShaderVarSet sceneVariables_;
    qzTexture* shinyTexture_ = nullptr;
    qzSceneGraph* scene_ = nullptr;
    qzRacingScene* racingScene_ = nullptr;
    qzWorldRender* worldRender_ = nullptr;
    qzSimpleLighting* lighting_ = nullptr;
    qzFastLighting* fastLighting_ = nullptr;
    qzFastWiiLighting* fastWiiLighting_ = nullptr;
    qzRenderQueue* currentQueue_ = nullptr;
    uint32_t listCount_ = 0;  // records of the list being read, steps 3 to 6
    int32_t viewId_ = 0;
    int32_t projId_ = 0;
    int32_t viewProjId_ = 0;
    int32_t camPosId_ = 0;
    int32_t viewPosId_ = 0;
    int32_t viewRotId_ = 0;
    int32_t invViewRotId_ = 0;
};

// The scene variables of the client world drawing now (null while there is none).
qzShaderVarSet* SceneVariableSet();
