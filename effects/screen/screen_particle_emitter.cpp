/*
 * Turns elapsed time into new particles on the screen of the player whose car was hit. The
 * description sets the ranges, entering the scene resolves the container's name to an entity id,
 * and the "HitID" variable selects the player. Update needs both results: until they are there it
 * returns before spawning or ageing. After that each update adds to a time debt, pays it off in
 * particles copied into the container's renderer, and counts down the emitter's own life. The
 * particles belong to the renderer, so they outlive the emitter.
 */
#include "effects/screen/screen_particle_emitter.h"

#include "effects/screen/screen_particle_container.h"
#include "foundation/console.h"
#include "foundation/math/random.h"
#include "race/session/level_runtime.h"

#include <cmath>
#include <limits>

namespace {

// An attribute that is absent leaves its output as it was, so defaults survive a partly filled
// element.
void ReadPair(const char** attributes, const char* first, const char* second, float& a, float& b) {
    ForEachAttribute(attributes, [&](const char* key, const char* value) {
        if (DescriptionNameIs(key, first)) {
            a = DescriptionFloat(value);
        } else if (DescriptionNameIs(key, second)) {
            b = DescriptionFloat(value);
        }
    });
}

void ReadStartSpeed(const char** attributes, float (&start)[2], float (&speed)[2]) {
    ReadPair(attributes, "Start0", "Start1", start[0], start[1]);
    ReadPair(attributes, "Speed0", "Speed1", speed[0], speed[1]);
}

// 1 / rate; a rate of 0 gives an endless period (the emitter then spawns nothing).
float SpawnPeriod(float rate) {
    // A rate of 20 gives 0.05 seconds. A negative rate gives a negative period, which Update turns
    // away along with the infinite one.
    return rate != 0.0f ? 1.0f / rate : std::numeric_limits<float>::infinity();
}

float Draw(const float (&range)[2]) {
    return RandomFloat(range[0], range[1]);
}

}  // namespace

void qzScreenParticleEmitter::OnDescriptionElement(qzDescriptionStack& stack, const char* name,
                                                   const char** attributes) {
    // Pushed for child elements as well as for the emitter's own, before any name is tested.
    stack.Push(this);
    if (DescriptionNameIs(name, "ScreenParticleEmitter")) {
        ForEachAttribute(attributes, [&](const char* key, const char* value) {
            if (DescriptionNameIs(key, "Container")) {
                containerName = DescriptionText(value);
            } else if (DescriptionNameIs(key, "TTL")) {
                // This attribute is the emitter's own life; the child element of the same name,
                // handled below, sets the life of its particles.
                lifetimeLeft = DescriptionFloat(value);
            } else if (DescriptionNameIs(key, "SpawnFreq0")) {
                // The fields follow the attribute numbers, not size: rates of 20 and 30 store 0.05
                // here and about 0.033 in spawnPeriodMax.
                spawnPeriodMin = SpawnPeriod(DescriptionFloat(value));
            } else if (DescriptionNameIs(key, "SpawnFreq1")) {
                spawnPeriodMax = SpawnPeriod(DescriptionFloat(value));
            } else if (DescriptionNameIs(key, "AmountVar")) {
                amountVariable = DescriptionText(value);
                // With an amount of 0 the accumulator never rises above 0, so nothing spawns
                // before the variable arrives.
                amount = 0.0f;
            }
        });
    } else if (DescriptionNameIs(name, "Pos")) {
        ReadPair(attributes, "Width", "Height", areaWidth, areaHeight);
        ReadPair(attributes, "OffsetX", "OffsetY", areaOffsetX, areaOffsetY);
    } else if (DescriptionNameIs(name, "Size")) {
        ReadPair(attributes, "Width", "Height", particleWidth, particleHeight);
    } else if (DescriptionNameIs(name, "Color0")) {
        ReadColourAttributes(attributes, colour0);
    } else if (DescriptionNameIs(name, "Color1")) {
        ReadColourAttributes(attributes, colour1);
    } else if (DescriptionNameIs(name, "Roll")) {
        ReadStartSpeed(attributes, rollStart, rollSpeed);
    } else if (DescriptionNameIs(name, "Fade")) {
        ReadStartSpeed(attributes, fadeStart, fadeSpeed);
    } else if (DescriptionNameIs(name, "Grow")) {
        ReadStartSpeed(attributes, growStart, growSpeed);
    } else if (DescriptionNameIs(name, "TTL")) {
        ReadPair(attributes, "Min", "Max", particleLifetime[0], particleLifetime[1]);
    }
}

void qzScreenParticleEmitter::OnSceneAdd(uint8_t*) {
    qzScreenParticleContainer* container = nullptr;
    // The lookup happens only here, so the container has to be registered before the emitter
    // enters the scene.
    if (FindInNameMap(ScreenParticleContainerRegistry(), containerName, container) &&
        container != nullptr) {
        containerId_ = container->GetEntityId();
    } else {
        // Drops an id left from an earlier stay in the scene; 0 stands for no container.
        containerId_ = 0;
        ConsolePrintf(&g_Console, "ScreenParticleContainer %ls not found", containerName.CStr());
    }
}

