// Menu functions that act over time on the element that binds them: `qzScalingFunc` grows or
// shrinks an element's drawing, `qzListUpdater` steps a list on "Next"/"Prev" clicks, scrolls
// it toward its selected row and greys out the buttons that cannot step further, and
// `qzAutoClick` clicks on the element's behalf every frame while a condition holds.
//
//     <Pos Func="qzScalingFunc" Name="Logo"/>
//     <Update Func="qzScalingFunc" Name="Logo" Type="Grow" Time="0.5" Offset="false"/>
//     <RenderSetup Func="qzScalingFunc" Name="Logo"/>
//     <Update Func="qzAutoClick" Clicked="qzRunCommandFunc" Command="POPMENU"/>
//
// State lasts in maps keyed by "Name" (letter case ignored) owned by the one instance of each
// class, so elements of one name share it. A "Time" of 0 or less is instant: a growth stands
// at full size and a shrink at nothing at once. Main thread only.
#pragma once

#include "foundation/containers.h"
#include "foundation/engine_class.h"
#include "foundation/shared_string.h"
#include "menu/menu_messages.h"

#include <cstdint>
#include <map>

struct qzScaleState {
    static constexpr float kNotStarted = 1000000.0f;
    float remaining = kNotStarted;
    float offsetX = 0.0f;
    float offsetY = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool grow = false;
    bool shrink = false;
};

class qzScalingFunc : public qzEntity {
    QZ_CLASS(qzScalingFunc, qzEntity, QZ_ON(qzMessages::qzMenuPos, OnPos),
             QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzMenuBeginRender, OnBeginRender),
             QZ_ON(qzMessages::qzMenuEndRender, OnEndRender))
public:
    // Creates the state of "Name" when there is none; the position stays as asked.
    virtual void OnPos(qzMenuPosMsg* payload);
    virtual void OnUpdate(qzGameMenuUpdateMsg* payload);
    // The sprite renderer draws scaled about the layout origin, then shifted by the offset.
    virtual void OnBeginRender(qzMenuItemMsg* payload);
    virtual void OnEndRender(qzMenuItemMsg* payload);

    std::map<qzSharedString, qzScaleState, qzNameLess> states;
};

struct qzListRequest {
    int32_t direction = 0;  // +1, -1, or 0 when nothing is pending
    int32_t frame = 0;      // the engine frame the request was made in
    int32_t index = 0;      // the list's selected row at its last update
    int32_t count = 0;      // the list's number of rows at its last update
};

class qzListUpdater : public qzEntity {
    QZ_CLASS(qzListUpdater, qzEntity, QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate),
             QZ_ON(qzMessages::qzMenuClicked, OnClicked),
             QZ_ON(qzMessages::qzMenuActivate, OnActivate),
             QZ_ON(qzMessages::qzMenuEnabled, OnEnabled), QZ_ON(qzMessages::qzMenuColor, OnColor))
public:
    // Through the list's own "Update" binding: applies this frame's request and scrolls.
    virtual void OnUpdate(qzGameMenuUpdateMsg* payload);
    // A request to step: +1 for "Action" "Next", else -1, stamped with the frame.
    virtual void OnClicked(qzMenuMessage* payload);
    virtual void OnActivate(qzMenuMessage* payload);
    // A button that cannot step further is disabled and takes "DisabledColor".
    virtual void OnEnabled(qzMenuEnabledMsg* payload);
    virtual void OnColor(qzMenuColorMsg* payload);

    std::map<qzSharedString, qzListRequest, qzNameLess> requests;

private:
    bool AtEnd(const qzPropertyList& parameters) const;
};

class qzAutoClick : public qzEntity {
    QZ_CLASS(qzAutoClick, qzEntity, QZ_ON(qzMessages::qzGameMenuUpdate, OnUpdate))
public:
    // While the element is the top of its stack and the function named by "Enabled" (when
    // any) agrees, the function named by "Clicked" gets a click.
    virtual void OnUpdate(qzGameMenuUpdateMsg* payload);
};
