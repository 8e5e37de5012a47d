// The sound actions. `qzCreateSound` plays a sound file from the "Audio" folder when triggered:
// once, or looped and kept until it is stopped or the action goes; in 2D, or placed in the world
// at an offset from the entity a linked object stands for, which it then follows. `qzDestroySound`
// stops the looped sounds of the sound actions on its normal link.
//
//     auto* horn = new qzCreateSound;
//     horn->name = u"Horn*.wav";            // a pattern: one match, chosen anew each time
//     horn->specialVolume = 1;              // a one-shot heard even while the game is paused
//     start->Targets().push_back(horn->GetEntityId());
//
//     auto* engine = new qzCreateSound;     // looped, 3D, riding on the spawned car
//     engine->looped = 1; engine->spatial = 1; engine->attach = carSpawnerId;
//     auto* stop = new qzDestroySound;
//     stop->Targets() = {engine->GetEntityId()};
//
// A looped sound hangs under the game's time scale (`g_GameTimeScale`), so it stands still with
// the game; a one-shot plays at the game scale's current value (nothing while it is 0) unless
// its special volume flag asks for full volume. `qzDestroySound` takes the owned sound over with
// `qzGetTriggerSound` (the creator forgets it) and releases it; a second stop finds nothing.
// Without an audio device (the dedicated server) nothing plays and nothing is released, and the
// targets still fire; a name that matches no file plays nothing.
//
// Records: the creator writes its attach link (object reference), name (string), spatial
// (byte), offset (three floats), min and max distance (floats), looped (byte) and special volume
// (byte, read only from data version 21 on) before the trigger's part; the stopper writes only
// the trigger's part. The owned sound is never saved.
//
// Decisions:
// - A second looped trigger releases the sound the action already owns before it plays the new
//   one: a sound nobody tracks could never be stopped.
// - The owned sound is also released by the destructor, so an action deleted without its destroy
//   message (a level torn down) leaves nothing playing.
// Main thread only.
#pragma once

#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"
#include "scene/frame_messages.h"

class qzSound;

namespace qzMessages {
// The receiver hands over the sound it owns (null when none) and forgets it.
inline constexpr qzMessageKind<qzSound*> qzGetTriggerSound{"qzGetTriggerSound"};
}  // namespace qzMessages

class qzCreateSound : public qzTrigger {
    QZ_CLASS(qzCreateSound, qzTrigger, QZ_ON(qzMessages::qzTriggerDestroy, Destroy),
             QZ_ON(qzMessages::qzUpdate, OnUpdate), QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzGetTriggerSound, OnGetSound),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    // The first data version whose records hold the special volume flag.
    static constexpr int32_t kSpecialVolumeVersion = 21;

    ~qzCreateSound() override;

    void Destroy() override;
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    virtual void OnUpdate(float* frameTime);
    virtual void OnTrigger(int32_t* sender);
    virtual void OnGetSound(qzSound** sound);

    qzSound* OwnedSound() const { return sound_; }

    int32_t attach = 0;
    qzSharedString name;
    uint8_t spatial = 0;
    qzVector3 offset{0.0f, 0.0f, 0.0f};
    float minDistance = 100.0f;
    float maxDistance = 1000.0f;
    uint8_t looped = 0;
    uint8_t specialVolume = 0;

private:
    // Where the sound is: the offset turned and moved by the followed entity's placement, or
    // the offset itself; `followed` says whether an entity answered.
    qzVector3 FollowPosition(bool* followed) const;
    void ReleaseOwned();

    qzSound* sound_ = nullptr;
};

class qzDestroySound : public qzTrigger {
    QZ_CLASS(qzDestroySound, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    virtual void OnTrigger(int32_t* sender);
};
