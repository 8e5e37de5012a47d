// The car in the world: one engine object that owns a physics body with its collision
// geometries, the model instances of its damage stages, its sounds, its special (police lights
// or horn), its boost and its loose parts.
//
// A car is built for a level, a vehicle type of the catalogue and one player's set-up record,
// then spawned into the level's entity manager at a placement:
//
//     qzCar* car = new qzCar(level, CarTypeAt(index), setup);      // set up from the type
//     qzCar::Spawn(car, start, heading, kZeroVector3, 0);          // qzSceneAdd, then placed
//     ...
//     car->Respawn(true);                   // back onto the road (with "AllowRespawn")
//     car->Destroy(1);                      // qzSceneDel, then deleted
//
// Drivers, triggers, weapons, the HUD and the network reach a car only by messages to its
// entity id (vehicles/car/car_messages.h); the class's table holds exactly the forty messages a
// car answers. Its one base table is the light-utility interface's (render/lights/
// light_utility.h): a light's reach test (`qzLightTest`) finds the car there, so a spotlight
// counts a car within its cone among the objects it lights; the car draws nothing of its own
// for such a light (the lighting renderer lights it).
//
// Set-up (`Init`, car_init.cpp): the chassis box is the type's body box narrowed by 3 units a
// side and shortened by 12 at the front; the wheel spheres are "WheelRadiusMultiplier" (1.2)
// times the type's wheel radii at the type's wheel positions; health is 500 x the type's
// hitpoints scale. The centre of mass sits 30 units below the body's origin; the physics layer
// keeps the library's body at that centre and the shapes where they were (`qzBody::
// SetCenterOfMass`), since the library refuses an offset centre on the body itself.
//
// Decisions:
// - The car drives itself from its input record (`OnCarInput`): the update (car_update.cpp)
//   runs the driving model (car_driving_model.cpp) with the driving operations
//   (car_driving.cpp), the contacts, forces and damage are car_contacts.cpp, the network
//   records car_network_records.cpp. The wheel spheres ride on the body, placed each frame at
//   their rest positions raised by the suspension value. The camera answers are
//   car_camera.cpp. The player's keys and every driver's input record are car_input.cpp;
//   weapons, the unique special and action objects car_weapons.cpp. Parts still to come
//   (the side ram, the effects weapons start) say once on the console that they are not
//   available.
// - The turret list is the current model's node entities of the turret's type
//   (`CollectEntitiesOfType`), made again at every model change; the car aims them, fires them
//   through find-then-fire (group 2, and any request sent to the car itself) or all at once
//   (groups 1 and 8), counts its ammunition down per shot they report and switches them off
//   when it is destroyed.
// - Without a video device a car has no damage-stage models (so no loose parts or flames);
//   without an audio device no sounds; without a level no body.
// - Every object that points back at the car (the boost, the special, the loose parts) is
//   destroyed or detached by the car before it goes, in its scene removal and again in its
//   destructor; a special still in the manager is destroyed through it.
// - The sensor sphere and the sight ray enter the level's physics world directly: the game
//   object that would take them (`qzGeometryAdd`) belongs to the race session.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/entity_manager.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/property_list.h"
#include "foundation/shared_string.h"
#include "foundation/time_scale.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_messages.h"
#include "render/lights/light_utility.h"
#include "scene/frame_messages.h"
#include "scene/render_messages.h"
#include "vehicles/car/car_messages.h"
#include "vehicles/types/car_setup.h"
#include "video/shader_var_set.h"
#include "world/objects/car_services.h"
#include "world/objects/world_geometry.h"
#include "world/objects/world_messages.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class qzAdvancedMesh;
class qzCarBoost;
class qzCarSideRam;
class qzCarSpecial;
class qzCarType;
struct qzCarSkin;
class qzLevelMLP;
class qzMesh;
class qzPhysicsWorld;
class qzShaderInstance;
class qzSound;
class qzStaticMesh;
class qzTexture;

