// The creator list of the mission factory (declared in mission/core/mission_factory.h), filled
// here where every mission class of this folder is visible.
#include "mission/actions/car_spawner.h"
#include "mission/core/mission_factory.h"
#include "mission/core/start_trigger.h"
#include "mission/core/trigger_target.h"
#include "mission/objects/building_trigger.h"
#include "mission/objects/checkpoint.h"
#include "mission/objects/create_ai_driver.h"
#include "mission/objects/create_camera.h"
#include "mission/objects/create_fast_light.h"
#include "mission/objects/create_hud.h"
#include "mission/objects/create_post_effect.h"
#include "mission/objects/entity_triggers.h"
#include "mission/objects/global_lighting.h"
#include "mission/objects/key_trigger.h"
#include "mission/objects/lighting_settings.h"
#include "mission/objects/load_sky.h"
#include "mission/objects/logic_triggers.h"
#include "mission/objects/network_actions.h"
#include "mission/objects/race_end.h"
#include "mission/objects/reset_trigger.h"
#include "mission/objects/rush_create_player.h"
#include "mission/objects/rush_start.h"
#include "mission/objects/script_link.h"
#include "mission/objects/script_parameter.h"
#include "mission/objects/script_sync.h"
#include "mission/objects/spawning_actions.h"
#include "mission/objects/spot_light.h"
#include "mission/objects/time_trigger.h"
#include "mission/objects/volume_events.h"
#include "mission/objects/volume_trigger.h"

// Fills the mission factory's list with one creator per class, so each class named below can be
// made through the factory. The function may be called repeatedly: only the first call gets past
// the flag, and later calls leave the list as it is. The flag is a plain bool with no lock, so two
// threads must not make the first call at the same time.
void RegisterMissionObjectCreators() {
    static bool registered = false;
    if (registered) {
        return;
    }
    // Set before the first creator is added, so a call that came back in here while the list is
    // being filled would return at once instead of adding the classes a second time.
    registered = true;
    // In the order of the full list of mission classes; those not built yet have no line, and
    // the classes of the folders above (cars, drivers, the race rules) add theirs after these.
    AddMissionObjectCreatorOf<qzCreateAIDriver>();
    // A further class of this folder needs two edits, its header among the includes above and its
    // own line at its place in this order.
    AddMissionObjectCreatorOf<qzResetTrigger>();
    AddMissionObjectCreatorOf<qzEnableTrigger>();
    AddMissionObjectCreatorOf<qzDisableTrigger>();
    // The lines do not follow the headers: the classes of logic_triggers.h sit here in two groups,
    // with qzVolumeTrigger between the dummy and the random trigger. Do not regroup them by
    // header.
    AddMissionObjectCreatorOf<qzCountTrigger>();
    AddMissionObjectCreatorOf<qzDummyTrigger>();
    AddMissionObjectCreatorOf<qzVolumeTrigger>();
    AddMissionObjectCreatorOf<qzRandomTrigger>();
    AddMissionObjectCreatorOf<qzDelayTrigger>();
    AddMissionObjectCreatorOf<qzTimeTrigger>();
    AddMissionObjectCreatorOf<qzStartTrigger>();
    AddMissionObjectCreatorOf<qzKeyTrigger>();
    AddMissionObjectCreatorOf<qzEnterEvent>();
    AddMissionObjectCreatorOf<qzLeaveEvent>();
    AddMissionObjectCreatorOf<qzTriggerTarget>();
    AddMissionObjectCreatorOf<qzScriptParameter>();
    // This class and the next two, qzMPAction and qzEntityCache, share one header,
    // network_actions.h.
    AddMissionObjectCreatorOf<qzMPCreateCar>();
    AddMissionObjectCreatorOf<qzMPAction>();
    AddMissionObjectCreatorOf<qzEntityCache>();
    AddMissionObjectCreatorOf<qzBuildingTrigger>();
    AddMissionObjectCreatorOf<qzCreateChopper>();
    AddMissionObjectCreatorOf<qzCreateShip>();
    AddMissionObjectCreatorOf<qzCreateAirplane>();
    AddMissionObjectCreatorOf<qzCreateCharacter>();
    AddMissionObjectCreatorOf<qzDamageTrigger>();
    AddMissionObjectCreatorOf<qzRespawnEntity>();
    AddMissionObjectCreatorOf<qzRemoveEntity>();
    AddMissionObjectCreatorOf<qzHideEntity>();
    AddMissionObjectCreatorOf<qzCreateCar>();
    AddMissionObjectCreatorOf<qzRushCreatePlayer>();
    AddMissionObjectCreatorOf<qzRushStart>();
    AddMissionObjectCreatorOf<qzCreateHUD>();
    AddMissionObjectCreatorOf<qzCreateCamera>();
    AddMissionObjectCreatorOf<qzScriptSync>();
    AddMissionObjectCreatorOf<qzScriptLink>();
    AddMissionObjectCreatorOf<qzCheckpoint>();
    AddMissionObjectCreatorOf<qzLoadSky>();
    // Declared in race_end.h, whose name differs from the class.
    AddMissionObjectCreatorOf<qzRushEndGame>();
    AddMissionObjectCreatorOf<qzLightingSettings>();
    AddMissionObjectCreatorOf<qzCreateFastLight>();
    AddMissionObjectCreatorOf<qzCreateSpotLight>();
    AddMissionObjectCreatorOf<qzCreatePostEffect>();
    AddMissionObjectCreatorOf<qzGlobalLighting>();
}
