/*
 * Connects the mission classes to the factory that builds objects from scripts. One guarded
 * function adds the general mission creators, then those of this folder, installs the driver
 * maker, enters message names and ends with the presentation actions. It has to run before a
 * script is read, because a class without a creator stops the reader.
 */
#include "mission_actions/registration.h"

#include "mission/core/mission_factory.h"
#include "mission/objects/create_ai_driver.h"
#include "mission_actions/boss_spawn.h"
#include "mission_actions/car_speed_trigger.h"
#include "mission_actions/compare_trigger.h"
#include "mission_actions/create_ai.h"
#include "mission_actions/destroy_entity.h"
#include "mission_actions/driver_actions.h"
#include "mission_actions/entity_killed_event.h"
#include "mission_actions/hud_link.h"
#include "mission_actions/hurt_entity.h"
#include "mission_actions/modify_ped.h"
#include "mission_actions/near_event.h"
#include "mission_actions/presentation_registration.h"
#include "mission_actions/screen_image.h"
#include "mission_actions/script_notes.h"
#include "mission_actions/show_model.h"
#include "mission_actions/spawn_pedestrians.h"
#include "mission_actions/vehicle_items.h"

void RegisterMissionActions() {
    static bool registered = false;
    if (registered) {
        return;
    }
    // Set before the work starts, so a call made from within the registration would also return at
    // once.
    registered = true;
    RegisterMissionObjectCreators();
    AddMissionObjectCreatorOf<qzCompareTrigger>();
    AddMissionObjectCreatorOf<qzDestroyEntity>();
    AddMissionObjectCreatorOf<qzEntityKilledEvent>();
    AddMissionObjectCreatorOf<qzHurtEntity>();
    AddMissionObjectCreatorOf<qzHUDLink>();
    AddMissionObjectCreatorOf<qzScreenImage>();
    AddMissionObjectCreatorOf<qzCreateHumanDriver>();
    AddMissionObjectCreatorOf<qzDestroyAIDriver>();
    AddMissionObjectCreatorOf<qzControlItem>();
    AddMissionObjectCreatorOf<qzGiveItem>();
    AddMissionObjectCreatorOf<qzPlayerCarTrigger>();
    AddMissionObjectCreatorOf<qzScriptClean>();
    AddMissionObjectCreatorOf<qzTextNote>();
    AddMissionObjectCreatorOf<qzSpawnBoss>();
    AddMissionObjectCreatorOf<qzCreateAI>();
    AddMissionObjectCreatorOf<qzModifyPed>();
    AddMissionObjectCreatorOf<qzShowModel>();
    AddMissionObjectCreatorOf<qzSpawnPedestrians>();
    // The combat driver action (mission/) makes its road-following drivers through this.
    SetFollowPathDriverMaker(&MakeRoadFollowingDriver);
    RegisterDamageMessageNames();
    RegisterBossSpawnNames();
    // Only the notice's name is entered; `qzNearEvent` itself gets no creator above.
    RegisterMessageName(qzMessages::qzVolumeNear);
    RegisterPresentationActions();
}
