// Loading a vehicle type, headless, as a car's first appearance costs it: the cache file, the
// description file with its camera views, the chassis mesh and the engine and horn sounds
// decoded to samples; against reading the same files' bytes with read().
//
//     ratio: vehicle type load = <load / read> (target <= 6)
//
// The demo coupe "Runner" of data/Vehicles (written by the build) is the type.
#include "audio/sound_decoders.h"
#include "bench/ratio.h"
#include "foundation/console.h"
#include "model/mesh/mesh_data.h"
#include "vehicles/types/car_type.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kFiles[] = {"Vehicles/Runner.QZC",          "Vehicles/Runner/Properties.XML",
                              "Vehicles/Runner/1.CAM",        "Vehicles/Runner/2.CAM",
                              "Vehicles/Runner/Chassis1.QZM", "Vehicles/Runner/Engine.WAV",
                              "Vehicles/Runner/Horn.WAV"};

struct Setup {
    Setup() {
        std::filesystem::current_path(QZ_DATA_DIR);
        RegisterSoundDecoders();
    }
};

void EnterData() {
    static Setup setup;
}

void BM_ReadTypeBytes(benchmark::State& state) {
    EnterData();
    std::vector<char> buffer(1 << 20);
    int64_t bytes = 0;
    for (auto _ : state) {
        for (const char* file : kFiles) {
            const int fd = ::open(file, O_RDONLY);
            ssize_t n = 0;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
                bytes += n;
            }
            ::close(fd);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadTypeBytes)->Unit(benchmark::kMicrosecond);

void BM_LoadType(benchmark::State& state) {
    EnterData();
    std::vector<char> samples(1 << 16);
    for (auto _ : state) {
        qzCarType type;
        type.LoadBinary(u"Runner.QZC");
        auto mesh = qzStaticMeshData::Load(type.chassisModels[0].path, u"");
        benchmark::DoNotOptimize(mesh.get());
        for (const qzSharedString& name : {type.engineSounds[0].fileName, type.hornSound}) {
            qzSharedString path;
            std::unique_ptr<qzSoundStream> sound = OpenSoundStream(name, path);
            sound->Open();
            while (sound->Read(samples.data(), static_cast<int32_t>(samples.size())) > 0) {
            }
        }
        benchmark::DoNotOptimize(type.cameras.data());
    }
}
BENCHMARK(BM_LoadType)->Unit(benchmark::kMicrosecond);

}  // namespace

QZ_BENCH_RATIOS({"vehicle type load", "BM_LoadType", "BM_ReadTypeBytes", qzRatio::kTime, 6})
