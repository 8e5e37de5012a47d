#include "mission_actions/registration.h"

#include "mission/core/mission_factory.h"
#include "mission_actions/compare_trigger.h"
#include "mission_actions/destroy_entity.h"
#include "mission_actions/entity_killed_event.h"
#include "mission_actions/hud_link.h"
#include "mission_actions/hurt_entity.h"
#include "mission_actions/near_event.h"
#include "mission_actions/presentation_registration.h"
#include "mission_actions/screen_image.h"

void RegisterMissionActions() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    RegisterMissionObjectCreators();
    AddMissionObjectCreatorOf<qzCompareTrigger>();
    AddMissionObjectCreatorOf<qzDestroyEntity>();
    AddMissionObjectCreatorOf<qzEntityKilledEvent>();
    AddMissionObjectCreatorOf<qzHurtEntity>();
    AddMissionObjectCreatorOf<qzHUDLink>();
    AddMissionObjectCreatorOf<qzScreenImage>();
    RegisterDamageMessageNames();
    RegisterMessageName(qzMessages::qzVolumeNear);
    RegisterPresentationActions();
}
