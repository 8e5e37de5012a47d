/*
 * Grows or shrinks an element's drawing, steps and scrolls a list, and clicks on an element's
 * behalf, all driven by menu messages. Scaling needs a position query first, which creates the
 * state; updates then turn the time left into a scale, and the render pair sets that scale on the
 * sprite renderer and removes it again. A list and its buttons meet in the request map. The button
 * leaves a direction stamped with the engine frame, the list's update applies it and writes back
 * row and count, and the button's enabled and colour queries read those.
 */
#include "menu/functions/scaling_functions.h"

#include "app/engine.h"
#include "foundation/math/matrix.h"
#include "foundation/property_list.h"
#include "menu/menu_function.h"
#include "menu/menu_item.h"
#include "menu/menu_loader.h"
#include "menu/menu_resources.h"
#include "menu/multi_list.h"
#include "video/sprite_renderer.h"

#include <algorithm>

namespace {

float Float(const qzPropertyList& parameters, const char16_t* name, float fallback) {
    return parameters.Get(name).GetFloat(fallback);
}

}  // namespace

void qzScalingFunc::OnPos(qzMenuPosMsg* payload) {
    const qzSharedString& name = payload->parameters.Get(u"Name").Text();
    // A state that exists is left alone, so repeated position queries do not restart a running
    // effect.
    if (states.find(name) == states.end()) {
        states.emplace(name.Clone(), qzScaleState());
    }
}

void qzScalingFunc::OnUpdate(qzGameMenuUpdateMsg* payload) {
    if (!payload->parameters) {
        return;
    }
    const qzPropertyList& parameters = *payload->parameters;
    auto found = states.find(parameters.Get(u"Name").Text());
    if (found == states.end()) {
        return;
    }
    qzScaleState& state = found->second;
    const float time = Float(parameters, u"Time", 0.0f);
    // The end is noticed one update late, so the last scale is still drawn. With Time 0.5 and
    // frames of 0.2 the remainder runs 0.3, 0.1, -0.1, and the update after that erases the state.
    if (state.remaining < 0.0f) {
        // Over: the next position query starts the effect again.
        states.erase(found);
        return;
    }
    const qzSharedString& type = parameters.Get(u"Type").Text();
    // The flags stay set until the state is erased, and other types set neither. Should both be
    // set, the shrink is applied last and wins.
    if (type.EqualsNoCase(u"Grow")) {
        state.grow = true;
    } else if (type.EqualsNoCase(u"Shrink")) {
        state.shrink = true;
    }
    const float dt = payload->frameTime;
    // The first update swaps the kNotStarted marker for "Time" less this frame; later ones just
    // subtract, so changing "Time" midway does not extend the countdown.
    state.remaining =
        state.remaining == qzScaleState::kNotStarted ? time - dt : state.remaining - dt;
    const qzSharedString& offset = parameters.Get(u"Offset").Text();
    const bool withOffset = offset.EqualsNoCase(u"true");
    // "Offset" has to read "true" or "false". With other text the countdown still runs, but scale
    // and offset keep their values.
    if (!withOffset && !offset.EqualsNoCase(u"false")) {
        return;
    }
    // The share of the time still to run; no time at all is over at once.
    const float left = time > 0.0f ? std::clamp(state.remaining / time, 0.0f, 1.0f) : 0.0f;
    const float sizeX = Float(parameters, u"ImageSizeX", 0.0f);
    const float sizeY = Float(parameters, u"ImageSizeY", 0.0f);
    // The shift follows the scale: ImageSizeX 200 at scale 0.5 gives an x offset of -100.
    const auto apply = [&](float s) {
        state.scaleX = state.scaleY = s;
        if (withOffset) {
            state.offsetX = -sizeX * s;
            state.offsetY = -sizeY * s;
        }
    };
    // With Time 0.5 and 0.3 remaining, `left` is 0.6: a growth stands at 0.4 and a shrink at 0.6.
    if (state.grow) {
        apply(1.0f - left);
    }
    if (state.shrink) {
        apply(left);
    }
}

void qzScalingFunc::OnBeginRender(qzMenuItemMsg* payload) {
    auto found = states.find(payload->parameters.Get(u"Name").Text());
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (found == states.end() || !renderer) {
        return;
    }
    const qzScaleState& state = found->second;
    renderer->SetTransform(qzMatrix(state.scaleX, 0, 0, state.offsetX, 0, state.scaleY, 0,
                                    state.offsetY, 0, 0, 0, 0, 0, 0, 0, 1));
}

// Resets to the identity, whether or not OnBeginRender found a state. Without this, whatever is
// drawn next through the same renderer would keep the scale.
void qzScalingFunc::OnEndRender(qzMenuItemMsg*) {
    if (qzSpriteRenderer* renderer = MenuSpriteRenderer()) {
        renderer->SetTransform(kIdentityMatrix);
    }
}

