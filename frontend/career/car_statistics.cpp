/*
 * Supplies the garage's car figures, tuning sliders and speed graph from simulated acceleration
 * curves. A definition or player record is resolved to a vehicle type, whose simulation fills a
 * curve; the texts and the graph's green line read the shared one. A slider writes its tuning into
 * the player's record and then recomputes that curve, so the other elements follow. The graph can
 * add a red line for the next upgrade, simulated from a copy of the set-up into a second curve.
 */
#include "frontend/career/car_statistics.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/language.h"
#include "frontend/career/career.h"
#include "menu/menu_function.h"
#include "menu/menu_item.h"
#include "menu/menu_resources.h"
#include "net/session/racing_tvl.h"
#include "race/hud/functions/hud_function.h"
#include "vehicles/types/car_catalogue.h"
#include "vehicles/types/car_setup.h"
#include "video/sprite_renderer.h"
#include "video/texture.h"

#include <algorithm>

// Zeroed, times included: a curve no simulation has written yet.
qzAccelerationCurve g_SharedAccelerationCurve{{0.0f, 0.0f, 0.0f}};
// Kept apart from the shared curve so that drawing a preview never changes the figures the texts
// show.
qzAccelerationCurve g_PreviewAccelerationCurve{{0.0f, 0.0f, 0.0f}};

qzCarType* CarTypeOfDefinition(const qzCareerCar* car, int32_t index) {
    // With two type names, indices 0 and 1 go on to the lookup, while -1 and 2 give null. The sign
    // is tested before the index is cast to size_t.
    if (car == nullptr || index < 0 || index >= static_cast<int32_t>(car->typeNames.size())) {
        return nullptr;
    }
    return CarTypeAt(FindCarTypeIndexByName(car->typeNames[static_cast<size_t>(index)], true));
}

// Takes the set-up separately from the definition, so it needs no player record and can serve a
// car nobody owns.
void ApplyCarByName(const qzCareerCar* car, const qzCarSetup& setup, qzAccelerationCurve& curve) {
    if (const qzCarType* type = CarTypeOfDefinition(car, 0)) {
        type->SimulateAccelerationCurve(setup, curve);
    }
}

// Reads the set-up as it is at the call, so change the record first and call this afterwards.
void ComputeRecordCurve(const qzPlayerCarRecord& record, qzAccelerationCurve& curve) {
    if (const qzCarType* type = CarTypeOfDefinition(record.car, record.typeIndex)) {
        type->SimulateAccelerationCurve(record.setup, curve);
    }
}

