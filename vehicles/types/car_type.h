// Vehicle types: everything that cars of one kind share.
//
// A `qzCarType` holds the drivetrain and physics settings, the sound settings, the statistics
// the menus show, the chassis models with their damage ranges, skins, exchangeable parts,
// decal slots, camera settings, the points taken from the model (lights, wheels, driver seat),
// the specials and the weapons. It is read from two files of the data tree:
//
//     "Vehicles\<name>.QZC"             the cache file: numbers (vehicles/types/car_type_cache.cpp)
//     "Vehicles\<name>\Properties.XML"  the description file: the rest (car_type_xml.cpp)
//
// and completed from its first chassis model the first time a car or the garage prepares it
// (`ResolveModelNodes`, car_type_model.cpp). The drivetrain turns gear ratios, the differential,
// the transmission efficiency and the torque curve into engine speeds, torques and forces
// (car_type_drivetrain.cpp). Types live in the vehicle catalogue (vehicles/types/
// car_catalogue.h) for the life of the process; cars and menus name a type by its index there.
//
// Units: lengths are world units, 20 to the metre as the world's gravity has them (a car is
// about 90 units long, its wheels about 8 units in radius), speeds world units per second,
// engine speeds rpm. The drivetrain's fixed factors are older than that scale: its wheel factor
// turns speed into wheel turns as if the wheel's radius were 4.4 units, and the display speed
// (speed x 0.36) reads as km/h at 10 units to the metre, twice the true figure here. They are
// kept as they are, since the menus' figures and every type's tuning rest on them.
//
// Decisions:
// - Gear g (-1 reverse, 0 neutral, 1 to the forward gear count) uses the ratio entry g + 1; an
//   entry that does not exist reads as ratio 0 (no drive), and an empty torque curve as torque
//   0, so no operation reads outside its lists.
// - A type the driving model would divide by zero with is unusable (`WhyUnusable`: mass,
//   differential ratio, transmission efficiency or ram timer not above 0, or no torque sample);
//   the catalogue leaves such a type out with a console line.
// - Textures and shader instances the description file names are loaded only when a video
//   device exists (none in the dedicated server) and are owned by the type.
//
// Main thread only, except that the catalogue is built under its lock.
#pragma once

#include "foundation/math/matrix.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "vehicles/types/cam_mode.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzMesh;
class qzTexture;
class qzShaderInstance;
class qzVideo;
struct qzCarSetup;

struct qzCarSkin {
    qzSharedString name;
    float menuColour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float shadowColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    qzSharedString shadowTexture = u"CarShadow.QZT";
    qzSharedString shadowShader = u"qzCarShadow.QZS";
    int32_t shadowStyle = 0;  // name id of the style's text
    float shadowWidth = 2.26875f;
    float shadowLength = 2.2f;
};

struct qzCarPartOption {
    int32_t number = 0;
    qzSharedString submesh;  // the submesh this option shows
};

struct qzCarPartGroup {
    int32_t number = 0;
    std::vector<qzCarPartOption> options;
};

struct qzCarDecalVariation {
    qzCarDecalVariation();
    ~qzCarDecalVariation();
    qzCarDecalVariation(qzCarDecalVariation&&) noexcept;
    qzCarDecalVariation& operator=(qzCarDecalVariation&&) noexcept;

    int32_t number = 0;
    std::unique_ptr<qzTexture> texture;
    std::unique_ptr<qzShaderInstance> shader;
};

struct qzCarDecalSlot {
    int32_t number = 0;
    qzSharedString reference;
    float aspect = 0.0f;
    std::vector<qzCarDecalVariation> variations;
};

struct qzCarChassisModel {
    qzSharedString path;
    float minHP = 0.0f;
    float maxHP = 1.0f;
};

