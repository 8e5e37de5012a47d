/*
 * Moves named points over time and gives them to elements as their positions. Activation,
 * deactivation and clicks run the index commands, which create, retarget or remove a slide. A
 * position query starts a slide at the layout position or replaces that position with the slide's
 * own. Updates move a slide that already exists, using the interpolator named in the binding. The
 * methods share nothing but the map from SlideStates.
 */
#include "menu/functions/sliding_function.h"

#include "foundation/property_list.h"
#include "menu/menu_item.h"

#include <algorithm>
#include <cmath>

namespace {

float Float(const qzPropertyList& parameters, const char16_t* name, float fallback) {
    return parameters.Get(name).GetFloat(fallback);
}

int32_t Int(const qzPropertyList& parameters, const char16_t* name, int32_t fallback) {
    return parameters.Get(name).GetInt(fallback);
}

bool Flag(const qzPropertyList& parameters, const char16_t* name) {
    return Int(parameters, name, 0) != 0;
}

// A numbered parameter such as "x2"; the fallback when absent.
float Numbered(const qzPropertyList& parameters, const char16_t* prefix, int32_t index,
               float fallback) {
    qzSharedString name;
    name.Format(u"%ls%d", prefix, index);
    return parameters.Get(name).GetFloat(fallback);
}

bool Widescreen() {
    return g_Variables.Get(u"Widescreen").GetInt(0) != 0;
}

void RunCommand(const qzPropertyList& parameters) {
    auto& states = SlideStates();
    const qzSharedString& name = parameters.Get(u"Name").Text();
    auto found = states.find(name);
    if (Flag(parameters, u"ClearReference")) {
        // An empty name removes the slides of all elements, not just this one's. A removed slide
        // starts afresh from the layout position at its next position query.
        if (name.IsEmpty()) {
            states.clear();
        } else if (found != states.end()) {
            states.erase(found);
        }
        return;
    }
    // Left unpositioned, so that the next position query fills in the layout position instead of
    // moving the element to (0, 0).
    const auto created = [&](int32_t index) {
        qzSlideState state;
        state.index = index;
        state.positioned = false;
        states[name.Clone()] = state;
    };
    if (Flag(parameters, u"SetIndex")) {
        const int32_t index = Int(parameters, u"Index", 0);
        // An existing slide keeps its x and y, so "Lerp" glides on from where the element stands.
        if (found != states.end()) {
            found->second.index = index;
        } else {
            created(index);
        }
        return;
    }
    const bool increase = Flag(parameters, u"IncIndex");
    if (!increase && !Flag(parameters, u"DecIndex")) {
        return;
    }
    // Here "Index" is the size of the step, whereas with "SetIndex" it is the index itself.
    const int32_t step = Int(parameters, u"Index", 1);
    const int32_t wrap = Int(parameters, u"Wrap", 10000000);
    if (found == states.end()) {
        created(step);
        return;
    }
    int32_t& index = found->second.index;
    // With Wrap 3 and steps of 1, increasing runs 0, 1, 2, 0 and decreasing runs 0, 2, 1, 0. A
    // slide made by a position query holds -1, so its first increase by 1 gives 0.
    if (increase) {
        index = index == wrap - 1 ? 0 : index + step;
    } else {
        index = index == 0 ? wrap - 1 : index - step;
    }
}

void Linear(qzSlideState& state, const qzPropertyList& parameters, qzGameMenuItem* item, float dt) {
    float x0 = Float(parameters, u"x0", 0.0f);
    float x1 = Float(parameters, u"x1", 0.0f);
    const float y0 = Float(parameters, u"y0", 0.0f);
    float y1 = Float(parameters, u"y1", 0.0f);
    if (Widescreen()) {
        x0 = Float(parameters, u"wx0", x0);
        x1 = Float(parameters, u"wx1", x1);
    }
    // Moves the end up by the element's height: y1 500 and a height of 120 give 380.
    if (Flag(parameters, u"AutoSizeY") && item) {
        const qzFloatRect rect = item->GetRect();
        y1 -= rect.y1 - rect.y0;
    }
    const float time = Float(parameters, u"Time", 0.0f);
    if (!(time > 0.0f)) {
        state.x = x1;
        state.y = y1;
        return;
    }
    // Measured before the step, so the restart comes one update after the end is passed. From 0 to
    // 100 in 1 second with frames of 0.3, x runs 30, 60, 90, 120 and then 0. A slide that begins
    // farther from the start than the whole way is put at the start as well.
    const float dx = x0 - state.x;
    const float dy = y0 - state.y;
    state.x += dt * (x1 - x0) / time;
    state.y += dt * (y1 - y0) / time;
    if (dx * dx + dy * dy > (x0 - x1) * (x0 - x1) + (y0 - y1) * (y0 - y1)) {
        state.x = x0;
        state.y = y0;
    }
}

void Lerp(qzSlideState& state, const qzPropertyList& parameters, qzGameMenuItem* item, float dt) {
    const int32_t activeFlag = item && item->active ? 1 : 0;
    // An "Index" of -2, also the default, follows the element's active state. With -1 the index
    // set by the commands decides, then "Default", then the active state. Other values name the
    // position directly, so 2 picks x2 and y2.
    int32_t k = Int(parameters, u"Index", -2);
    if (k == -2) {
        k = activeFlag;
    } else if (k == -1) {
        k = state.index != -1 ? state.index : Int(parameters, u"Default", activeFlag);
    }
    const float mult = Float(parameters, u"Mult", 0.0f);
    const float lowest = Float(parameters, u"Min", 10.0f);
    const float highest = Float(parameters, u"Max", 1000000.0f);
    float tx = Numbered(parameters, u"x", k, 0.0f);
    const float ty = Numbered(parameters, u"y", k, 0.0f);
    if (Widescreen()) {
        tx = Numbered(parameters, u"wx", k, tx);
    }
    // The parameters are rates per second. Mult 5 in a frame of 0.02 covers a tenth of the way,
    // and the default Min of 10 makes that at least 0.2. The axes step separately, so one may
    // arrive before the other.
    state.x = LerpStep(state.x, tx, mult * dt, lowest * dt, highest * dt);
    state.y = LerpStep(state.y, ty, mult * dt, lowest * dt, highest * dt);
}

void Smooth(qzSlideState& state, const qzPropertyList& parameters, float dt) {
    // A finished run leaves x and y at the end. Nothing in these functions resets the progress, so
    // "ClearReference" is what lets the run start over.
    if (state.progress < 0.0f) {
        return;
    }
    float x0 = Float(parameters, u"x0", 0.0f);
    float x1 = Float(parameters, u"x1", 0.0f);
    const float y0 = Float(parameters, u"y0", 0.0f);
    const float y1 = Float(parameters, u"y1", 0.0f);
    if (Widescreen()) {
        x0 = Float(parameters, u"wx0", x0);
        x1 = Float(parameters, u"wx1", x1);
    }
    const float time = Float(parameters, u"Time", 1.0f);
    // No time at all: the run is over as it starts.
    state.progress = time > 0.0f ? state.progress + dt / time : 2.0f;
    state.x = SmoothStep(x0, x1, state.progress);
    state.y = SmoothStep(y0, y1, state.progress);
    // Tested after the position is set, so the last step still lands on the end: a progress of 1.1
    // is clamped to 1 by SmoothStep before it becomes -1 here.
    if (state.progress > 1.0f) {
        state.progress = -1.0f;
    }
}

}  // namespace