namespace {

int32_t IntParameter(qzPropertyList& parameters, const char16_t* name) {
    return parameters.Get(name).GetInt(0);
}

// The element's format applied to one number.
void SetNumberText(qzMenuTextMsg* payload, double value) {
    payload->text = FormatElementText(ElementFormat(*payload), {value});
}

// Which tuning a slider moves, and its three text keys (below, at and above zero).
struct qzTuningSlider {
    // A pointer to member, which lets the same three functions read and write either tuning.
    float qzCarSetup::*tuning;
    // The three keys are consecutive, starting with the one for values below zero.
    int32_t firstKey;
    // Whether the "Tournament" parameter can switch this slider to the tournament car.
    bool followsTournament;
};

constexpr qzTuningSlider kGearSlider{&qzCarSetup::gearTuning, 500, true};
constexpr qzTuningSlider kSuspensionSlider{&qzCarSetup::handlingTuning, 510, false};

bool UsesTournamentCar(const qzTuningSlider& slider, qzPropertyList& parameters) {
    return slider.followsTournament && IntParameter(parameters, u"Tournament") != 0;
}

// A multiplayer slider's change reaches the game's host with the next player record.
void ScheduleMultiplayerRecord(qzPropertyList& parameters) {
    if (IntParameter(parameters, u"MP") == 0) {
        return;
    }
    // Without a running session there is nobody to tell, and the change stays local.
    if (qzRacingTVL* session = RacingSession()) {
        session->SchedulePlayerUpdate();
    }
}

void TuningText(const qzTuningSlider& slider, qzMenuTextMsg* payload) {
    // Static so that the reference bound below stays valid; it stands in only when there is no
    // career.
    static const qzCarSetup noCareerSetup(0);
    const qzCarSetup& setup =
        g_Career != nullptr
            ? g_Career->GetPlayerCarSetup(IntParameter(payload->parameters, u"PlayerIndex"),
                                          UsesTournamentCar(slider, payload->parameters))
            : noCareerSetup;
    const float tuning = setup.*slider.tuning;
    // Picks first key plus 0, 1 or 2: for the gear slider -0.3 gives 500, exactly 0 gives 501 and
    // 0.3 gives 502.
    const int32_t key = slider.firstKey + (tuning < 0.0f ? 0 : tuning == 0.0f ? 1 : 2);
    payload->text = g_Engine.Language().GetText(static_cast<int>(key));
}

void TuningValue(const qzTuningSlider& slider, qzMenuValueMsg* payload) {
    // Returning without an answer leaves the slider's value as the sender set it.
    if (g_Career == nullptr || g_Career->playerCars.empty()) {
        return;
    }
    const qzCarSetup& setup =
        g_Career->GetPlayerCarSetup(IntParameter(payload->parameters, u"PlayerIndex"),
                                    UsesTournamentCar(slider, payload->parameters));
    payload->value = setup.*slider.tuning;
}

void TuningChanged(const qzTuningSlider& slider, qzMenuItemValueChangedMsg* payload) {
    if (g_Career == nullptr || g_Career->playerCars.empty()) {
        return;
    }
    // This only schedules the update, so it may stand before the new value is stored; the record
    // goes out later.
    ScheduleMultiplayerRecord(payload->parameters);
    // Asks for the record rather than the set-up, as TuningValue does, because this one writes: a
    // null record can be told apart and skipped.
    qzPlayerCarRecord* record =
        g_Career->GetPlayerCar(IntParameter(payload->parameters, u"PlayerIndex"),
                               UsesTournamentCar(slider, payload->parameters));
    if (record == nullptr) {
        return;
    }
    record->setup.*slider.tuning = payload->value;
    // Must follow the store above, or the curve would show the previous tuning.
    ComputeRecordCurve(*record, g_SharedAccelerationCurve);
}

// One opaque unit square per speed sample, bottom of the rectangle = 0, 1 / 0.0009 = the top.
void DrawCurve(qzSpriteRenderer& renderer, const qzFloatRect& rect,
               const qzAccelerationCurve& curve, const qzColour& colour) {
    qzTexture* white = renderer.WhiteTexture();
    // Without the white texture or the solid shader there is nothing to draw with, so the graph is
    // left out.
    if (white == nullptr || SpriteShaderSolid == nullptr) {
        return;
    }
    const qzTextureSize size = white->GetUsedSize();
    const qzFloatRect texels{0.0f, 0.0f, size.width, size.height};
    const float width = rect.x1 - rect.x0;
    const float height = rect.y1 - rect.y0;
    // Begin and Flush are given the same count as the loop adds; keep the three in step if the
    // number of samples changes.
    renderer.Begin(qzAccelerationCurve::kSteps, white, SpriteShaderSolid);
    for (int32_t i = 0; i < qzAccelerationCurve::kSteps; ++i) {
        // The factor is about 1/3375, one part per sample: sample 0 sits on the left edge and the
        // last just short of the right one.
        const float x = rect.x0 + width * static_cast<float>(i) * 0.0002962963f;
        // Screen y grows downward, so speed is subtracted from the bottom edge. In a rectangle 200
        // high, a speed of 500 lies 90 above the bottom. Nothing is clipped: speeds above about
        // 1111 land above the rectangle.
        const float y = rect.y1 - curve.speeds[i] * height * 0.0009f;
        renderer.AddQuad(texels, {x, y, x + 1.0f, y + 1.0f}, colour);
    }
    renderer.Flush(qzAccelerationCurve::kSteps, true);
}

}  // namespace

void qzCarSpeed::OnText(qzMenuTextMsg* payload) {
    SetNumberText(payload, g_SharedAccelerationCurve.finalSpeed);
}

void qzCarAccel0::OnText(qzMenuTextMsg* payload) {
    SetNumberText(payload, g_SharedAccelerationCurve.times[0]);
}

