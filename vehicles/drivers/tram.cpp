/*
 * Builds the cars of trams, runs them along chained tracks and draws them. The maker joins each
 * new car to the one before it, so that they share a train record listing them by raw pointer. On
 * an update the train first settles whether it holds, then the car's two bogies step along the
 * tracks, and the pose worked out from their positions places the collision box and the sound. A
 * reset walks the tracks again from the route's start, which is also how a new car gets its place.
 */
#include "vehicles/drivers/tram.h"

#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/entity_manager.h"
#include "foundation/time_scale.h"
#include "model/mesh/mesh.h"
#include "model/physics/physics_world.h"
#include "platform/text/random.h"
#include "scene/level.h"
#include "video/camera.h"
#include "world/load/client_world.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kTramCategory = 2;  // world geometry
constexpr uint32_t kTramCollides = 0x204;
constexpr uint32_t kWayCategory = 0x10;     // a probe: nothing collides with it
constexpr uint32_t kWayCollides = 0x10000;  // cars' bodies

// The placement of a car whose trailing bogie is at `back` and leading one at `front`.
qzMatrix PoseBetween(const qzVector3& back, const qzVector3& front) {
    // Forward is -z, so z points from front to back. With back at (0, 0, 0) and front at (0, 0,
    // -10), z is (0, 0, 1), x (1, 0, 0), y (0, 1, 0) and the centre (0, 0, -5).
    qzVector3 z = back - front;
    const float length = Vector3Length(z);
    z = length > 0.0f ? z * (1.0f / length) : qzVector3{0.0f, 0.0f, -1.0f};
    qzVector3 x = Vector3Cross({0.0f, 1.0f, 0.0f}, z);
    const float across = Vector3Length(x);
    // On a vertical stretch z is parallel to the up vector and the cross product is zero, so a
    // fixed x avoids dividing by zero.
    x = across > 0.0f ? x * (1.0f / across) : qzVector3{1.0f, 0.0f, 0.0f};
    const qzVector3 y = Vector3Cross(z, x);
    const qzVector3 t = (back + front) * 0.5f;
    return {x.x, y.x, z.x, t.x, x.y, y.y, z.y, t.y, x.z, y.z, z.z, t.z, 0, 0, 0, 1};
}

class qzTramCarMaker : public qzTramMaker {
public:
    float AddTramCar(qzLevelMLP* level, const char16_t* model, const qzTramTrack* track,
                     float distance, bool withSound) override {
        auto* car = new qzTram(level, model, track, distance, withSound);
        const float length = car->GetLength();
        if (level != nullptr && level->entityManager != nullptr) {
            level->entityManager->AddEntity(car);
            // The cars of a tram come one after the other, the first at distance 0.
            qzEntity* previous = level->entityManager->GetEntity(previousId_);
            // The last car is kept by id and looked up again, as it may be gone by now; a null or
            // an entity of another class fails the cast.
            auto* before = dynamic_cast<qzTram*>(previous);
            if (distance > 0.0f && before != nullptr && before->level == level &&
                before->routeStart == track) {
                car->JoinTrainOf(*before);
            }
            previousId_ = car->GetEntityId();
        } else {
            delete car;
        }
        return length;
    }

private:
    int32_t previousId_ = 0;
};

}  // namespace

qzTramMaker& TramCarMaker() {
    static qzTramCarMaker maker;
    return maker;
}

void InstallTramMaker() {
    SetTramMaker(&TramCarMaker());
}

