/*
 * Loads one world file with a headless window and video device, so that a tool can run level
 * commands on it and collect the visibility file they save. Load copies the shaders and that one
 * world into a scratch folder, makes it the working directory, then sets up files, shader folders,
 * physics, window, video and world in that order. The destructor takes this down again, also after
 * a Load that stopped half way. The working directory, g_Debug and g_Engine belong to the whole
 * process, so two levels open at once would overwrite each other's settings.
 */
#include "tools/headless_level.h"

#include "app/engine.h"
#include "app/window.h"
#include "effects/world/view_ray.h"
#include "foundation/decoder_factory.h"
#include "foundation/directory_fs.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_library.h"
#include "platform/d3d/direct3d.h"
#include "video/camera.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "world/load/client_world.h"
#include "world/objects/world_geometry.h"
#include "world/visibility/racing_scene.h"

#include <unistd.h>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace {

class LevelEntityManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

// The text goes in as an argument and not as the format, so a percent sign in a command is kept as
// it is.
qzSharedString Text(const std::string& text) {
    return FormatString(u"%s", text.c_str());
}

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    // A character that isn't blank exists by now, so the last one is found too: " a b " has them
    // at 1 and 3, which gives 3 - 1 + 1 = 3 characters, "a b".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

// Turns first about the upright axis, then tilts about the camera's own x axis, which keeps the
// horizon level. Without a turn the view runs along -z, hence the negated x and z; a target 100 up
// and 100 away tilts it by 45 degrees.
void AimCamera(qzCamera& camera, const qzVector3& eye, const qzVector3& target, float aspect) {
    const qzVector3 d = target - eye;
    qzQuaternion q = QuaternionFromAxisAngle({0.0f, 1.0f, 0.0f}, std::atan2(-d.x, -d.z));
    QuaternionRotateLocalAxis(q, {1.0f, 0.0f, 0.0f},
                              std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z)));
    camera.SetPosition(eye);
    camera.orientation = q;
    camera.SetAspectRatio(aspect);
    camera.SetNearPlane(10.0f);
    camera.SetFarPlane(20000.0f);
    camera.Update();
}

// The eye goes behind the marker by half the distance to its second vector. With the marker at z 0
// and the vector at z 200, it stands at z -100, 60 up, and looks at z 200, 20 up. Without a
// "START" marker the camera is left untouched.
bool AimAtStartMarker(const qzClientWorld& world, qzCamera& camera, float aspect) {
    for (const qzWorldMarker& marker : world.markers) {
        if (marker.name.EqualsNoCase(u"START")) {
            const qzVector3 ahead = marker.vector - marker.position;
            AimCamera(camera, marker.position - ahead * 0.5f + qzVector3{0.0f, 60.0f, 0.0f},
                      marker.vector + qzVector3{0.0f, 20.0f, 0.0f}, aspect);
            return true;
        }
    }
    return false;
}

// Each line is a name, then its arguments after the first blank or tab; empty lines and those
// starting with ';' are skipped. A file that can't be opened gives an empty list.
std::vector<qzLevelCommand> ReadVisSteps(const fs::path& file) {
    std::vector<qzLevelCommand> steps;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = Trimmed(line);
        if (line.empty() || line[0] == ';') {
            continue;
        }
        const size_t space = line.find_first_of(" \t");
        // A name alone leaves `space` at npos: the first substr then takes the whole line, but the
        // second would throw, so it is avoided.
        qzLevelCommand step{line.substr(0, space), space == std::string::npos
                                                       ? std::string()
                                                       : Trimmed(line.substr(space))};
        if (!Text(step.name).EqualsNoCase(u"BLOCK")) {
            steps.push_back(std::move(step));
        }
    }
    return steps;
}

std::unique_ptr<qzHeadlessLevel> qzHeadlessLevel::Open(const fs::path& dataFolder,
                                                       const std::string& map, Options options,
                                                       std::string& error) {
    std::string reason;
    if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
        error = "no headless GL (" + reason + ")";
        return nullptr;
    }
    const fs::path world = dataFolder / "Maps" / (map + ".QZW");
    if (!fs::is_regular_file(world)) {
        error = "no world file " + world.string();
        return nullptr;
    }
    std::unique_ptr<qzHeadlessLevel> level(new qzHeadlessLevel(map));
    // On failure the level is destroyed here, and its destructor undoes whatever Load had already
    // set up.
    if (!level->Load(dataFolder, options, error)) {
        return nullptr;
    }
    return level;
}