struct qzCarEngineSound {
    qzSharedString fileName;
    int32_t type = 0;
    float startRpm0 = 0.0f;
    float startRpm1 = 0.0f;
    float endRpm0 = 0.0f;
    float endRpm1 = 0.0f;
    float volume = 0.0f;
    float pitchStart = 0.0f;
    float pitchEnd = 0.0f;
    float volumeWeight = 0.0f;
    float volumeScale = 0.0f;
    float accelScale = 0.0f;
};

struct qzCarEffectPair {
    qzSharedString attachedEffect;
    qzSharedString effect;
};

struct qzCarWeapon {
    qzCarEffectPair effects;
    qzSharedString showObject;
    float autoActivate = 0.0f;
    float visibleTime = 0.0f;
    float chances[4] = {};
};

struct qzCarLightPoint {
    qzVector3 position;
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

struct qzCarPoliceLight {
    qzVector3 position;
    float length = 0.0f;
    int32_t colour = 0;  // 0 red, 1 blue
};

// The garage statistics: a full-throttle run from standstill, step by step.
struct qzGarageStatistics {
    static constexpr int kSteps = 3375;
    float times[3] = {-1.0f, -1.0f, -1.0f};  // to display speed 100, 160, 250; -1: never
    float finalSpeed = 0.0f;                 // display speed after the last step
    float speeds[kSteps] = {};               // internal unit, after each step
    float forces[kSteps] = {};
};

struct qzPerformanceEstimate {
    float times[3] = {-1.0f, -1.0f, -1.0f};
    float finalSpeed = 0.0f;
};

class qzCarType {
public:
    static constexpr uint32_t kCacheVersion = 14;
    static constexpr int kWheels = 4;

    qzCarType();
    ~qzCarType();
    qzCarType(const qzCarType&) = delete;
    qzCarType& operator=(const qzCarType&) = delete;

    // --- Files ---
    // Reads "Vehicles\<fileName>" (the name as listed, with ".QZC"), then the description file.
    void LoadBinary(const qzSharedString& fileName);
    // The same from bytes in memory; `fileName` names the type and the console lines.
    void LoadBinaryBytes(const qzSharedString& fileName, const std::vector<uint8_t>& bytes);
    // Writes "Vehicles\<name>.QZC" in the newest version; false (with a console line) when the
    // file could not be written.
    bool SaveBinary() const;
    std::vector<uint8_t> CacheBytes() const;
    // Reads "Vehicles\<name>\Properties.XML" over the type (car_type_xml.cpp).
    void LoadXml();
    // The same from text in memory; `path` names the file in console lines.
    void LoadXmlText(const qzSharedString& path, const char* text, int32_t length);
    // The parser's start-element handler: attributes alternate names and values, null-ended.
    void OnXmlElement(const char* element, const char** attributes);
    // Writes the placements of the first eight cameras to "Vehicles\<name>\1.CAM" .. "8.CAM";
    // a type with fewer cameras writes the ones it has. False when a file failed.
    bool SaveCameras() const;

    // Why the driving model cannot use the type ("mass is not above 0", "torque curve is
    // empty"...), or null when it can: it divides by these fields.
    const char16_t* WhyUnusable() const;

    // --- Model preparation (car_type_model.cpp) ---
    void ResolveModelNodes(const qzMesh& mesh);
    void RecomputeBounds();
    // The same from a given mesh instead of loading the first chassis model (the once-flag
    // still applies); the editor and the tests use it.
    void RecomputeBoundsFrom(const qzMesh& mesh);
    void ApplySetupParts(qzMesh& mesh, const qzCarSetup& setup) const;
    void ApplyPartVariations(qzMesh& mesh, const std::vector<int32_t>& selections) const;
    // Hides every submesh whose name begins with "BOOST", then draws the mesh.
    void MarkBoostNodes(const qzMatrix& world, int32_t passIndex, uint32_t passId,
                        qzMesh& mesh) const;

