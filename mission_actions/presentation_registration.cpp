#include "mission_actions/presentation_registration.h"

#include "mission/core/mission_factory.h"
#include "mission_actions/create_sound.h"
#include "mission_actions/end_game.h"
#include "mission_actions/play_music.h"
#include "mission_actions/text_message.h"
#include "mission_actions/time_scalar.h"

namespace {

template <class Class>
qzEntity* Make() {
    return new Class;
}

}  // namespace

void RegisterPresentationActions() {
    AddMissionObjectCreator(qzCreateSound::kTypeId, &Make<qzCreateSound>);
    AddMissionObjectCreator(qzCreateTextMessage::kTypeId, &Make<qzCreateTextMessage>);
    AddMissionObjectCreator(qzCutSceneBars::kTypeId, &Make<qzCutSceneBars>);
    AddMissionObjectCreator(qzDestroySound::kTypeId, &Make<qzDestroySound>);
    AddMissionObjectCreator(qzEndGame::kTypeId, &Make<qzEndGame>);
    AddMissionObjectCreator(qzPlayMusic::kTypeId, &Make<qzPlayMusic>);
    AddMissionObjectCreator(qzTimeScalar::kTypeId, &Make<qzTimeScalar>);
    RegisterMessageName(qzMessages::qzGetTriggerSound);
    RegisterTriggerPayloadNames();
}

void ReleasePresentationActions() {
    ReleaseEndGameMenu();
}
