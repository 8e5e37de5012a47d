// The turret: turning, its keys, the mask rule, find and fire, the host's fire records, stacked
// turrets, the turret list of a model, and a car that fires its model's turret.
#include "weapons/turret.h"

#include "app/engine.h"
#include "app/window.h"
#include "foundation/entity_manager.h"
#include "foundation/math/scalar.h"
#include "model/mesh/mesh_services.h"
#include "model/physics/physics_world.h"
#include "platform/d3d/direct3d.h"
#include "scene/game_context.h"
#include "tests/log_capture.h"
#include "tests/vehicles/demo_track_fixture.h"
#include "vehicles/car/car.h"
#include "video/d3d9/d3d9_video.h"
#include "video/sprite_renderer.h"
#include "weapons/registration.h"
#include "weapons/tank_cannon.h"
#include "weapons/weapon_kinds.h"
#include "world/objects/damage_messages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kDeg = kPi / 180.0f;

// Ids start at 0x20000, well away from the made-up target id 77 that the mask test sends.
class TestManager : public qzEntityManager {
public:
    TestManager() { SetNextId(0x20000); }
    int32_t NewId() override { return TakeNextId(); }
};

// A weapon that counts what it is sent and reports `fires` as its fired flag.
class qzStandInGun : public qzEntity {
    QZ_CLASS(qzStandInGun, qzEntity, QZ_ON(qzMessages::qzTurretFire, OnFire),
             QZ_ON(qzMessages::qzTurretTarget, OnTarget),
             QZ_ON(qzMessages::qzTurretSetDamageMult, OnDamageMult))
public:
    // The constructor and destructor keep `alive` in balance. The fixtures expect it back at 0
    // after their managers are released, so a turret that fails to destroy its weapon fails the
    // test.
    qzStandInGun() { ++alive; }
    ~qzStandInGun() override { --alive; }
    void OnFire(qzTurretFireInfo* record) {
        ++shots;
        // Copied before the flag is written, so `last` holds the record exactly as the turret
        // delivered it.
        last = *record;
        record->fired = fires;
    }
    void OnTarget(qzTurretTargetInfo* record) { target = record->target; }
    void OnDamageMult(float* value) { multiplier = *value; }

    static inline int alive = 0;
    static inline uint8_t fires = 1;
    int shots = 0;
    qzTurretFireInfo last;
    int32_t target = 0;
    float multiplier = 1.0f;
};

// Has the signature a weapon kind is registered with. The setup is ignored, so the gun knows
// neither its carrier nor its keys.
qzEntity* MakeStandInGun(const qzWeaponSetup&) {
    return new qzStandInGun;
}

// Something to aim at: answers where it is.
class qzAimPoint : public qzEntity {
    QZ_CLASS(qzAimPoint, qzEntity, QZ_ON(qzMessages::qzTargetMessage, OnTarget))
public:
    // Fills in the position alone; the other fields keep what the asker put there, so the turret
    // aims at the point itself.
    void OnTarget(qzTargetMessageInfo* answer) { answer->position = position; }
    qzVector3 position;
};

// A carrier that answers the turrets' ammunition question.
class qzAmmoCarrier : public qzEntity {
    QZ_CLASS(qzAmmoCarrier, qzEntity, QZ_ON(qzMessages::qzTurretAmmo, OnAmmo))
public:
    // Gives the same count for whatever group is asked, and keeps the mask so that a test can tell
    // which group the question was for, or that none was asked.
    void OnAmmo(qzTurretAmmoInfo* request) {
        lastMask = request->mask;
        request->count = count;
    }
    int32_t count = 5;
    uint32_t lastMask = 0;
};

// Turrets on their own, without a car or a video device. A turret passed through `Add` belongs to
// the manager and goes with it; one that is only made belongs to the test, which holds it in a
// `unique_ptr`.
class Turrets : public ::testing::Test {
protected:
    void SetUp() override {
        // The kind must be known before a turret is made, since the turret looks up its WEAPON
        // value while it is set up. Under this name the tests get the counting gun instead of a
        // real rocket pod.
        RegisterWeaponKind(u"qzRocket", MakeStandInGun);
        qzStandInGun::fires = 1;
    }
    void TearDown() override {
        // Releasing the manager destroys the turrets and with them their guns, so the count is
        // checked last. The submeshes are members of the fixture and outlive this call, so a
        // turret's submesh pointer stays valid until the turret is gone.
        manager->Release();
        ClearWeaponKinds();
        EXPECT_EQ(qzStandInGun::alive, 0);
    }

