/*
 * Runs an effect from description file to removal. Load reads the file, and OnDescriptionElement
 * turns each element into a container or a timed component, using the creators of the element
 * table. OnSceneAdd hands the containers to the manager and draws the start delays, OnUpdate
 * starts the components and counts them out, and OnSceneDel takes the members back and may start a
 * follow-up effect. All of them keep one rule: a member is held either by pointer, and then owned
 * here, or by manager id. The first placement has to arrive before the effect is added, because
 * the delays are derived from it.
 */
#include "effects/system/effect_system.h"

#include "app/engine.h"
#include "effects/system/effect_elements.h"
#include "foundation/console.h"
#include "foundation/console_command.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "model/mesh/advanced_mesh.h"
#include "platform/text/random.h"
#include "race/session/level_runtime.h"
#include "scene/effect_maker.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace {

QZ_CONSOLE_COMMAND(qzReloadFXCommand, u"ReloadFX");
QZ_CONSOLE_COMMAND(qzEffectSystemStatsCommand, u"EffectSystemStats");

// The running level's entity manager, or null.
qzEntityManager* RunningManager() {
    return g_LevelRuntime != nullptr ? g_LevelRuntime->entityManager : nullptr;
}

void qzReloadFXCommand::Execute(const qzSharedString&) {
    qzEntityManager* manager = RunningManager();
    if (manager == nullptr) {
        return;
    }
    std::vector<qzEntity*> effects;
    manager->GetEntitiesOfType(effects, qzEffectSystem::kTypeId);
    // The effects are gathered in a separate list before the loop, because Reload destroys
    // component entities while it runs.
    for (qzEntity* entity : effects) {
        static_cast<qzEffectSystem*>(entity)->Reload();
    }
}

void qzEffectSystemStatsCommand::Execute(const qzSharedString&) {
    const std::vector<const qzEffectElement*> sources = EffectStatsElements();
    if (sources.empty()) {
        ConsolePrintf(&g_Console,
                      "EffectSystemStats is not available yet: this version has no particle "
                      "containers");
        return;
    }
    qzEntityManager* manager = RunningManager();
    if (manager == nullptr) {
        return;
    }
    for (const qzEffectElement* element : sources) {
        std::vector<qzEntity*> entities;
        manager->GetEntitiesOfType(entities, element->statsTypeId);
        for (qzEntity* entity : entities) {
            // The type id alone does not prove the interface, so an entity that does not implement
            // qzEffectStatsSource is passed over.
            if (auto* source = dynamic_cast<qzEffectStatsSource*>(entity)) {
                ConsolePrintf(&g_Console, "%ls: %d", source->StatsName().CStr(),
                              source->StatsPeak());
            }
        }
    }
}

// Called by every Load. The statics make each call hand the engine the same two command objects,
// which live until the program ends.
void RegisterEffectCommands() {
    static qzReloadFXCommand reload;
    static qzEffectSystemStatsCommand stats;
    g_Engine.AddCommand(&reload);
    g_Engine.AddCommand(&stats);
}

// Takes an element whose class is not built yet, with everything inside it.
class qzSkippedElement final : public qzDescriptionHandler {
public:
    // Pushes itself again for every nested element, so the effect below it on the stack hears
    // nothing of the content. It keeps no state, and one instance can serve any number of skipped
    // elements.
    void OnDescriptionElement(qzDescriptionStack& stack, const char*, const char**) override {
        stack.Push(this);
    }
};

// The seed's next start delay fraction in [0, 1).
float NextFraction(uint32_t& seed) {
    // Unsigned arithmetic wraps modulo 2^32, and dividing by 4294967296 (2^32) scales the result
    // to a fraction. Seed 25 becomes 25 * 1664525 + 1013904223 = 1055517348, about 0.2458. The
    // seed is changed in place, so the next call continues the sequence.
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<double>(seed) / 4294967296.0);
}

class qzEffectSystemMaker final : public qzEffectMaker {
public:
    qzEntity* MakeEffect(const qzSharedString& fileName, uint8_t autoDelete) override {
        return new qzEffectSystem(fileName, autoDelete);
    }
};

