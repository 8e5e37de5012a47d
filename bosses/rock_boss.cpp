/*
 * Runs a rolling sphere whose motion comes from a physics body, with the drawn mesh and the sounds
 * following it. OnContact and OnUpdate work through timeSinceContact: a contact zeroes it, each
 * update adds its time, and the value decides between rumble, fading and a landing crack. OnUpdate
 * also sends position and velocities through the host, in the record that OnRockData writes into a
 * body. Without a physics world there is no body, and the rock stays where Place put it.
 */
#include "bosses/rock_boss.h"

#include "audio/audio.h"
#include "foundation/file_system.h"
#include "foundation/math/matrix.h"
#include "foundation/time_scale.h"
#include "model/physics/physics_world.h"
#include "platform/text/random.h"
#include "scene/game_context.h"
#include "video/camera.h"

#include <algorithm>

namespace {

constexpr float kRollNear = 100.0f;
constexpr float kRollFar = 5000.0f;
constexpr float kCrackNear = 100.0f;
constexpr float kCrackFar = 1000.0f;
// A contact this soon after the last keeps the rumble going; a gap this long makes a crack.
constexpr float kGroundWindow = 0.1f;
constexpr float kLandingGap = 0.25f;

}  // namespace

void RegisterRockBossNames() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzRockData);
        return true;
    }();
    (void)registered;
}

// Moves the loudness towards 1 at rate 2 or towards 0 at rate 0.5, by a share of the distance
// left. With dt 0.1, silence rises to 0.2 and then 0.36, while full loudness falls to 0.95. The
// clamp stops a long frame from overshooting the range 0 to 1.
float RockLoudness(float loudness, bool rollingLoud, float dt) {
    if (rollingLoud) {
        return loudness + (1.0f - loudness) * std::clamp(2.0f * dt, 0.0f, 1.0f);
    }
    return loudness - loudness * std::clamp(0.5f * dt, 0.0f, 1.0f);
}

qzRockBoss::qzRockBoss(qzLevelMLP* level)
    : geometry(std::make_unique<qzSphereGeometry>(1.0f)),
      level_(level),
      world_(level != nullptr ? level->physicsWorld : nullptr) {
    if (world_ != nullptr) {
        body.Create(world_);
        body.owner = this;
    }
    geometry->owner = this;
    LoadMesh(this, kMeshFile, u"");
    if (level != nullptr && level->sceneVariables != nullptr) {
        variables.SetParent(level->sceneVariables);
    }
    const float radius = std::max(bounds.halfExtents.y, 0.001f);
    geometry->SetRadius(radius);
    geometry->SetCategoryBits(0x2);
    geometry->SetCollideBits(0x203);
    if (world_ != nullptr) {
        geometry->SetBody(&body);
        body.SetMass(kMass);
        body.SetSphereInertia(radius);
        body.Enable();
        world_->AddGeometry(geometry.get());
    }
    if (qzAudio* audio = EngineAudio()) {
        rollSound = audio->PlaySound(kRollSound, true, false, false);
        if (rollSound != nullptr) {
            g_GameTimeScale.AddChild(rollSound);
            rollSound->SetDistances(kRollNear, kRollFar);
            // Starts silent and keeps looping; OnUpdate then changes its volume, so the rumble can
            // swell and fade without a restart.
            rollSound->SetVolume(0.0f);
            rollSound->Play(true);
        }
    }
    contactSounds = ListFiles(u"Audio\\RockContact*.WAV");
    // OnContact takes a random index modulo the list's size, so the list gets one name even when
    // no file matches.
    if (contactSounds.empty()) {
        contactSounds.push_back(u"RockContact.WAV");
    }
}

qzRockBoss::~qzRockBoss() {
    if (rollSound != nullptr) {
        rollSound->StopAndRewind();
        if (qzTimeScale* parent = rollSound->Parent()) {
            parent->EraseChild(rollSound);
        }
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(rollSound);
        }
        rollSound = nullptr;
    }
    // A world that went first has let the sphere forget it.
    if (qzPhysicsWorld* world = geometry->GetWorld()) {
        world->RemoveGeometry(geometry.get());
    }
    geometry.reset();
}

