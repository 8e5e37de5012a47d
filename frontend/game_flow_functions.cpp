/*
 * Supplies small menu functions that act on the program around the menus or alter how an element
 * answers. Click handlers push a movie or resume the command queue, while the others edit the
 * message payload in place: one clears the enabled flag, one blends the colour. The pulse can ask
 * another menu function whether to run, and the same class is handed to the online menus through a
 * maker object.
 */
#include "frontend/game_flow_functions.h"

#include "app/command_queue.h"
#include "app/core_commands.h"
#include "app/engine.h"
#include "foundation/console.h"
#include "menu/menu_function.h"
#include "net/online/menus/tvl_functions.h"

#include <algorithm>
#include <cmath>

void qzMovieFunc::OnClicked(qzMenuMessage* payload) {
    const qzSharedString file =
        payload != nullptr ? payload->parameters.Get(u"FileName").Text() : qzSharedString();
    qzMLP* movie = CreateMLP(u"qzMovie", file);
    if (movie == nullptr) {
        ConsolePrintf(&g_Console, "qzMovieFunc: this program plays no movies");
        return;
    }
    g_Engine.PushMLP(movie, true);
}

void qzSignalFunc::OnClicked(qzMenuMessage*) {
    g_CommandQueue.Resume();
}

int32_t& qzDelayCheckFunc::Counter() {
    static int32_t queries = 0;
    return queries;
}

void qzDelayCheckFunc::OnEnabled(qzMenuEnabledMsg* payload) {
    int32_t& queries = Counter();
    // Counted before the payload test, so a query without payload counts too. Two such elements
    // asked once a frame use up the 60 queries in 30 frames; from the 61st on, the flag is left as
    // it came.
    ++queries;
    if (payload != nullptr && queries <= kQueries) {
        payload->enabled = 0;
    }
}

namespace {

float ParameterOrOne(qzPropertyList& parameters, const char16_t* name) {
    qzVariable& value = parameters.Get(name);
    return value.IsDefined() ? value.GetFloat(1.0f) : 1.0f;
}

}  // namespace

void qzPulseEffect::OnColor(qzMenuColorMsg* payload) {
    // An active element keeps its colour and does not pulse.
    if (payload == nullptr || payload->active != 0) {
        return;
    }
    qzVariable& enabledBy = payload->parameters.Get(u"Enabled");
    if (enabledBy.IsDefined()) {
        // Asks the function named by Enabled on behalf of the same element, with the same
        // parameters; an answer of 0 stops the pulse.
        qzMenuEnabledMsg query;
        query.parameters = payload->parameters;
        query.item = payload->item;
        SendToBinding(qzMenuFunctionBinding(enabledBy.Text(), payload->parameters),
                      qzMessages::qzMenuEnabled, &query);
        if (query.enabled == 0) {
            return;
        }
    }
    const float pulse[4] = {ParameterOrOne(payload->parameters, u"PulseR"),
                            ParameterOrOne(payload->parameters, u"PulseG"),
                            ParameterOrOne(payload->parameters, u"PulseB"),
                            ParameterOrOne(payload->parameters, u"PulseA")};
    const float speed = ParameterOrOne(payload->parameters, u"FadeSpeed");
    // Maps the sine from -1..1 to a blend weight of 0..1. A FadeSpeed of 4 gives a pulse about
    // every 1.57 seconds, and at weight 0.5 a channel of 0.2 pulsing to 1 becomes 0.6.
    const float h = std::clamp(std::sin(speed * MenuClock()) * 0.5f + 0.5f, 0.0f, 1.0f);
    float* colour[4] = {&payload->colour.r, &payload->colour.g, &payload->colour.b,
                        &payload->colour.a};
    for (int i = 0; i < 4; ++i) {
        *colour[i] = std::clamp(*colour[i] + (pulse[i] - *colour[i]) * h, 0.0f, 1.0f);
    }
}

namespace {

class qzFrontEndPulseMaker final : public qzOnlinePulseEffectMaker {
public:
    qzEntity* MakePulseEffect() override { return new qzPulseEffect; }
};

}  // namespace

void InstallOnlinePulseEffectMaker() {
    static qzFrontEndPulseMaker maker;
    SetOnlinePulseEffectMaker(&maker);
}
