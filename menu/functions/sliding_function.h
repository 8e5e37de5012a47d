// The sliding menu function: elements that glide between positions over time.
//
// An element binds `qzSlidingFunc` twice: as its position function ("Pos" "Func"), which puts
// the element where its slide stands, and as an "Update" binding, which moves the slide every
// frame; further bindings on activation, deactivation or clicks choose the target index:
//
//     <Pos x="0" y="500" Func="qzSlidingFunc" Name="Panel"/>
//     <Update Func="qzSlidingFunc" Name="Panel" Interpolator="Lerp" x0="0" y0="500" x1="0"
//             y1="300" Mult="5"/>
//
// Interpolators: "Linear" runs from (x0, y0) to (x1, y1) in "Time" seconds and starts again;
// "Lerp" approaches position k ("x" k, "y" k; by default 0 while the element is inactive, 1
// while active) by a fraction of the remaining way, within a lowest and a highest step;
// "Smooth" runs once from the start to the end with an eased curve. "wx..." replace the x
// positions while the variable "Widescreen" is set.
//
// The slides live in one process-wide map keyed by "Name" (letter case ignored), not in the
// elements: elements with one name share a slide, and a slide shown again continues where it
// stood. A "Time" of 0 or less is instant: the element stands at the end at once. Main thread
// only.
#pragma once

#include "foundation/containers.h"
#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <map>

struct qzSlideState {
    float x = 0.0f;
    float y = 0.0f;
    int32_t index = -1;  // the chosen "Lerp" position; -1 while none was chosen
    bool positioned = false;
    float progress = 0.0f;  // of the "Smooth" run; below 0 once it has finished
};

std::map<qzSharedString, qzSlideState, qzNameLess>& SlideStates();

class qzSlidingFunc : public qzEntity {
    QZ_CLASS(qzSlidingFunc, qzEntity, QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuDeactivate, OnDeactivate),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked), QZ_ON(qzMessages::qzMenuPos, OnPos),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate))
public:
    // The three events run the index commands: "ClearReference", "SetIndex", "IncIndex",
    // "DecIndex" (the first that is set).
    virtual void OnActivate(qzMenuMessage* payload);
    virtual void OnDeactivate(qzMenuMessage* payload);
    virtual void OnClicked(qzMenuMessage* payload);
    virtual void OnPos(qzMenuPosMsg* payload);
    virtual void OnUpdate(qzGameMenuUpdateMsg* payload);
};

// Covers the fraction t (clamped to 0..1) of the way to the target, but at least `lowest` and
// at most `highest`, never past the target.
float LerpStep(float current, float target, float t, float lowest, float highest);
// a + (b - a)(3 - 2t)t², t clamped to 0..1.
float SmoothStep(float a, float b, float t);
