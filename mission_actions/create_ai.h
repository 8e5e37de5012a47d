// The AI spawner actions: `qzCreateAI` hands the vehicles its spawners created over to AI
// controllers (aircraft/ai_controller.h); `qzCreateChopperAI` keeps the settings of a helicopter
// AI and only passes its pulse on.
//
//     auto* ai = new qzCreateAI;
//     ai->targetList = {planeSpawner};    // whose newest vehicle gets a controller
//     ai->subjectList = {playerSpawner};  // what every controller chooses its target among
//     ai->shoot = 1;                      // 0: the vehicles move without shooting
//     planeSpawner->Targets() = {ai->GetEntityId()};  // each new plane gets its controller
//
// A pulse of `qzCreateAI`, enabled or not, asks each source (the target list, or the sender
// alone when the list is empty) what it stands for (`qzGetTriggerTarget`); a source answering at
// least one id gets one `qzAI` for the last id (a spawner's newest vehicle), with a copy of the
// subject list as its candidates and the shoot flag, added to the action's entity manager. A
// source that is gone, does not answer or answers nothing gets none (a vehicle named directly
// does not answer). Then the normal targets fire, also when no source gave a vehicle. The
// weapon bytes are kept for the vehicles and written back; nothing here reads them.
//
// `qzCreateChopperAI` fires its normal targets on every pulse and creates nothing; its fields
// are kept and written back. It belongs to the mission editor: the game's mission reader has no
// creator for it (`RegisterMissionActions` adds the one of `qzCreateAI` only), so a script
// holding one is refused as a class the reader does not know.
//
// Neither answers for the entities it affects (`qzGetTriggerTarget` leaves the list as it is)
// nor draws a marker (`qzTriggerRender`).
//
// Records (own fields first, then the base's):
// - `qzCreateAI`: target list, subject list, Shoot (int32; data versions 49 to 59 and from
//   65), Cannon, Rockets, Missiles (three bytes; 50 to 59 and from 65).
// - `qzCreateChopperAI`: target list, subject list, MoveOnly, Cannon, Rockets, Missiles (bytes),
//   Throttle, Velocity (floats), then from data version 34 the five constraint bytes (XZ rotate,
//   Y rotate, F/R, L/R, U/D).
//
// Decisions:
// - Until a file or the editor sets them, `qzCreateAI` lets its vehicles shoot (Shoot 1) with
//   every weapon (Cannon, Rockets and Missiles 1), as a new `qzCreateChopperAI` does; a record
//   older than the gates keeps these values.
// - Save writes a gated field only at the data versions whose reader reads it, so a record
//   written for an older version reads back whole; at the newest version every field is
//   written.
// Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

#include <cstdint>
#include <vector>

class qzCreateAI : public qzTrigger {
    QZ_CLASS(qzCreateAI, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // Whether a record of the data version holds Shoot, and the weapon bytes.
    static bool HasShoot(int32_t dataVersion);
    static bool HasWeapons(int32_t dataVersion);

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget*) {}
    void OnTriggerRender(qzTriggerRenderRequest*) {}

    std::vector<int32_t> targetList;
    std::vector<int32_t> subjectList;
    int32_t shoot = 1;
    uint8_t cannon = 1;
    uint8_t rockets = 1;
    uint8_t missiles = 1;
};

class qzCreateChopperAI : public qzTrigger {
    QZ_CLASS(qzCreateChopperAI, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzGetTriggerTarget, OnGetTriggerTarget),
             QZ_ON(qzMessages::qzTriggerRender, OnTriggerRender),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // Whether a record of the data version holds the constraint bytes.
    static bool HasConstraints(int32_t dataVersion);

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);
    void OnGetTriggerTarget(qzGetTriggerTarget*) {}
    void OnTriggerRender(qzTriggerRenderRequest*) {}

    std::vector<int32_t> targetList;
    std::vector<int32_t> subjectList;
    uint8_t moveOnly = 0;
    uint8_t cannon = 1;
    uint8_t rockets = 1;
    uint8_t missiles = 1;
    float throttle = 1.0f;
    float velocity = 10000000.0f;
    uint8_t constrainXZRotate = 0;
    uint8_t constrainYRotate = 0;
    uint8_t constrainFR = 0;
    uint8_t constrainLR = 0;
    uint8_t constrainUD = 0;
};
