// Breakable props on the benchmark city (tools/demo_worlds.h): 200 crates at the street
// crossings, all broken at once into debris that tumbles onto the streets and collides with
// the city's 300,000 triangles, against the same level with the crates standing. Both sides run
// one second of fixed physics steps through the world (collision pass, step, tick messages);
// after each broken run a game reset stands the crates up again. Runs of the two sides alternate
// in pairs and the median of the pairs' ratios counts (bench/ratio.h).
#include "bench/bench_level.h"
#include "bench/ratio.h"
#include "foundation/property_list.h"
#include "model/physics/physics_library.h"
#include "world/objects/damage_object.h"

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

constexpr int kProps = 200;
constexpr int kSteps = 60;  // one second
constexpr float kStep = 1.0f / 60.0f;

// The city's collision and physics (the base world reads no placed objects), with the crates
// made by the object factory and placed at the crossings.
struct PropLevel : qz_bench::HeadlessLevel<> {
    PropLevel() : HeadlessLevel(u"Maps\\Bench.QZW") {
        crate.localBox = {{0.0f, 15.0f, 0.0f}, {15.0f, 15.0f, 15.0f}};
        for (int i = 0; i < kProps; ++i) {
            qzWorldObject* object = qzWorld::CreateObjectFromProperties(
                &level, u"Crate", u"ENTITY qzDamageObject\nHP 1\nMass 40\n");
            const qzVector3 at{400.0f * static_cast<float>(i % 20 - 10), 1.0f,
                               400.0f * static_cast<float>(i / 20 - 5)};
            object->PlaceAtSpawn(at, qzQuaternion());
            object->meshGroup = &crate;
            object->UpdateWorldBox();
            object->OnPlaced();
            level.entityManager->AddEntity(object);
            props.push_back(static_cast<qzDamageObject*>(object));
        }
    }

    double RunSecond() {
        world->physicsRemainder = 0.0f;
        const auto start = std::chrono::steady_clock::now();
        for (int step = 0; step < kSteps; ++step) {
            world->StepPhysics(kStep - 1e-6f);
        }
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
               kSteps;
    }

    double RunBroken() {
        for (qzDamageObject* prop : props) {
            qzDamageMessageInfo damage;
            damage.amount = 10.0f;
            damage.kind = 2;
            SendMessageTo(prop, qzMessages::qzDamageMessage, &damage);
        }
        const double seconds = RunSecond();
        int32_t reset = 0;
        level.groups[qzLevelMLP::kGameResetGroup].SendMessage(qzMessages::qzGameReset.Id(), &reset,
                                                              sizeof(reset), 0);
        session.manager->FlushDeletes();
        return seconds;
    }

    qzMeshGroup crate;
    std::vector<qzDamageObject*> props;
};

}  // namespace

int main() {
    RegisterPhysics();
    {
        qz_bench::BenchCityFolder folder("qz_breakable_bench");
        if (!folder.Written()) {
            return 1;
        }
        // The debris falls onto the streets and collides with them and with itself.
        g_Variables.Set(u"DebrisCollision", u"1", true);
        g_Variables.Set(u"DebrisWorldCollision", u"1", true);
        PropLevel level;
        double broken = 0.0;
        double rest = 0.0;
        const std::vector<double> ratios = qz_bench::MeasurePairs(
            qz_bench::PairCount(),
            [&] {
                broken = level.RunBroken();
                return broken;
            },
            [&] {
                rest = level.RunSecond();
                return rest;
            });
        std::printf("%d crates: %.3f ms a physics step while their debris falls, %.3f ms at rest\n",
                    kProps, 1000.0 * broken, 1000.0 * rest);
        qz_bench::PrintFigure("breakable_debris_step_over_rest", ratios, true, 0);
    }
    ShutdownPhysics();
    return 0;
}