// The thirty variables a car reads, in the order `Init` takes them.
enum class qzCarVar : int32_t {
    CarVolume,
    SoundPower,
    DeathRespawn,
    TireSmokeTreshold,
    LightingQuality,
    CarDecals,
    AllowRespawn,
    ForceFlatCamera,
    RotateCam,
    NoVerticalAim,
    CrashCamFOV,
    AllowCarDestroy,
    AllowCrashing,
    CrashRange,
    CrashComboTime,
    CrashAxisX,
    CrashAxisY,
    CrashAxisZ,
    WorldDamage,
    InputHandler,
    SteeringPower,
    SteeringSensitivity,
    MouseSensitivity,
    UnlimitedAmmo,
    LocalShadowQuality,
    UpCorrection,
    CrashTorque,
    WheelRadiusMultiplier,
    MergeSphereContacts,
    NoLineCollision,
    Count
};

class qzCar : public qzLightUtilityPartial,
              public qzPickupCar,
              public qzSurfaceCar,
              public qzSpeedCameraCar,
              public qzKillPlaneListener {
    QZ_CLASS(qzCar, qzLightUtilityPartial, QZ_ON(qzMessages::qzHumanInput, OnHumanInput),
             QZ_ON(qzMessages::qzHumanRender, OnHumanRender),
             QZ_ON(qzMessages::qzGameReset, DestroyViaEntity),
             QZ_ON(qzMessages::qzSceneAdd, OnSceneAdd), QZ_ON(qzMessages::qzSceneDel, OnSceneDel),
             QZ_ON(qzMessages::qzOrientationQuery, OnOrientation),
             QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry),
             QZ_ON(qzMessages::qzTargetMessage, OnTargetMessage),
             QZ_ON(qzMessages::qzRespawnMessage, OnRespawnMessage),
             QZ_ON(qzMessages::qzTurretTarget, OnTurretTarget),
             QZ_ON(qzMessages::qzTurretFire, OnTurretFire),
             QZ_ON(qzMessages::qzTurretAmmo, OnTurretAmmo), QZ_ON(qzMessages::qzUpdate, OnUpdate),
             QZ_ON(qzMessages::qzVisTest, OnVisTest), QZ_ON(qzMessages::qzPreRender, OnPreRender),
             QZ_ON(qzMessages::qzRender, OnRender),
             QZ_ON(qzMessages::qzCamOrientation, OnCamOrientation),
             QZ_ON(qzMessages::qzCamModeOverride, OnCamModeOverride),
             QZ_ON(qzMessages::qzCamMode, OnCamMode), QZ_ON(qzMessages::qzCamEdit, OnCamEdit),
             QZ_ON(qzMessages::qzCamSave, OnCamSave),
             QZ_ON(qzMessages::qzDamageMessage, OnDamageMessage),
             QZ_ON(qzMessages::qzExtDamageMessage, OnExtDamageMessage),
             QZ_ON(qzMessages::qzCollisionCull, OnCollisionCull),
             QZ_ON(qzMessages::qzContact, OnContact),
             QZ_ON(qzMessages::qzPhysicsForce, OnPhysicsForce),
             QZ_ON(qzMessages::qzBodyStep, OnBodyStep),
             QZ_ON(qzMessages::qzAddEntityListener, OnAddEntityListener),
             QZ_ON(qzMessages::qzDelEntityListener, OnDelEntityListener),
             QZ_ON(qzMessages::qzAddCheckpoint, OnAddCheckpoint),
             QZ_ON(qzMessages::qzDelCheckpoint, OnDelCheckpoint),
             QZ_ON(qzMessages::qzGetCheckpoint, OnGetCheckpoint),
             QZ_ON(qzMessages::qzCarInit, OnCarInit),
             QZ_ON(qzMessages::qzCarInputMessage, OnCarInput),
             QZ_ON(qzMessages::qzServerCarInputMessage, OnServerCarInput),
             QZ_ON(qzMessages::qzCarDataMessage, OnCarData),
             QZ_ON(qzMessages::qzComputeShadow, OnComputeShadow),
             QZ_ON(qzMessages::qzGetHUDData, OnGetHUDData),
             QZ_ON(qzMessages::qzActionMessage, OnActionMessage),
             QZ_ON(qzMessages::qzActionHitMessage, OnActionHitMessage))