void qzCarAccel1::OnText(qzMenuTextMsg* payload) {
    SetNumberText(payload, g_SharedAccelerationCurve.times[1]);
}

void qzCarAccel2::OnText(qzMenuTextMsg* payload) {
    const float time = g_SharedAccelerationCurve.times[2];
    // A time of exactly -1 marks a speed the simulation did not reach; the text then comes from
    // the language table under the key in "NotReached" instead of a number.
    if (time == -1.0f) {
        payload->text = g_Engine.Language().GetText(
            static_cast<int>(IntParameter(payload->parameters, u"NotReached")));
        return;
    }
    SetNumberText(payload, time);
}

void qzCarGear::OnText(qzMenuTextMsg* payload) {
    TuningText(kGearSlider, payload);
}

void qzCarGear::OnValue(qzMenuValueMsg* payload) {
    TuningValue(kGearSlider, payload);
}

void qzCarGear::OnValueChanged(qzMenuItemValueChangedMsg* payload) {
    TuningChanged(kGearSlider, payload);
}

void qzCarSuspension::OnText(qzMenuTextMsg* payload) {
    TuningText(kSuspensionSlider, payload);
}

void qzCarSuspension::OnValue(qzMenuValueMsg* payload) {
    TuningValue(kSuspensionSlider, payload);
}

void qzCarSuspension::OnValueChanged(qzMenuItemValueChangedMsg* payload) {
    TuningChanged(kSuspensionSlider, payload);
}

void qzCarGraphRender::OnEndRender(qzMenuItemMsg* payload) {
    qzSpriteRenderer* renderer = MenuSpriteRenderer();
    if (payload->item == nullptr || renderer == nullptr) {
        return;
    }
    const qzFloatRect rect = payload->item->GetRect();
    // Drawn before any preview test, so the green line appears even without a career, and the red
    // one later lies on top of it.
    DrawCurve(*renderer, rect, g_SharedAccelerationCurve, {0.0f, 1.0f, 0.0f, 1.0f});

    const bool engine = IntParameter(payload->parameters, u"EngineUpgrade") == 1;
    // The engine wins when both parameters are 1, so one graph previews a single upgrade.
    const bool transmission =
        !engine && IntParameter(payload->parameters, u"TransmissionUpgrade") == 1;
    if ((!engine && !transmission) || g_Career == nullptr) {
        return;
    }
    const qzPlayerCarRecord* record =
        g_Career->GetPlayerCar(IntParameter(payload->parameters, u"PlayerIndex"),
                               IntParameter(payload->parameters, u"Tournament") != 0);
    if (record == nullptr) {
        return;
    }
    // A copy: the raised level is for the simulation only and must not reach the player's record.
    qzCarSetup next = record->setup;
    int32_t& level = engine ? next.engineLevel : next.transmissionLevel;
    // Clamping before adding one keeps the result within 1 and the top level: 3 becomes 4, 9 is
    // first lowered to 8 and comes back as 9, and a negative level becomes 1.
    level = std::clamp(level, 0, qzCarSetup::kLevels - 2) + 1;
    const qzCarType* type = CarTypeOfDefinition(record->car, 0);
    if (type == nullptr) {
        return;
    }
    type->SimulateAccelerationCurve(next, g_PreviewAccelerationCurve);
    DrawCurve(*renderer, rect, g_PreviewAccelerationCurve, {1.0f, 0.0f, 0.0f, 1.0f});
}

std::span<const qzMenuFunctionEntry> CarStatisticsFunctions() {
    // Static because the returned span only points at the array and does not own it; a plain local
    // would be gone when the caller reads it.
    static constexpr qzMenuFunctionEntry kFunctions[] = {
        MenuFunctionEntry<qzCarGear>(),       MenuFunctionEntry<qzCarSuspension>(),
        MenuFunctionEntry<qzCarSpeed>(),      MenuFunctionEntry<qzCarAccel0>(),
        MenuFunctionEntry<qzCarAccel1>(),     MenuFunctionEntry<qzCarAccel2>(),
        MenuFunctionEntry<qzCarGraphRender>()};
    return kFunctions;
}