qzScreenParticleContainer* qzScreenParticleEmitter::Container() const {
    qzEntityManager* manager = GetManager();
    if (containerId_ == 0 || manager == nullptr) {
        return nullptr;
    }
    qzEntity* entity = manager->GetEntity(containerId_);
    // The type test has to come before the cast, since the id alone does not prove what kind of
    // entity it finds.
    return entity != nullptr && entity->IsKindOf(qzScreenParticleContainer::kTypeId)
               ? static_cast<qzScreenParticleContainer*>(entity)
               : nullptr;
}

void qzScreenParticleEmitter::OnEffectVar(qzUpdateEffectVarMsg* variable) {
    if (variable->name == nullptr || variable->value == nullptr) {
        return;
    }
    const qzSharedString name(variable->name);
    // Not exclusive with the test below: an emitter whose amount variable is "HitID" takes both
    // meanings from one message.
    if (!amountVariable.IsEmpty() && amountVariable.EqualsNoCase(name)) {
        amount = ParseFloat(variable->value);
    }
    if (name.EqualsNoCase(u"HitID")) {
        hitId = ParseInt(variable->value);
        const qzLevelMLP* level = level_ != nullptr ? level_ : g_LevelRuntime;
        if (level == nullptr) {
            return;
        }
        for (size_t i = 0; i < level->players.size(); ++i) {
            if (level->players[i].entityId == hitId) {
                // If the second player's car has entity id 57, the value "57" gives index 1. An id
                // that matches no player leaves the earlier index in place, and an index of 2 or
                // more is stored but makes Update return early.
                playerIndex = static_cast<int32_t>(i);
                return;
            }
        }
    }
}

qzScreenParticle qzScreenParticleEmitter::NewParticle() const {
    qzScreenParticle particle;
    // The area is centred on the offset: a width of 1.2 with offset 0 gives x from -0.6 to 0.6.
    // Each draw is a statement of its own, which fixes the order in which random numbers are used
    // up. The spawn time is left for AddParticle to stamp.
    particle.x = RandomFloat(-areaWidth / 2.0f, areaWidth / 2.0f) + areaOffsetX;
    particle.y = RandomFloat(-areaHeight / 2.0f, areaHeight / 2.0f) + areaOffsetY;
    particle.width = particleWidth;
    particle.height = particleHeight;
    for (int32_t i = 0; i < 4; ++i) {
        particle.colour0[i] = colour0[i];
        particle.colour1[i] = colour1[i];
    }
    particle.rotation = Draw(rollStart);
    particle.rotationSpeed = Draw(rollSpeed);
    particle.fadeStart = Draw(fadeStart);
    particle.fadeSpeed = Draw(fadeSpeed);
    particle.lifetime = Draw(particleLifetime);
    particle.growStart = Draw(growStart);
    particle.growSpeed = Draw(growSpeed);
    return particle;
}

void qzScreenParticleEmitter::Update(float dt) {
    // 1. Nowhere to draw, or no player to draw for.
    qzScreenParticleContainer* container = Container();
    // Leaves before the accumulator and the lifetime are touched, so waiting costs the emitter
    // nothing and builds up no burst.
    if (container == nullptr || playerIndex < 0 ||
        playerIndex >= qzScreenParticleContainer::kViewCount) {
        return;
    }
    // 2, 3. Pay the accumulator back in particles.
    accumulator += amount * dt;
    // Both ends have to be usable; a single rate of 0 is enough to stop spawning.
    const bool spawns = spawnPeriodMin > 0.0f && spawnPeriodMax > 0.0f &&
                        std::isfinite(spawnPeriodMin) && std::isfinite(spawnPeriodMax);
    if (!spawns) {
        // Throws the debt away, so it cannot pile up while the periods are unusable.
        accumulator = 0.0f;
    } else if (accumulator > 0.0f) {
        qzScreenParticleRenderer& renderer = container->Renderer(playerIndex);
        int32_t made = 0;
        // With amount 1, an update of 0.1 seconds and draws of 0.04 each, the debt runs 0.1, 0.06,
        // 0.02, -0.02 and three particles are made. The negative rest is kept and delays the next
        // spawn, which holds the average rate steady whatever the frame length.
        do {
            renderer.AddParticle(NewParticle());
            accumulator -= RandomFloat(spawnPeriodMin, spawnPeriodMax);
        } while (accumulator >= 0.0f && ++made < kMaxSpawnsPerUpdate);
        // Only reached with a debt when the cap ended the loop, after exactly kMaxSpawnsPerUpdate
        // particles.
        if (accumulator >= 0.0f) {
            accumulator = 0.0f;
        }
    }
    // 4. The emitter's own lifetime; nothing may touch it after Destroy.
    lifetimeLeft -= dt;
    // Tested after spawning, so even a life shorter than one frame gets its one round of
    // particles. The default of 1e12 is so large that subtracting a frame time does not change the
    // float, which makes an emitter without "TTL" endless in practice.
    if (lifetimeLeft <= 0.0f) {
        Destroy(0);
    }
}
