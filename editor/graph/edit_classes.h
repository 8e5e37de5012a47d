// The editor classes of the palette's node kinds, one per runtime mission class the palette
// offers (edit_node.h says what an editor class is).
//
// Here each class has its identity, its message table and, where the free camera places its
// object, the placement handler; its runtime part's `qzTrigger` target list is bound to link
// kind 0 (the volume trigger binds its four lists). Each kind's description lines, colours,
// further link bindings, link rules and settings dialog are added to these classes by the
// editor's node kinds; until then a node shows its title and an empty body, and opening it
// shows the "no settings" box.
//
// Placements from the free camera (`qzTriggerSendOrientation`):
// - position only: volume trigger (its centre), create sound (its position);
// - position and orientation: trigger target, show model, spawn boss;
// - create pedestrian: position and orientation, then turned half a turn about its own up axis;
// - HUD link: accepted and ignored.
// The spot light's node carries the mission object that makes the light (`qzCreateSpotLight`),
// the one a mission file stores, not the light itself.
//
// The post effect answers the editor's render broadcast (`qzTriggerRender`) and draws nothing.
#pragma once

#include "editor/graph/edit_node.h"
#include "mission/actions/car_spawner.h"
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
#include "mission_actions/boss_spawn.h"
#include "mission_actions/car_speed_trigger.h"
#include "mission_actions/compare_trigger.h"
#include "mission_actions/create_ai.h"
#include "mission_actions/create_sound.h"
#include "mission_actions/destroy_entity.h"
#include "mission_actions/driver_actions.h"
#include "mission_actions/end_game.h"
#include "mission_actions/entity_killed_event.h"
#include "mission_actions/hud_link.h"
#include "mission_actions/hurt_entity.h"
#include "mission_actions/modify_ped.h"
#include "mission_actions/near_event.h"
#include "mission_actions/play_music.h"
#include "mission_actions/screen_image.h"
#include "mission_actions/script_notes.h"
#include "mission_actions/show_model.h"
#include "mission_actions/spawn_pedestrians.h"
#include "mission_actions/text_message.h"
#include "mission_actions/time_scalar.h"
#include "mission_actions/vehicle_items.h"
#include "pedestrians/ped_spawner.h"
#include "race/rules/finish.h"
#include "traffic/spawn_traffic.h"

// An editor class with the default identity and table.
#define QZ_PLAIN_EDIT_CLASS(Class, Runtime)                 \
    class Class : public qzEditNode<Class, Runtime> {       \
        QZ_EDIT_CLASS(Class)                                \
    };