public:
    static constexpr int kWheels = 4;
    static constexpr int kCornerSpheres = 3;
    static constexpr int kCrashLists = 6;
    static constexpr int kWeaponSlots = 7;

    struct Wheel {
        explicit Wheel(float radius) : sphere(radius) {}
        qzSphereGeometry sphere;
        qzVector3 restPosition;
        float suspensionFloor = -1.75f;
        float compression = 0.0f;
        float maxCompression = 0.25f;
        float spinAngle = 0.0f;
        float spinRate = 0.0f;
        qzVector3 lastPosition;
        float contactValue = 0.0f;
        int32_t skidMarksId = 0;  // the skid-mark entity the wheel lays its marks into, or 0
        float markTimer = 0.0f;
        qzVector3 lastMarkPoint;
        float narrowedX = 0.0f;
        // From the wheel's contact to the drawn wheel, in the body's frame (the drawn wheel's x is
        // scaled by the type's wheel position scale).
        qzVector3 markOffset;
    };

    class DamageObject;

    // Builds the members and sets the car up from the type (`Init`).
    qzCar(qzLevelMLP* level, qzCarType* type, const qzCarSetup& setup);
    // The same members, without the set-up; a derived class calls `Init` itself.
    qzCar();
    ~qzCar() override;

    void Init(qzLevelMLP* level, qzCarType* type, const qzCarSetup& setup);

    // Adds the car to the level's entity manager (a new id for 0) and places it; the respawn
    // handler's result.
    static int32_t Spawn(qzCar* car, const qzVector3& position, const qzQuaternion& rotation,
                         const qzVector3& velocity, int32_t id);

    void Respawn(bool full);
    void Kill(const qzDamageMessageInfo* damage);
    void UpdateDamageModel();
    void PlaceBody(const qzVector3& position, const qzQuaternion& rotation);
    void ScheduleRespawn(float delay) override;

    // What the world's pickups, contact surfaces, walls and kill plane ask of the car
    // (car_world_objects.cpp).
    void AddBoostFuel(float amount) override;
    void ForceBoost(float duration) override;
    void AddHealth(float amount) override;
    void AddAmmo(int32_t slot, int32_t rounds) override;
    void AddSpecialCharge(int32_t count) override;
    int32_t SurfaceWheelIndex(const qzGeometry* geometry) const override;
    uint8_t* SurfaceWheelFlags() override { return wheelTouch; }
    void SetSurfaceValues(const qzSurfaceValues& values) override;
    bool IsTrafficCar() const override { return trafficCar; }
    qzVector3 SpeedCameraPosition() override { return GetPosition(); }
    qzVector3 SpeedCameraVelocity() override { return GetLinearVel(); }
    void Photographed(const qzSpeedCameraRecord& record) override;
    void KnockedDownPole(float displayTime) override;
    // Lit when the light reaches the car's bounding sphere.
    void OnLightTest(qzLightTest* test) override;

    // Accessors.
    qzVector3 GetPosition();
    qzQuaternion GetQuaternion();
    qzVector3 GetLinearVel();
    qzEntity* GetDriver() const;
    // The animated driver figure (vehicles/car/car_camera.cpp), or null.
    qzEntity* GetRiderFigure() const;
    void RemoveFromScene();
    virtual void SetSpecial(qzCarSpecial* special);
    void ResetSpecials();
    // The special is going without the car's doing: the car no longer holds it.
    void ForgetSpecial(qzCarSpecial* special) {
        if (special_ == special) {
            special_ = nullptr;
        }
    }
    qzCarSpecial* GetSpecial() const { return special_; }
    qzCarBoost* GetBoost() const { return boost_.get(); }
    // Race position from the race's standings (vehicles/car/car_side_ram.cpp): true when it
    // changed; then the driver figure looks at the car now right behind.
    bool UpdateRacePosition();
    void LookAtCarBehind();
    // Starts the side-ram move for an applied input's side-ram bits (the left one wins).
    void ApplySideRamKeys(const qzCarInput& record);
    // The variable's value, or the fallback while it is undefined or set to nothing.
    float VariableFloat(qzCarVar variable, float fallback) const;
    int32_t VariableInt(qzCarVar variable, int32_t fallback) const;

    // Body placement: the chassis box's world transform, with the extras that exist.
    qzMatrix GetBodyMatrix(bool withLean, bool withExtras, bool halfLean);
    // A wheel's placement: base x (spin about x, steering of the front wheels, the rest position
    // raised by the suspension display value).
    qzMatrix GetWheelMatrix(const qzMatrix& base, int32_t wheel, bool spinAndSteer,
                            bool withPosition);
    // The eight world matrices and the effect variables of the current model.
    void UpdateEffects(float dt);
    // Engine layers, burnout and skid (car_sounds.cpp).
    void UpdateSounds(float dt, const qzVector3& position, const qzVector3& velocity);
    void UpdateCrashSounds(float dt);
    // Alive with at least three wheels touching within the wheel contact threshold.
    bool IsOnGround() const;

    // --- Driving (car_driving.cpp, car_driving_model.cpp, car_update.cpp, car_contacts.cpp,
    // car_network_records.cpp) ---
    // The mean over the wheels of the engine speed their road speed gives in the gear.
    float GetWheelEngineRpm(int32_t gearToTest);
    // The gear the automatic gearbox wants; the current one in the air or when destroyed.
    int32_t SelectGear(float bias);
    // The steering wish towards a world direction (beyond +-1 past full lock), and the steering
    // set from it; SteerTowards returns how far the wish exceeds full lock.
    float GetSteeringRatio(const qzVector3& direction);
    float SteerTowards(const qzVector3& direction);
    float GetSteerRangeFactor(const qzVector3& localVelocity);
    bool IsGroundedWithin(float seconds) const;
    void UpdateWheels(float dt, const qzMatrix& bodyMatrix, bool rollWithGround);
    // The body's rotation blended towards the target by t (levelled first when upright).
    qzQuaternion BlendedBodyRotation(float dt, const qzQuaternion& target, float t, bool upright);
    void UpdateBodyCollision(float dt);
    void UpdateCrash(float dt, const qzVector3& position, const qzQuaternion& rotation,
                     const qzVector3& localVelocity);
    // The body's velocity in the car's frame turned by the drift angle.
    qzVector3 GetLocalVelocity();
    // One step of the arcade driving model; `position`, `rotation` and `localVelocity` are the
    // frame of the update (turned by the drift angle) and are changed by the step.
    void DriveStep(float dt, qzVector3& position, qzQuaternion& rotation, qzVector3& localVelocity,
                   const qzVector3& localDeceleration);
    // The network state to the connections of the game's host (all others, or the owner's).
    void SendCarData(bool ownerOnly);
    void UpdateNetworkCopy(float dt);
    void UpdateTargeting(float dt);
    void AimTurrets();
    void ScoreNearMisses();
    void AddTargetCandidate(qzEntity* target, qzGeometry* geometry);
    // A crash counts when a player's camera is within "CrashRange" or in a ghost race.
    bool CrashIsSeen();
    void StartCrash(qzCar* otherCar);
    void MarkSkid(int32_t wheel, const qzContactInfo& contact, float speed);
    void DisableTurrets();
    // Damage as the car takes it: scaled by the game's damage table for cars (class 6).
    static float ScaleCarDamage(float amount, int32_t kind);
    // Sets an effect variable of the current model ("CopLight1", "HeadLight").
    void SendEffectVar(const char16_t* name, const char16_t* value);
    // One loose-part object for each door and loose node of the mesh (the current model's at
    // every model change); the list had before is destroyed.
    void BuildDamageObjects(qzStaticMesh& mesh);
    // The step of the loose parts (vehicles/car/car_damage_object.cpp).
    void UpdateDamageObjects(float dt, const qzVector3& localDeceleration);

    // Message handlers.
    void OnHumanInput(qzHumanInputInfo* info);
    void OnHumanRender() {}
    void OnPreRender() {}
    void OnSceneAdd(uint8_t* flag);
    void OnSceneDel(uint8_t* flag);
    void OnOrientation(qzCarPlacement* placement);
    void OnGetGeometry(qzGeometry** geometry);
    void OnTargetMessage(qzTargetMessageInfo* target);
    void OnRespawnMessage(qzRespawnMessageInfo* message);
    void OnTurretTarget(qzTurretTargetInfo* target);
    void OnTurretFire(qzTurretFireInfo* request);
    void OnTurretAmmo(qzTurretAmmoInfo* request);
    void OnUpdate(float* dt);
    void OnVisTest(qzVisTest* test);
    // Gives the level's shadow entity this car's shadow for a player's view.
    void FeedShadow();
    // The skin's shadow shader and texture, loaded once for either shadow entity.
    void LoadShadowResources(const qzCarSkin& skin);
    void ReleaseShadowResources();
    void OnRender(qzRender* request);
    void OnCamOrientation(qzCamOrientationRequest* request);
    void OnCamModeOverride(qzCamModeOverrideRequest* request);
    void OnCamMode(qzCamMode* mode);
    void OnCamEdit(qzCamEditRequest* request);
    void OnCamSave(uint8_t* flag);
    void OnDamageMessage(qzDamageMessageInfo* damage);
    // The record is a qzExtDamageMessageInfo (see car_messages.h); null is nothing.
    void OnExtDamageMessage(void* payload);
    void OnCollisionCull(qzCollisionInfo* info);
    void OnContact(qzContactInfo* contact);
    void OnPhysicsForce(qzPhysicsForceInfo* force);
    void OnBodyStep() {}
    void OnAddEntityListener(int32_t* id);
    void OnDelEntityListener(int32_t* id);
    void OnAddCheckpoint(int32_t* id);
    void OnDelCheckpoint(int32_t* id);
    void OnGetCheckpoint(int32_t* count);
    void OnCarInit(int32_t* id);
    void OnCarInput(qzCarInput* input);
    void OnServerCarInput(qzServerCarInput* input);
    void OnCarData(qzCarData* data);
    void OnComputeShadow(qzComputeShadow* pass);
    void OnGetHUDData(qzHUDDataInfo* record);
    void OnActionMessage(qzActionMessageInfo* action);
    // An action object's kind (0 spin, 1 delay, 2 steer block, 3 hit, 4 random steer) from a
    // source entity; the recent-source slot the source took, -1 when it is no car
    // (car_weapons.cpp).
    int32_t HandleAction(int32_t kind, int32_t source);
    // The weapon slot selected (its charge full; fired at once when it activates itself), the
    // selected slot fired, the vehicle type's unique special used.
    void SetWeapon(int32_t slot);
    void FireWeapon();
    void UseUniqueSpecial();
    // A local player's car: an entry of the level's player list holds its id.
    bool IsPlayerCar() const;
    // The slot used (0..2), or the other entity's type id when it is not a car.
    int32_t HandleActionHit(int32_t id);
    void OnActionHitMessage(int32_t* id) { HandleActionHit(*id); }

    qzLevelMLP* Level() const { return level_; }
    const qzCarType* Type() const { return type_; }
    qzPhysicsWorld* PhysicsWorld() const;
    qzBody& Body() { return body_; }
    qzBoxGeometry& ChassisBox() { return chassisBox_; }
    Wheel& WheelAt(int i) { return *wheels_[i]; }
    qzSphereGeometry& CornerSphere(int i) { return *corners_[i]; }
    qzSphereGeometry& BoundingSphere() { return boundingSphere_; }
    qzSphereGeometry& SensorSphere() { return sensorSphere_; }
    qzRayGeometry& SightRay() { return sightRay_; }
    const std::vector<std::unique_ptr<DamageObject>>& DamageObjects() const {
        return damageObjects_;
    }
    const std::vector<qzAdvancedMesh*>& DamageStages() const { return damageStages_; }
    qzAdvancedMesh* CurrentModel() const { return currentModel_; }
    // The turrets of the current model, in node order.
    const std::vector<qzEntity*>& Turrets() const { return turrets_; }
    // Find, then fire: the turret of the mask's group that has waited longest is sent the
    // request (mask 0: any turret with a weapon); whether it fired.
    bool FireLongestWaitingTurret(qzTurretFireInfo& request);
    // Hands every turret's weapon the damage multiplier.
    void SendTurretSetDamageMult(float multiplier);
    const std::vector<int32_t>& Listeners() const { return listeners_; }
    const std::vector<int32_t>& Checkpoints() const { return checkpoints_; }
    // The race rules clear the list of a car that has finished.
    void ClearCheckpoints() { checkpoints_.clear(); }
    qzShaderVarSet& Materials() { return materials_; }
    qzTexture* PlateTexture() const { return plateTexture_; }

    // Driving state.
    float throttle = 0.0f;
    float brake = 0.0f;
    float steering = 0.0f;
    int32_t gear = 0;
    float handbrake = 0.0f;
    bool directSteering = true;
    bool computerDriven = true;
    // A player's car that TestAutoPilot's race driver steers: its input is not recorded.
    uint8_t autoPiloted = 0;
    const void* ghost = nullptr;  // the recorded run attached to the car, not owned
    bool acceptsInput = true;
    bool headlights = true;
    float engineSpeed = 0.0f;
    float engineSpeedToSend = 0.0f;
    float pedal = 0.0f;
    float wheelAngleLeft = 0.0f;
    float wheelAngleRight = 0.0f;
    float driftAngle = 0.0f;
    float grip = 1.0f;
    float slideAmount = 0.0f;
    qzVector3 previousLocalVelocity;
    float pitchLean = 0.0f;
    float rollLean = 0.0f;

    // Health and state.
    float airTime = 0.0f;
    uint32_t flags = 1;
    float health = 0.0f;
    float maxHealth = 0.0f;
    bool invulnerable = false;
    bool respawnPending = false;
    float crashSoundDamage = 0.0f;
    float crashSoundTimer = 0.0f;
    float timeSinceScoring = 1000.0f;
    bool visible = false;
    float priority = 0.0f;
    int32_t passedCheckpoints = 0;
    int32_t racePosition = 9999;
    float raceRankFactor = 1.0f;  // the race rules' 1 - place / racers (0 when out)
    float topSpeed = 0.0f;

    float hornTimer = 0.0f;
    int32_t ammo[3] = {0, 0, 0};
    int32_t aim = 0;

    float deadTimer = 0.0f;
    float tippedTimer = 0.0f;
    float respawnCountdown = 0.0f;
    // Set when the car falls into water, cleared when it is back on the road: it splashes once.
    bool inWater = false;
    qzSharedString name;
    bool trafficCar = false;
    float enginePowerFactor = 1.0f;
    int32_t ownerConnection = 0;

    qzCarInput input;
    qzVector3 lastLivingPosition;
    qzQuaternion lastLivingRotation;
    qzCarSetup setup;

    float jumpTimer = 0.0f;
    float score = 0.0f;
    int32_t nearMisses = 0;
    int32_t jumps = 0;
    int32_t lastPoints = -35;
    float comboTimer = 0.0f;
    float scoreColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};

    bool twoWheeler = false;
    bool riderOn = true;
    int32_t driverId = 0;
    int32_t riderFigureId = 0;  // the animated driver figure's entity, 0 without one
    float lightFades[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // head, brake, real brake, rear
    int32_t playerIndex = 0;
    float settleCounter = 0.0f;
    float crashTimer = 0.0f;
    int32_t creditedCarId = 0;
    float raceParameters[7] = {0, 0, 0, 0, 0, 0, 1.0f};
    float pickupTimers[5] = {0, 0, 0, 0, 0};

    float ramTimer = 0.0f;
    std::unique_ptr<qzCarSideRam> sideRam;  // made at scene add
    float spinValue = 0.0f;
    int32_t skinIndex = 0;
    int32_t actionHitIds[3] = {0, 0, 0};
    float actionHitTimers[3] = {0, 0, 0};
    float wheelContactThreshold = 0.15f;
    int32_t specialCharge = 0;
    float specialFlash = 0.0f;
    // The last speed camera's penalty, how often cameras flashed the car, and the poles it
    // knocked down in a ghost race with how long that count still shows.
    qzSpeedCameraRecord speedCameraRecord;
    int32_t speedCameraFlashes = 0;
    int32_t knockedPoles = 0;
    float knockedPoleTime = 0.0f;
    float specialCooldown = 0.0f;
    int32_t selectedWeapon = -1;
    float weaponCharges[kWeaponSlots] = {};
    float weaponTimer = 0.0f;
    int32_t lastFiredWeapon = -1;
    float skinColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    int32_t skinValue = 0;

    // Sounds (null without an audio device).
    qzTimeScale timeScale;
    qzSound* burnoutSound = nullptr;
    qzSound* skidSound = nullptr;
    qzSound* gearSound = nullptr;
    std::array<std::vector<qzSound*>, kCrashLists> crashSounds;
    std::vector<qzSound*> engineSounds;

    // Driving state (the update, the driving model, the contacts and the network).
    struct NearMiss {
        int32_t carId = 0;
        qzVector3 velocity;
        bool isNew = false;
        bool ignored = false;
    };
    struct TargetCandidate {
        int32_t id = 0;
        float priority = 0.0f;
        float answer = 0.0f;
        float alignment = 0.0f;
        qzVector3 predicted;
        qzVector3 position;
    };
    float drivingTime = 0.0f;
    float smoothedTorque = 0.0f;
    // Per-frame surface overrides, reset at the end of every update.
    uint8_t wheelTouch[kWheels] = {0, 0, 0, 0};
    float velocityDamping = 0.0f;
    float slideGain = 0.0f;
    float steeringResponse = 100000.0f;
    float steeringTorqueFactor = 1.0f;
    float surfaceOverride = 0.0f;
    bool onGround = false;
    bool planted = false;
    bool driverActive = true;
    bool inputReceived = false;
    float positionFactor = 1.0f;
    float forceFactor = 1.0f;
    qzVector3 localVelocity;
    qzVector3 smoothedLocalVelocity;
    qzVector3 impactVector;
    qzVector3 positionError;
    qzQuaternion orientationError;
    float sendTimers[2] = {0.0f, 0.0f};
    float searchTimer = 0.0f;
    std::vector<TargetCandidate> candidates;
    TargetCandidate lockedTarget;
    int32_t lockedTargetId = 0;
    std::vector<NearMiss> nearMissRecords;
    qzVector3 crashAxis{0.0f, 0.0f, -1.0f};
    int32_t crashCombo = 0;
    float crashComboTimer = 0.0f;
    float flashes[5] = {0, 0, 0, 0, 0};
    float shownFlashes[5] = {0, 0, 0, 0, 0};
    float shownSpin = 0.0f;
    float delayTimer = 0.0f;
    float steerJoltTimer = 0.0f;
    float steerJoltValue = 0.0f;
    float wobbleTimer = 0.0f;
    float wobblePhase = 0.0f;
    float hitTimer = 0.0f;
    float recentSourceTimers[3] = {0, 0, 0};
    int32_t recentSourceIds[3] = {0, 0, 0};
    float damageShake = 0.0f;
    float collisionShake = 0.0f;
    float wheelie = 0.0f;
    float twoWheelerLean = 0.0f;
    bool riderCanFall = false;
    qzVector3 previousBodyVelocity;
    qzQuaternion aimRotation;
    qzCarData lastSentCarData;  // what SendCarData packed last
    bool lastSentToOwner = false;
    bool sightRayHit = false;

private:
    void BuildMembers();
    void TakeVariables();
    void BuildGeometries();
    void LoadSounds();
    void ReleaseSounds();
    void RenderPlate();
    void BuildDamageStages();
    void DestroyDamageObjects();
    void DestroySpecial();
    bool CornerSpheresInWorld() const;
    qzEntityManager* Manager() const;
    // The "Ufo" special: a saucer over the racer it picks (vehicles/car/ufo_maker.h).
    void LaunchSpecialUfo();

    qzLevelMLP* level_ = nullptr;
    qzCarType* type_ = nullptr;
    qzShaderVarSet materials_;
    std::vector<qzAdvancedMesh*> damageStages_;  // owned
    qzAdvancedMesh* currentModel_ = nullptr;
    std::vector<qzStaticMesh*> staticMeshes_;  // owned
    qzTexture* iconTexture_ = nullptr;
    qzTexture* plateTexture_ = nullptr;  // owned
    qzShaderInstance* plateShader_ = nullptr;
    qzTexture* skinTexture_ = nullptr;
    // The skin's ground-shadow shader and texture, loaded at the first shadow fed (owned), and
    // the shadow entity fed last.
    qzShaderInstance* shadowShader_ = nullptr;
    qzTexture* shadowTexture_ = nullptr;
    bool shadowLoaded_ = false;
    int32_t shadowEntityId_ = 0;

    qzBoxGeometry chassisBox_{{1.0f, 1.0f, 1.0f}};
    std::array<std::unique_ptr<qzSphereGeometry>, kCornerSpheres> corners_;
    std::array<std::unique_ptr<Wheel>, kWheels> wheels_;
    qzBody body_;
    qzSphereGeometry boundingSphere_{1.0f};
    qzSphereGeometry sensorSphere_{1.0f};
    qzRayGeometry sightRay_{1.0f};
    std::vector<int32_t> checkpoints_;
    std::vector<int32_t> listeners_;
    std::vector<qzEntity*> turrets_;  // the current model's turret entities; not owned

    qzCarSpecial* special_ = nullptr;  // attached; owned by the manager once added
    std::unique_ptr<qzCarBoost> boost_;
    std::vector<std::unique_ptr<DamageObject>> damageObjects_;
    std::array<qzVariable*, static_cast<size_t>(qzCarVar::Count)> variables_{};
    bool inScene_ = false;
    bool modelsClassified_ = false;
};

