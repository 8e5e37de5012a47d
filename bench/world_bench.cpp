// The world's load and its physics, on the benchmark city (2,000 placed objects, over 300,000
// collision triangles; tools/demo_worlds.h).
//
// Load: every load step of the world, plus the placing of each placed object as a headless
// client does it (factory, placement, triangle claim), against reading the same file's bytes
// with read() and the physics library building its search tree over the same triangles (the
// figure with the target); against read() alone it is reported, with the time per placed
// object. Physics: 20 car-sized boxes dropped
// on the streets, 600 fixed steps through the world (collision pass, step, tick messages),
// against the physics library driven directly on the same triangle mesh (the same
// single-precision arrays), bodies and world settings, so that both make the same contacts;
// both count their thread's processor time. Runs of the two sides alternate in pairs and the
// median of the pairs' ratios counts (bench/ratio.h).
// Also the peak memory of the loaded level against the file's size.
#include "bench/bench_level.h"
#include "bench/ratio.h"
#include "model/physics/body.h"
#include "model/physics/geometry.h"
#include "model/physics/physics_library.h"
#include "model/physics/physics_world.h"
#include "world/load/world_file.h"
#include "world/objects/world_geometry.h"
#include "world/objects/world_object.h"

#include <benchmark/benchmark.h>
#include <ode/ode.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

constexpr int kCars = 20;
constexpr int kSteps = 600;
constexpr float kStep = 1.0f / 60.0f;
const qzVector3 kCarHalfExtents{20.0f, 15.0f, 45.0f};

// The base world with the placed objects made and placed as a client world places them,
// without render data.
class HeadlessWorld : public qzWorld {
public:
    using qzWorld::qzWorld;

    float LoadPlacedObjects(int32_t* subStep) override {
        if (Reader() == nullptr) {
            return 1.0f;
        }
        if (*subStep == 0) {
            Reader()->ReadMeshGroups(&groups_);
            Reader()->BeginPlacedObjects(left_);
            meshGroups.resize(groups_.size());
            for (size_t i = 0; i < groups_.size(); ++i) {
                meshGroups[i].localBox = groups_[i].bounds;
            }
        }
        ++*subStep;
        for (int n = 0; n < 1000 && left_ > 0; ++n, --left_) {
            qzWorldPlacedObject record;
            bool dropped = false;
            Reader()->ReadPlacedObject(record, dropped);
            if (dropped) {
                continue;
            }
            qzWorldObject* object =
                CreateObjectFromProperties(Level(), record.name, record.properties);
            object->name = record.name;
            object->PlaceAtSpawn(record.position, record.orientation);
            object->meshGroup = &meshGroups[record.meshGroup];
            Geometry()->ClaimTriangles(object, static_cast<int32_t>(record.firstSlot),
                                       static_cast<int32_t>(record.slotCount), record.name);
            object->UpdateWorldBox();
            object->OnPlaced();
            Level()->entityManager->AddEntity(object);
        }
        return left_ > 0 ? 0.9f : 1.0f;
    }
    // The mesh groups are read with the objects here, so the base step skips nothing.
    float LoadMeshGroups(int32_t*) override { return 1.0f; }

    std::vector<qzMeshGroup> meshGroups;

private:
    std::vector<qzWorldMeshGroup> groups_;
    uint32_t left_ = 0;
};

struct LoadedLevel : qz_bench::HeadlessLevel<HeadlessWorld> {
    LoadedLevel() : HeadlessLevel(u"Maps\\Bench.QZW") {}
};

std::filesystem::path g_folder;

double Seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The calling thread's processor time: the simulations read no file, so the load of other
// programs need not count.
double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double TimeLoad(size_t& objects) {
    const auto start = std::chrono::steady_clock::now();
    LoadedLevel loaded;
    const double seconds = Seconds(start);
    objects = loaded.session.manager->EntityCount();
    return seconds;
}

double TimeRead(size_t& bytes) {
    const auto start = std::chrono::steady_clock::now();
    const int file = open((g_folder / "Maps" / "Bench.QZW").c_str(), O_RDONLY);
    std::vector<uint8_t> buffer(1 << 20);
    bytes = 0;
    for (ssize_t got; (got = read(file, buffer.data(), buffer.size())) > 0;) {
        bytes += static_cast<size_t>(got);
    }
    close(file);
    return Seconds(start);
}

