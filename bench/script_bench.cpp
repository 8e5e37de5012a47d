// Compiled scripts against plain C++ doing the same arithmetic.
//
// The image has 10,000 nodes: a timer of one frame that restarts itself through a chain of 100
// particle nodes, each particle reading seven real inputs, each input a chain of real additions
// (a start value plus the particle's step, 13 times; the first chain of all is one shorter, and
// the timer's Time is read from the first particle's step). A step is one frame of the
// scheduler, in which the timer runs out and the whole chain runs: every node of the image is
// called or read once. The baseline walks the same links from arrays with the same 9,100 float
// additions in the same order, one read at a time (see PlainGraph).
#include "bench/ratio.h"
#include "mission/script/builtin_script_nodes.h"
#include "mission/script/frame_scheduler.h"
#include "mission/script/script_image.h"
#include "mission/script/script_image_file.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kParticles = 100;
constexpr int kInputs = 7;
constexpr int kAdds = 13;
const char* const kRealInputs[kInputs] = {"StartRoll", "RollSpeed", "FadeStart", "FadeSpeed",
                                          "TTL",       "GrowStart", "GrowSpeed"};

float StartValue(int particle, int input) {
    return 0.25f * static_cast<float>(particle % 7) + static_cast<float>(input);
}

float Step(int particle) {
    return particle == 0 ? 1.0f : 0.5f + 0.001f * static_cast<float>(particle);
}

qzScriptImageFile ChainImage() {
    qzScriptImageFile file;
    const int32_t timer = file.AddNode("qzScriptTimer");
    int32_t previous = -1;
    for (int p = 0; p < kParticles; ++p) {
        const int32_t particle = file.AddNode("qzScriptParticle");
        const int32_t step = file.AddNode("qzScriptReal");
        file.SetReal(step, Step(p));
        if (p == 0) {
            file.LinkCall(timer, "PinOut", particle, "Call");
            file.LinkData(timer, "Time", step, "GetNumber");  // 1 frame
        } else {
            file.LinkCall(previous, "PinOut", particle, "Call");
        }
        for (int i = 0; i < kInputs; ++i) {
            int32_t value = file.AddNode("qzScriptReal");
            file.SetReal(value, StartValue(p, i));
            const int adds = p == 0 && i == 0 ? kAdds - 1 : kAdds;
            for (int a = 0; a < adds; ++a) {
                const int32_t add = file.AddNode("qzScriptRealAdd");
                file.LinkData(add, "Data0", value, "GetReal");
                file.LinkData(add, "Data1", step, "GetReal");
                value = add;
            }
            file.LinkData(particle, kRealInputs[i], value, "GetReal");
        }
        previous = particle;
    }
    file.LinkCall(previous, "PinOut", timer, "Start");
    file.SetEntry(timer, "Start");
    return file;
}

void BM_ScriptImageStep(benchmark::State& state) {
    RegisterBuiltinScriptNodes();
    qzScriptImageFile file = ChainImage();
    const std::vector<uint8_t> bytes = file.Write();
    qzScriptImage image(bytes.data(), bytes.size(), u"Bench.QZSI");
    if (image.NodeCount() != 10000) {
        state.SkipWithError("the image did not load whole");
        return;
    }
    qzFrameScheduler scheduler;
    image.CallNodeMethod(&scheduler);
    scheduler.Tick(1.0f / 60.0f);  // the entry's start; the chain runs from the next frame on
    for (auto _ : state) {
        scheduler.Tick(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * image.NodeCount());
}
BENCHMARK(BM_ScriptImageStep);

// The same graph in plain C++: each node a kind, two links and a value in arrays, and a read of
// a node's value that pulls through its links as the runtime does (an addition reads its two
// inputs, each of them read afresh). The particles read their seven inputs in turn, one chain
// after another, so the baseline keeps the runtime's data dependencies: no value is cached
// and no chain is summed beside another.
struct PlainGraph {
    enum Kind : uint8_t { kValue, kAdd };
    std::vector<uint8_t> kind;
    std::vector<int32_t> first, second;
    std::vector<float> value;
    std::vector<int32_t> particleInputs;  // kInputs nodes per particle

    int32_t Add(Kind k, int32_t a, int32_t b, float v) {
        kind.push_back(k);
        first.push_back(a);
        second.push_back(b);
        value.push_back(v);
        return static_cast<int32_t>(kind.size()) - 1;
    }
    float Read(int32_t node) const {
        if (kind[static_cast<size_t>(node)] == kValue) {
            return value[static_cast<size_t>(node)];
        }
        return Read(first[static_cast<size_t>(node)]) + Read(second[static_cast<size_t>(node)]);
    }
};

PlainGraph ChainGraph() {
    PlainGraph graph;
    for (int p = 0; p < kParticles; ++p) {
        const int32_t step = graph.Add(PlainGraph::kValue, -1, -1, Step(p));
        for (int i = 0; i < kInputs; ++i) {
            int32_t value = graph.Add(PlainGraph::kValue, -1, -1, StartValue(p, i));
            const int adds = p == 0 && i == 0 ? kAdds - 1 : kAdds;
            for (int a = 0; a < adds; ++a) {
                value = graph.Add(PlainGraph::kAdd, value, step, 0.0f);
            }
            graph.particleInputs.push_back(value);
        }
    }
    return graph;
}

void BM_PlainLoopStep(benchmark::State& state) {
    const PlainGraph graph = ChainGraph();
    for (auto _ : state) {
        for (const int32_t input : graph.particleInputs) {
            float value = graph.Read(input);
            benchmark::DoNotOptimize(value);  // the particle reads it
        }
        benchmark::ClobberMemory();  // the next step reads the values afresh, as a script does
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PlainLoopStep);

}  // namespace

QZ_BENCH_RATIOS({"script node step", "BM_ScriptImageStep", "BM_PlainLoopStep", qzRatio::kTime, 10})