// The kinds of a car model's nodes by name (letter case ignored, by prefix): "WHEEL_1" ..
// "WHEEL_4" give 1 .. 4, "DAMAGE_DOOR" a door, "DAMAGE_" a loose part, "FAKEWHEEL_1" 7,
// "FAKEWHEEL_" 8, "REAL" 9, a name beginning with weapon j's "ShowObject" kCarNodeWeapon + j;
// anything else 0.
constexpr int32_t kCarNodeDoor = 5;
constexpr int32_t kCarNodeLoosePart = 6;
constexpr int32_t kCarNodeWeapon = 100;
int32_t ClassifyCarNode(const qzSharedString& name, const qzCarType& type);

// An engine sound layer's volume at x (engine speed, or road speed for a layer of type non-0):
// its start and end ramps, raised to "SoundPower", times the throttle response and the layer's
// volume scale; and its pitch, from "PitchStart" to "PitchEnd" across the layer's range.
struct qzCarEngineSound;
float EngineLayerVolume(const qzCarEngineSound& layer, float x, float soundPower, float throttle);
float EngineLayerPitch(const qzCarEngineSound& layer, float x);
// The crash-sound list for the damage gathered: 5 above 100, 4 above 75, 3 above 50, 2 above
// 25, 1 above 10, else 0.
int32_t CrashSoundLevel(float damage);

