/*
 * Adds one factory creator for each presentation class, so a new class needs its own line here
 * before scripts holding it can be read. `RegisterPresentationActions` keeps no flag against
 * repeated calls; `RegisterMissionActions` calls it behind its own.
 */
#include "mission_actions/presentation_registration.h"

#include "mission/core/mission_factory.h"
#include "mission_actions/create_sound.h"
#include "mission_actions/end_game.h"
#include "mission_actions/play_music.h"
#include "mission_actions/text_message.h"
#include "mission_actions/time_scalar.h"

void RegisterPresentationActions() {
    AddMissionObjectCreatorOf<qzCreateSound>();
    AddMissionObjectCreatorOf<qzCreateTextMessage>();
    AddMissionObjectCreatorOf<qzCutSceneBars>();
    AddMissionObjectCreatorOf<qzDestroySound>();
    AddMissionObjectCreatorOf<qzEndGame>();
    AddMissionObjectCreatorOf<qzPlayMusic>();
    AddMissionObjectCreatorOf<qzTimeScalar>();
    RegisterMessageName(qzMessages::qzGetTriggerSound);
    RegisterTriggerPayloadNames();
}

void ReleasePresentationActions() {
    ReleaseEndGameMenu();
}
