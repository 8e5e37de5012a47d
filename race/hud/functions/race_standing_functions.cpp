/*
 * Answers menu messages about a race by reading the level's race rules object afresh on each
 * message, so the handlers here keep no state of their own. A handler picks a racer from the
 * element's parameters, checks the index, then writes the text, value or colour into the payload;
 * returning early leaves what the element already had. Racers are handled as indices into
 * `finish->racers`, which are not places: a racer's `place` is a separate field counted from 0.
 * The click handlers act instead: they move a camera, send a message to the race rules, play a
 * sound or set the level's pause flag.
 */
#include "race/hud/functions/race_standing_functions.h"

#include "app/engine.h"
#include "audio/audio.h"
#include "foundation/time_scale.h"
#include "race/camera/entity_camera.h"
#include "race/hud/functions/hud_function.h"
#include "race/rules/finish.h"
#include "race/rules/race_time.h"
#include "race/session/game_root.h"
#include "race/session/level_runtime.h"
#include "race/session/loopback_transport.h"
#include "vehicles/car/car.h"

#include <algorithm>

namespace {

int32_t RacerCount(const qzFinish& finish) {
    return static_cast<int32_t>(finish.racers.size());
}

// Guards the indexing of `racers` in these handlers. The lookups report a missing racer as a
// negative index, so this check has to come before the cast to `size_t`, which would turn -1 into
// a huge index.
bool ValidRacer(const qzFinish& finish, int32_t index) {
    return index >= 0 && index < RacerCount(finish);
}

// An element without "PlayerIndex" means player 0. The result can be negative, so callers check it
// before indexing.
int32_t OwnRacer(const qzFinish& finish, const qzPropertyList& parameters) {
    return finish.FindRacerByPlayer(IntAttribute(parameters, u"PlayerIndex", 0));
}

// Row "Index" below the own racer, wrapping around; -1 when there is none.
int32_t ResultRow(const qzFinish& finish, const qzPropertyList& parameters) {
    const int32_t count = RacerCount(finish);
    const int32_t own = OwnRacer(finish, parameters);
    // Has to come before the remainder below, since dividing by a count of 0 is undefined.
    if (count == 0) {
        return -1;
    }
    // With 4 racers, own index 2 and "Index" 3, this gives 5 % 4 = 1. A negative sum stays
    // negative in C++, so it ends as -1 instead of wrapping backwards.
    const int32_t row = (own + IntAttribute(parameters, u"Index", 0)) % count;
    // `own` is tested as well because a missing player could still produce a plausible row: -1
    // with "Index" 1 gives 0.
    return row >= 0 && own >= 0 ? row : -1;
}

// Times are rounded down unless the element sets "Roundoff" to 0.
bool RoundDown(const qzPropertyList& parameters) {
    return IntAttribute(parameters, u"Roundoff", 1) != 0;
}

void SetTimeText(qzMenuTextMsg* payload, float seconds, bool roundDown) {
    payload->text = FormatRaceTime(seconds, ElementFormat(*payload).CStr(), roundDown);
}

// Turns a racer index into its car, or null when the index is out of range, the entity is gone or
// it is not a car. Callers may therefore pass the -1 of `ResultRow` or `OwnRacer` straight in. The
// type check has to precede the static cast, which verifies nothing itself.
qzCar* RacerCar(const qzFinish& finish, int32_t racer) {
    if (!ValidRacer(finish, racer)) {
        return nullptr;
    }
    qzEntity* entity = HUDEntity(finish.racers[static_cast<size_t>(racer)].carId);
    return entity != nullptr && entity->IsKindOf(qzCar::kTypeId) ? static_cast<qzCar*>(entity)
                                                                 : nullptr;
}

}  // namespace

// --- Standing ---

void qzPlayerRacePos::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    const int32_t own = finish != nullptr ? OwnRacer(*finish, payload->parameters) : -1;
    if (finish == nullptr || !ValidRacer(*finish, own)) {
        return;
    }
    const int32_t place = finish->racers[static_cast<size_t>(own)].place;
    // Place counts from 0 and is shown from 1: place 0 among 4 racers gives the numbers 1 and 4.
    payload->text = FormatElementText(ElementFormat(*payload), {place + 1, RacerCount(*finish)});
}

