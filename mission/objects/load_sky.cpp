/*
 * Builds a level's sky, flare and rain ahead of time and brings the sky into the scene when the
 * trigger fires. `PreCache` makes the objects; the rain joins the entity manager there, while the
 * sky and flare wait in this object until `OnTrigger` adds them. `skyAdded_` records that handover
 * and so decides who deletes them. `Save` and `Load` choose the fields by data version, and both
 * must agree on the order.
 */
#include "mission/objects/load_sky.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/math/random.h"
#include "foundation/property_list.h"
#include "model/mesh/mesh_services.h"
#include "video/video.h"
#include "world/environment/rain.h"
#include "world/environment/sky.h"

#include <cmath>

namespace {

// Without the effects' flare maker the sky says once that it draws no flare.
void ReportMissingLensFlare() {
    static bool reported = false;
    if (!reported) {
        reported = true;
        ConsolePrintf(&g_Console, "The sky's lens flare is not available in this version");
    }
}

}  // namespace

void qzLoadSky::Save(qzSerializeSave* writer) {
    // The fields the dump's data version has, as Load reads them.
    const int32_t version = writer->GetDataVersion();
    writer->WriteString(skyName);
    if (version >= kRotationVersion) {
        writer->WriteFloat(rotation);
    }
    if (version >= kWeatherVersion) {
        writer->WriteByte(weatherEnabled);
        writer->WriteString(rainTexture);
        writer->WriteString(rainShader);
        writer->WriteFloat(density);
        writer->WriteFloat(fallMagnitude);
        writer->WriteFloat(windMagnitude);
        writer->WriteFloat(size[0]);
        writer->WriteFloat(size[1]);
    }
    if (version >= kDropSplatVersion) {
        writer->WriteByte(drawDropSplats);
    }
    qzTrigger::Save(writer);
}

void qzLoadSky::Load(qzSerializeLoad* reader) {
    const int32_t version = reader->GetDataVersion();
    skyName = reader->ReadString();
    // A missing field is set to its default rather than skipped, so loading over an object with
    // other values gives the same result as loading a new one. Version 45, for example, reads the
    // rotation, then takes the default weather and a drop-splat flag of 1.
    rotation = version >= kRotationVersion ? reader->ReadFloat() : 0.0f;
    if (version >= kWeatherVersion) {
        weatherEnabled = reader->ReadByte();
        rainTexture = reader->ReadString();
        rainShader = reader->ReadString();
        density = reader->ReadFloat();
        fallMagnitude = reader->ReadFloat();
        windMagnitude = reader->ReadFloat();
        size[0] = reader->ReadFloat();
        size[1] = reader->ReadFloat();
    } else {
        weatherEnabled = 0;
        rainTexture = u"Rain";
        rainShader = u"qzRain.QZS";
        density = 15000.0f;
        fallMagnitude = 1000.0f;
        windMagnitude = 500.0f;
        size[0] = 1.0f;
        size[1] = 40.0f;
    }
    drawDropSplats = version >= kDropSplatVersion ? reader->ReadByte() : 1;
    qzTrigger::Load(reader);
}

qzLoadSky::~qzLoadSky() {
    // A sky that never joined the level is still this trigger's.
    if (!skyAdded_) {
        delete sky_;
        delete flare_;
    }
}

void qzLoadSky::PreCache(uint8_t*) {
    qzVideo* video = CurrentVideoDevice();
    // A further script read into the level pre-caches every object again: one sky is enough.
    if (video == nullptr || sky_ != nullptr) {
        return;
    }
    qzSharedString folder;
    folder.Format(u"Skies\\%ls", skyName.CStr());
    sky_ = new qzSky(GetOwner(), rotation, folder);
    if (sky_->HasFlare()) {
        if (qzLensFlareMaker* maker = LensFlareMaker()) {
            flare_ = maker->MakeLensFlare(GetOwner());
        } else {
            ReportMissingLensFlare();
        }
    }
    // The variable "Rain", when set, switches the weather on (non-zero) or off (0) whatever
    // the record says.
    qzVariable& rain = g_Variables.Get(u"Rain");
    // An empty text counts as unset; only then does the record's `weatherEnabled` decide.
    const bool weather = rain.Text().Length() > 0 ? rain.GetInt(0) != 0 : weatherEnabled != 0;
    if (weather) {
        MakeRain();
    }
}

void qzLoadSky::MakeRain() {
    qzEntityManager* manager = GetManager();
    qzVideo* video = CurrentVideoDevice();
    if (manager == nullptr || video == nullptr) {
        return;
    }
    if (video->pixelShaderVersion < 20) {
        // Uses up the id the rain would have taken, so entities added later get the same ids as on
        // machines that do make it.
        manager->NewId();
        return;
    }
    qzLevelMLP* level = GetOwner();
    rain_ = new qzFastWeather(level, level != nullptr ? level->sceneVariables : nullptr);
    qzVector3 wind{RandomFloat(-1.0f, 1.0f), 0.0f, RandomFloat(-1.0f, 1.0f)};
    // The random direction lies flat and is brought to length 1, so `windMagnitude` alone sets the
    // strength: (0.3, 0, 0.4) becomes (0.6, 0, 0.8), and with magnitude 500 the wind is (300, 0,
    // 400). A draw of exactly zero has no direction and would divide by zero, hence the fixed
    // fallback.
    const float length = Vector3Length(wind);
    wind = length > 0.0f ? Vector3Scale(wind, 1.0f / length) : qzVector3{0.0f, 0.0f, -1.0f};
    rain_->fallMagnitude = fallMagnitude;
    rain_->density = density;
    rain_->size[0] = size[0];
    rain_->size[1] = size[1];
    rain_->wind = Vector3Scale(wind, windMagnitude);
    rain_->Init(rainTexture, rainShader);
    manager->AddEntity(rain_);
}

void qzLoadSky::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    qzEntityManager* manager = GetManager();
    if (CurrentVideoDevice() != nullptr) {
        // With no manager the flag stays false: the sky remains this trigger's to delete, and a
        // later firing can still add it.
        if (sky_ != nullptr && !skyAdded_ && manager != nullptr) {
            manager->AddEntity(sky_);
            if (flare_ != nullptr) {
                manager->AddEntity(flare_);
            }
            // Set only after the handover; from here on the destructor leaves both objects alone.
            skyAdded_ = true;
        }
    } else if (manager != nullptr) {
        manager->NewId();
        manager->NewId();
    }
    FireTargets(0);
}