    // A turret made from a properties text, on its own submesh at `at`.
    qzTurret* Make(const char16_t* text, const qzVector3& at = {}, const char16_t* name = u"Gun") {
        // The turret keeps a raw pointer to its submesh. Each submesh has its own allocation, so
        // the vector may grow and move its elements without moving the submesh itself.
        auto submesh = std::make_unique<qzSubmesh>();
        submesh->name = name;
        submesh->position = at;
        auto* turret = new qzTurret;
        turret->Init(submesh.get(), qzPropertyList(text, u""));
        // No mesh is named here, unlike in the stacked turret test, so these turrets have no list
        // in which to look for a parent.
        qzInitMeshEntityMsg init;
        SendMessageTo(turret, qzMessages::qzInitMeshEntity, &init);
        submeshes.push_back(std::move(submesh));
        return turret;
    }
    qzTurret* Add(qzTurret* turret) {
        manager->AddEntity(turret);
        return turret;
    }
    // The cast is unchecked: it holds only where the turret's WEAPON kind was registered with
    // `MakeStandInGun`. A turret without a weapon gives null.
    static qzStandInGun* Gun(qzTurret* turret) {
        return static_cast<qzStandInGun*>(turret->Weapon());
    }
    // Sent straight to one turret instead of broadcast, so time passes for that turret alone and
    // the others keep their idle times and angles.
    static void Update(qzTurret* turret, float dt) {
        SendMessageTo(turret, qzMessages::qzFinalUpdate, &dt);
    }

    TestManager* manager = new TestManager;  // released, with what it holds, at the end
    std::vector<std::unique_ptr<qzSubmesh>> submeshes;
};

