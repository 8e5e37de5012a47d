// The garage's statistics of a car: final speed, the times to 100, 160 and 250, a speed graph
// with an optional preview of the next upgrade, and the gear and suspension tuning sliders.
//
// Everything shown reads one shared acceleration curve, `g_SharedAccelerationCurve`, which the
// vehicle type's full-throttle simulation (`qzCarType::SimulateAccelerationCurve`) fills. Who
// shows a car in the garage, buys an upgrade or moves a tuning slider recomputes it; the texts
// then show whatever was computed last (one curve for all players):
//
//     ComputeRecordCurve(*g_Career->GetPlayerCar(0, false), g_SharedAccelerationCurve);
//
//     <Text Key="%.0f km/h" Func="qzCarSpeed"/>
//     <Text Key="%.2f s" Func="qzCarAccel2" NotReached="520"/>   <!-- key 520: "-" -->
//     <qzSlider ...><Range Min="-1" Max="1"/><Ref Func="qzCarGear" PlayerIndex="0"/></qzSlider>
//     <RenderSetup Func="qzCarGraphRender" PlayerIndex="0" EngineUpgrade="1"/>
//
// The seven menu functions keep no state; `CarStatisticsFunctions` lists them (in the
// registrar's order: gear, suspension, speed, the three times, the graph), each registered under
// its class id. The car a slider or the graph acts on is the player's
// ("PlayerIndex") tournament car when "Tournament" is non-zero (the suspension ignores it),
// else the selected car (`qzCareer::GetPlayerCar`).
//
// Decisions:
// - A curve is the vehicle type's garage record (`qzGarageStatistics`): the speeds in the
//   simulation's own unit, the times and final speed already in display units.
// - The two curves start zeroed, as a never-run simulation: the texts show 0 until the garage
//   shows a car.
// - An element's text key translated through the language table is the format of its one
//   number, and it comes from data files: it goes through the HUD's checked formatter, which
//   stops at any conversion the number does not fill, so a "%s" in a translation can never read
//   memory.
// - A car whose type index lies outside its definition's list (a damaged profile), a record
//   without a definition, or an empty vehicle catalogue leaves the curve as it was.
// - A slider change or a graph preview for an index that designates no car (although the career
//   has cars) does nothing: the shared default set-up is never written.
// - The preview raises the level by one up to the highest level a set-up has (9); at level 9 it
//   is the current curve again, since there is no higher level to show.
// - The graph's 3,375 one-unit squares are one batch of the sprite renderer: the same opaque
//   squares, in the same order, in one draw.
// - With "MP" set the sliders act on the career's car as without it: the multiplayer race
//   session sends the career's set-up to the game's host (net/session/racing_tvl.h), and a
//   change schedules that record.
//
// Main thread only.
#pragma once

#include "foundation/engine_class.h"
#include "menu/menu_function_set.h"
#include "menu/menu_messages.h"
#include "menu/value_messages.h"
#include "vehicles/types/car_type.h"

#include <cstdint>
#include <span>

struct qzCareerCar;
struct qzCarSetup;
struct qzPlayerCarRecord;

using qzAccelerationCurve = qzGarageStatistics;

// The curve the texts, the sliders and the graph's first line read.
extern qzAccelerationCurve g_SharedAccelerationCurve;
// The graph's upgrade preview, recomputed each frame it is drawn.
extern qzAccelerationCurve g_PreviewAccelerationCurve;

// The vehicle type the definition names at the index (an unknown name gives a random type of
// the catalogue); null for no definition, an index outside its list or an empty catalogue.
qzCarType* CarTypeOfDefinition(const qzCareerCar* car, int32_t index);
// The simulation of the definition's first type with the set-up into the curve.
void ApplyCarByName(const qzCareerCar* car, const qzCarSetup& setup, qzAccelerationCurve& curve);
// The simulation of the record's own type with the record's set-up into the curve.
void ComputeRecordCurve(const qzPlayerCarRecord& record, qzAccelerationCurve& curve);

class qzCarSpeed : public qzEntity {
    QZ_CLASS(qzCarSpeed, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
};

class qzCarAccel0 : public qzEntity {
    QZ_CLASS(qzCarAccel0, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
};

class qzCarAccel1 : public qzEntity {
    QZ_CLASS(qzCarAccel1, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
};

class qzCarAccel2 : public qzEntity {
    QZ_CLASS(qzCarAccel2, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText))
public:
    void OnText(qzMenuTextMsg* payload);
};

class qzCarGear : public qzEntity {
    QZ_CLASS(qzCarGear, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue),
             QZ_ON(qzMessages::qzMenuItemValueChanged, OnValueChanged))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
    void OnValueChanged(qzMenuItemValueChangedMsg* payload);
};

class qzCarSuspension : public qzEntity {
    QZ_CLASS(qzCarSuspension, qzEntity, QZ_ON(qzMessages::qzMenuText, OnText),
             QZ_ON(qzMessages::qzMenuValue, OnValue),
             QZ_ON(qzMessages::qzMenuItemValueChanged, OnValueChanged))
public:
    void OnText(qzMenuTextMsg* payload);
    void OnValue(qzMenuValueMsg* payload);
    void OnValueChanged(qzMenuItemValueChangedMsg* payload);
};

class qzCarGraphRender : public qzEntity {
    QZ_CLASS(qzCarGraphRender, qzEntity, QZ_ON(qzMessages::qzMenuBeginRender, OnBeginRender),
             QZ_ON(qzMessages::qzMenuEndRender, OnEndRender))
public:
    void OnBeginRender(qzMenuItemMsg*) {}
    void OnEndRender(qzMenuItemMsg* payload);
};

// The classes above in the registrar's order (menu/menu_function_set.h).
std::span<const qzMenuFunctionEntry> CarStatisticsFunctions();
