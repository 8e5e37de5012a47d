// The physics layer's cost over the physics library it wraps, and the convex hull test.
//
// A thousand boxes fall onto a plane and settle over 600 steps of 1/60 s, once through the
// engine's world (collision pass with its filter and contact records, step with its checks)
// and once through the library alone with the same world settings, space, contact surface
// and solver; the two runs alternate in pairs, and the median of the pairs' ratios is the
// layer's overhead. The convex hull test between two 32-vertex hulls reports calls per
// second.
#include <benchmark/benchmark.h>

#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

#include "bench/ratio.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "model/tools/convex_hull_contact.h"

namespace {

// The calling thread's processor time: the load of other programs does not count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

constexpr int kBoxCount = 1000;
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;

qzVector3 BoxStart(int i) {
    return {1.5f * static_cast<float>(i % 40), 0.6f + 0.1f * static_cast<float>(i % 7),
            1.5f * static_cast<float>(i / 40)};
}

double SettleThroughEngine() {
    qzPhysicsWorld world;
    world.CreateSpace();
    world.SetGravity({0.0f, -9.81f, 0.0f});
    qzPlaneGeometry ground(0.0f, 1.0f, 0.0f, 0.0f);
    ground.AddToWorld(&world);
    std::vector<std::unique_ptr<qzBody>> bodies;
    std::vector<std::unique_ptr<qzBoxGeometry>> boxes;
    for (int i = 0; i < kBoxCount; ++i) {
        auto body = std::make_unique<qzBody>(&world);
        // Half sizes, here and in the inertia call; the library run gives the full sides of 1 for
        // the same box.
        auto box = std::make_unique<qzBoxGeometry>(qzVector3{0.5f, 0.5f, 0.5f});
        body->SetGeometry(box.get());
        body->SetMass(1.0f);
        qzVector3 squares;
        body->SetBoxInertia(squares, {0.5f, 0.5f, 0.5f});
        body->SetPosition(BoxStart(i));
        body->Enable();
        box->AddToWorld(&world);
        bodies.push_back(std::move(body));
        boxes.push_back(std::move(box));
    }
    // The clock starts once the scene is built and is read before the teardown, so only collision
    // and stepping count. The library run does the same.
    const double start = ThreadSeconds();
    for (int step = 0; step < kSteps; ++step) {
        world.Collide();
        world.Step(kStep);
    }
    const double seconds = ThreadSeconds() - start;
    benchmark::DoNotOptimize(bodies[0]->GetPosition());
    // Boxes go before the bodies they are attached to, and both go while the world still exists.
    boxes.clear();
    bodies.clear();
    return seconds;
}

// Handed to the near callback as its data pointer. The contact buffer is reused for every pair,
// and its size is the engine's own limit, so neither side may keep more contacts per pair.
struct RawWorld {
    dWorldID world;
    dJointGroupID group;
    dContact contacts[qzPhysicsWorld::kMaxContactsPerPair];
};

void RawNearCallback(void* data, dGeomID o1, dGeomID o2) {
    RawWorld* raw = static_cast<RawWorld*>(data);
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    // A side with no body, such as the plane, counts as still. A pair is dropped only when both
    // sides are still or disabled, so a resting box on the plane costs no contacts. The null test
    // has to come first, as the enabled test needs a real body.
    if ((b1 == nullptr || !dBodyIsEnabled(b1)) && (b2 == nullptr || !dBodyIsEnabled(b2))) {
        return;
    }
    // The library writes each contact's geometry straight into the array, so the stride must be
    // the size of the whole dContact, not of its geom member. A count of zero leaves the loop
    // below with nothing to do.
    int n = dCollide(o1, o2, qzPhysicsWorld::kMaxContactsPerPair, &raw->contacts[0].geom,
                     sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        dContact& c = raw->contacts[i];
        // Mode 0 switches on none of the optional surface parameters, so mu is the only one that
        // has to be filled in.
        c.surface.mode = 0;
        c.surface.mu = 100.0 * 100.0;
        dJointID joint = dJointCreateContact(raw->world, raw->group, &c);
        // A null body, as the plane has, ties the joint to the static world.
        dJointAttach(joint, b1, b2);
    }
}

double SettleThroughLibrary() {
    RawWorld raw;
    raw.world = dWorldCreate();
    raw.group = dJointGroupCreate(0);
    dWorldSetCFM(raw.world, 1e-8);
    dWorldSetERP(raw.world, 0.99);
    dWorldSetGravity(raw.world, 0, -9.81, 0);
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    dCreatePlane(space, 0, 1, 0, 0);
    for (int i = 0; i < kBoxCount; ++i) {
        dBodyID body = dBodyCreate(raw.world);
        dMass mass;
        dMassSetZero(&mass);
        // Starts from the body's present mass, so the centre and the off-diagonal terms keep their
        // values and only the mass and the diagonal are replaced.
        dBodyGetMass(body, &mass);
        mass.mass = 1.0;
        // The inertia matrix is stored in rows of four, which puts the diagonal at 0, 5 and 10. A
        // box of mass 1 and side 1 has (1 + 1) / 12, about 0.167, about each axis.
        mass.I[0] = mass.I[5] = mass.I[10] = 1.0 / 12.0 * 2.0;
        dBodySetMass(body, &mass);
        qzVector3 p = BoxStart(i);
        dBodySetPosition(body, p.x, p.y, p.z);
        dGeomID box = dCreateBox(space, 1, 1, 1);
        dGeomSetBody(box, body);
    }
    const double start = ThreadSeconds();
    for (int step = 0; step < kSteps; ++step) {
        // Collision comes first because the step solves the contact joints it creates.
        dSpaceCollide(space, &raw, &RawNearCallback);
        dWorldSetQuickStepNumIterations(raw.world, 3);
        dWorldQuickStep(raw.world, kStep);
        // Contacts hold for one step only. Left in the group, they would be solved again with
        // stale positions and pile up.
        dJointGroupEmpty(raw.group);
    }
    const double seconds = ThreadSeconds() - start;
    // Destroying the space frees the plane and the boxes in it, and destroying the world frees the
    // bodies, so none of them is freed singly.
    dJointGroupDestroy(raw.group);
    dSpaceDestroy(space);
    dWorldDestroy(raw.world);
    return seconds;
}

// Four rings of eight points make the 32 vertices. The half-ring shift keeps the rings off the
// poles, where all eight points would fall together: the first ring lies at 22.5 degrees, at a
// height of about 0.92 for radius 1.
std::vector<qzVector3> Ball(float radius) {
    std::vector<qzVector3> points;
    for (int ring = 0; ring < 4; ++ring) {
        float polar = 3.14159265f * (static_cast<float>(ring) + 0.5f) / 4.0f;
        for (int step = 0; step < 8; ++step) {
            float around = 2.0f * 3.14159265f * static_cast<float>(step) / 8.0f;
            points.push_back({radius * std::sin(polar) * std::cos(around), radius * std::cos(polar),
                              radius * std::sin(polar) * std::sin(around)});
        }
    }
    return points;
}

void BM_ConvexHullContact32(benchmark::State& state) {
    const std::vector<qzVector3> hull = Ball(1.0f);
    // Climbs from 0.37 to 2.59 at first, then repeats six placements: 1.0, 1.37, 1.74, 2.11, 2.48
    // and 2.85. The change is made before the call, so 0 itself is never tested.
    float offset = 0.0f;
    for (auto _ : state) {
        // Alternates touching and apart placements.
        offset = offset > 2.5f ? 1.0f : offset + 0.37f;
        benchmark::DoNotOptimize(ConvexHullContact(hull, {0, 0, 0}, hull, {offset, 0.3f, 0.1f}));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvexHullContact32);

}  // namespace

int main(int argc, char** argv) {
    // Both the benchmarks and the settling runs need the physics layer, so it is set up before
    // them and shut down only after they have returned.
    RegisterPhysics();
    const int result = qz_bench::RunWithRatios(argc, argv, {}, [] {
        double engine = 0, library = 0;
        const std::vector<double> ratios = qz_bench::MeasurePairs(
            qz_bench::PairCount(),
            [&] {
                // The time goes two ways: back to the pairing for the ratio, and into a total for
                // the milliseconds per step printed below.
                const double seconds = SettleThroughEngine();
                engine += seconds;
                return seconds;
            },
            [&] {
                const double seconds = SettleThroughLibrary();
                library += seconds;
                return seconds;
            });
        // Steps per side over all pairs, not runs: with 5 pairs it is 3000, so a total of 6
        // seconds prints as 2 ms per step.
        const double runs = double(qz_bench::PairCount()) * kSteps;
        std::printf("physics: %d boxes, %d steps: engine %.2f ms/step, library %.2f ms/step\n",
                    kBoxCount, kSteps, 1000.0 * engine / runs, 1000.0 * library / runs);
        qz_bench::PrintFigure("physics_step_engine_over_library", ratios, true, 1.15);

        const std::vector<qzVector3> hull = Ball(1.0f);
        const double start = ThreadSeconds();
        int calls = 0;
        // The counter lives outside the loop because the rate is worked out from it. The second
        // hull moves from 1.0 to 2.99 in steps of 0.01 and starts over every 200 calls: call 250
        // has it at 1.5.
        for (; calls < 200000; ++calls) {
            benchmark::DoNotOptimize(ConvexHullContact(hull, {0, 0, 0}, hull,
                                                       {1.0f + 0.01f * (calls % 200), 0.3f, 0.1f}));
        }
        std::printf("gjk: 32-vertex hulls, calls per second = %.0f\n",
                    calls / (ThreadSeconds() - start));
    });
    ShutdownPhysics();
    return result;
}