// Angles and step are in radians. In the sixth case the plain difference is 3 - (-3) = 6, more
// than half a turn, so the short way is 6 - 6.283 = -0.283. The step cuts that to -0.1, and -3 -
// 0.1 gives -3.1.
TEST(TurnTowards, TurnsTheShortWayWithinTheStep) {
    struct Case {
        float target, current, step, expected;
    } cases[] = {
        {-3.0f, 3.0f, 1.0f, -3.0f},    // through pi: 3.28 wraps to about -3.0
        {-3.0f, 3.0f, 1e11f, -3.0f},   // unlimited: lands on the target
        {1.0f, 0.0f, 0.25f, 0.25f},    // limited
        {-1.0f, 0.0f, 0.25f, -0.25f},  // limited the other way
        {0.5f, 0.25f, 1.0f, 0.5f},     // within the step
        {3.0f, -3.0f, 0.1f, -3.1f},    // through -pi the other way, limited
        {0.0f, 0.0f, 0.0f, 0.0f},      // no step, no turn
        {1.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(TurnTowards(c.target, c.current, c.step), c.expected, 1e-4f)
            << c.target << " from " << c.current << " by " << c.step;
    }
}

// The product with the true square root is 1 for an exact result, so the tolerance is a relative
// error and means the same for 0.01 as for a million.
TEST(FastInverseSqrt, IsCloseToTheTrueValue) {
    for (float x : {0.01f, 1.0f, 2.0f, 100.0f, 1e6f}) {
        EXPECT_NEAR(FastInverseSqrt(x) * std::sqrt(x), 1.0f, 1e-5f) << x;
    }
}

// The table is in degrees and the comparison converts it. LIMITX and LIMITY give a range symmetric
// about 0, and the first case shows LIMITX 30 winning over the MINX and MAXX beside it. Without
// range keys both ends are 0, so the turret cannot turn; without rate keys the rate is 1e11
// degrees a second, in effect no limit.
TEST_F(Turrets, KeysGiveRangesRatesAndMaskInRadians) {
    struct Case {
        const char16_t* text;
        float minYaw, maxYaw, minPitch, maxPitch, yawRate, pitchRate;
        uint32_t mask;
        uint8_t autoHide;
    } cases[] = {
        {u"LIMITX 30\r\nMINX -5\r\nMAXX 80\r\nLIMITY 10\r\n", -30, 30, -10, 10, 1e11f, 1e11f, 0, 0},
        {u"MINX -5\r\nMAXX 80\r\nMINY -2\r\nMAXY 15\r\nWEAPONID 6\r\nAutoHide 1\r\n", -5, 80, -2,
         15, 1e11f, 1e11f, 6, 1},
        {u"VELLIMITX 90\r\nVELLIMITY 45\r\n", 0, 0, 0, 0, 90, 45, 0, 0},
        {u"", 0, 0, 0, 0, 1e11f, 1e11f, 0, 0},
    };
    for (const Case& c : cases) {
        // It never joins the manager, so the `unique_ptr` has to delete it.
        std::unique_ptr<qzTurret> turret(Make(c.text));
        EXPECT_FLOAT_EQ(turret->minYaw, c.minYaw * kDeg);
        EXPECT_FLOAT_EQ(turret->maxYaw, c.maxYaw * kDeg);
        EXPECT_FLOAT_EQ(turret->minPitch, c.minPitch * kDeg);
        EXPECT_FLOAT_EQ(turret->maxPitch, c.maxPitch * kDeg);
        EXPECT_FLOAT_EQ(turret->yawRate, c.yawRate * kDeg);
        EXPECT_FLOAT_EQ(turret->pitchRate, c.pitchRate * kDeg);
        EXPECT_EQ(turret->weaponMask, c.mask);
        EXPECT_EQ(turret->autoHide, c.autoHide);
        EXPECT_EQ(turret->Weapon(), nullptr);
    }
}

// Apart from case the whole registered name must match: `Rocket` without its prefix is refused.
// The turret itself is still made and usable, just without a weapon. The capture has to exist
// before the turrets do, because the message is written while they are set up.
TEST_F(Turrets, WeaponValuesAnyCaseMakeTheKindOthersLogAndGiveNone) {
    LogCapture log;
    std::unique_ptr<qzTurret> upper(Make(u"WEAPON QZROCKET\r\n"));
    EXPECT_NE(Gun(upper.get()), nullptr);
    std::unique_ptr<qzTurret> wrong(Make(u"WEAPON Rocket\r\n"));
    EXPECT_EQ(wrong->Weapon(), nullptr);
    EXPECT_EQ(log.Count(u"Invalid weapon Rocket"), 1u);
}

// At yaw 0 the barrel points along -z, so a target on +x asks for a yaw of -90 degrees. With
// LIMITX 30 that becomes -30; with VELLIMITX 10 as well, one second allows 10 degrees of the way
// there, which ends at -10. The target is level with the turret, so the pitch stays 0.
TEST_F(Turrets, AimIsClampedToTheRangeBeforeTheRateLimit) {
    auto* target = new qzAimPoint;
    target->position = {1000.0f, 0.0f, 0.0f};  // to the turret's right
    manager->AddEntity(target);
    struct Case {
        const char16_t* text;
        float dt, yaw;
    } cases[] = {
        {u"LIMITX 30\r\n", 1.0f, -30.0f},                  // clamped, reached in one update
        {u"LIMITX 30\r\nVELLIMITX 10\r\n", 1.0f, -10.0f},  // clamped, then limited
        {u"LIMITX 180\r\n", 0.5f, -90.0f},                 // free: barrel (-z) at the target
        {u"", 1.0f, 0.0f},                                 // no yaw keys: never turns
    };
    for (const Case& c : cases) {
        qzTurret* turret = Add(Make(c.text));
        turret->targetId = target->GetEntityId();
        Update(turret, c.dt);
        EXPECT_NEAR(turret->yaw, c.yaw * kDeg, 1e-4f) << std::u16string(c.text).size();
        EXPECT_NEAR(turret->pitch, 0.0f, 1e-5f);
    }
}

TEST_F(Turrets, TheBarrelAndTheFireRecordPointAtTheTargetFromACarrierThatTurned) {
    auto* target = new qzAimPoint;
    manager->AddEntity(target);
    qzTurret* turret = Add(Make(u"LIMITX 180\r\nLIMITY 80\r\nWEAPON qzRocket\r\n", {0, 50, 100}));
    // The carrier stands at (500, 0, 0), turned a quarter about y; the turret sits on its back.
    qzUpdateOrientationMsg placement;
    placement.placement =
        MatrixFromQuaternionPosition(QuaternionFromAxisAngle({0, 1, 0}, kPi / 2), {500, 0, 0});
    placement.linearVelocity = {1, 2, 3};
    SendMessageTo(turret, qzMessages::qzUpdateOrientation, &placement);
    // The pivot is the submesh's place carried through the placement. A quarter turn about y takes
    // +z to +x, so the 100 behind the model's origin becomes 100 along x: 500 + 100 = 600, with
    // the height of 50 unchanged and z at 0.
    const qzVector3 pivot = turret->Pivot();
    EXPECT_NEAR(pivot.x, 600.0f, 1e-3f);
    EXPECT_NEAR(pivot.y, 50.0f, 1e-3f);
    EXPECT_NEAR(pivot.z, 0.0f, 1e-3f);
    // Horizontally the target is 500 away (300 and 400) and 100 higher, a pitch of about 11
    // degrees. That lies well inside LIMITY 80, and without rate keys a single update is enough to
    // reach it.
    target->position = pivot + qzVector3{-300.0f, 100.0f, 400.0f};
    turret->targetId = target->GetEntityId();
    Update(turret, 1.0f);

    const qzVector3 towards = Vector3Normalized(target->position - pivot);
    qzTurretFireInfo request;
    SendMessageTo(turret, qzMessages::qzTurretFire, &request);
    // The gun does not get the sender's request but a record the turret has filled in: its own
    // pivot, rotation and aim, and the carrier's velocity.
    const qzTurretFireInfo& record = Gun(turret)->last;
    EXPECT_EQ(record.mask, 0u);
    EXPECT_NEAR(record.position.x, pivot.x, 1e-3f);
    const qzVector3 muzzle = Vector3Rotate({0, 0, -1}, QuaternionToMatrix(record.rotation));
    EXPECT_NEAR(Vector3Dot(muzzle, towards), 1.0f, 1e-3f);
    // `aim` points backwards, from the target to the turret, because the barrel is the -z axis and
    // `aim` follows +z. Hence -1 here, against +1 for the muzzle.
    EXPECT_NEAR(Vector3Dot(record.aim, towards), -1.0f, 1e-4f);
    EXPECT_EQ(record.velocity.z, 3.0f);
    // The submesh turned in the model's frame the same way.
    const qzSubmesh* submesh = turret->submeshes.front();
    // The submesh's rotation and position are relative to the model, so they are applied first and
    // the carrier's placement second. Swapping the factors would turn the submesh's offset
    // wrongly.
    const qzMatrix world = MatrixMultiply(
        MatrixFromQuaternionPosition(submesh->rotation, submesh->position), placement.placement);
    EXPECT_NEAR(Vector3Dot(Vector3Rotate({0, 0, -1}, world), towards), 1.0f, 1e-3f);
    EXPECT_NEAR(MatrixTranslation(world).x, pivot.x, 1e-3f);
}

// A request passes if its mask is 0 or shares a bit with the turret's own mask, and aim, target
// and fire follow the same rule. For instance 15 and 8 share bit 8, while 8 and 7 share none. A
// turret whose own mask is 0 answers to mask 0 alone: a request for 4 is refused.
TEST_F(Turrets, RequestsAreAcceptedByMaskZeroOrASharedBit) {
    struct Case {
        uint32_t own, request;
        bool accepted;
    } cases[] = {{0, 0, true},  {1, 0, true},  {1, 1, true},  {3, 2, true},
                 {1, 2, false}, {0, 4, false}, {8, 7, false}, {15, 8, true}};
    for (const Case& c : cases) {
        // A new turret for each case, so its gun starts with no shots and no target, and a refused
        // request shows as values left unchanged.
        qzTurret* turret = Add(Make(u"WEAPON qzRocket\r\n"));
        turret->weaponMask = c.own;
        qzTurretAimInfo aim;
        aim.aim = {1, 0, 0};
        aim.mask = c.request;
        SendMessageTo(turret, qzMessages::qzTurretAim, &aim);
        EXPECT_EQ(turret->aimVector.x == 1.0f, c.accepted) << c.own << " " << c.request;
        qzTurretTargetInfo target;
        target.target = 77;
        target.mask = c.request;
        SendMessageTo(turret, qzMessages::qzTurretTarget, &target);
        EXPECT_EQ(Gun(turret)->target == 77, c.accepted);
        qzTurretFireInfo fire;
        fire.mask = c.request;
        SendMessageTo(turret, qzMessages::qzTurretFire, &fire);
        EXPECT_EQ(Gun(turret)->shots, c.accepted ? 1 : 0);
        EXPECT_EQ(fire.fired, c.accepted ? 1 : 0);
    }
}

TEST_F(Turrets, FindPicksTheLongestIdleTheFirstOnTiesAndNeverOneWithoutWeapon) {
    qzTurret* a = Add(Make(u"WEAPON qzRocket\r\nWEAPONID 1\r\n"));
    qzTurret* b = Add(Make(u"WEAPON qzRocket\r\nWEAPONID 1\r\n"));
    qzTurret* bare = Add(Make(u"WEAPONID 1\r\n"));
    qzTurret* other = Add(Make(u"WEAPON qzRocket\r\nWEAPONID 2\r\n"));
    // One record visits the turrets in turn and carries the best answer so far. A later turret
    // replaces it only with a longer idle time, so the order of this list settles ties. If none
    // qualifies, the id stays 0.
    auto find = [&](uint32_t mask) {
        qzTurretFindInfo record;
        record.mask = mask;
        for (qzTurret* turret : {a, b, bare, other}) {
            SendTurretFind(turret, &record, 0);
        }
        return record.bestId;
    };
    a->idleTime = b->idleTime = other->idleTime = 0.0f;
    // By far the longest wait in group 1, yet this turret must lose each search because it has
    // nothing to fire.
    bare->idleTime = 100.0f;
    EXPECT_EQ(find(1), a->GetEntityId());  // all just fired: still an answer, the first
    EXPECT_EQ(find(4), 0);
    a->idleTime = b->idleTime = 2.0f;
    other->idleTime = 1.0f;
    EXPECT_EQ(find(1), a->GetEntityId());  // a tie: the first in the list
    EXPECT_EQ(find(0), a->GetEntityId());
    b->idleTime = 3.0f;
    EXPECT_EQ(find(1), b->GetEntityId());
    other->idleTime = 9.0f;
    // Mask 0 searches across the groups, so 9 s in group 2 beats 3 s in group 1.
    EXPECT_EQ(find(0), other->GetEntityId());
    EXPECT_EQ(find(2), other->GetEntityId());
    EXPECT_EQ(find(4), 0);

    // Firing resets the idle time, so the other one wins the next find.
    qzTurretFireInfo fire;
    fire.mask = 1;
    // The return value tells that the request reached a turret; whether a shot came of it is told
    // by `fired` alone. The two differ for the dry gun below, which returns 1 with `fired` at 0.
    EXPECT_EQ(SendTurretFireTo(manager, b->GetEntityId(), &fire, 0), 1);
    EXPECT_EQ(fire.fired, 1);
    EXPECT_EQ(b->idleTime, 0.0f);
    EXPECT_EQ(find(1), a->GetEntityId());
    // A weapon that did not fire reports so.
    qzStandInGun::fires = 0;
    qzTurretFireInfo dry;
    EXPECT_EQ(SendTurretFireTo(manager, a->GetEntityId(), &dry, 0), 1);
    EXPECT_EQ(dry.fired, 0);
    // The idle time restarts with the request, not with a successful shot: this turret had waited
    // 2 s and its gun reported 0, yet it goes to the back of the queue.
    EXPECT_EQ(a->idleTime, 0.0f);
    // Nobody found: id 0 reaches nobody.
    qzTurretFireInfo none;
    EXPECT_EQ(SendTurretFireTo(manager, 0, &none, 0), 0);
    EXPECT_EQ(none.fired, 0);
}

// Context and network host in one object. Returning itself as the server manager is what makes a
// turret behave as the host's.
class HostContext : public qzGameContext, public qzGameNetHost {
public:
    qzGameNetHost* GetServerManager() override { return this; }
    void Send(int32_t targetId, int32_t messageId, const void* payload, int32_t size,
              int32_t connectionId) override {
        sent.push_back({targetId, messageId, size, connectionId});
        // The payload is copied at once, as the pointer need not outlast the call. The cast
        // assumes a fire record, the one message the test expects here.
        record = *static_cast<const qzTurretFireInfo*>(payload);
    }
    struct Sent {
        int32_t target, message, size, connection;
    };
    std::vector<Sent> sent;
    qzTurretFireInfo record;
};

TEST_F(Turrets, AHostSendsItsOwnFireToTheClientsAndDropsFireFromTheNetwork) {
    HostContext host;
    qzTurret* turret = Add(Make(u"WEAPON qzRocket\r\nWEAPONID 1\r\n", {0, 10, 0}));
    turret->gameContext = &host;
    turret->idleTime = 4.0f;

    qzTurretFireInfo remote;
    // The last argument is the connection the message came from: 5 stands for a remote sender, 0
    // for the host itself. The remote request counts as handled, so the result is 1, but it
    // neither fires nor is passed on.
    EXPECT_EQ(turret->Dispatch(qzMessages::qzTurretFire.Id(), &remote, sizeof(remote), 5), 1);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(Gun(turret)->shots, 0);
    EXPECT_EQ(remote.fired, 0);

    qzTurretFireInfo own;
    // Mask 3 shares bit 1 with the turret's group, so the request is accepted.
    own.mask = 3;
    EXPECT_EQ(turret->Dispatch(qzMessages::qzTurretFire.Id(), &own, sizeof(own), 0), 1);
    ASSERT_EQ(host.sent.size(), 1u);
    EXPECT_EQ(host.sent[0].target, turret->GetEntityId());
    EXPECT_EQ(host.sent[0].message, qzMessages::qzTurretFire.Id());
    EXPECT_EQ(host.sent[0].size, 60);
    EXPECT_EQ(host.sent[0].connection, 0);
    // The record goes out addressed to this turret's id, so the group is no longer needed; mask 0
    // is accepted by a turret of whatever group. The position is the turret's pivot, not what the
    // request held.
    EXPECT_EQ(host.record.mask, 0u);
    EXPECT_EQ(host.record.position.y, 10.0f);
    EXPECT_EQ(Gun(turret)->shots, 1);
    EXPECT_EQ(own.fired, 1);
    EXPECT_EQ(turret->idleTime, 0.0f);

    // A short record is not a fire request.
    EXPECT_EQ(turret->Dispatch(qzMessages::qzTurretFire.Id(), &own, 20, 0), 0);
}

// The turret holds its weapon in one of two ways. Outside a manager it has the pointer; once it
// joins, the weapon joins too, the pointer is cleared and the id takes its place. `Weapon()`
// resolves both, so callers should use it and not the fields. Leaving the scene turns the id back
// into the pointer.
TEST_F(Turrets, TheWeaponJoinsAndLeavesTheSceneWithTheTurretAndTakesTheMultiplier) {
    qzTurret* turret = Make(u"WEAPON qzRocket\r\n");
    qzEntity* weapon = turret->Weapon();
    EXPECT_EQ(turret->SendTurretSetDamageMult(2.5f), 1);
    EXPECT_EQ(Gun(turret)->multiplier, 2.5f);
    manager->AddEntity(turret);
    EXPECT_EQ(turret->weaponPointer, nullptr);
    EXPECT_EQ(manager->GetEntity(turret->weaponId), weapon);
    EXPECT_EQ(turret->Weapon(), weapon);
    manager->RemoveEntity(turret, 0);
    EXPECT_EQ(turret->weaponPointer, weapon);
    EXPECT_EQ(weapon->GetManager(), nullptr);
    std::unique_ptr<qzTurret> owned(turret);  // its destruction destroys the weapon
    qzTurret bare;
    // Without a weapon there is nobody to deliver the multiplier to, hence 0 instead of the 1
    // above.
    EXPECT_EQ(bare.SendTurretSetDamageMult(2.0f), 0);
}

TEST_F(Turrets, AmmunitionIsAskedOfTheOwnerAndAutoHideHidesAnEmptyTurret) {
    qzAmmoCarrier carrier;
    qzTurret* hiding = Add(Make(u"WEAPONID 4\r\nAutoHide 1\r\n"));
    qzTurret* silent = Add(Make(u"AutoHide 1\r\n"));
    hiding->owner = silent->owner = &carrier;
    Update(hiding, 0.1f);
    Update(silent, 0.1f);
    // The turret with mask 0 was updated last, so the 4 still standing here also shows that it
    // sent no question of its own.
    EXPECT_EQ(carrier.lastMask, 4u);
    EXPECT_EQ(hiding->ammunition, 5);
    EXPECT_FALSE(hiding->submeshes.front()->hidden);
    EXPECT_EQ(silent->ammunition, -1);  // mask 0 asks nothing
    carrier.count = 0;
    Update(hiding, 0.1f);
    EXPECT_TRUE(hiding->submeshes.front()->hidden);
    // A switched-off turret does nothing in its update.
    hiding->enabled = 0;
    carrier.count = 3;
    Update(hiding, 0.1f);
    // The carrier has ammunition again, but the skipped update leaves the submesh as the last
    // active one set it.
    EXPECT_TRUE(hiding->submeshes.front()->hidden);
}

// A turret starts with the mesh as its parent target. The init message looks for its PARENT name
// among the mesh's node entities and, on a match, puts that turret in its place and adds the child
// to the turret's list. `base` does not match `Base`, so the lonely turret keeps the mesh.
TEST_F(Turrets, AStackedTurretFollowsItsParentTurretAndCollectFindsTurretsOnly) {
    qzAdvancedMesh mesh;
    qzSubmesh baseMesh, gunMesh, lonelyMesh, otherMesh;
    baseMesh.name = u"Base";
    gunMesh.name = u"Gun";
    lonelyMesh.name = u"Lonely";
    auto* base = new qzTurret;
    base->Init(&baseMesh, qzPropertyList(u"LIMITX 180\r\n", u""));
    auto* gun = new qzTurret;
    gun->parentTarget = &mesh;
    gun->Init(&gunMesh, qzPropertyList(u"PARENT Base\r\n", u""));
    auto* lonely = new qzTurret;
    lonely->parentTarget = &mesh;
    lonely->Init(&lonelyMesh, qzPropertyList(u"PARENT base\r\n", u""));  // exact names only
    auto* aimPoint = new qzAimPoint;
    // Filled in before the init messages go out, because the parent is looked up in this list.
    mesh.nodeEntities = {{&baseMesh, base, 0},
                         {&otherMesh, aimPoint, 0},
                         {&gunMesh, gun, 0},
                         {&lonelyMesh, lonely, 0}};
    qzInitMeshEntityMsg init{&mesh};
    for (qzEntity* entity : {static_cast<qzEntity*>(base), static_cast<qzEntity*>(gun),
                             static_cast<qzEntity*>(lonely)}) {
        SendMessageTo(entity, qzMessages::qzInitMeshEntity, &init);
    }
    EXPECT_EQ(gun->parentTarget, base);
    EXPECT_EQ(lonely->parentTarget, &mesh);
    ASSERT_EQ(base->children.size(), 1u);
    EXPECT_EQ(base->children[0], gun);

    // The parent turned a quarter: the child's aim transform carries that turn.
    base->aimVector = {1, 0, 0};
    // The base is updated before the gun that stands on it. The gun has no range keys and cannot
    // turn by itself, so the +x direction of its z axis comes from the base alone.
    Update(base, 1.0f);
    Update(gun, 1.0f);
    const qzVector3 z = MatrixAxisZ(gun->aimTransform);
    EXPECT_NEAR(z.x, 1.0f, 1e-4f);

    std::vector<qzEntity*> found;
    // These entries hold pointers, so no manager is needed. The aim point in second place is left
    // out and the turrets keep the order of the list.
    CollectEntitiesOfType(mesh.nodeEntities, nullptr, kTurretTypeId, found);
    EXPECT_EQ(found, (std::vector<qzEntity*>{base, gun, lonely}));
    EXPECT_EQ(qzTurret::kTypeId, kTurretTypeId);
    EXPECT_EQ(TurretControlOf(gun), static_cast<qzTurretControl*>(gun));
    EXPECT_EQ(TurretControlOf(aimPoint), nullptr);

    // Entries held by id are looked up; an id that resolves to nothing is skipped.
    auto* managed = new qzTurret;
    const int32_t id = manager->AddEntity(managed);
    std::vector<qzAdvancedMesh::NodeEntity> byId = {
        {nullptr, nullptr, id}, {nullptr, nullptr, id + 100}, {nullptr, nullptr, 0}};
    found.clear();
    CollectEntitiesOfType(byId, manager, kTurretTypeId, found);
    EXPECT_EQ(found, (std::vector<qzEntity*>{managed}));
    found.clear();
    // The id resolves to an entity, but to a turret, so a search for another type finds nothing.
    CollectEntitiesOfType(byId, manager, qzAimPoint::kTypeId, found);
    EXPECT_TRUE(found.empty());
}

// The demo Hauler's model carries a gun turret (group 1), a rocket pod (group 2), a bonnet
// cannon (group 4) and a mine chute (group 8): with a device the car lists them, aims them and
// fires the gun through find-then-fire.
class CarTurrets : public DemoTrackCarTest {
protected:
    void SetUp() override {
        std::string reason;
        // Checked before the base class is set up, so a skipped test leaves no video device behind
        // for `TearDown` to take apart.
        if (!qz::platform::d3d::HeadlessRenderingAvailable(&reason)) {
            GTEST_SKIP() << "no headless GL: " << reason;
        }
        DemoTrackCarTest::SetUp();
        window_ = qzWindow::CreateHeadless({0, 0, 64, 64}, false);
        video_ = std::make_unique<qzD3D9Video>();
        video_->SetVideoMode(window_.get(), {64, 64}, 1);
        ASSERT_NE(video_->Device(), nullptr);
        SetCurrentVideoDevice(video_.get());
        RegisterWeapons();
        // Registered after the real kinds so that it takes the place of the real chaingun. The
        // other kinds stay real, which the cannon test relies on.
        RegisterWeaponKind(u"qzChaingun", MakeStandInGun);
        qzStandInGun::fires = 1;
    }
    void TearDown() override {
        // GoogleTest calls `TearDown` even when `SetUp` skipped. Without a video device nothing
        // here was set up, the base class included, so nothing may be torn down.
        if (video_ == nullptr) {
            return;
        }
        // The car, its turrets and their weapons go first, while the video device their models use
        // still exists. The new manager is there for the base class's `TearDown`, which would
        // otherwise meet one already released.
        context.manager->Release();
        context.manager = new DemoTrackManager;
        ClearWeaponKinds();
        ClearMeshAttachmentFactories();
        SetCurrentVideoDevice(nullptr);
        video_.reset();
        window_.reset();
        DemoTrackCarTest::TearDown();
        EXPECT_EQ(qzStandInGun::alive, 0);
    }

    std::unique_ptr<qzWindow> window_;
    std::unique_ptr<qzD3D9Video> video_;
};

TEST_F(CarTurrets, TheHaulerFiresItsTurretByFindThenFireAndSwitchesItOffWhenDestroyed) {
    qzCar* car = SpawnAtStart(u"Hauler");
    // The gun on the bed (group 1), the rocket pod, the cannon and the mine chute.
    ASSERT_EQ(car->Turrets().size(), 4u);
    qzTurret* turret = nullptr;
    for (qzEntity* each : car->Turrets()) {
        // Chosen by group and not by place in the list, so the test does not depend on the order
        // of the model's nodes.
        if (static_cast<qzTurret*>(each)->weaponMask == 1u) {
            turret = static_cast<qzTurret*>(each);
        }
    }
    ASSERT_NE(turret, nullptr);
    EXPECT_EQ(turret->GetTypeId(), kTurretTypeId);
    EXPECT_EQ(turret->owner, car);
    EXPECT_EQ(turret->weaponMask, 1u);
    qzStandInGun* gun = static_cast<qzStandInGun*>(turret->Weapon());
    ASSERT_NE(gun, nullptr);
    EXPECT_NE(gun->GetManager(), nullptr);

    // A request to the car fires the turret of its group that waited longest.
    float dt = 0.1f;
    SendMessageTo(turret, qzMessages::qzFinalUpdate, &dt);
    qzTurretFireInfo any;
    any.mask = 1;
    SendMessageTo(car, qzMessages::qzTurretFire, &any);
    // The flag set by the gun comes back through the turret and the car into the sender's own
    // record.
    EXPECT_EQ(any.fired, 1);
    EXPECT_EQ(gun->shots, 1);
    qzTurretFireInfo wrongGroup;
    wrongGroup.mask = 16;  // none of the pickup's four groups
    SendMessageTo(car, qzMessages::qzTurretFire, &wrongGroup);
    EXPECT_EQ(wrongGroup.fired, 0);
    EXPECT_EQ(gun->shots, 1);

    // The target reaches the weapon through the car; the multiplier through the turret.
    qzTurretTargetInfo target;
    target.target = 1234;
    SendMessageTo(car, qzMessages::qzTurretTarget, &target);
    // The turret keeps the id to aim by and also hands it to its weapon, so both are checked.
    EXPECT_EQ(turret->targetId, 1234);
    EXPECT_EQ(gun->target, 1234);
    car->SendTurretSetDamageMult(1.5f);
    EXPECT_EQ(gun->multiplier, 1.5f);

    // The turret asks the car for the ammunition of its group.
    car->ammo[0] = 7;
    SendMessageTo(turret, qzMessages::qzFinalUpdate, &dt);
    EXPECT_EQ(turret->ammunition, 7);

    // Destroyed, the car switches its turrets off.
    qzDamageMessageInfo damage;
    // A hundred times the health left, so the hit destroys the car with a wide margin. The check
    // below allows up to 1 for a destroyed car and does not ask for exactly 0.
    damage.amount = car->health * 100.0f;
    damage.kind = kDamageKindImpact;
    damage.forced = 1;
    SendMessageTo(car, qzMessages::qzDamageMessage, &damage);
    EXPECT_LE(car->health, 1.0f);
    EXPECT_EQ(turret->enabled, 0);
}

// The bonnet cannon's shot starts at its muzzle: fired along the empty straight, it leaves the
// pickup that carries it whole.
TEST_F(CarTurrets, TheHaulersCannonShotMissesThePickupItself) {
    qzCar* car = SpawnAtStart(u"Hauler");
    qzTurret* turret = nullptr;
    for (qzEntity* each : car->Turrets()) {
        if (static_cast<qzTurret*>(each)->weaponMask == 4u) {
            turret = static_cast<qzTurret*>(each);
        }
    }
    ASSERT_NE(turret, nullptr);
    // The unchecked cast holds because this fixture replaces the chaingun alone and leaves the
    // cannon's kind as `RegisterWeapons` set it.
    auto* cannon = static_cast<qzTankCannon*>(turret->Weapon());
    ASSERT_NE(cannon, nullptr);
    // No running level here to take the ray: the track's world takes it.
    if (cannon->ray.GetWorld() == nullptr) {
        level.physicsWorld->AddGeometry(&cannon->ray);
    }
    const float before = car->health;
    float dt = 0.1f;
    SendMessageTo(turret, qzMessages::qzFinalUpdate, &dt);
    qzTurretFireInfo fire;
    fire.mask = 4;
    SendMessageTo(car, qzMessages::qzTurretFire, &fire);
    EXPECT_GT(cannon->reloadTimer, 0.0f);  // it fired
    EXPECT_NE(cannon->nearestId, car->GetEntityId());
    // Compared exactly: without a hit nothing is subtracted, so the value must be the same to the
    // last bit.
    EXPECT_EQ(car->health, before);
    // The ray is a member of the cannon, which `TearDown` destroys with the car. Taking it out
    // here keeps the world from holding a pointer to it after that.
    level.physicsWorld->RemoveGeometry(&cannon->ray);
}

}  // namespace
