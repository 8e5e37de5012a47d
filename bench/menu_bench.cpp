// Menu loading against expat alone on the same text, and one frame of pointer input and update
// for a menu of 200 visual elements (CPU time per frame; the drawing is not part of it yet).
#include "menu/button.h"
#include "menu/menu_loader.h"

#include <benchmark/benchmark.h>
#include <expat.h>

#include "bench/ratio.h"

#include <memory>
#include <string>

namespace {

void RegisterKinds() {
    // The initialiser of a function-local static runs once per process, so both menu benchmarks
    // can call this in whatever order or filter they run, and the kind is registered a single time
    // before the first parse.
    static bool done = [] {
        RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzButton>>());
        return true;
    }();
    (void)done;
}

// A front-end menu's worth of elements, each with the bindings a real one carries.
std::string MenuText(int elements) {
    std::string text = "<Menu>";
    for (int i = 0; i < elements; ++i) {
        std::string n = std::to_string(i);
        // The index keeps the elements distinct: element 7 sits at (7, 7), links to
        // Options7.qzMenu and is named Button7.
        text += "<qzButton><Pos x=\"" + n + "\" y=\"" + n +
                "\"/><Align x=\"Center\" y=\"Min\"/>"
                "<Color r=\"1\" g=\"1\" b=\"1\" a=\"0.8\" FadeInterpolator=\"Lerp\" "
                "FadeMult=\"4\"/><SelectedColor r=\"1\" g=\"0.5\" b=\"0\"/>"
                "<Clicked Func=\"qzPushLinkFunc\" Link=\"Options" +
                n +
                ".qzMenu\" Sound=\"Beep.wav\"/><Enabled Func=\"qzIsOnline\" Not=\"1\"/>"
                "<Activate Func=\"qzSlideFunc\" Name=\"Button" +
                n + "\"/></qzButton>";
    }
    return text + "</Menu>";
}

void BM_MenuLoad(benchmark::State& state) {
    RegisterKinds();
    const std::string text = MenuText(12);
    for (auto _ : state) {
        // A fresh context per pass starts with no roots from the pass before, which have been
        // deleted by then. That deletion is inside the timed loop, so the figure covers building
        // and tearing down the menu.
        qzMenuLoadContext context;
        context.path = u"Menu\\Bench.qzMenu";
        ParseMenuText(context, text.data(), static_cast<int32_t>(text.size()));
        for (qzGameMenuItem* root : context.roots) {
            DeleteMenuRoot(root);
        }
    }
}
BENCHMARK(BM_MenuLoad);

// Empty handlers make expat split out names and attributes and call back for each element, while
// nothing is built from them.
void XMLCALL NoStart(void*, const XML_Char*, const XML_Char**) {}
void XMLCALL NoEnd(void*, const XML_Char*) {}

void BM_ExpatOnly(benchmark::State& state) {
    const std::string text = MenuText(12);
    for (auto _ : state) {
        // A parser that has been given its final chunk can't take another document without a
        // reset, so each pass makes its own.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, NoStart, NoEnd);
        benchmark::DoNotOptimize(XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1));
        XML_ParserFree(parser);
    }
}
BENCHMARK(BM_ExpatOnly);

void BM_MenuFrame200(benchmark::State& state) {
    RegisterKinds();
    const std::string text = MenuText(200);
    // Parsed once outside the loop: the same elements live through all the frames, carrying their
    // state from one to the next.
    qzMenuLoadContext context;
    context.path = u"Menu\\Bench.qzMenu";
    ParseMenuText(context, text.data(), static_cast<int32_t>(text.size()));
    qzDialogStack stack;
    float time = 0.0f;
    for (auto _ : state) {
        // The clock moves by the same step that the update reports as its frame time, so 60
        // iterations stand for about one second.
        time += 1.0f / 60.0f;
        qzGameMenuInputMsg input(&stack);
        input.pointerX = 100.0f;
        input.pointerY = 100.0f;
        input.time = time;
        qzGameMenuUpdateMsg update(&stack);
        update.frameTime = 1.0f / 60.0f;
        for (qzGameMenuItem* element : context.roots) {
            SendMessageTo(element, qzMessages::qzGameMenuInput, &input);
            SendMessageTo(element, qzMessages::qzGameMenuUpdate, &update);
            // Made anew for each element, so nothing one element writes into it reaches the next.
            qzMenuColorMsg colour;
            SendMessageTo(element, qzMessages::qzMenuColor, &colour);
        }
    }
    for (qzGameMenuItem* root : context.roots) {
        DeleteMenuRoot(root);
    }
}
BENCHMARK(BM_MenuFrame200);

}  // namespace

// With expat at 20 microseconds, a load of 60 would sit exactly at the 3.0 target. The frame
// benchmark has no partner here, so its time is read on its own.
QZ_BENCH_RATIOS({"menu load", "BM_MenuLoad", "BM_ExpatOnly", qzRatio::kTime, 3.0})
