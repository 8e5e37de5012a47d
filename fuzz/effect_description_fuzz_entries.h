// Entry point that feeds arbitrary bytes to the effect description reader with an effect as the
// root handler, a container and a component class registered and the rest of the table without
// creators. It aborts when the reading breaks a promise: a well-formed text that leaves the
// stack at anything but the root, or a member without its object. The effect then enters a scene,
// runs a few updates and leaves, not quietly. The unit tests run it over fixed mutations; the fuzz
// target hands it to libFuzzer.
#pragma once

#include "effects/system/effect_elements.h"
#include "effects/system/effect_system.h"
#include "foundation/entity_manager.h"

#include <cstdio>
#include <cstdlib>

namespace effect_description_fuzz {

inline void Require(bool promise, int line = __builtin_LINE()) {
    if (!promise) {
        std::fprintf(stderr, "effect description promise broken at line %d\n", line);
        std::abort();
    }
}

// A member that reads its element and everything in it.
class qzFuzzMember : public qzEntity, public qzDescriptionHandler {
    QZ_CLASS(qzFuzzMember, qzEntity)
public:
    void OnDescriptionElement(qzDescriptionStack& stack, const char*, const char**) override {
        stack.Push(this);
    }
};

class FuzzManager : public qzEntityManager {
public:
    int32_t NewId() override { return TakeNextId(); }
};

inline qzEffectElementObject MakeMember(qzEffectSystem&, const char*) {
    auto* member = new qzFuzzMember;
    return {member, member};
}

inline void DescriptionText(const uint8_t* data, size_t size) {
    RegisterEffectElement(u"SoundContainer", qzEffectElementKind::kContainer, MakeMember);
    RegisterEffectElement(u"Sound", qzEffectElementKind::kComponent, MakeMember);
    auto* effect = new qzEffectSystem;
    qzDescriptionStack stack;
    stack.Push(effect);
    if (ReadDescription(stack, reinterpret_cast<const char*>(data), size)) {
        Require(stack.Depth() == 1 && stack.Top() == effect);
    }
    for (const qzEffectMember& member : effect->containers) {
        Require(member.entity != nullptr && member.id == 0);
    }
    for (const qzEffectComponent& component : effect->components) {
        Require((component.entity == nullptr) == (component.handler == nullptr));
    }
    effect->destroyEffects.clear();  // no file reads beyond the bytes given
    auto* manager = new FuzzManager;
    const int32_t id = manager->AddEntity(effect);
    float step = 0.25f;
    for (int i = 0; i < 8; ++i) {
        if (qzEntity* running = manager->GetEntity(id)) {
            SendMessageTo(running, qzMessages::qzUpdate, &step);
        }
    }
    if (qzEntity* running = manager->GetEntity(id)) {
        running->Destroy(0);
    }
    manager->Release();
    ClearEffectElements();
}

}  // namespace effect_description_fuzz