bool qzHeadlessLevel::Load(const fs::path& dataFolder, Options options, std::string& error) {
    const fs::path data = fs::absolute(dataFolder);
    aspect_ = static_cast<float>(options.width) / static_cast<float>(options.height);
    // The process id keeps two processes with the same map out of each other's folder.
    folder_ = fs::temp_directory_path() /
              ("qz_level_" + map_ + "_" + std::to_string(static_cast<long>(getpid())));
    std::error_code failed;
    fs::remove_all(folder_, failed);
    fs::create_directories(folder_ / "Maps", failed);
    // Each file system call resets `failed`, so every step must check it before the next one wipes
    // the error.
    if (!failed) {
        fs::copy(data / "Shaders", folder_ / "Shaders",
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, failed);
    }
    if (!failed) {
        fs::copy_file(data / "Maps" / (map_ + ".QZW"), folder_ / "Maps" / (map_ + ".QZW"),
                      fs::copy_options::overwrite_existing, failed);
    }
    if (failed) {
        error = "could not copy the effects and the world into " + folder_.string() + ": " +
                failed.message();
        return false;
    }
    // Set only now: while it is empty, the destructor knows that the working directory was never
    // changed.
    previous_ = fs::current_path();
    fs::current_path(folder_);
    g_Variables.Set(u"WritePath", u"", true);
    disk_ = std::make_unique<qzDirectoryFS>(qzSharedString(u""));
    MountFileSystem(disk_.get(), true);
    g_ShaderFactory.folders = {u"Shaders\\Wii", u"Shaders", u"Shaders\\Sprite", u"Shaders\\Utils"};
    RegisterPhysics();
    // Also tells the destructor that g_Debug has to be put back; nothing returns between here and
    // the saving of its old value.
    physics_ = true;
    RegisterVisibilityRay();
    debugBefore_ = g_Debug;
    g_Debug = true;
    window_ = qzWindow::CreateHeadless({0, 0, options.width, options.height}, false);
    video_ = std::make_unique<qzD3D9Video>();
    video_->SetVideoMode(window_.get(), {options.width, options.height}, 1);
    if (video_->Device() == nullptr) {
        error = "the headless device could not be made";
        return false;
    }
    SetCurrentVideoDevice(video_.get());
    if (options.sprites) {
        g_Engine.spriteRenderer = new qzSpriteRenderer(video_.get());
        g_Engine.Attach(video_.get(), nullptr, nullptr);
        attached_ = true;
    }
    context_.manager = new LevelEntityManager;
    // The context and the path are in place before the world is built, as it is handed this level.
    gameContext = &context_;
    worldPath = FormatString(u"Maps\\%s.QZW", map_.c_str());
    world_ = std::make_unique<qzClientWorld>(this, video_.get(), false);
    world_->CreateSceneObjects(false);
    qzWorldLoading loading;
    while (!loading.Loaded()) {
        loading.Advance(*world_);
    }
    if (Scene() == nullptr) {
        error = "the world has no racing scene";
        return false;
    }
    return true;
}

qzHeadlessLevel::qzHeadlessLevel(const std::string& map) : map_(map) {}

qzHeadlessLevel::~qzHeadlessLevel() {
    if (context_.manager != nullptr) {
        context_.manager->Release();
    }
    world_.reset();
    qzViewRay::Release();
    if (attached_) {
        // The engine lets go of the video device before that is destroyed below.
        g_Engine.Attach(nullptr, nullptr, nullptr);
        delete g_Engine.spriteRenderer;
        g_Engine.spriteRenderer = nullptr;
    }
    if (video_ != nullptr) {
        SetCurrentVideoDevice(nullptr);
        video_.reset();
    }
    window_.reset();
    if (physics_) {
        ShutdownPhysics();
        g_Debug = debugBefore_;
    }
    if (disk_ != nullptr) {
        // The mount holds a plain pointer to `disk_`, so it must end before the member is
        // destroyed.
        UnmountFileSystem(disk_.get());
    }
    std::error_code ignored;
    if (!previous_.empty()) {
        // Leaves the scratch folder before deleting it, or the process would stand in a directory
        // that no longer exists. Errors are dropped, as a destructor must not throw.
        fs::current_path(previous_, ignored);
    }
    fs::remove_all(folder_, ignored);
}

// Runs the commands in order and stops at the first one refused; what the earlier ones did stays
// done.
bool qzHeadlessLevel::RunCommands(const std::vector<qzLevelCommand>& commands, std::string& error) {
    for (const qzLevelCommand& command : commands) {
        if (!TryRunCommand(Text(command.name), Text(command.arguments))) {
            error = "the level has no command " + command.name;
            return false;
        }
    }
    return true;
}

bool qzHeadlessLevel::MergeAndSaveVis(std::string& error) {
    const std::string path = "Maps\\" + map_ + ".QZV";
    std::error_code ignored;
    // Removes an earlier result, so that the file found after the commands can only come from this
    // run.
    fs::remove(SavedVisFile(), ignored);
    if (!RunCommands({{"VISMERGE", ""}, {"VISSAVE", path}}, error)) {
        return false;
    }
    if (!fs::is_regular_file(SavedVisFile())) {
        error = "VISSAVE wrote no " + path;
        return false;
    }
    return true;
}

// The file lies in the scratch folder and goes with the level, so copy it while the level is still
// open.
fs::path qzHeadlessLevel::SavedVisFile() const {
    return folder_ / "Maps" / (map_ + ".QZV");
}

// The world keeps the scene: the pointer must not be used after the level is gone. Null until a
// world exists.
qzRacingScene* qzHeadlessLevel::Scene() const {
    return world_ != nullptr ? world_->RacingScene() : nullptr;
}

qzGeometry* qzHeadlessLevel::StaticWorld() const {
    return world_ != nullptr ? world_->Geometry() : nullptr;
}