qzTram::qzTram(qzLevelMLP* levelRuntime, const char16_t* modelName, const qzTramTrack* start,
               float distance, bool hasSound)
    : level(levelRuntime), routeStart(start), startDistance(distance) {
    model = std::make_unique<qzStaticMesh>(qzSharedString(modelName));
    if (level != nullptr) {
        model->SetParent(level->sceneVariables);
    }
    int32_t reset = 0;
    // Places the bogies through the reset handler. The model has to be loaded first, since the
    // leading bogie starts a car's length further on, and the pose below needs both positions.
    SendMessageTo(this, qzMessages::qzGameReset, &reset);

    const qzBox bounds = model->bounds;
    boxOffset_ = bounds.centre;
    // Bounds without depth in some direction leave the box at its initial half extents of 1.
    if (bounds.halfExtents.x > 0.0f && bounds.halfExtents.y > 0.0f && bounds.halfExtents.z > 0.0f) {
        box.SetHalfExtents(bounds.halfExtents);
    }
    box.owner = this;
    box.SetCategoryBits(kTramCategory);
    box.SetCollideBits(kTramCollides);
    box.flags |= qzGeometry::Active;
    const qzMatrix pose = GetPose();
    box.SetTransform(pose);
    box.SetPosition(pose.TransformPoint(boxOffset_));
    if (level != nullptr && level->physicsWorld != nullptr) {
        level->physicsWorld->AddGeometry(&box);
    }
    train_ = std::make_shared<qzTramTrain>();
    train_->cars.push_back(this);
    // In the world but switched off between tests, so the world's own pass never meets it.
    wayBox_.owner = this;
    wayBox_.SetCategoryBits(kWayCategory);
    wayBox_.SetCollideBits(kWayCollides);
    wayBox_.flags |= qzGeometry::Active;
    if (level != nullptr && level->physicsWorld != nullptr) {
        level->physicsWorld->AddGeometry(&wayBox_);
    }
    wayBox_.Disable();

    qzAudio* audio = EngineAudio();
    if (hasSound && audio != nullptr) {
        engineSound = audio->PlaySound(u"TramEngine.WAV", true, false, false);
        if (engineSound != nullptr) {
            g_GameTimeScale.AddChild(engineSound);
            engineSound->SetDistances(100.0f, 1000.0f);
            engineSound->Set3DPosition(bogies[0].position, kZeroVector3);
            // Trams do not sound in step.
            const float fraction = static_cast<float>(qz::platform::Rand()) /
                                   static_cast<float>(qz::platform::kRandMax);
            engineSound->SetPosition(fraction * engineSound->GetLength());
            engineSound->Play(true);
        }
    }
}

qzTram::~qzTram() {
    if (engineSound != nullptr) {
        g_GameTimeScale.RemoveChild(engineSound);
        if (qzAudio* audio = EngineAudio()) {
            audio->ReleaseSound(engineSound);
        }
        engineSound = nullptr;
    }
    if (box.GetWorld() != nullptr) {
        box.RemoveFromWorld(box.GetWorld());
    }
    if (wayBox_.GetWorld() != nullptr) {
        wayBox_.RemoveFromWorld(wayBox_.GetWorld());
    }
    // The other cars would still reach this one through the train's raw pointers.
    std::erase(train_->cars, this);
}

qzTram* qzTramTrain::Leader() const {
    qzTram* leader = nullptr;
    for (qzTram* car : cars) {
        // Starts of 0, 30 and 60 make the car at 60 the leader, also after it has gone back to the
        // route's start. Equal starts keep the first one listed.
        if (leader == nullptr || car->startDistance > leader->startDistance) {
            leader = car;
        }
    }
    return leader;
}

void qzTram::JoinTrainOf(qzTram& other) {
    if (other.train_ == train_) {
        return;
    }
    std::erase(train_->cars, this);
    train_ = other.train_;
    train_->cars.push_back(this);
    // The count has to match the train's. A car left at 0 in a train decided at 100 would, once
    // alone in it, keep the old decision for 100 updates before making its own.
    updates_ = other.updates_;
}

float qzTram::GetLength() const {
    return model != nullptr && !model->submeshes.empty() ? 2.0f * model->bounds.halfExtents.z
                                                         : 1.0f;
}

qzMatrix qzTram::GetPose() const {
    return PoseBetween(bogies[0].position, bogies[1].position);
}

// Walks from track to track, taking what each one used off the distance left: with 5 units to the
// end, a step of 22 leaves 17 for the next track.
void qzTram::AdvanceBogie(Bogie& bogie, float distance) {
    float x = distance;
    // Tracks of no length lead nowhere: a bogie passes at most this many ends in one step.
    for (int ends = 0; ends < 10000 && bogie.node != nullptr; ++ends) {
        const qzTramTrack& n = *bogie.node;
        const float t = Vector3Length(bogie.position - n.end);
        // The 0.1 is a margin on the squares: with 10 units left, a step of 9.99 (99.8 < 99.9)
        // stays on this track, while 9.996 (99.92) goes on to the next.
        if (x * x < t * t - 0.1f) {
            bogie.position = bogie.position + n.direction * x;
            return;
        }
        bogie.position = bogie.position + n.direction * t;
        const qzTramTrack* next = nullptr;
        if (!n.successors.empty()) {
            // Unsigned, so the product wraps instead of overflowing. Seed 0 gives 1013904223,
            // which is odd, so a first choice between two tracks takes successor 1. A single
            // successor uses up a draw too, so bogies that have passed the same ends hold the same
            // seed.
            uint32_t seed = static_cast<uint32_t>(bogie.seed) * 1664525u + 1013904223u;
            bogie.seed = static_cast<int32_t>(seed);
            // Widened before the sign is dropped, since the lowest 32-bit value has no positive
            // counterpart in 32 bits.
            const int64_t value = std::llabs(static_cast<int64_t>(bogie.seed));
            next = n.successors[static_cast<size_t>(value %
                                                    static_cast<int64_t>(n.successors.size()))];
        } else {
            next = routeStart;
            bogie.laps += 1;
        }
        bogie.node = next;
        if (next == nullptr) {
            return;
        }
        bogie.position = next->start;
        x -= t;
    }
}