void qzPlayerRaceLap::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    const int32_t own = finish != nullptr ? OwnRacer(*finish, payload->parameters) : -1;
    if (finish == nullptr || !ValidRacer(*finish, own)) {
        return;
    }
    const int32_t laps = finish->racers[static_cast<size_t>(own)].laps;
    // `laps` counts laps done, so the lap being driven is one more. The minimum holds the display
    // at the last lap after the finish: with 3 of 3 laps done it shows 3, not 4.
    payload->text = FormatElementText(ElementFormat(*payload),
                                      {std::min(finish->lapCount, laps + 1), finish->lapCount});
}

void qzRaceTime::OnText(qzMenuTextMsg* payload) {
    if (qzFinish* finish = HUDFinish()) {
        SetTimeText(payload, finish->raceClock, RoundDown(payload->parameters));
    }
}

void qzLapTime::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    const int32_t own = finish != nullptr ? OwnRacer(*finish, payload->parameters) : -1;
    if (finish == nullptr || !ValidRacer(*finish, own)) {
        return;
    }
    const std::vector<float>& stamps = finish->racers[static_cast<size_t>(own)].stamps;
    // The stamps are readings of the race clock, so the running lap is the clock less the latest
    // stamp: 95 s with a last stamp of 60 s gives 35 s. Before the first stamp the whole clock
    // belongs to the lap.
    const float time = stamps.empty() ? finish->raceClock : finish->raceClock - stamps.back();
    SetTimeText(payload, time, RoundDown(payload->parameters));
}

namespace {

// The racer one place ahead (-1) or behind (+1) of the player's own.
void NeighbourText(qzMenuTextMsg* payload, int32_t step) {
    qzFinish* finish = HUDFinish();
    if (finish == nullptr || finish->raceClock < 0.0f) {
        return;
    }
    const int32_t own = OwnRacer(*finish, payload->parameters);
    if (!ValidRacer(*finish, own)) {
        return;
    }
    const qzRacerState& mine = finish->racers[static_cast<size_t>(own)];
    // The leader has nobody ahead and the last racer nobody behind; stopping here keeps the place
    // lookup below within 0 to count - 1.
    if ((step < 0 && mine.place == 0) || (step > 0 && mine.place == RacerCount(*finish) - 1)) {
        return;
    }
    const int32_t other = finish->FindRacerByPlace(mine.place + step);
    if (!ValidRacer(*finish, other)) {
        return;
    }
    const qzRacerState& theirs = finish->racers[static_cast<size_t>(other)];
    if (IntAttribute(payload->parameters, u"Time", 0) == 1) {
        // Subtracts the gap of the racer in front from that of the racer behind, whichever of them
        // is the player. With 5.0 for the player, a racer ahead at 3.5 gives 1.5 and one behind at
        // 7.0 gives 2.0.
        const float gap =
            step < 0 ? mine.catchUpGap - theirs.catchUpGap : theirs.catchUpGap - mine.catchUpGap;
        // Gaps are rounded down regardless of the element's "Roundoff".
        SetTimeText(payload, gap, true);
        return;
    }
    const qzSharedString name = finish->GetRacerName(other);
    payload->text = FormatString(u"%d. %ls", theirs.place + 1, name.CStr());
}

}  // namespace

void qzRaceNextPlayer::OnText(qzMenuTextMsg* payload) {
    NeighbourText(payload, -1);
}

void qzRacePrevPlayer::OnText(qzMenuTextMsg* payload) {
    NeighbourText(payload, 1);
}

void qzRaceWrongWay::OnColor(qzMenuColorMsg* payload) {
    qzFinish* finish = HUDFinish();
    const int32_t own = finish != nullptr ? OwnRacer(*finish, payload->parameters) : -1;
    // An own index of -1 needs no separate check, as `RacerCar` answers null for it and the colour
    // then stays as it was.
    if (finish != nullptr && RacerCar(*finish, own) != nullptr) {
        payload->colour.a = 0.0f;
    }
}

// --- Result rows ---

void qzRaceResultsName::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    if (finish == nullptr || OwnRacer(*finish, payload->parameters) < 0) {
        return;
    }
    // With "Camera" set, the row is the racer found through the player's camera, so the name
    // changes as the camera buttons switch cars. Otherwise "Index" counts on from the own racer.
    // Both lookups may fail, hence the check that follows.
    const int32_t row =
        IntAttribute(payload->parameters, u"Camera", 0) != 0
            ? finish->FindRacerByPlayerCamera(IntAttribute(payload->parameters, u"PlayerIndex", 0))
            : ResultRow(*finish, payload->parameters);
    if (ValidRacer(*finish, row)) {
        payload->text = finish->GetRacerName(row);
    }
}