class qzEffectAttachmentFactory final : public qzAttachmentFactory {
public:
    qzEntity* CreateNodeEntity(qzAdvancedMesh*, qzSubmesh* submesh,
                               const qzPropertyList& properties, bool*) override {
        const qzVariable& file = properties.Get(u"FileName");
        auto* effect = new qzEffectSystem(file.IsDefined() ? file.Text() : qzSharedString(u""), 0);
        effect->ReadOffsetAttributes(properties);
        const qzVariable& position = properties.Get(u"PosOffset");
        // "BoxCenter" replaces the whole offset just read from the attributes and is not added to
        // it. Without a submesh the attributes stand.
        if (submesh != nullptr && position.IsDefined() &&
            position.Text().EqualsNoCase(u"BoxCenter")) {
            effect->offset = submesh->box.centre;
        }
        return effect;
    }
};

}  // namespace

qzEffectSystem::qzEffectSystem() = default;

qzEffectSystem::qzEffectSystem(const qzSharedString& fileName, uint8_t flag) {
    name = fileName;
    Load(flag);
}

qzEffectSystem::~qzEffectSystem() {
    DestroyEffectSystem(this);
}

void DestroyEffectSystem(qzEffectSystem* effect) {
    // Members held by id belong to their manager; those held here go with the effect.
    auto release = [](qzEffectMember& member) {
        if (member.entity != nullptr) {
            // The pointer is cleared before the entity is destroyed, so the record never names a
            // destroyed object and a second call finds nothing to release.
            std::exchange(member.entity, nullptr)->Destroy(1);
        }
    };
    for (qzEffectMember& container : effect->containers) {
        release(container);
    }
    for (qzEffectComponent& component : effect->components) {
        release(component);
    }
    effect->containers.clear();
    effect->components.clear();
    effect->destroyEffects.clear();
    effect->name = qzSharedString();
}

void qzEffectSystem::Load(uint8_t flag) {
    placement = kIdentityMatrix;
    autoDelete = flag;
    RegisterEffectCommands();
    qzDescriptionStack stack;
    stack.Push(this);
    const bool multiplayer = g_LevelRuntime != nullptr && g_LevelRuntime->PlayerCount() > 4;
    const qzSharedString fileName = multiplayer ? FormatString(u"MP_%ls", name.CStr()) : name;
    std::unique_ptr<qzInputStream> file = OpenFile(fileName);
    if (file->Size() < 0) {
        ConsolePrintf(&g_Console, "%ls not found", name.CStr());
        return;
    }
    std::vector<char> text(static_cast<size_t>(file->Size()));
    if (!text.empty()) {
        // A short read cuts the buffer to the bytes that arrived, and a negative result cuts it to
        // none, so the parser never sees the unfilled rest: 600 bytes read of 1000 leave 600.
        text.resize(static_cast<size_t>(
            std::max(file->ReadBytes(text.data(), static_cast<int32_t>(text.size())), 0)));
    }
    file.reset();
    if (!ReadDescription(stack, text.data(), text.size())) {
        ConsolePrintfLevel1(&g_Console, "Effect reading error %ls", name.CStr());
    }
}

void qzEffectSystem::Reload() {
    // Live finds a component that still waits here as well as one the manager holds, so both kinds
    // are destroyed before their records go.
    for (qzEffectComponent& component : components) {
        if (qzEntity* entity = Live(component)) {
            entity->Destroy(1);
        }
    }
    components.clear();
    Load(autoDelete);
}

void qzEffectSystem::ReadOffsetAttributes(const qzPropertyList& properties) {
    offset.x = properties.Get(u"OffsetX").GetFloat(0.0f);
    offset.y = properties.Get(u"OffsetY").GetFloat(0.0f);
    offset.z = properties.Get(u"OffsetZ").GetFloat(0.0f);
}

// "Start" writes both ends of the range, which fixes the delay: 1.5 gives 1.5 + (1.5 - 1.5) * r =
// 1.5. An absent attribute leaves the record's default; without "TTL" that is 1e14 seconds, in
// practice until the entity is gone.
void qzEffectSystem::ReadTimings(qzEffectComponent& component, const char** attributes) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, "Start0")) {
            component.start0 = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "Start1")) {
            component.start1 = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "Start")) {
            component.start0 = component.start1 = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, "TTL")) {
            component.ttl = DescriptionFloat(value);
        }
    });
}