    // --- Drivetrain (car_type_drivetrain.cpp) ---
    float GearRatio(int32_t gear) const;
    float GetEngineRpm(float speed, int32_t gear, float factor) const;
    float GetTorque(float rpm) const;
    float GetWheelTorque(float a, int32_t gear, float b) const;
    float GetDriveForce(float x, int32_t gear, float y, float z) const;
    int32_t ChooseGear(float hysteresis, float speed, float factor) const;
    float GetTargetRpm(float base, bool isSigned, float throttle, float scale) const;
    qzVector3 GetResistance(const qzVector3& velocity, float extraDrag, bool rolling) const;
    void SimulateAccelerationCurve(const qzCarSetup& setup, qzGarageStatistics& record) const;
    qzPerformanceEstimate EstimatePerformance(const qzCarSetup& setup) const;

    // --- Identity ---
    int32_t nameId = 0;
    qzSharedString name;

    // --- Specials (description file) ---
    float hitpointsScale = 0.0f;
    qzSharedString uniqueActionType;
    float uniqueTimer = 0.0f;
    float uniqueCantUseTimer = 0.0f;
    float forwardRamForce = 0.0f;
    int32_t forwardRamDisablesSteering = 0;
    qzSharedString slickShader;
    qzSharedString slickTexture;
    qzVector3 slickSize;
    qzSharedString slipMeshFile;
    float ramForce = 0.0f;
    float ramTimer = 0.0f;
    float ramMinSpeed = 0.0f;
    float ramRotation = 0.0f;
    float ramDelay = 0.0f;
    float uniqueRamForce = 0.0f;
    float uniqueRamDuration = 0.0f;
    float uniqueRamSteerMultiplier = 0.0f;
    float uniqueRamDamageMultiplier = 0.0f;
    int32_t uniqueRamAction = -1;  // 0 Ram, 2 Slick, 4 Slip, 5 Delay
    float jumpForce = 0.0f;
    float jumpTimer = 0.0f;
    float cantJumpTimer = 0.0f;
    float comboTimer = 0.0f;
    float comboCollisionSpeed = 0.0f;
    float crashSpeed = 200.0f;
    float crashRotations = 1.0f;
    float crashSpeedDecrease = 0.01f;
    float crashRotationSpeed = 2.0f;

    // --- Drivetrain and physics (cache file) ---
    int32_t forwardGearCount = 0;
    std::vector<float> gearRatios;  // reverse, neutral, forward gears 1..n
    float differentialRatio = 0.0f;
    float transmissionEfficiency = 0.0f;
    std::vector<float> torqueCurve;  // every 500 rpm from 0
    float torqueScale = 0.0f;
    float rollFriction = 0.0f;
    float aeroFriction = 0.0f;
    float rotationalFriction = 0.0f;
    float reserved = 0.0f;
    float mass = 0.0f;
    float brakePower = 0.0f;
    float suspensionERP = 0.0f;
    float suspensionCFM = 0.0f;
    float steeringAngle = 0.0f;
    float collisionERP = 0.0f;
    float collisionCFM = 0.0f;
    float trafficMultiplier = 0.0f;
    float parkedMultiplier = 0.0f;

    // --- Looks (description file) ---
    qzSharedString hudIcon;
    std::vector<qzCarSkin> skins;
    std::vector<qzCarPartGroup> partGroups;
    std::vector<qzCarDecalSlot> decalSlots;

    // --- Geometry (cache file or model) ---
    qzVector3 bodyBoxCentre;
    qzVector3 bodyBoxHalfSize;
    qzVector3 wheelPositions[kWheels];
    float wheelRadii[kWheels] = {};
    qzVector3 firstAxleMidpoint;
    qzVector3 secondAxleMidpoint;
    qzVector3 axleCentre;