void qzRaceResultsPlace::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    if (finish == nullptr) {
        return;
    }
    const int32_t key = IntAttribute(payload->parameters, u"PlaceKey", 0);
    int32_t row = -1;
    if (IntAttribute(payload->parameters, u"PlayerIndex", 0) == -1) {
        row = finish->FindRacerByPlace(finish->GetBestHumanPlace());
    } else {
        row = OwnRacer(*finish, payload->parameters);
    }
    if (!ValidRacer(*finish, row)) {
        return;
    }
    const qzRacerState& racer = finish->racers[static_cast<size_t>(row)];
    // The text number is "PlaceKey" plus the place, with two exceptions. With key 100 and 6
    // racers, place 1 gives 101, while the last place, 5, gives 122. A racer that is out gets 123
    // whatever its place, because that case is tested first.
    int32_t number = key + racer.place;
    if (racer.out != 0) {
        number = key + 23;
    } else if (racer.place == RacerCount(*finish) - 1) {
        number = key + 22;
    }
    payload->text = LanguageNumberText(number);
}

void qzRaceResultsTopSpeed::OnValue(qzMenuValueMsg* payload) {
    qzFinish* finish = HUDFinish();
    if (finish == nullptr) {
        return;
    }
    if (qzCar* car = RacerCar(*finish, ResultRow(*finish, payload->parameters))) {
        payload->value = car->topSpeed * 0.36f;
    }
}

void qzRaceResultsTopSpeed::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    if (finish == nullptr) {
        return;
    }
    if (qzCar* car = RacerCar(*finish, ResultRow(*finish, payload->parameters))) {
        payload->text = FormatElementText(ElementFormat(*payload),
                                          {static_cast<double>(car->topSpeed * 0.27f)});
    }
}

void qzRaceResultsFastestLap::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    const int32_t row = finish != nullptr ? ResultRow(*finish, payload->parameters) : -1;
    // Without a stamp there is no completed lap to choose a best from, so the element keeps its
    // text.
    if (finish == nullptr || !ValidRacer(*finish, row) ||
        finish->racers[static_cast<size_t>(row)].stamps.empty()) {
        return;
    }
    SetTimeText(payload, finish->GetBestLap(row), RoundDown(payload->parameters));
}

void qzRaceResultsTotalTime::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    const int32_t row = finish != nullptr ? ResultRow(*finish, payload->parameters) : -1;
    if (finish == nullptr || !ValidRacer(*finish, row)) {
        return;
    }
    // A racer with no stamp yet shows the running race clock. Once there is one, "LapTime" chooses
    // between the racer's current lap time and its race time.
    float time = finish->raceClock;
    if (!finish->racers[static_cast<size_t>(row)].stamps.empty()) {
        time = IntAttribute(payload->parameters, u"LapTime", 0) != 0
                   ? finish->GetCurrentLapTime(row)
                   : finish->GetRaceTime(row);
    }
    SetTimeText(payload, time, RoundDown(payload->parameters));
}

void qzRaceResultsHelpLine::OnText(qzMenuTextMsg* payload) {
    qzFinish* finish = HUDFinish();
    qzLevelRuntime* level = HUDLevel();
    if (finish == nullptr || level == nullptr || OwnRacer(*finish, payload->parameters) < 0) {
        return;
    }
    qzGameRoot* root = level->Root();
    const bool joined =
        root != nullptr && root->HasNetworkClient() && root->GetServerManager() == nullptr;
    payload->text = g_Engine.Language().GetText(joined ? u"RRHelpLine_Host" : u"RRHelpLine_Client");
}

// --- Buttons ---

