// `qzLightingSettings`: the look of a level (ambient light, fog, lerp fog, bloom, water,
// reflection and light intensity) as a mission trigger. When it fires (and is enabled) it writes
// its values into the first lighting renderer of each kind in its entity manager (the deferred
// renderer, the forward renderer and the bloom variant alike), then fires its targets. Firing it
// again applies the same values again; a level without a renderer (the dedicated server) is
// left alone.
//
//     auto* look = new qzLightingSettings;
//     look->fogColour[0] = 0.8f; ...
//     manager->AddEntity(look);
//     SendMessageTo(look, qzMessages::qzTriggerMessage, &sender);
//
// The trigger keeps no pointer to a renderer and registers nothing with one: each firing looks
// the renderers up again, so a reset, a renderer made again after a device reset or a trigger
// destroyed before the renderer leave nothing behind.
//
// Record, in order: ambient, fog (colour and intensity, 4 floats each), fog near, fog far,
// bloom colour and intensity, bloom start, bloom end, bloom repeat X and Y (int32), the three
// bloom shader names (strings), water colour and alpha, water values 1 and 2; from data version
// 58 lerp fog and reflection (4 floats each), from 62 the reflection multiplier, from 63 the
// light intensity; then the base fields. Water values, the reflection multiplier and the scalar
// are kept for the mission editor; no renderer reads them.
//
// Main thread only.
#pragma once

#include "foundation/shared_string.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"

// A colour with its intensity (four floats) in a record, as the lighting objects store them.
void WriteFour(qzSerializeSave* writer, const float* values);
void ReadFour(qzSerializeLoad* reader, float* values);

class qzFastLighting;
class qzSimpleLighting;
class qzWiiLighting;

class qzLightingSettings : public qzTrigger {
    QZ_CLASS(qzLightingSettings, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    // Writes the values into one renderer; with null, into the first of that kind in the
    // trigger's entity manager (nothing when there is none).
    void Apply(qzFastLighting* renderer);
    void ApplySimple(qzSimpleLighting* renderer);
    void ApplyWii(qzWiiLighting* renderer);

    float ambient[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // colour, intensity
    float fog[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float fogNear = 1000.0f;
    float fogFar = 10000.0f;
    float bloomStart = 0.1f;
    float bloomEnd = 1.5f;
    int32_t bloomRepeatX = 1;
    int32_t bloomRepeatY = 1;
    float bloom[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    qzSharedString bloomShaderX = u"qzGaussianBlur_H.QZS";
    qzSharedString bloomShaderY = u"qzGaussianBlur_V.QZS";
    qzSharedString bloomFinalShader = u"qzSprite_Add.QZS";
    float water[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // colour, alpha
    float waterValue1 = 0.0f;
    float waterValue2 = 0.5f;
    float lerpFog[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float reflection[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float reflectionMultiplier[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float scalar = 0.5f;
    float lightIntensity = 1.0f;

private:
    template <class Renderer>
    Renderer* Find(Renderer* given) const;
};