    // --- Sounds ---
    float accel1PitchRpm = 0.0f;
    float accel2PitchRpm = 0.0f;
    float accel2MinRpm = 0.0f;
    float accel2MaxRpm = 0.0f;
    float accel2MinVolume = 0.0f;
    float accel2MaxVolume = 0.0f;
    float burnoutSpeed1 = 0.0f;
    float burnoutSpeed2 = 0.0f;
    float burnoutVolume1 = 0.0f;
    float burnoutVolume2 = 0.0f;
    // Minimum and maximum distances: burnout, skid, gear switch, engine, crash, horn.
    float soundDistances[12] = {100, 2500, 100, 500, 100, 250, 100, 2500, 100, 500, 100, 500};

    // --- Statistics (cache file) ---
    float time0To100 = 0.0f;
    float time0To160 = 0.0f;
    float topSpeed = 0.0f;
    float weight = 0.0f;
    int32_t vehicleClass = 0;

    // --- Model points ---
    std::vector<qzCarLightPoint> headlights;
    std::vector<qzCarLightPoint> brakeLights;
    std::vector<qzCarLightPoint> rearLights;
    std::vector<qzCarLightPoint> thirdBrakeLights;
    std::vector<qzCarPoliceLight> policeLights;
    std::vector<qzVector3> trailPoints;

    std::vector<qzCamMode> cameras;

    // --- Motion blur (cache file) ---
    float blurSpeed1 = 0.0f;
    float blurSpeed2 = 0.0f;
    float blurAmount1 = 0.0f;
    float blurAmount2 = 0.0f;
    float boostBlurAdd = 0.0f;
    float boostBlurScale = 0.0f;

    bool nodesResolved = false;
    bool boundsComputed = false;

    float driftStartVelocity = 0.0f;
    float driftVelocityRange = 0.0f;
    float driftDamper = 0.0f;

    qzVector3 driverSeat;
    bool hasDriverSeat = false;

    // Fake steer: Mult0, Mult1, LerpF0, LerpF1, LerpR0, LerpR1, Vel0, Vel1, Pow0, Pow1, FinalLerp.
    float fakeSteer[11] = {};
    float rollFix = 0.0f;
    float airControl = 0.0f;
    float airForce = 0.0f;
    float accelBrakeSuspension = 1.0f;
    float steerSuspension = 1.0f;
    qzSharedString imageName = u"Missing.QZT";
    std::vector<qzCarEngineSound> engineSounds;
    std::vector<qzCarChassisModel> chassisModels;

    int32_t specialRequired = 0;
    int32_t specialCost = 0;
    float specialRechargeTime = 0.0f;
    int32_t specialActionKind = -1;  // 0 Ram, 1 Fart, 2 Slick, 3 Ufo, 4 Slip
    qzCarEffectPair specialEffects;
    std::vector<qzCarWeapon> weapons;
    qzVector3 spinAxisMin;
    qzVector3 spinAxisMax;
    float spinSpeed = 0.0f;
    qzCarEffectPair spinEffects;
    float delayForce = 0.0f;
    qzCarEffectPair delayEffects;
    qzCarEffectPair steerBlockEffects;
    qzCarEffectPair randomSteerEffects;
    float ufoHeightAdd = 0.0f;
    float ufoHeightMul = 0.0f;
    float ufoMoveTime = 0.0f;
    float ufoHangTime = 0.0f;
    float ufoLifetime = 0.0f;
    qzCarEffectPair hitEffects;
    float hitTime = 0.0f;
    qzSharedString hornSound = u"Vehicles\\Horn.WAV";
    float wheelPositionScale = 1.0f;
    std::unique_ptr<qzTexture> hitTexture;

private:
    // Normalises each weapon chance column to sum 1 over the weapons.
    void NormaliseWeaponChances();
};

// The name id of a vehicle or character type name: the byte hash (seed 0) of its UTF-16 bytes;
// 0 for an empty name.
int32_t TypeNameId(const qzSharedString& name);
// Blends a to b by clamp(3 t, 0, 1).
float BlendClamped(float a, float b, float t);
// The video device that resources of the description file are loaded on; null without one.
qzVideo* VehicleVideoDevice();