// A door or loose part of the car's current model: it swings about its hinge, takes knocks
// at its stops and falls off when its hit points are gone. A door has a small sphere in the
// physics world whose contacts push it. The object owns its sphere; it lives behind a pointer
// in the car's list, so the sphere's owner link never moves.
class qzCar::DamageObject : public qzEntity {
    QZ_CLASS_NAMED(DamageObject, qzEntity, "qzCar::DamageObject",
                   QZ_ON(qzMessages::qzContact, OnContact))
public:
    DamageObject() = default;
    ~DamageObject() override;

    // Sets the object up for a node: a door (hinge about y, 2 hit points, a sphere of radius 1
    // at the pivot in `world`) or another part (hinge about x, 0.5 hit points). The swing range
    // follows the sign of the pivot offset (x for a door, minus z for another part).
    void SetUp(qzCar* owner, int32_t node, const qzVector3& nodePosition,
               const qzQuaternion& nodeRotation, const qzVector3& pivotOffset, bool door,
               qzPhysicsWorld* world);
    void Step(float dt, const qzVector3& localDeceleration);
    void OnContact(qzContactInfo* contact);
    bool FallenOff() const { return hitPoints <= 0.0f; }

    qzCar* car = nullptr;
    int32_t nodeIndex = 0;
    qzVector3 worldPosition;
    qzQuaternion worldRotation;
    qzVector3 velocity;
    qzQuaternion restRotation;
    qzVector3 hingeAxis;
    float angle = 0.0f;
    float angularVelocity = 0.0f;
    float minAngle = 0.0f;
    float maxAngle = 0.0f;
    float restAngle = 0.0f;
    bool isDoor = false;
    float hitPoints = 0.0f;
    std::unique_ptr<qzSphereGeometry> hingeSphere;
};

// Installs the cars' answer to the water (vehicles/car/car_water.cpp): splash and respawn for
// cars, drowning for other damageable bodies.
void RegisterCarWaterContact();
// Installs the cars' answer to the cube reflection (vehicles/car/car_reflection.cpp): the cube
// sits above a player's car.
void RegisterCarReflectionSubjects();