// Built on the first call and kept until the process ends. A reference to one slide stays good
// while others are added or removed, but not once its own entry is erased.
std::map<qzSharedString, qzSlideState, qzNameLess>& SlideStates() {
    static std::map<qzSharedString, qzSlideState, qzNameLess> states;
    return states;
}

float LerpStep(float current, float target, float t, float lowest, float highest) {
    t = std::clamp(t, 0.0f, 1.0f);
    const float d = target - current;
    const float s = std::fabs(d) * t;
    const float sign = d > 0.0f ? 1.0f : (d < 0.0f ? -1.0f : 0.0f);
    if (s > highest) {
        return current + highest * sign;
    }
    // Steps below the lowest are raised to it, and a target nearer than that is taken exactly, so
    // the approach ends instead of creeping. With t 0.1 and lowest 2, a distance of 100 moves 10,
    // one of 5 moves 2, and one of 1 arrives.
    if (s < lowest) {
        return std::fabs(d) < lowest ? target : current + lowest * sign;
    }
    return current + d * t;
}

float SmoothStep(float a, float b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    // The curve is flat at both ends: a quarter of the way in, the value from 0 to 100 is 15.625,
    // and halfway it is 50.
    return a + (b - a) * (3.0f - 2.0f * t) * t * t;
}

// The event itself makes no difference, only the binding's parameters do: activation may set index
// 1 and deactivation index 0.
void qzSlidingFunc::OnActivate(qzMenuMessage* payload) {
    RunCommand(payload->parameters);
}

void qzSlidingFunc::OnDeactivate(qzMenuMessage* payload) {
    RunCommand(payload->parameters);
}

void qzSlidingFunc::OnClicked(qzMenuMessage* payload) {
    RunCommand(payload->parameters);
}

void qzSlidingFunc::OnPos(qzMenuPosMsg* payload) {
    auto& states = SlideStates();
    const qzSharedString& name = payload->parameters.Get(u"Name").Text();
    auto found = states.find(name);
    if (found == states.end()) {
        qzSlideState state;
        state.x = payload->x;
        state.y = payload->y;
        state.positioned = true;
        states[name.Clone()] = state;
        return;
    }
    // A slide made by an index command takes the layout position at its first query and keeps its
    // chosen index.
    qzSlideState& state = found->second;
    if (state.positioned) {
        payload->x = state.x;
        payload->y = state.y;
    } else {
        state.x = payload->x;
        state.y = payload->y;
        state.positioned = true;
    }
}

void qzSlidingFunc::OnUpdate(qzGameMenuUpdateMsg* payload) {
    // The update record carries the binding's own list; a record without one has no slide.
    if (!payload->parameters) {
        return;
    }
    const qzPropertyList& parameters = *payload->parameters;
    auto found = SlideStates().find(parameters.Get(u"Name").Text());
    if (found == SlideStates().end()) {
        return;
    }
    // An interpolator other than these three leaves the slide where it stands.
    const qzSharedString& interpolator = parameters.Get(u"Interpolator").Text();
    if (interpolator.EqualsNoCase(u"Linear")) {
        Linear(found->second, parameters, payload->item, payload->frameTime);
    } else if (interpolator.EqualsNoCase(u"Lerp")) {
        Lerp(found->second, parameters, payload->item, payload->frameTime);
    } else if (interpolator.EqualsNoCase(u"Smooth")) {
        Smooth(found->second, parameters, payload->frameTime);
    }
}