// The physics library's own work in a load: its search tree over the level's triangles, built
// from the same single-precision arrays the world hands it.
double TimeCollisionBuild(qzWorldGeometry& geometry) {
    const std::vector<qzVector3>& vertices = geometry.GetVertices();
    const std::vector<qzTriMeshData::Triangle>& triangles = geometry.GetIndices();
    const auto start = std::chrono::steady_clock::now();
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, vertices.data(), sizeof(qzVector3),
                                static_cast<int>(vertices.size()), triangles.data(),
                                static_cast<int>(3 * triangles.size()), sizeof(triangles[0]));
    const double seconds = Seconds(start);
    dGeomTriMeshDataDestroy(data);
    return seconds;
}

qzVector3 CarStart(int i) {
    // Street crossings near the city's middle, half a metre up.
    return {400.0f * static_cast<float>(i % 5 - 2), 15.5f, 400.0f * static_cast<float>(i / 5 - 2)};
}

double TimeWorldPhysics(LoadedLevel& loaded) {
    qzPhysicsWorld* physics = loaded.world->Physics();
    std::vector<std::unique_ptr<qzBody>> bodies;
    std::vector<std::unique_ptr<qzBoxGeometry>> boxes;
    for (int i = 0; i < kCars; ++i) {
        auto body = std::make_unique<qzBody>(physics);
        auto box = std::make_unique<qzBoxGeometry>(kCarHalfExtents);
        body->SetGeometry(box.get());
        body->SetMass(1200.0f);
        qzVector3 squares;
        body->SetBoxInertia(squares, kCarHalfExtents);
        body->SetPosition(CarStart(i));
        body->Enable();
        box->AddToWorld(physics);
        bodies.push_back(std::move(body));
        boxes.push_back(std::move(box));
    }
    loaded.world->physicsRemainder = 0.0f;
    const double start = ThreadSeconds();
    for (int step = 0; step < kSteps; ++step) {
        loaded.world->StepPhysics(kStep - 1e-6f);
    }
    const double seconds = ThreadSeconds() - start;
    benchmark::DoNotOptimize(bodies[0]->GetPosition());
    return seconds;
}

struct RawWorld {
    dWorldID world;
    dJointGroupID group;
    dContact contacts[qzPhysicsWorld::kMaxContactsPerPair];
};

void RawNearCallback(void* data, dGeomID o1, dGeomID o2) {
    RawWorld* raw = static_cast<RawWorld*>(data);
    dBodyID b1 = dGeomGetBody(o1);
    dBodyID b2 = dGeomGetBody(o2);
    if ((b1 == nullptr || !dBodyIsEnabled(b1)) && (b2 == nullptr || !dBodyIsEnabled(b2))) {
        return;
    }
    const int n = dCollide(o1, o2, qzPhysicsWorld::kMaxContactsPerPair, &raw->contacts[0].geom,
                           sizeof(dContact));
    for (int i = 0; i < n; ++i) {
        dContact& c = raw->contacts[i];
        c.surface.mode = 0;
        c.surface.mu = 100.0 * 100.0;
        dJointID joint = dJointCreateContact(raw->world, raw->group, &c);
        dJointAttach(joint, b1, b2);
    }
}