// Each path provides a handler for the element's content: the effect itself, the skipper, or
// whatever the new object's own handler pushes.
void qzEffectSystem::OnDescriptionElement(qzDescriptionStack& stack, const char* element,
                                          const char** attributes) {
    if (DescriptionNameIs(element, "DestroyEffect")) {
        stack.Push(this);
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "FileName")) {
                FindFiles(destroyEffects, DescriptionText(value), true, false);
            }
        });
        return;
    }
    if (DescriptionNameIs(element, "Null")) {
        stack.Push(this);
        // This record has neither entity nor handler. It only keeps the effect from finishing
        // until its start delay has passed.
        components.emplace_back();
        ReadTimings(components.back(), attributes);
        return;
    }
    const qzEffectElement* entry = FindEffectElement(element);
    if (entry == nullptr) {
        stack.Push(this);  // the root, or an element the effect does not know
        return;
    }
    if (!entry->create) {
        SayEffectElementNotAvailable(*entry, element);
        static qzSkippedElement skipped;
        stack.Push(&skipped);
        return;
    }
    const qzEffectElementObject made = entry->create(*this, element);
    if (made.entity == nullptr || made.handler == nullptr) {
        // A creator that could not build its object: its content has no reader either.
        static qzSkippedElement skipped;
        stack.Push(&skipped);
        // The object is in no list yet, so the effect's own clean-up would not reach it.
        if (made.entity != nullptr) {
            made.entity->Destroy(1);
        }
        return;
    }
    if (entry->kind == qzEffectElementKind::kContainer) {
        made.handler->OnDescriptionElement(stack, element, attributes);
        containers.push_back({made.entity, 0});
        return;
    }
    qzEffectComponent component;
    component.entity = made.entity;
    component.handler = made.handler;
    ReadTimings(component, attributes);
    // The record is copied into the list, so its timings have to be read before this line; later
    // changes to the local would be lost.
    components.push_back(component);
    made.handler->OnDescriptionElement(stack, element, attributes);
}

qzEntity* qzEffectSystem::Live(const qzEffectMember& member) const {
    if (member.entity != nullptr) {
        return member.entity;
    }
    qzEntityManager* manager = GetManager();
    return member.id != 0 && manager != nullptr ? manager->GetEntity(member.id) : nullptr;
}

// Passes ownership to the manager: the pointer is emptied and the id takes its place. Without an
// entity nothing happens, which is how a "Null" member passes through.
void qzEffectSystem::Start(qzEffectMember& member) {
    qzEntityManager* manager = GetManager();
    if (member.entity == nullptr || manager == nullptr) {
        return;
    }
    member.id = manager->AddEntity(std::exchange(member.entity, nullptr));
}

void qzEffectSystem::OnSceneAdd(uint8_t*) {
    // Containers go in first, so a component without a delay joins a scene that already has them.
    for (qzEffectMember& container : containers) {
        Start(container);
    }
    const qzVector3 p = MatrixTranslation(placement);
    const double square = static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y +
                          static_cast<double>(p.z) * p.z;
    // Truncated toward zero to 64 bits, of which the low 32 are the seed; a square past the
    // 64-bit range (a position far outside any level) seeds 0 instead of overflowing.
    const int64_t whole = square < 9.2e18 ? static_cast<int64_t>(square) : 0;
    // A placement at (3, 0, 4) has the square 25, so the seed is 25 and the first fraction about
    // 0.2458. A component with Start0 0 and Start1 0.5 then waits about 0.123 seconds.
    uint32_t seed = static_cast<uint32_t>(static_cast<uint64_t>(whole));
    for (qzEffectComponent& component : components) {
        // A fraction is drawn for each component, even one with a fixed delay, so inserting an
        // element in a description changes the random delays of those after it.
        const float r = NextFraction(seed);
        component.startTimer = component.start0 + (component.start1 - component.start0) * r;
        if (component.startTimer <= 0.0f) {
            Start(component);
        }
    }
}

void qzEffectSystem::OnUpdate(float* elapsed) {
    const float dt = *elapsed;
    if (components.empty() && !containers.empty()) {
        return;  // a collection of containers lives until it is destroyed from outside
    }
    size_t finished = 0;
    for (qzEffectComponent& component : components) {
        // One branch runs per component and update. With a delay of 0.25 and steps of 0.1 the
        // timer goes 0.15, 0.05, -0.05, and the component starts in the third update. Its TTL
        // begins to count in the fourth, and the overshoot of 0.05 is not taken from it.
        if (component.startTimer > 0.0f) {
            component.startTimer -= dt;
            if (component.startTimer <= 0.0f) {
                Start(component);
            }
        } else if (component.ttl > 0.0f) {
            if (Live(component) != nullptr) {
                component.ttl -= dt;
            } else {
                // An entity that went away early ends its component. With the TTL at zero, later
                // updates count it in the last branch and no more messages are sent to it.
                component.ttl = 0.0f;
                ++finished;
            }
        } else {
            // A TTL that runs out in one update is counted here in the next. The entity is not
            // removed at this point; OnSceneDel takes it out with the effect.
            ++finished;
        }
    }
    // The count starts from zero in each update. With no members at all 0 equals 0, so a new
    // effect whose file was missing ends on its first update.
    if (finished == components.size()) {
        Destroy(0);
    }
}