void qzRockBoss::Place(qzEntityManager& manager, const qzVector3& position,
                       const qzQuaternion& rotation, int32_t entityId) {
    // An attached sphere follows its body, so only the body is posed; without one the sphere takes
    // the pose itself.
    if (body.GetBodyId() != nullptr) {
        body.SetPose(position, rotation);
    } else {
        geometry->SetPosition(position);
        geometry->SetQuaternion(rotation);
    }
    const qzMatrix placement = MatrixFromQuaternionPosition(rotation, position);
    SetWorldMatrices(&placement, 1, {}, {});
    manager.AddEntityWithId(this, entityId);
}

void qzRockBoss::OnGameReset(int32_t*) {
    Destroy(1);
}

void qzRockBoss::OnTriggerDestroy() {
    Destroy(1);
}

void qzRockBoss::OnUpdate(float* dt) {
    const bool hasBody = body.GetBodyId() != nullptr;
    if (hasBody) {
        body.AddForce({0.0f, -kDownForce, 0.0f});
    }
    timeSinceContact += *dt;
    const qzVector3 position = hasBody ? body.GetPosition() : GetWorldPosition();
    const qzVector3 velocity = hasBody ? body.GetLinearVel() : qzVector3{};
    if (rollSound != nullptr) {
        qzVector3 pointVelocity;
        if (hasBody) {
            body.GetPointVel(pointVelocity, position);
        }
        rollSound->Set3DPosition(position, pointVelocity);
    }
    // With updates of 0.03 s, three after the last contact still count (0.09) and the fourth
    // (0.12) does not, which bridges short hops.
    const bool rollingLoud = timeSinceContact < kGroundWindow &&
                             Vector3LengthSquared(velocity) > kLoudSpeed * kLoudSpeed;
    loudness = RockLoudness(loudness, rollingLoud, *dt);
    if (rollSound != nullptr) {
        rollSound->SetVolume(loudness);
    }
    qzGameContext* context = level_ != nullptr ? level_->gameContext : nullptr;
    if (qzGameNetHost* host = context != nullptr ? context->GetServerManager() : nullptr) {
        // Counts down only while there is a host; at zero or below a record goes out and the wait
        // starts again.
        if (networkTimer <= 0.0f) {
            RegisterRockBossNames();
            qzRockDataRecord record{position, velocity,
                                    hasBody ? body.GetAngularVel() : qzVector3{}};
            host->Send(GetEntityId(), qzMessages::qzRockData.Id(), &record, sizeof(record), 0);
            networkTimer = kNetworkInterval;
        } else {
            networkTimer -= *dt;
        }
    }
    if (hasBody) {
        qzMatrix placement;
        body.GetTransform(placement);
        SetWorldMatrices(&placement, 1, {}, {});
    }
}

void qzRockBoss::OnVisTest(qzVisTest* test) {
    if (test->camera == nullptr) {
        test->visible = 0;
        return;
    }
    qzBox box;
    geometry->GetBoundingBox(box);
    test->visible = test->camera->frustum.IntersectsBox(box) ? 1 : 0;
}

void qzRockBoss::OnRender(qzRender* message) {
    Render(*message, nullptr);
}

void qzRockBoss::OnContact(qzContactInfo* contact) {
    contact->mu = kFriction;
    // Tested before the reset below, or the gap would be lost. A landing after 0.3 s cracks, and
    // further contacts in the same step find 0 and stay quiet.
    if (timeSinceContact > kLandingGap && !contactSounds.empty()) {
        const float volume = g_GameTimeScale.GetScale();
        qzAudio* audio = EngineAudio();
        if (audio != nullptr && volume > 0.0f) {
            const qzSharedString& name =
                contactSounds[static_cast<size_t>(qz::platform::Rand()) % contactSounds.size()];
            audio->PlaySoundEx(name, contact->position, kCrackNear, kCrackFar, volume, nullptr);
        }
    }
    timeSinceContact = 0.0f;
    contact->softErp = 0.05f;
    contact->softCfm = 1e-5f;
    // Category 0x200 is among the sphere's collide bits, so such contacts still reach this method
    // and reset the timer, but are flagged to have no physical response.
    if (contact->otherGeometry != nullptr && (contact->otherGeometry->GetCategoryBits() & 0x200)) {
        contact->ignoreResponse = 1;
    }
}

void qzRockBoss::OnRockData(qzRockDataRecord* record) {
    if (body.GetBodyId() == nullptr) {
        return;
    }
    // The record carries no rotation, so the body keeps its own and turns on with the new angular
    // velocity.
    body.SetPosition(record->position);
    body.SetLinearVel(record->linearVelocity);
    body.SetAngularVel(record->angularVelocity);
}
