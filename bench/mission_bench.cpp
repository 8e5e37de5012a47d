// Mission objects: loading and starting a mission script of 10,000 objects against reading its
// bytes, and one frame of 1,000 active volume triggers watching 32 car-sized bodies.
#include "bench/ratio.h"
#include "foundation/entity_manager.h"
#include "foundation/memory_stream.h"
#include "foundation/message_group.h"
#include "mission/core/mission_factory.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/objects/entity_detector.h"
#include "mission/objects/logic_triggers.h"
#include "mission/objects/volume_trigger.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "scene/game_context.h"
#include "scene/level.h"

#include <cstring>
#include <memory>

namespace {

class Manager final : public qzEntityManager {
public:
    // The counter is set before any entity is added, as NewId draws each id from it.
    Manager() { SetNextId(0x10000); }
    int32_t NewId() override { return TakeNextId(); }
};

class Level final : public qzLevelMLP, public qzGameContext {
public:
    // One object plays both level and game context, so the pointer refers to the object itself; a
    // copy of a Level would still point at the first one.
    Level() { gameContext = this; }
};

// 1 root, 100 relays, 99 count triggers behind each: 10,001 objects.
const std::vector<uint8_t>& ScriptBytes() {
    // Built on the first call and kept, so both script benchmarks work on the same bytes. Each
    // fetches them before its timing loop, which keeps the building out of the figures.
    static const std::vector<uint8_t> bytes = [] {
        auto* manager = new Manager;
        auto* root = new qzDummyTrigger;
        manager->AddEntity(root);
        for (int relay = 0; relay < 100; ++relay) {
            auto* dummy = new qzDummyTrigger;
            // AddEntity returns the new entity's id, and the links are kept as ids, not pointers.
            // The entity must therefore be added before it can be named as a target.
            root->Targets().push_back(manager->AddEntity(dummy));
            for (int leaf = 0; leaf < 99; ++leaf) {
                auto* count = new qzCountTrigger;
                count->limit = 1;
                dummy->Targets().push_back(manager->AddEntity(count));
            }
        }
        qzSerializeSave writer;
        writer.SetEntityManager(manager);
        qzMemoryOutputStream out;
        // Only the root's id is handed over; the relays and leaves hang off it through the target
        // lists.
        writer.WriteDumpTo(out, {root->GetEntityId()});
        manager->Release();
        return out.TakeBytes();
    }();
    return bytes;
}

void BM_MissionLoadAndStart(benchmark::State& state) {
    RegisterMissionObjectCreators();
    const std::vector<uint8_t>& bytes = ScriptBytes();
    Level level;
    for (auto _ : state) {
        auto* manager = new Manager;
        // Set again on every pass, because the manager of the pass before has been released.
        level.entityManager = manager;
        std::vector<int32_t> roots;
        {
            // The inner scope ends the reader and its stream before the roots are started, so
            // taking them down counts as part of the load.
            qzSerializeLoad reader;
            AddMissionObjectCreators(reader);
            reader.SetEntityManager(manager);
            reader.SetOwner(&level);
            qzMemoryInputStream in(bytes, u"Bench.qzScript");
            reader.ReadDumpFrom(in, roots, true);
        }
        for (int32_t root : roots) {
            int32_t sender = 0;
            // A root id that finds no entity is passed over.
            if (qzEntity* entity = manager->GetEntity(root)) {
                SendMessageTo(entity, qzMessages::qzTriggerMessage, &sender);
            }
        }
        // The clock stands still while the manager is released, so the figure covers creating the
        // manager, reading the script and starting its roots, but not the teardown.
        state.PauseTiming();
        manager->Release();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MissionLoadAndStart);

// The same bytes read word by word from a stream, as the reader takes them.
void BM_MissionReadBytes(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = ScriptBytes();
    for (auto _ : state) {
        state.PauseTiming();
        // A stream is used up by one pass, so each pass needs a new one; it is made with the clock
        // stopped.
        qzMemoryInputStream in(bytes, u"Bench.qzScript");
        state.ResumeTiming();
        uint32_t sum = 0;
        uint32_t word = 0;
        // The first read that gives fewer than four bytes ends the loop, so an odd tail would not
        // enter the sum.
        while (in.ReadBytes(&word, 4) == 4) {
            sum += word;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MissionReadBytes);

// A car-sized body that answers the detectors as a car does.
class Body : public qzEntity {
    QZ_CLASS_NAMED(Body, qzEntity, "qzBenchBody", QZ_ON(qzMessages::qzGetGeometry, OnGetGeometry))
public:
    Body() : box(qzVector3(10.0f, 7.0f, 22.0f)) {}
    // Hands out a pointer to the body's own box. The body keeps ownership, and a later move of the
    // box shows through the same pointer.
    void OnGetGeometry(qzGeometry** geometry) { *geometry = &box; }
    qzBoxGeometry box;
};

// Stands for all the bodies at once: a volume names this one entity as its subject and gets the
// whole id list in answer to the target message.
class Cars : public qzTrigger {
    QZ_CLASS_NAMED(Cars, qzTrigger, "qzBenchCars",
                   QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget))
public:
    void OnGetTriggerTarget(qzGetTriggerTarget* record) { record->ids = ids; }
    std::vector<int32_t> ids;
};

void BM_VolumeTriggerFrame(benchmark::State& state) {
    // Physics is registered before the first box geometry is made, and the inner scope closes
    // before the shutdown below, so nothing declared in it outlives the physics layer.
    RegisterPhysics();
    {
        Level level;
        auto* manager = new Manager;
        qzMessageGroup updates;
        updates.AddMessage(qzMessages::qzUpdate.Id());
        manager->AddListener(&updates);
        std::vector<Body*> bodies;
        auto* cars = new Cars;
        manager->AddEntity(cars);
        for (int i = 0; i < 32; ++i) {
            bodies.push_back(new Body);
            cars->ids.push_back(manager->AddEntity(bodies.back()));
        }
        for (int i = 0; i < 1000; ++i) {
            auto* volume = new qzVolumeTrigger;
            // A grid of 40 columns and 25 rows, 100 apart: volume 85 stands at x = 500, z = 200. A
            // radius of 30 leaves a gap of 40 between neighbours along a row or column.
            volume->position = {static_cast<float>(i % 40) * 100.0f, 0.0f,
                                static_cast<float>(i / 40) * 100.0f};
            volume->radius = 30.0f;
            volume->subjects = {cars->GetEntityId()};
            manager->AddEntity(volume);
            int32_t sender = 0;
            SendMessageTo(volume, qzMessages::qzTriggerMessage, &sender);
        }
        float t = 0.0f;
        for (auto _ : state) {
            // Time advances by a fixed sixtieth per pass, whatever the real speed, so the bodies
            // take the same path on every machine.
            t += 1.0f / 60.0f;
            for (size_t i = 0; i < bodies.size(); ++i) {
                // Bodies run along the rows of volumes at 400 units a second and wrap at 4000, the
                // width of the grid. Body 3 at t = 0.5 is at x = 200 + 360 = 560, z = 300.
                bodies[i]->box.SetPosition(
                    {std::fmod(t * 400.0f + static_cast<float>(i) * 120.0f, 4000.0f), 0.0f,
                     static_cast<float>(i % 25) * 100.0f});
            }
            float elapsed = 1.0f / 60.0f;
            updates.SendMessage(qzMessages::qzUpdate.Id(), &elapsed, sizeof(elapsed), 0);
        }
        // The group is a local object, so it is taken off the manager while both still exist.
        manager->RemoveListener(&updates);
        manager->Release();
    }
    ShutdownPhysics();
}
BENCHMARK(BM_VolumeTriggerFrame);

}  // namespace

// The volume trigger entry has no baseline: it reports the time itself, scaled by 1e6 from seconds
// to microseconds.
QZ_BENCH_RATIOS({"mission load and start", "BM_MissionLoadAndStart", "BM_MissionReadBytes",
                 qzRatio::kTime, 0},
                {"volume trigger frame (microseconds)", "BM_VolumeTriggerFrame", nullptr,
                 qzRatio::kSeconds, 0, 1e6})