QZ_PLAIN_EDIT_CLASS(qzEditTextNote, qzTextNote)
QZ_PLAIN_EDIT_CLASS(qzEditDummyTrigger, qzDummyTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditTimeTrigger, qzTimeTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditCountTrigger, qzCountTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditResetTrigger, qzResetTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditEnableTrigger, qzEnableTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditDisableTrigger, qzDisableTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditKeyTrigger, qzKeyTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditRandomTrigger, qzRandomTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditDelayTrigger, qzDelayTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditCreateCarTrigger, qzCreateCar)
QZ_PLAIN_EDIT_CLASS(qzEditCreateDriverTrigger, qzCreateHumanDriver)
QZ_PLAIN_EDIT_CLASS(qzEditCreateAIDriverTrigger, qzCreateAIDriver)
QZ_PLAIN_EDIT_CLASS(qzEditDestroyAIDriver, qzDestroyAIDriver)
QZ_PLAIN_EDIT_CLASS(qzEditCreateCameraTrigger, qzCreateCamera)
QZ_PLAIN_EDIT_CLASS(qzEditDestroySound, qzDestroySound)
QZ_PLAIN_EDIT_CLASS(qzEditCreateTextMessage, qzCreateTextMessage)
QZ_PLAIN_EDIT_CLASS(qzEditDestroyEntity, qzDestroyEntity)
QZ_PLAIN_EDIT_CLASS(qzEditEnterEvent, qzEnterEvent)
QZ_PLAIN_EDIT_CLASS(qzEditLeaveEvent, qzLeaveEvent)
QZ_PLAIN_EDIT_CLASS(qzEditEntityKilledEvent, qzEntityKilledEvent)
QZ_PLAIN_EDIT_CLASS(qzEditModifyPed, qzModifyPed)
QZ_PLAIN_EDIT_CLASS(qzEditScreenImage, qzScreenImage)
QZ_PLAIN_EDIT_CLASS(qzEditNearEvent, qzNearEvent)
QZ_PLAIN_EDIT_CLASS(qzEditTimeScalar, qzTimeScalar)
QZ_PLAIN_EDIT_CLASS(qzEditPlayerCarTrigger, qzPlayerCarTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditScriptClean, qzScriptClean)
QZ_PLAIN_EDIT_CLASS(qzEditScriptLink, qzScriptLink)
QZ_PLAIN_EDIT_CLASS(qzEditGiveItem, qzGiveItem)
QZ_PLAIN_EDIT_CLASS(qzEditControlItem, qzControlItem)
QZ_PLAIN_EDIT_CLASS(qzEditCutSceneBars, qzCutSceneBars)
QZ_PLAIN_EDIT_CLASS(qzEditHurtEntity, qzHurtEntity)
QZ_PLAIN_EDIT_CLASS(qzEditCreateCharacter, qzCreateCharacter)
QZ_PLAIN_EDIT_CLASS(qzEditModCharacter, qzModifyCharacter)
QZ_PLAIN_EDIT_CLASS(qzEditCreateCharacterAI, qzCreateCharacterAI)
QZ_PLAIN_EDIT_CLASS(qzEditEndGame, qzEndGame)
QZ_PLAIN_EDIT_CLASS(qzEditCompareTrigger, qzCompareTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditSpawnTraffic, qzSpawnTraffic)
QZ_PLAIN_EDIT_CLASS(qzEditSpawnPedestrians, qzSpawnPedestrians)
QZ_PLAIN_EDIT_CLASS(qzEditLoadSky, qzLoadSky)
QZ_PLAIN_EDIT_CLASS(qzEditPlayMusic, qzPlayMusic)
QZ_PLAIN_EDIT_CLASS(qzEditScriptParameter, qzScriptParameter)
QZ_PLAIN_EDIT_CLASS(qzEditMPCreateCar, qzMPCreateCar)
QZ_PLAIN_EDIT_CLASS(qzEditEntityCache, qzEntityCache)
QZ_PLAIN_EDIT_CLASS(qzEditMPAction, qzMPAction)
QZ_PLAIN_EDIT_CLASS(qzEditCheckpoint, qzCheckpoint)
QZ_PLAIN_EDIT_CLASS(qzEditFinish, qzFinish)
QZ_PLAIN_EDIT_CLASS(qzEditRushCreatePlayer, qzRushCreatePlayer)
QZ_PLAIN_EDIT_CLASS(qzEditRushEndGame, qzRushEndGame)
QZ_PLAIN_EDIT_CLASS(qzEditRushStart, qzRushStart)
QZ_PLAIN_EDIT_CLASS(qzEditCreateChopper, qzCreateChopper)
QZ_PLAIN_EDIT_CLASS(qzEditCreateChopperAI, qzCreateChopperAI)
QZ_PLAIN_EDIT_CLASS(qzEditBuildingTrigger, qzBuildingTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditCreateShip, qzCreateShip)
QZ_PLAIN_EDIT_CLASS(qzEditCreateAirplane, qzCreateAirplane)
QZ_PLAIN_EDIT_CLASS(qzEditCreateAI, qzCreateAI)
QZ_PLAIN_EDIT_CLASS(qzEditSpotLight, qzCreateSpotLight)
QZ_PLAIN_EDIT_CLASS(qzEditGlobalLighting, qzGlobalLighting)
QZ_PLAIN_EDIT_CLASS(qzEditFastLight, qzCreateFastLight)
QZ_PLAIN_EDIT_CLASS(qzEditLightingSettings, qzLightingSettings)
QZ_PLAIN_EDIT_CLASS(qzEditDamageTrigger, qzDamageTrigger)
QZ_PLAIN_EDIT_CLASS(qzEditRemoveEntity, qzRemoveEntity)
QZ_PLAIN_EDIT_CLASS(qzEditRespawnEntity, qzRespawnEntity)
QZ_PLAIN_EDIT_CLASS(qzEditHideEntity, qzHideEntity)
QZ_PLAIN_EDIT_CLASS(qzEditScriptSync, qzScriptSync)
QZ_PLAIN_EDIT_CLASS(qzEditCreateHUD, qzCreateHUD)