// Both bogies set out from the route's start with seed 0, whatever the car's start distance, so a
// car further along has drawn the same branches that those behind it will draw.
void qzTram::OnGameReset(int32_t*) {
    for (Bogie& bogie : bogies) {
        bogie.node = routeStart;
        bogie.position = routeStart != nullptr ? routeStart->start : kZeroVector3;
        bogie.seed = 0;
        bogie.laps = 0;
    }
    AdvanceBogie(bogies[0], startDistance);
    AdvanceBogie(bogies[1], startDistance + GetLength());
}

bool qzTram::WayBlocked() {
    qzPhysicsWorld* world = wayBox_.GetWorld();
    if (world == nullptr) {
        return false;
    }
    const qzMatrix pose = GetPose();
    const qzVector3 half = box.GetHalfExtents();
    // From the car's front face (forward is -z) half a second's run on.
    const qzVector3 centre = boxOffset_ - qzVector3{0.0f, 0.0f, half.z + 0.5f * kLookAhead};
    // The size goes with the centre above: for a car of half length 10 the box is 111.1 long and
    // centred 65.6 ahead, covering 10 to 121.1 in front of the car box's centre.
    wayBox_.SetHalfExtents({half.x, half.y, 0.5f * kLookAhead});
    wayBox_.SetTransform(pose);
    wayBox_.SetPosition(pose.TransformPoint(centre));
    wayHit_ = false;
    wayBox_.Enable();
    world->CollideGeometry(&wayBox_);
    wayBox_.Disable();
    return wayHit_;
}

void qzTram::OnContact(qzContactInfo* contact) {
    // Both boxes have this car as their owner, so only the geometry tells which one the contact is
    // for.
    if (contact->geometry != &wayBox_) {
        return;  // the tram's own box: the contact stands as it is
    }
    // The stretch ahead only looks: one contact answers it.
    contact->keep = 0;
    contact->continuePair = 0;
    wayHit_ = true;
}

void qzTram::OnUpdate(float* dt) {
    // The first car of the train to update decides for all of them.
    ++updates_;
    // With the counts and decidedAt at 7, the first car reaches 8 and decides; the others then
    // reach 8 as well and use the stored answer. The decision comes before the round's first move,
    // so the cars move or hold alike.
    if (updates_ > train_->decidedAt) {
        train_->decidedAt = updates_;
        qzTram* leader = train_->Leader();
        train_->held = leader != nullptr && leader->WayBlocked();
    }
    if (!train_->held) {
        const float step = *dt * kSpeed;
        AdvanceBogie(bogies[0], step);
        AdvanceBogie(bogies[1], step);
    }
    const qzMatrix pose = GetPose();
    box.SetTransform(pose);
    box.SetPosition(pose.TransformPoint(boxOffset_));
    if (engineSound != nullptr) {
        engineSound->Set3DPosition(MatrixTranslation(pose), kZeroVector3);
    }
}

void qzTram::OnVisTest(qzVisTest* test) {
    // While one bogie has jumped back to the start and the other not yet, the car spans the
    // whole route: leave the answer as it is.
    if (bogies[0].laps != bogies[1].laps) {
        return;
    }
    qzBox bounds;
    box.GetBoundingBox(bounds);
    // Without a camera the car counts as visible.
    test->visible = test->camera == nullptr || test->camera->frustum.IntersectsBox(bounds) ? 1 : 0;
}

void qzTram::OnRender(qzRender* request) {
    // The mesh draws only where it has something in the pass.
    if (model != nullptr) {
        model->Render(GetPose(), request->pass, 0, nullptr);
    }
}
