// One frame (pointer input, update and the drawing messages) of a multi-row list of 200 rows,
// against the same 200 rows in a plain panel: what the list adds per frame (its items requests,
// the scroll range from the rows' bounds). Without a sprite renderer the drawing messages walk
// the elements and draw nothing, so both figures are the menu's own CPU time per frame.
#include "menu/button.h"
#include "menu/menu_element_kinds.h"
#include "menu/menu_loader.h"
#include "menu/multi_list.h"
#include "menu/panel.h"

#include <benchmark/benchmark.h>

#include "bench/ratio.h"

#include <string>
#include <vector>

namespace {

std::string Rows(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const std::string n = std::to_string(i);
        text += "<qzButton><Pos x=\"0\" y=\"" + std::to_string(i * 20) + "\"/><Ref IntName=\"Row" +
                n +
                "\"/><Color r=\"1\" g=\"1\" b=\"1\" a=\"0.8\" FadeInterpolator=\"Lerp\" "
                "FadeMult=\"4\"/><Clicked Func=\"qzPushLinkFunc\" Link=\"Row" +
                n + ".qzMenu\"/></qzButton>";
    }
    return text;
}

void RunFrames(benchmark::State& state, const std::string& text) {
    static bool registered = [] {
        RegisterMenuElementKind(std::make_unique<qzMenuElementFactoryOf<qzButton>>());
        RegisterMenuElementKinds();
        return true;
    }();
    (void)registered;
    qzMenuLoadContext context;
    context.path = u"Menu\\Bench.qzMenu";
    ParseMenuText(context, text.data(), static_cast<int32_t>(text.size()));
    qzDialogStack stack;
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        qzGameMenuInputMsg input(&stack);
        input.pointerX = 100.0f;
        input.pointerY = 100.0f;
        input.time = time;
        qzGameMenuUpdateMsg update(&stack);
        update.frameTime = 1.0f / 60.0f;
        qzGameMenuRenderMsg render(&stack);
        for (qzGameMenuItem* element : context.roots) {
            SendMessageTo(element, qzMessages::qzGameMenuInput, &input);
            SendMessageTo(element, qzMessages::qzGameMenuUpdate, &update);
            SendMessageTo(element, qzMessages::qzGameMenuRender, &render);
        }
    }
    for (qzGameMenuItem* root : context.roots) {
        DeleteMenuRoot(root);
    }
}

void BM_ListFrame200(benchmark::State& state) {
    RunFrames(state,
              "<qzMultiList><Pos x=\"50\" y=\"50\"/><Size x=\"300\" y=\"400\"/>"
              "<ScrollBar_Scroll Amount=\"20\"/>" +
                  Rows(200) + "</qzMultiList>");
}
BENCHMARK(BM_ListFrame200);

void BM_PanelFrame200(benchmark::State& state) {
    RunFrames(state, "<qzPanel><Pos x=\"50\" y=\"50\"/><Size x=\"300\" y=\"400\"/>" + Rows(200) +
                         "</qzPanel>");
}
BENCHMARK(BM_PanelFrame200);

}  // namespace

QZ_BENCH_RATIOS({"list frame", "BM_ListFrame200", "BM_PanelFrame200", qzRatio::kTime, 1.5})
