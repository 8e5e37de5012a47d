// `qzCreateFastLight`: a mission trigger that holds a template dynamic light and, each time it
// fires, adds a switched-on copy of it to its entity manager (only where a video device
// exists). The copies are not persistent: the next `qzGameReset` removes them, and the trigger
// remembers none of them, so firing it twice makes two lights, a reset leaves nothing behind
// and a trigger destroyed before its lights leaves them valid. The lighting renderers notice a
// copy when it enters the manager. Copies share the template's stamp, set from the monotonic
// clock when the trigger is made, so an editor can find the lights a template made.
//
// Record, in order: light type, volume, position, orientation, diffuse and specular colour with
// intensity, shadows, shadow-map width and height, object shadows, positional, inner and outer
// angle (before data version 55 a dropped text follows), near, far (before 55 a second dropped
// text), from 56 ortho width and height, depth scale and depth bias, fog intensity, from 51 fog
// falloff, the shader name, from 54 the stamp as two 32-bit halves (low first); then the base
// fields. Fields an older record lacks keep the template's defaults. The big-endian copy swaps
// every word, the volume and the shadows included.
//
// Divisors among the fields (shadow-map size, angle and depth ranges) are clamped where the
// light reads them (render/lights/fast_light.h). Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"
#include "render/lights/fast_light.h"

class qzCreateFastLight : public qzTrigger {
    QZ_CLASS(qzCreateFastLight, qzTrigger, QZ_ON(qzMessages::qzTriggerMessage, OnTriggerMessage),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    qzCreateFastLight();

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void OnTriggerMessage(int32_t* sender);

    qzFastLight light;  // the template
};