void qzEffectSystem::OnUpdateOrientation(qzUpdateOrientationMsg* payload) {
    placement = payload->placement;
    MatrixTranslateLocal(placement, offset);
    linearVelocity = payload->linearVelocity;
    angularVelocity = payload->angularVelocity;
    qzUpdateOrientationMsg moved{placement, linearVelocity, angularVelocity};
    // Components still waiting for their start hear this too, because Live returns the pointer
    // held here, and so they enter the scene already placed. Containers are not told.
    for (qzEffectComponent& component : components) {
        if (component.ttl > 0.0f) {
            if (qzEntity* entity = Live(component)) {
                SendMessageTo(entity, qzMessages::qzUpdateOrientation, &moved);
            }
        }
    }
}

void qzEffectSystem::OnUpdateEffectVar(qzUpdateEffectVarMsg* payload) {
    for (qzEffectComponent& component : components) {
        if (component.ttl > 0.0f) {
            if (qzEntity* entity = Live(component)) {
                SendMessageTo(entity, qzMessages::qzUpdateEffectVar, payload);
            }
        }
    }
    // Kept so that OnSceneDel can tell the follow-up effect the same owner.
    if (payload->name != nullptr && qzSharedString(payload->name).EqualsNoCase(u"OwnerID")) {
        ownerId = ParseInt(payload->value != nullptr ? payload->value : u"");
    }
}

void qzEffectSystem::OnGameReset(int32_t*) {
    // Cleared for an effect that stays as well, so that its later end starts no follow-up either.
    destroyEffects.clear();
    if (autoDelete != 0) {
        Destroy(1);
    }
}

void qzEffectSystem::OnSceneDel(uint8_t* quiet) {
    const uint8_t flag = quiet != nullptr ? *quiet : 0;
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return;
    }
    // The entity comes back as a pointer and is owned here again, for the destructor to destroy. A
    // member that never started has id 0 and keeps its pointer.
    auto takeOut = [&](qzEffectMember& member) {
        if (member.id != 0) {
            member.entity = manager->RemoveEntityById(std::exchange(member.id, 0), flag);
        }
    };
    for (qzEffectComponent& component : components) {
        takeOut(component);
    }
    for (qzEffectMember& container : containers) {
        takeOut(container);
    }
    // A quiet removal starts nothing. The test for an empty list also protects the modulo below
    // from dividing by zero.
    if (destroyEffects.empty() || flag != 0) {
        return;
    }
    const size_t index = static_cast<size_t>(qz::platform::Rand()) % destroyEffects.size();
    auto* next = new qzEffectSystem(destroyEffects[index], 1);
    if (ownerId != 0) {
        // The message carries only a pointer to this text, so the string has to outlive the send.
        const qzSharedString owner = FormatString(u"%d", ownerId);
        qzUpdateEffectVarMsg variable{u"OwnerID", owner.CStr()};
        SendMessageTo(next, qzMessages::qzUpdateEffectVar, &variable);
    }
    // Sent before AddEntity, because the new effect's OnSceneAdd derives its delays from the
    // placement. This placement already contains the present effect's offset, and the new effect's
    // own offset is zero, so it appears at the same spot.
    qzUpdateOrientationMsg where{placement, linearVelocity, angularVelocity};
    SendMessageTo(next, qzMessages::qzUpdateOrientation, &where);
    manager->AddEntity(next);
}

void RegisterEffectSystem() {
    // Registered by address, hence static; the attachment factory below is handed over with its
    // ownership.
    static qzEffectSystemMaker maker;
    SetEffectMaker(&maker);
    NodeAttachmentFactories().Register(qzSharedString(u"EffectSystem"),
                                       std::make_unique<qzEffectAttachmentFactory>());
}
