// `qzLoadSky`: the mission object that sets a level's sky and rain.
//
// It names a sky set ("Skies\<name>", world/environment/sky.h), the sky's rotation about the
// vertical (radians) and the rain settings. When the mission is pre-cached it makes the sky
// and, with weather enabled on a device with pixel shader 2.0, the rain (world/environment/
// rain.h), which joins the level at once; when it fires (and is enabled) it adds the sky to the
// level's entity manager and fires its targets. The engine variable "Rain", when set, decides the
// weather instead of the record (0 dry, anything else rain), so that a player can ask for rain
// on any mission:
//
//     auto* sky = new qzLoadSky;
//     sky->skyName = u"Demo";
//     start->Targets().push_back(sky->GetEntityId());   // the sky appears when the race starts
//
// The sky joins the level on the first firing only: a trigger fired again (a loop in the
// mission, a second start) adds nothing more, so the scene never holds the sky twice. A sky set
// with a valid flare file also gets the sun's lens flare (made by the effects' maker,
// world/environment/sky.h), which joins the level with the sky. Without a video device (the
// dedicated server) nothing is made and a firing draws the two entity ids the sky and its flare
// would have taken, so that ids stay the same on every machine.
//
// Record, after the data version of the dump: the sky name; the rotation (from version 41); from
// version 47 the weather flag, the rain texture and shader names, the density, fall and wind
// magnitudes and the two sizes; from version 73 the drop-splat flag; then the base fields.
// Older records take the defaults below. Main thread only.
#pragma once

#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger.h"

class qzSky;
class qzFastWeather;

class qzLoadSky : public qzTrigger {
    QZ_CLASS(qzLoadSky, qzTrigger, QZ_ON(qzMessages::qzTriggerPreCache, PreCache),
             QZ_ON(qzMessages::qzTriggerMessage, OnTrigger),
             QZ_ON(qzMessages::qzSerializeLoad, Load), QZ_ON(qzMessages::qzSerializeSave, Save))
public:
    static constexpr int32_t kRotationVersion = 41;
    static constexpr int32_t kWeatherVersion = 47;
    static constexpr int32_t kDropSplatVersion = 73;

    ~qzLoadSky() override;

    void Save(qzSerializeSave* writer) override;
    void Load(qzSerializeLoad* reader) override;
    void PreCache(uint8_t* unused);
    void OnTrigger(int32_t* sender);

    qzSky* Sky() const { return sky_; }
    qzEntity* LensFlare() const { return flare_; }
    qzFastWeather* Rain() const { return rain_; }
    bool SkyAdded() const { return skyAdded_; }

    qzSharedString skyName;
    float rotation = 0.0f;
    uint8_t weatherEnabled = 0;
    qzSharedString rainTexture = u"Rain";
    qzSharedString rainShader = u"qzRain.QZS";
    float density = 15000.0f;
    float fallMagnitude = 1000.0f;
    float windMagnitude = 500.0f;
    uint8_t drawDropSplats = 1;
    float size[2] = {1.0f, 40.0f};

private:
    void MakeRain();

    qzSky* sky_ = nullptr;       // the entity manager's once added
    qzEntity* flare_ = nullptr;  // likewise
    qzFastWeather* rain_ = nullptr;
    bool skyAdded_ = false;
};