void qzListUpdater::OnClicked(qzMenuMessage* payload) {
    // There is one request per name: a second click in the same frame replaces the first instead
    // of adding a step.
    qzListRequest& request = requests[payload->parameters.Get(u"Name").Text().Clone()];
    request.direction = payload->parameters.Get(u"Action").Text().EqualsNoCase(u"Next") ? 1 : -1;
    request.frame = g_Engine.FrameCounter();
}

void qzListUpdater::OnActivate(qzMenuMessage* payload) {
    OnClicked(payload);
}

// Judges by the row and count of the list's last update: with 5 rows, "Next" is at the end on row
// 4. While the name has no entry the answer is false, so the button stays as it was.
bool qzListUpdater::AtEnd(const qzPropertyList& parameters) const {
    auto found = requests.find(parameters.Get(u"Name").Text());
    if (found == requests.end()) {
        return false;
    }
    const qzListRequest& request = found->second;
    return parameters.Get(u"Action").Text().EqualsNoCase(u"Next")
               ? request.index + 1 == request.count
               : request.index == 0;
}

void qzListUpdater::OnEnabled(qzMenuEnabledMsg* payload) {
    // The answer is only ever lowered to 0, so a button disabled by the sender stays disabled.
    if (AtEnd(payload->parameters)) {
        payload->enabled = 0;
    }
}

void qzListUpdater::OnColor(qzMenuColorMsg* payload) {
    if (AtEnd(payload->parameters)) {
        LerpColorFromText(payload, payload->parameters.Get(u"DisabledColor").Text(), 1.0f);
    }
}

void qzListUpdater::OnUpdate(qzGameMenuUpdateMsg* payload) {
    if (!payload->parameters || !payload->item || !payload->item->IsKindOf(qzMultiList::kTypeId)) {
        return;
    }
    qzMultiList* list = static_cast<qzMultiList*>(payload->item);
    const qzPropertyList& parameters = *payload->parameters;
    const bool wrap = parameters.Get(u"Wrap").GetInt(1) != 0;
    const int32_t frame = g_Engine.FrameCounter();
    const qzSharedString& name = parameters.Get(u"Name").Text();
    auto found = requests.find(name);
    if (found == requests.end()) {
        qzListRequest request;
        request.frame = frame;
        found = requests.emplace(name.Clone(), request).first;
        list->SelectRelative(payload->stack, 0, wrap);
    } else if (found->second.frame == frame) {
        // A request counts only in the frame it was made in, so the click must arrive before the
        // list's update. Clearing the direction keeps another update in that frame from stepping
        // twice.
        list->SelectRelative(payload->stack, found->second.direction, wrap);
        found->second.direction = 0;
    }
    qzListRequest& request = found->second;
    const int32_t selected = list->GetSelectedIndex();
    // Read after the selection, so that the buttons' queries see the row just stepped to.
    request.index = selected;
    request.count = static_cast<int32_t>(list->Rows().size());
    const float offsetX = Float(parameters, u"OffsetX", 0.0f);
    // "Offset" is added to "OffsetY": with 0 and 40, row 3 has a y target of 120.
    const float offsetY = Float(parameters, u"OffsetY", 0.0f) + Float(parameters, u"Offset", 0.0f);
    const qzPoint2 base{Float(parameters, u"InitialOffsetX", 0.0f),
                        Float(parameters, u"InitialOffsetY", 0.0f)};
    const float dt = payload->frameTime;
    list->ScrollTowards(
        base, {static_cast<float>(selected) * offsetX, static_cast<float>(selected) * offsetY},
        parameters.Get(u"Interpolator").Text(), Float(parameters, u"InterpolatorMult", 0.0f) * dt,
        Float(parameters, u"Min", 10.0f) * dt, Float(parameters, u"Max", 1000000.0f) * dt);
}

void qzAutoClick::OnUpdate(qzGameMenuUpdateMsg* payload) {
    // An entry stacked above the element stops the clicks until the element is on top again.
    if (!payload->parameters || !payload->stack || payload->stack->empty() ||
        payload->stack->back() != payload->item) {
        return;
    }
    const qzPropertyList& parameters = *payload->parameters;
    bool enabled = true;
    const qzSharedString& enabledName = parameters.Get(u"Enabled").Text();
    if (!enabledName.IsEmpty()) {
        qzMenuEnabledMsg query;
        query.item = payload->item;
        // If the query returns false, the click goes ahead. "Not" is read from the query and must
        // be exactly 1 to invert: an answer of 0 then lets the click through.
        if (SendMenuEnabledQuery(qzMenuFunctionBinding(enabledName, parameters), &query)) {
            enabled = query.enabled != 0;
            if (query.parameters.Get(u"Not").GetInt(0) == 1) {
                enabled = !enabled;
            }
        }
    }
    if (!enabled) {
        return;
    }
    qzMenuMessage click(payload->stack);
    click.item = payload->item;
    SendClickToBinding(qzMenuFunctionBinding(parameters.Get(u"Clicked").Text(), parameters),
                       &click);
}
