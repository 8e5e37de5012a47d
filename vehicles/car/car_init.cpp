// The car's set-up from its vehicle type, its level and its player's set-up record.
#include "app/engine.h"
#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/fast_table_fs.h"
#include "foundation/file_system.h"
#include "model/mesh/advanced_mesh.h"
#include "model/physics/physics_world.h"
#include "scene/level.h"
#include "vehicles/car/car.h"
#include "vehicles/car/car_effects.h"
#include "vehicles/types/car_type.h"

#include <cwctype>
#include <map>
#include <memory>

namespace {

// Brings a car from its type, level and set-up record to a state ready to drive. Init binds the
// console variables, creates the physics body and mounts the model archive, then stores the level,
// type and set-up before the build steps that read them. BuildGeometries, LoadSounds and
// BuildDamageStages use type_ without a test, so Init calls them only when there is a type.
// ReleaseSounds undoes what LoadSounds did, including the links between time scales.
constexpr const char16_t* kVariableNames[] = {
    u"CarVolume",           u"SoundPower",          u"DeathRespawn",     u"TireSmokeTreshold",
    u"LightingQuality",     u"CarDecals",           u"AllowRespawn",     u"ForceFlatCamera",
    u"RotateCam",           u"NoVerticalAim",       u"CrashCamFOV",      u"AllowCarDestroy",
    u"AllowCrashing",       u"CrashRange",          u"CrashComboTime",   u"CrashAxisX",
    u"CrashAxisY",          u"CrashAxisZ",          u"WorldDamage",      u"InputHandler",
    u"SteeringPower",       u"SteeringSensitivity", u"MouseSensitivity", u"UnlimitedAmmo",
    u"LocalShadowQuality",  u"UpCorrection",        u"CrashTorque",      u"WheelRadiusMultiplier",
    u"MergeSphereContacts", u"NoLineCollision",
};
// This checks the count but not the order: two swapped names would still compile, and
// TakeVariables would then bind each to the other's slot.
static_assert(std::size(kVariableNames) == static_cast<size_t>(qzCarVar::Count));

qzAudio* CarAudio() {
    // The result is null when there is no audio or it is of another class. Init tests this before
    // LoadSounds, which does not test it again.
    return dynamic_cast<qzAudio*>(g_Engine.Audio());
}

// The packed model archives, mounted once each for the life of the process (the file sources
// keep pointing at them).
bool MountCarArchive(const qzSharedString& typeName) {
    // The map owns the archives, and each sits behind its own pointer, so the address given to
    // MountFileSystem stays the same as the map grows.
    static std::map<std::u16string, std::unique_ptr<qzFastTableFS>> mounted;
    const qzSharedString path = FormatString(u"QZD\\Vehicles\\%ls.QZX", typeName.CStr());
    if (!FileExists(path)) {
        return false;
    }
    // The key is in upper case so that two spellings such as Van and VAN share one entry and the
    // archive is not mounted twice.
    std::u16string key(path.View());
    for (char16_t& c : key) {
        c = static_cast<char16_t>(std::towupper(c));
    }
    // For a known key try_emplace changes nothing; for a new one it leaves an empty pointer, which
    // the next lines fill.
    auto [entry, added] = mounted.try_emplace(key);
    if (added) {
        entry->second = std::make_unique<qzFastTableFS>(path);
        MountFileSystem(entry->second.get(), true);
    }
    return true;
}

bool StartsWithScooter(const qzSharedString& name) {
    const std::u16string_view text = name.View();
    constexpr std::u16string_view kPrefix = u"SCOOTER";
    // Shorter names are turned away first, so the loop cannot read past their end. Case does not
    // matter: Scooter2 matches, Scoot does not.
    if (text.size() < kPrefix.size()) {
        return false;
    }
    for (size_t i = 0; i < kPrefix.size(); ++i) {
        if (std::towupper(text[i]) != kPrefix[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

void qzCar::TakeVariables() {
    for (size_t i = 0; i < variables_.size(); ++i) {
        // Keeping the address saves the lookup by name on later reads. This has to run before
        // BuildGeometries, which reads the wheel variables.
        variables_[i] = &g_Variables.GetOrCreate(qzSharedString(kVariableNames[i]));
    }
}

// Both level and type may be null. Without a level there is no physics body; without a type the
// car gets no shapes, sounds or models and its health is 0.
void qzCar::Init(qzLevelMLP* level, qzCarType* type, const qzCarSetup& setupBlock) {
    TakeVariables();
    ramTimer = 0.0f;
    spinValue = 0.0f;
    crashTimer = 0.0f;
    specialCharge = 0;
    specialCooldown = 0.0f;
    raceParameters[6] = 1.0f;
    racePosition = 9999;

    qzPhysicsWorld* world = level != nullptr ? level->physicsWorld : nullptr;
    if (world != nullptr) {
        body_.Create(world);
    }
    const bool archive = MountCarArchive(type != nullptr ? type->name : qzSharedString());
    // The level's scene variables (the camera's matrices) are what the car's effects read
    // beyond their own.
    if (level != nullptr && level->sceneVariables != nullptr) {
        materials_.SetParent(level->sceneVariables);
    }
    if (level != nullptr && VehicleVideoDevice() != nullptr) {
        DeclareCarDecalVariables(materials_);
    }

    enginePowerFactor = 1.0f;
    twoWheeler = type != nullptr && StartsWithScooter(type->name);
    wheelContactThreshold = 0.15f;
    grip = 1.0f;
    riderOn = true;
    lastPoints = -35;
    // -1 stands for no weapon: OnCarInput ignores the fire bit while it is selected.
    selectedWeapon = -1;
    lastFiredWeapon = -1;
    timeSinceScoring = 1000.0f;

    level_ = level;
    type_ = type;
    setup = setupBlock;
    skinIndex = 0;
    if (type != nullptr && !type->skins.empty()) {
        const int32_t count = static_cast<int32_t>(type->skins.size());
        // Wraps any index into the list, negative ones too: with 3 skins, 7 becomes 1, and -1
        // gives -1, then 2, then 2. An empty list is excluded above because the remainder by 0 is
        // undefined.
        skinIndex = ((setupBlock.skinIndex % count) + count) % count;
    }

    if (VehicleVideoDevice() != nullptr && type != nullptr) {
        RenderPlate();
        BuildDamageStages();
    }

    for (int32_t& count : ammo) {
        count = 0;
    }
    aim = 0;
    pitchLean = rollLean = 0.0f;
    steering = throttle = brake = handbrake = 0.0f;
    gear = 0;
    trafficCar = false;
    headlights = true;
    acceptsInput = true;

    if (type != nullptr) {
        BuildGeometries();
    }

    airTime = 0.0f;
    directSteering = true;
    // While this is set, OnCarInput neither records the car's input for a replay nor passes it on
    // to the driver.
    computerDriven = true;
    ghost = nullptr;
    // A hitpointsScale of 1.5 gives 750 points, and the car starts with full health.
    maxHealth = health = type != nullptr ? type->hitpointsScale * 500.0f : 0.0f;
    invulnerable = false;
    listeners_.clear();
    crashSoundDamage = 0.0f;
    timeScale.SetScale(0.0f);

    if (CarAudio() != nullptr && type != nullptr) {
        LoadSounds();
    }
    respawnCountdown = 0.0f;
    deadTimer = 0.0f;
    tippedTimer = 0.0f;
    score = 0.0f;
    (void)archive;  // the model loaders read the archive through the file sources
    settleCounter = 0.0f;
    crashTimer = 0.0f;
    for (float& timer : pickupTimers) {
        timer = 0.0f;
    }
}

void qzCar::BuildGeometries() {
    const qzCarType& type = *type_;
    qzPhysicsWorld* world = PhysicsWorld();
    const qzVector3 half = type.bodyBoxHalfSize;
    const qzVector3 centre = type.bodyBoxCentre;

    // The box is shorter than the body. With a half length of 40 it becomes 34, and the shift by 6
    // below makes it cover -28 to 40 about the centre. Forward is -z, so the front 12 units are
    // left to the corner spheres. The type's half size must be larger than 3 in x and 6 in z.
    chassisBox_.SetHalfExtents(half - qzVector3{3.0f, 0.0f, 6.0f});
    chassisBox_.owner = this;
    chassisBox_.SetCategoryBits(0x10204);
    chassisBox_.SetCollideBits(7);

    // Half the box's diagonal reaches its corners: half sizes 12, 15 and 16 give a radius of 25.
    boundingSphere_.SetRadius(Vector3Length(half));
    boundingSphere_.owner = this;
    boundingSphere_.SetCategoryBits(0x10);
    // This is the 0x200 bit that the chassis box and the corner spheres carry in their categories.
    boundingSphere_.SetCollideBits(0x200);

    flags |= 1;
    if (world != nullptr) {
        body_.owner = this;
        body_.SetGeometry(&chassisBox_);
        // An offset is relative to the body, so the box is attached first.
        chassisBox_.SetOffset(centre + qzVector3{0.0f, 0.0f, 6.0f});
        body_.SetMass(type.mass);
        qzVector3 lengths;
        // The inertia comes from the shortened chassis box, so the half extents must be set before
        // this.
        body_.SetBoxInertia(lengths, chassisBox_.GetHalfExtents());
        // Offset centres are refused by the library on the body itself: the physics layer
        // keeps its body at the centre and the shapes where they were.
        body_.SetCenterOfMass({0.0f, -30.0f, 0.0f});
        body_.flags |= qzBody::Tracked;
        boundingSphere_.SetBody(&body_);
    }

    sensorSphere_.SetRadius(10000.0f);
    sensorSphere_.owner = this;
    sensorSphere_.SetCategoryBits(0x10);
    sensorSphere_.SetCollideBits(0x200);
    // The sensor sphere and the sight ray start disabled, and neither is attached to the body
    // here.
    sensorSphere_.Disable();
    sensorSphere_.flags |= qzGeometry::Active;
    sightRay_.SetLength(10000.0f);
    sightRay_.owner = this;
    sightRay_.SetCategoryBits(0x10);
    sightRay_.SetCollideBits(1);
    sightRay_.Disable();
    sightRay_.flags |= qzGeometry::Active;

    // Both variables are read once, so a later change does not reach a car already built. With the
    // default 1.2 a type radius of 10 gives a sphere of 12.
    const float radiusScale = VariableFloat(qzCarVar::WheelRadiusMultiplier, 1.2f);
    const bool mergeContacts = VariableInt(qzCarVar::MergeSphereContacts, 1) != 0;
    for (int i = 0; i < kWheels; ++i) {
        Wheel& wheel = *wheels_[i];
        wheel.sphere.SetRadius(radiusScale * type.wheelRadii[i]);
        wheel.sphere.flags |= qzGeometry::Active;
        wheel.sphere.owner = this;
        wheel.sphere.SetCategoryBits(0x40000);
        wheel.sphere.SetCollideBits(0x40001);
        wheel.restPosition = type.wheelPositions[i];
        // At x 20 and a scale of 0.9 this is 2, and at x -20 it is -2. The opposite sign in
        // markOffset moves the marks inwards to 18, where GetWheelMatrix puts the wheel when it
        // applies the scale.
        wheel.narrowedX =
            type.wheelPositions[i].x - type.wheelPositions[i].x * type.wheelPositionScale;
        wheel.markOffset = {-wheel.narrowedX, 0.0f, 0.0f};
        wheel.skidMarksId = 0;
        // The angle is in radians, so each wheel starts at a different one and they do not turn in
        // step.
        wheel.spinAngle = static_cast<float>(i);
        wheel.suspensionFloor = -1.75f;
        wheel.maxCompression = 0.25f;
        wheel.compression = 0.0f;
        wheel.contactValue = 0.0f;
        if (mergeContacts) {
            wheel.sphere.SetSphereTriMeshContactFlag();
        }
        // The wheels ride on the body at rest until the wheel step places them each frame.
        if (world != nullptr) {
            wheel.sphere.SetBody(&body_);
            wheel.sphere.SetOffset(wheel.restPosition);
        }
    }

    // Two spheres sit 6 units in from the front corners, and the third lies in the middle, on the
    // front face of the shortened chassis box.
    const qzVector3 places[kCornerSpheres] = {
        centre + qzVector3{6.0f - half.x, 0.0f, 6.0f - half.z},
        centre + qzVector3{half.x - 6.0f, 0.0f, 6.0f - half.z},
        centre + qzVector3{0.0f, 0.0f, 12.0f - half.z},
    };
    for (int i = 0; i < kCornerSpheres; ++i) {
        qzSphereGeometry& corner = *corners_[i];
        corner.flags |= qzGeometry::Active;
        corner.owner = this;
        corner.SetCategoryBits(0x204);
        corner.SetCollideBits(7);
        if (world != nullptr) {
            corner.SetBody(&body_);
            corner.SetOffset(places[i]);
        }
    }
}

void qzCar::LoadSounds() {
    qzAudio* audio = CarAudio();
    const qzCarType& type = *type_;
    // A sound that cannot be had comes back as null. The three single sounds then stay null, while
    // the lists below leave it out.
    auto load = [&](const qzSharedString& file, float minimum, float maximum) {
        qzSound* sound = audio->PlaySound(file, true, false, false);
        if (sound != nullptr) {
            sound->SetDistances(minimum, maximum);
            timeScale.AddChild(sound);
        }
        return sound;
    };
    // The distances are pairs of minimum and maximum. The engine layers share one pair and the
    // crash sounds another.
    const float* d = type.soundDistances;
    burnoutSound = load(u"Audio\\Vehicles\\Burnout.WAV", d[0], d[1]);
    skidSound = load(u"Audio\\Vehicles\\Skid.WAV", d[2], d[3]);
    gearSound = load(u"Audio\\Vehicles\\Gear.WAV", d[4], d[5]);
    for (const qzCarEngineSound& layer : type.engineSounds) {
        // A layer that fails is skipped, so positions in engineSounds need not match those in the
        // type's list.
        if (qzSound* sound = load(layer.fileName, d[6], d[7])) {
            engineSounds.push_back(sound);
        }
    }
    g_GameTimeScale.AddChild(&timeScale);
    for (int i = 0; i < kCrashLists; ++i) {
        // For list 2 the pattern is Audio\Crash2*.WAV, so a list may hold any number of files, or
        // none. The names come back without their folder, which is put in front again for loading.
        for (const qzSharedString& file : ListFiles(FormatString(u"Audio\\Crash%d*.WAV", i))) {
            if (qzSound* sound = load(FormatString(u"Audio\\%ls", file.CStr()), d[8], d[9])) {
                crashSounds[static_cast<size_t>(i)].push_back(sound);
            }
        }
    }
}

void qzCar::ReleaseSounds() {
    qzAudio* audio = CarAudio();
    // Taking the pointer by reference lets release clear the member itself, so a second call finds
    // null and does nothing.
    auto release = [&](qzSound*& sound) {
        if (sound != nullptr) {
            // The sound leaves the time scale before it is released; otherwise the scale would
            // keep a pointer to a sound that is gone.
            timeScale.EraseChild(sound);
            if (audio != nullptr) {
                audio->ReleaseSound(sound);
            }
            sound = nullptr;
        }
    };
    release(burnoutSound);
    release(skidSound);
    release(gearSound);
    for (auto& list : crashSounds) {
        for (qzSound*& sound : list) {
            release(sound);
        }
        list.clear();
    }
    for (qzSound*& sound : engineSounds) {
        release(sound);
    }
    engineSounds.clear();
    // There is no parent if LoadSounds never ran. If it did, the game's time scale must let go of
    // this one before the car goes away.
    if (timeScale.Parent() != nullptr) {
        timeScale.Parent()->EraseChild(&timeScale);
    }
}

void qzCar::BuildDamageStages() {
    for (const qzCarChassisModel& entry : type_->chassisModels) {
        auto* model = new qzAdvancedMesh(this, entry.path, u"");
        // Variables are looked up along a chain: the mesh, its model, the car's materials and then
        // the level's scene variables, which Init set as the parent.
        model->variables.SetParent(&materials_);
        if (model->mesh != nullptr) {
            model->mesh->SetParent(&model->variables);
            type_->ApplySetupParts(*model->mesh, setup);
        }
        // A model is added even when its mesh did not load, so the stage number stays equal to the
        // entry's position in the type's list.
        damageStages_.push_back(model);
    }
    // The type's nodes are taken from the first stage alone, and only if that stage has a mesh.
    if (!damageStages_.empty() && damageStages_[0]->mesh != nullptr) {
        type_->ResolveModelNodes(*damageStages_[0]->mesh);
    }
}
