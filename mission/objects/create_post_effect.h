// `qzCreatePostEffect`: a mission trigger that, each time it fires, adds one post effect to its
// entity manager: a bloom (choice 0) or a cartoon look (choice 1); another choice adds nothing.
// The effects draw on every frame while "PostFX" is set (render/pipeline/post_effects.h) and
// the next `qzGameReset` removes them. The trigger remembers none of them: firing it twice adds
// two effects, and a trigger destroyed before its effects leaves them valid. It fires no targets
// of its own, and fires whether enabled or not; `qzTriggerReset` sets the choice back to bloom.
// Effects are made only where a video device exists (never on the dedicated server).
//
//     auto* effect = new qzCreatePostEffect;
//     effect->choice = qzCreatePostEffect::kCartoon;
//     manager->AddEntity(effect);
//     SendMessageTo(effect, qzMessages::qzTriggerMessage, &sender);
//
// Record: the choice (int32), then the base fields; swapped like every word in the big-endian
// copy. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "mission/core/trigger_payloads.h"

class qzCreatePostEffect : public qzTrigger {
    QZ_CLASS(qzCreatePostEffect, qzTrigger, QZ_ON(qzMessages::qzTriggerReset, OnTriggerReset),
             QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr int32_t kBloom = 0;
    static constexpr int32_t kCartoon = 1;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerReset(uint8_t* unused);
    void OnTriggerMessage(int32_t* sender);

    // "Cartoon" for 1, "Bloom" for every other value.
    static const char16_t* ChoiceName(int32_t choice);

    int32_t choice = kBloom;
};
