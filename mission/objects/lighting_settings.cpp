/*
 * Stores a set of lighting values and copies them into whichever renderers the level has. `Save`
 * and `Load` move the values to and from the mission record. A pulse runs the apply methods one
 * after another, each of which looks up its renderer through `Find` and returns quietly if there
 * is none. Colours are mostly multiplied by their intensity on the way out, so the stored values
 * stay as they were and can be applied again without building up.
 */
#include "mission/objects/lighting_settings.h"

#include "foundation/entity_manager.h"
#include "render/variants/fast_lighting.h"
#include "render/variants/fast_wii_lighting.h"
#include "render/variants/simple_lighting.h"
#include "render/variants/wii_lighting.h"
#include "video/video.h"

void WriteFour(qzSerializeSave* writer, const float* values) {
    for (int i = 0; i < 4; ++i) {
        writer->WriteFloat(values[i]);
    }
}

void ReadFour(qzSerializeLoad* reader, float* values) {
    for (int i = 0; i < 4; ++i) {
        values[i] = reader->ReadFloat();
    }
}

namespace {

// Colour times intensity, with the given fourth value.
void Scaled(const float* colour, float alpha, float* out) {
    out[0] = colour[0] * colour[3];
    out[1] = colour[1] * colour[3];
    out[2] = colour[2] * colour[3];
    out[3] = alpha;
}

qzColour ScaledColour(const float* colour, float alpha) {
    return {colour[0] * colour[3], colour[1] * colour[3], colour[2] * colour[3], alpha};
}

}  // namespace

// The record holds bare values without tags, so this order and the one in `Load` must change
// together; one field moved on one side shifts everything read after it.
void qzLightingSettings::Save(qzSerializeSave* writer) {
    WriteFour(writer, ambient);
    WriteFour(writer, fog);
    writer->WriteFloat(fogNear);
    writer->WriteFloat(fogFar);
    WriteFour(writer, bloom);
    writer->WriteFloat(bloomStart);
    writer->WriteFloat(bloomEnd);
    writer->WriteInt32(bloomRepeatX);
    writer->WriteInt32(bloomRepeatY);
    writer->WriteString(bloomShaderX);
    writer->WriteString(bloomShaderY);
    writer->WriteString(bloomFinalShader);
    WriteFour(writer, water);
    writer->WriteFloat(waterValue1);
    writer->WriteFloat(waterValue2);
    WriteFour(writer, lerpFog);
    WriteFour(writer, reflection);
    WriteFour(writer, reflectionMultiplier);
    writer->WriteFloat(lightIntensity);
    qzTrigger::Save(writer);
}

void qzLightingSettings::Load(qzSerializeLoad* reader) {
    ReadFour(reader, ambient);
    ReadFour(reader, fog);
    fogNear = reader->ReadFloat();
    fogFar = reader->ReadFloat();
    ReadFour(reader, bloom);
    bloomStart = reader->ReadFloat();
    bloomEnd = reader->ReadFloat();
    bloomRepeatX = reader->ReadInt32();
    bloomRepeatY = reader->ReadInt32();
    bloomShaderX = reader->ReadString();
    bloomShaderY = reader->ReadString();
    bloomFinalShader = reader->ReadString();
    ReadFour(reader, water);
    waterValue1 = reader->ReadFloat();
    waterValue2 = reader->ReadFloat();
    const int32_t version = reader->GetDataVersion();
    // Fields newer than the record are left alone and keep what the object already holds. A record
    // of version 62, for example, brings lerp fog, reflection and the reflection multiplier, but
    // `lightIntensity` stays as it was, 1 on a new object.
    if (version > 57) {
        ReadFour(reader, lerpFog);
        ReadFour(reader, reflection);
    }
    if (version > 61) {
        ReadFour(reader, reflectionMultiplier);
    }
    if (version > 62) {
        lightIntensity = reader->ReadFloat();
    }
    qzTrigger::Load(reader);
}

// A given renderer wins over the search. The cast relies on the manager returning an entity of the
// type asked for, so `Renderer` must be a complete class with its own `kTypeId`; the includes
// above provide that.
template <class Renderer>
Renderer* qzLightingSettings::Find(Renderer* given) const {
    if (given != nullptr) {
        return given;
    }
    qzEntityManager* manager = GetManager();
    if (manager == nullptr) {
        return nullptr;
    }
    return static_cast<Renderer*>(manager->FindEntityOfType(Renderer::kTypeId));
}

