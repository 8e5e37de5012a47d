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

// The placement of a car whose trailing bogie is at `back` and leading one at `front`.
qzMatrix PoseBetween(const qzVector3& back, const qzVector3& front) {
    qzVector3 z = back - front;
    const float length = Vector3Length(z);
    z = length > 0.0f ? z * (1.0f / length) : qzVector3{0.0f, 0.0f, -1.0f};
    qzVector3 x = Vector3Cross({0.0f, 1.0f, 0.0f}, z);
    const float across = Vector3Length(x);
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
        } else {
            delete car;
        }
        return length;
    }
};

}  // namespace

void InstallTramMaker() {
    static qzTramCarMaker maker;
    SetTramMaker(&maker);
}

qzTram::qzTram(qzLevelMLP* levelRuntime, const char16_t* modelName, const qzTramTrack* start,
               float distance, bool hasSound)
    : level(levelRuntime), routeStart(start), startDistance(distance) {
    model = std::make_unique<qzStaticMesh>(qzSharedString(modelName));
    if (level != nullptr) {
        model->SetParent(level->sceneVariables);
    }
    int32_t reset = 0;
    SendMessageTo(this, qzMessages::qzGameReset, &reset);

    const qzBox bounds = model->bounds;
    boxOffset_ = bounds.centre;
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
}

float qzTram::GetLength() const {
    return model != nullptr && !model->submeshes.empty() ? 2.0f * model->bounds.halfExtents.z
                                                         : 1.0f;
}

qzMatrix qzTram::GetPose() const {
    return PoseBetween(bogies[0].position, bogies[1].position);
}

void qzTram::AdvanceBogie(Bogie& bogie, float distance) {
    float x = distance;
    // Tracks of no length lead nowhere: a bogie passes at most this many ends in one step.
    for (int ends = 0; ends < 10000 && bogie.node != nullptr; ++ends) {
        const qzTramTrack& n = *bogie.node;
        const float t = Vector3Length(bogie.position - n.end);
        if (x * x < t * t - 0.1f) {
            bogie.position = bogie.position + n.direction * x;
            return;
        }
        bogie.position = bogie.position + n.direction * t;
        const qzTramTrack* next = nullptr;
        if (!n.successors.empty()) {
            uint32_t seed = static_cast<uint32_t>(bogie.seed) * 1664525u + 1013904223u;
            bogie.seed = static_cast<int32_t>(seed);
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

void qzTram::OnUpdate(float* dt) {
    const float step = *dt * kSpeed;
    AdvanceBogie(bogies[0], step);
    AdvanceBogie(bogies[1], step);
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
    test->visible = test->camera == nullptr || test->camera->frustum.IntersectsBox(bounds) ? 1 : 0;
}

void qzTram::OnRender(qzRender* request) {
    // The mesh draws only where it has something in the pass.
    if (model != nullptr) {
        model->Render(GetPose(), request->pass, 0, nullptr);
    }
}