// Classes whose table has a third entry, before the other two.
#define QZ_PLACED_EDIT_ROWS(kind, handler)                                                   \
public:                                                                                     \
    static constexpr auto EditRows() {                                                      \
        return ::qz::messages::MakeRows(QZ_ON(kind, handler),                               \
                                        QZ_ON(qzMessages::qzSerializeLoad, Load),           \
                                        QZ_ON(qzMessages::qzGetNodeMessage, OnGetNodeMessage)); \
    }

class qzEditVolumeTrigger : public qzEditNode<qzEditVolumeTrigger, qzVolumeTrigger> {
    QZ_EDIT_CLASS(qzEditVolumeTrigger)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerSendOrientation, OnTriggerSendOrientation)
public:
    // Enter and leave lists on kind 0, the subjects on kind 1, the anchors (its target list) on
    // kind 2.
    qzEditVolumeTrigger();
    void OnTriggerSendOrientation(qzTriggerPlacement* placement);
};

class qzEditCreateSound : public qzEditNode<qzEditCreateSound, qzCreateSound> {
    QZ_EDIT_CLASS(qzEditCreateSound)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerSendOrientation, OnTriggerSendOrientation)
public:
    void OnTriggerSendOrientation(qzTriggerPlacement* placement);
};

class qzEditTriggerTarget : public qzEditNode<qzEditTriggerTarget, qzTriggerTarget> {
    QZ_EDIT_CLASS(qzEditTriggerTarget)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerSendOrientation, OnTriggerSendOrientation)
public:
    void OnTriggerSendOrientation(qzTriggerPlacement* placement);
};

class qzEditShowModel : public qzEditNode<qzEditShowModel, qzShowModel> {
    QZ_EDIT_CLASS(qzEditShowModel)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerSendOrientation, OnTriggerSendOrientation)
public:
    void OnTriggerSendOrientation(qzTriggerPlacement* placement);
};

class qzEditSpawnBoss : public qzEditNode<qzEditSpawnBoss, qzSpawnBoss> {
    QZ_EDIT_CLASS(qzEditSpawnBoss)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerSendOrientation, OnTriggerSendOrientation)
public:
    void OnTriggerSendOrientation(qzTriggerPlacement* placement);
};

class qzEditCreatePed : public qzEditNode<qzEditCreatePed, qzCreatePed> {
    QZ_EDIT_CLASS(qzEditCreatePed)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerSendOrientation, OnTriggerSendOrientation)
public:
    void OnTriggerSendOrientation(qzTriggerPlacement* placement);
};

class qzEditHUDLink : public qzEditNode<qzEditHUDLink, qzHUDLink> {
    QZ_EDIT_CLASS(qzEditHUDLink)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerSendOrientation, OnTriggerSendOrientation)
public:
    void OnTriggerSendOrientation(qzTriggerPlacement*) {}
};

class qzEditCreatePostEffect : public qzEditNode<qzEditCreatePostEffect, qzCreatePostEffect> {
    QZ_EDIT_CLASS(qzEditCreatePostEffect)
    QZ_PLACED_EDIT_ROWS(qzMessages::qzTriggerRender, OnTriggerRender)
public:
    void OnTriggerRender(qzTriggerRenderRequest*) {}
};