double TimeLibraryPhysics(qzWorldGeometry& mesh) {
    RawWorld raw;
    raw.world = dWorldCreate();
    raw.group = dJointGroupCreate(0);
    dWorldSetCFM(raw.world, 1e-8);
    dWorldSetERP(raw.world, 0.99);
    dWorldSetGravity(raw.world, 0, qzWorld::kDefaultGravity, 0);
    // The world's own contact settings: without them a resting box jitters in and out of its
    // contacts and the library would make a third fewer contact joints than the world does.
    dWorldSetContactSurfaceLayer(raw.world, qzWorld::kContactSurfaceLayer);
    dWorldSetContactMaxCorrectingVel(raw.world, qzWorld::kContactMaxCorrectingVelocity);
    dSpaceID space = dSimpleSpaceCreate(nullptr);
    // The same single-precision arrays the world's mesh is built from.
    const std::vector<qzVector3>& vertices = mesh.GetVertices();
    const std::vector<qzTriMeshData::Triangle>& triangles = mesh.GetIndices();
    dTriMeshDataID data = dGeomTriMeshDataCreate();
    dGeomTriMeshDataBuildSingle(data, vertices.data(), sizeof(qzVector3),
                                static_cast<int>(vertices.size()), triangles.data(),
                                static_cast<int>(3 * triangles.size()), sizeof(triangles[0]));
    dCreateTriMesh(space, data, nullptr, nullptr, nullptr);
    dCreatePlane(space, 0, 1, 0, qzWorldGeometry::kKillPlaneHeight);
    for (int i = 0; i < kCars; ++i) {
        dBodyID body = dBodyCreate(raw.world);
        dMass mass;
        dMassSetBoxTotal(&mass, 1200.0, 2 * kCarHalfExtents.x, 2 * kCarHalfExtents.y,
                         2 * kCarHalfExtents.z);
        dBodySetMass(body, &mass);
        const qzVector3 p = CarStart(i);
        dBodySetPosition(body, p.x, p.y, p.z);
        dGeomID box =
            dCreateBox(space, 2 * kCarHalfExtents.x, 2 * kCarHalfExtents.y, 2 * kCarHalfExtents.z);
        dGeomSetBody(box, body);
    }
    const double start = ThreadSeconds();
    for (int step = 0; step < kSteps; ++step) {
        dSpaceCollide(space, &raw, &RawNearCallback);
        dWorldSetQuickStepNumIterations(raw.world, 3);
        dWorldQuickStep(raw.world, kStep);
        dJointGroupEmpty(raw.group);
    }
    const double seconds = ThreadSeconds() - start;
    dJointGroupDestroy(raw.group);
    dSpaceDestroy(space);
    dGeomTriMeshDataDestroy(data);
    dWorldDestroy(raw.world);
    return seconds;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// Everything but the physics library's start and end, so that every level has gone first.
int Run() {
    qz_bench::BenchCityFolder folder("qz_world_bench");
    if (!folder.Written()) {
        return 1;
    }
    g_folder = folder.Path();
    const int pairs = qz_bench::PairCount();

    const long before = PeakKilobytes();
    size_t objects = 0;
    size_t bytes = 0;
    std::vector<double> loads;
    std::vector<double> reads;
    const std::vector<double> loadRatios = qz_bench::MeasurePairs(
        pairs,
        [&] {
            loads.push_back(TimeLoad(objects));
            return loads.back();
        },
        [&] {
            reads.push_back(TimeRead(bytes));
            return reads.back();
        });
    const double load = Median(loads);
    std::printf(
        "world load: %zu entities, %.1f MB file: load %.1f ms, read() %.2f ms, "
        "%.2f us per placed object\n",
        objects, bytes / 1e6, 1000.0 * load, 1000.0 * Median(reads), 1e6 * load / 2000.0);
    // Against the bytes alone the load counts the physics library's own tree build, which is
    // most of it and no work of the world's: reported, with the target on the figure below.
    qz_bench::PrintFigure("world_load_over_read", loadRatios, true, 0);

    LoadedLevel loaded;
    const long peak = PeakKilobytes();
    // Most of a load is the physics library building its search tree over the triangles: the
    // load against reading the bytes plus that build shows what the world itself adds.
    size_t unused = 0;
    qzWorldGeometry& geometry = *loaded.world->Geometry();
    qz_bench::PrintFigure("world_load_over_read_and_collision_tree",
                          qz_bench::MeasurePairs(
                              pairs, [&] { return TimeLoad(unused); },
                              [&] { return TimeRead(unused) + TimeCollisionBuild(geometry); }),
                          true, 4);
    std::printf(
        "world memory: peak %.1f MB (%.1f MB before loading) for a %.1f MB file: "
        "%.2f bytes of memory a file byte\n",
        peak / 1024.0, before / 1024.0, bytes / 1e6,
        (peak - before) * 1024.0 / static_cast<double>(bytes));

    std::vector<double> engine;
    std::vector<double> library;
    const std::vector<double> stepRatios = qz_bench::MeasurePairs(
        pairs,
        [&] {
            LoadedLevel fresh;
            engine.push_back(TimeWorldPhysics(fresh));
            return engine.back();
        },
        [&] {
            library.push_back(TimeLibraryPhysics(*loaded.world->Geometry()));
            return library.back();
        });
    std::printf("world physics: %d cars, %d steps: world %.3f ms/step, library %.3f ms/step\n",
                kCars, kSteps, 1000.0 * Median(engine) / kSteps, 1000.0 * Median(library) / kSteps);
    qz_bench::PrintFigure("world_physics_step_over_library", stepRatios, true, 1.15);
    return 0;
}

int main() {
    RegisterPhysics();
    const int result = Run();
    ShutdownPhysics();
    return result;
}