namespace {

// The player's camera follows the next racer still running in the step's direction.
void SwitchCamera(qzMenuMessage* payload, int32_t step) {
    qzFinish* finish = HUDFinish();
    qzLevelRuntime* level = HUDLevel();
    if (finish == nullptr || level == nullptr || finish->racers.empty()) {
        return;
    }
    const int32_t player = IntAttribute(payload->parameters, u"PlayerIndex", 0);
    const int32_t count = RacerCount(*finish);
    const int32_t start = finish->FindRacerByPlayerCamera(player);
    // Adding `count` before the second remainder makes a step back from 0 wrap: with 4 racers, (-1
    // % 4 + 4) % 4 = 3.
    auto advance = [&](int32_t from) { return ((from + step) % count + count) % count; };
    // When the camera follows no racer, stepping forward begins at index 0 and stepping back at
    // the last index.
    int32_t reached = start < 0 && step > 0 ? 0 : advance(std::max(start, 0));
    // The first candidate is already chosen, so count - 1 further steps visit every racer once and
    // the loop ends even if all have finished.
    for (int32_t tries = 0;
         tries < count - 1 && finish->racers[static_cast<size_t>(reached)].finished != 0; ++tries) {
        reached = advance(reached);
    }
    // Either the walk came round to the car already followed, or it ran out of tries on a finished
    // racer.
    if (reached == start || finish->racers[static_cast<size_t>(reached)].finished != 0) {
        return;
    }
    if (qzEntityCamera* camera = level->GetPlayerCamera(player)) {
        camera->followedId = finish->racers[static_cast<size_t>(reached)].carId;
        camera->SetMode(0);
    }
}

}  // namespace

void qzRaceResultsPrevCar::OnClicked(qzMenuMessage* payload) {
    SwitchCamera(payload, -1);
}

void qzRaceResultsNextCar::OnClicked(qzMenuMessage* payload) {
    SwitchCamera(payload, 1);
}

void qzRaceResultsContinue::OnClicked(qzMenuMessage* payload) {
    qzFinish* finish = HUDFinish();
    qzLevelRuntime* level = HUDLevel();
    if (finish == nullptr || level == nullptr) {
        return;
    }
    uint8_t force = IntAttribute(payload->parameters, u"Override", 0) != 0 ? 1 : 0;
    qzGameRoot* root = level->Root();
    // A client sends the message to the rules object by entity id, with `force` as a one-byte
    // payload, and returns so that the message is not also handed over directly below.
    if (root != nullptr && root->Client() != nullptr) {
        root->Client()->Send(finish->GetEntityId(), qzMessages::qzEnterHighScores.Id(), &force,
                             sizeof(force));
        return;
    }
    SendMessageTo(finish, qzMessages::qzEnterHighScores, &force);
}

void qzRaceCompleted::OnClicked(qzMenuMessage* payload) {
    qzFinish* finish = HUDFinish();
    qzAudio* audio = EngineAudio();
    if (finish == nullptr || audio == nullptr) {
        return;
    }
    // The place goes into the name counted from 0, unlike in the position text: "finish%d" with
    // the best human in front becomes "finish0".
    const qzSharedString file = FormatElementText(TextAttribute(payload->parameters, u"FileName"),
                                                  {finish->GetBestHumanPlace()});
    const float volume = EffectsVolume().GetScale() * g_GameTimeScale.GetScale();
    if (!file.IsEmpty() && volume > 0.0f) {
        audio->PlaySoundVolume(file, volume, nullptr);
    }
}

// --- Pause ---

void qzPauseFunc::OnClicked(qzMenuMessage* payload) {
    qzLevelRuntime* level = HUDLevel();
    if (level == nullptr) {
        return;
    }
    // A "Pause" attribute makes the button set a fixed state, so clicking it twice changes nothing
    // more. Without the attribute each click toggles.
    qzVariable& pause = payload->parameters.Get(u"Pause");
    if (pause.IsDefined()) {
        level->pause = pause.GetInt(0) != 0 ? 1 : 0;
    } else {
        level->pause = level->pause != 0 ? 0 : 1;
    }
}

void qzPauseFunc::OnEnabled(qzMenuEnabledMsg* payload) {
    qzLevelRuntime* level = HUDLevel();
    if (level == nullptr || level->Root() == nullptr) {
        return;
    }
    qzGameRoot* root = level->Root();
    // Pausing is offered only when the game neither hosts nor has joined a network game. Without a
    // level or root the element keeps its own enabled state.
    const bool local = root->GetServerManager() == nullptr && !root->HasNetworkClient();
    payload->enabled = local ? 1 : 0;
}

void qzPauseFunc::OnColor(qzMenuColorMsg* payload) {
    if (qzLevelRuntime* level = HUDLevel()) {
        // Multiplying keeps the element's own transparency: an alpha of 0.5 at a fade of 0.5
        // becomes 0.25.
        payload->colour.a *= level->pauseFade;
    }
}