void qzLightingSettings::OnTriggerMessage(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    // Done before the video check, so a host without a video device still passes the pulse on to
    // its clients.
    ReplicateToClients(GetEntityId(), *sender);
    if (EngineVideo() != nullptr) {
        Apply(nullptr);
        ApplySimple(nullptr);
        ApplyWii(nullptr);
        // This renderer takes only the ambient colour from the settings, so it has no apply method
        // of its own.
        if (qzFastWiiLighting* deferred = Find<qzFastWiiLighting>(nullptr)) {
            deferred->ambientColour = ScaledColour(ambient, 1.0f);
        }
    }
    // Outside the video check, so the chain of triggers goes on even where there is nothing to
    // draw.
    FireTargets(0);
}

void qzLightingSettings::Apply(qzFastLighting* given) {
    qzFastLighting* renderer = Find(given);
    if (renderer == nullptr) {
        return;
    }
    Scaled(ambient, 1.0f, renderer->ambient);
    renderer->bloomStart = bloomStart;
    renderer->bloomEnd = bloomEnd;
    renderer->bloomBlurPasses = bloomRepeatX;
    renderer->bloomRepeatY = bloomRepeatY;
    Scaled(bloom, 1.0f, renderer->bloomColour);
    renderer->fogNear = fogNear;
    renderer->fogFar = fogFar;
    // The fourth value is the intensity squared while the colour is scaled by it once: intensity
    // 0.5 halves the colour and gives 0.25 here. Reflection below is treated the same way.
    Scaled(fog, fog[3] * fog[3], renderer->fogColour);
    // Lerp fog and water go over unscaled, with their fourth value intact for the renderer.
    for (int i = 0; i < 4; ++i) {
        renderer->lerpFogColour[i] = lerpFog[i];
        renderer->waterColour[i] = water[i];
    }
    Scaled(reflection, reflection[3] * reflection[3], renderer->reflectionColour);
    renderer->lightIntensity = lightIntensity;
    renderer->LoadPostShaders(bloomShaderX, bloomShaderY, bloomFinalShader);
}

void qzLightingSettings::ApplySimple(qzSimpleLighting* given) {
    qzSimpleLighting* renderer = Find(given);
    if (renderer == nullptr) {
        return;
    }
    Scaled(ambient, 1.0f, renderer->ambient);
    renderer->fogNear = fogNear;
    renderer->fogFar = fogFar;
    // Unlike the other two renderers, this one gets a fixed 1 as the fog's fourth value, not the
    // squared intensity. Water, reflection and light intensity are not passed to it at all.
    Scaled(fog, 1.0f, renderer->fogColour);
    for (int i = 0; i < 4; ++i) {
        renderer->lerpFogColour[i] = lerpFog[i];
    }
    renderer->bloomStart = bloomStart;
    renderer->bloomEnd = bloomEnd;
    renderer->bloomRepeatX = bloomRepeatX;
    renderer->bloomRepeatY = bloomRepeatY;
    Scaled(bloom, 1.0f, renderer->bloomColour);
    renderer->SetPostShaders(bloomShaderX, bloomShaderY, bloomFinalShader);
}

// Takes the squared fog intensity like `Apply`, but no blur repeats, shader names, reflection or
// light intensity.
void qzLightingSettings::ApplyWii(qzWiiLighting* given) {
    qzWiiLighting* renderer = Find(given);
    if (renderer == nullptr) {
        return;
    }
    renderer->ambientColour = ScaledColour(ambient, 1.0f);
    renderer->bloomStart = bloomStart;
    renderer->bloomEnd = bloomEnd;
    renderer->bloomColour = ScaledColour(bloom, 1.0f);
    renderer->fogNear = fogNear;
    renderer->fogFar = fogFar;
    renderer->fogColour = ScaledColour(fog, fog[3] * fog[3]);
    renderer->lerpFogColour = {lerpFog[0], lerpFog[1], lerpFog[2], lerpFog[3]};
    renderer->waterColour = {water[0], water[1], water[2], water[3]};
}
