// A level of the data folder loaded without the game, for the data build and the benchmarks:
// the world read by the client world on a headless device, with the level's view ray and, for
// the visibility tools, the level's own visibility commands run as VISMAP runs them in the game
// (the lines of Vis.cfg, then VISMERGE and VISSAVE of the file beside the world).
//
//     std::string error;
//     auto level = qzHeadlessLevel::Open(data, "Demo", {320, 240}, error);
//     if (level && level->RunCommands(ReadVisSteps(data / "Vis.cfg"), error) &&
//         level->MergeAndSaveVis(error)) {
//         std::filesystem::copy_file(level->SavedVisFile(), data / "Maps" / "Demo.QZV");
//     }
//
// Decisions:
// - The level works in a temporary folder of its own holding copies of the effects and the world
//   file: the batch run's periodic saves ("Maps\TempVis.QZV") and the big-endian copies never
//   land in the data folder, and the caller copies what it wants out of it.
// - The level is loaded with the engine's debug flag, so that it has the visibility commands;
//   the flag is given back when the level goes. The probes of node generation cast against the
//   world's collision geometry through the level's view ray, as in the game. The level has no
//   players, so CAMVIS does nothing here.
// - Without `sprites` there is no sprite renderer: the batch run then draws no progress screen
//   (nobody looks at a data build's window). The post effects need one.
// One level at a time, on the main thread.
#pragma once

#include "foundation/math/vector3.h"
#include "race/camera/entity_camera.h"
#include "scene/game_context.h"
#include "scene/level.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class qzCamera;
class qzClientWorld;
class qzD3D9Video;
class qzDirectoryFS;
class qzEntityManager;
class qzRacingScene;
class qzWindow;

// One command line: its name and its arguments.
struct qzLevelCommand {
    std::string name;
    std::string arguments;
};
// The command lines of a visibility step file: comments (";"), blank lines and the BLOCK holds
// left out. A missing file gives none.
std::vector<qzLevelCommand> ReadVisSteps(const std::filesystem::path& file);

// A camera at `eye` looking at `target`, near plane 10, far plane 20,000.
void AimCamera(qzCamera& camera, const qzVector3& eye, const qzVector3& target, float aspect);
// The camera behind the world's "START" marker at a driver's height, looking along the road;
// false (camera untouched) in a world without one.
bool AimAtStartMarker(const qzClientWorld& world, qzCamera& camera, float aspect);

class qzHeadlessLevel : public qzLevelMLP, public qzCameraOwner {
public:
    struct Options {
        int width = 320;
        int height = 240;
        bool sprites = false;  // a sprite renderer and the device attached to the engine
    };

    // Null, with the reason in `error`, when no headless GL exists or the world is missing.
    static std::unique_ptr<qzHeadlessLevel> Open(const std::filesystem::path& dataFolder,
                                                 const std::string& map, Options options,
                                                 std::string& error);
    ~qzHeadlessLevel() override;

    // Runs each line as a command of the level; false at the first the level does not know.
    bool RunCommands(const std::vector<qzLevelCommand>& commands, std::string& error);
    // VISMERGE with its default reach, then VISSAVE "Maps\<map>.QZV"; false when not written.
    bool MergeAndSaveVis(std::string& error);
    // Where `MergeAndSaveVis` writes the file.
    std::filesystem::path SavedVisFile() const;

    // AimAtStartMarker on this level's world and aspect.
    bool AimAtStart(qzCamera& camera) const { return AimAtStartMarker(*world_, camera, aspect_); }

    qzRacingScene* Scene() const;
    qzClientWorld* World() const { return world_.get(); }
    qzD3D9Video* Video() const { return video_.get(); }
    qzEntityManager* Manager() const { return context_.manager; }

    // qzCameraOwner
    int32_t PlayerCount() const override { return 0; }
    int32_t PlayerIndexOf(const qzEntityCamera*) const override { return -1; }
    bool CameraEditOn() const override { return false; }
    qzGeometry* StaticWorld() const override;

private:
    explicit qzHeadlessLevel(const std::string& map);
    bool Load(const std::filesystem::path& dataFolder, Options options, std::string& error);

    class Context : public qzGameContext {
    public:
        qzEntityManager* GetEntityManager() override { return manager; }
        qzEntityManager* manager = nullptr;
    };

    std::string map_;
    float aspect_ = 1.0f;
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    Context context_;
    std::unique_ptr<qzDirectoryFS> disk_;
    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
    std::unique_ptr<qzClientWorld> world_;
    bool debugBefore_ = false;
    bool physics_ = false;
    bool attached_ = false;
};
