/*
 * Plays, moves and stops mission sounds. The shared state is sound_, which holds at most one
 * looped sound: a looped trigger fills it, the frame update moves it, and a release or a handover
 * through OnGetSound empties it. One-shots never enter it, so they can be neither moved nor
 * stopped from here.
 */
#include "mission_actions/create_sound.h"

#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/time_scale.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "platform/text/random.h"

#include <vector>

qzCreateSound::~qzCreateSound() {
    ReleaseOwned();
}

// Can run more than once: the cleared pointer makes a second call return at once, as when the
// destructor follows Destroy.
void qzCreateSound::ReleaseOwned() {
    if (sound_ == nullptr) {
        return;
    }
    if (qzAudio* audio = EngineAudio()) {
        audio->ReleaseSound(sound_);
    }
    sound_ = nullptr;
}

void qzCreateSound::Destroy() {
    ReleaseOwned();
    qzTrigger::Destroy();
}

void qzCreateSound::Save(qzSerializeSave* writer) {
    writer->WriteReference(attach);
    writer->WriteString(name);
    writer->WriteByte(spatial);
    writer->WriteVec3(offset);
    writer->WriteFloat(minDistance);
    writer->WriteFloat(maxDistance);
    writer->WriteByte(looped);
    writer->WriteByte(specialVolume);
    qzTrigger::Save(writer);
}

void qzCreateSound::Load(qzSerializeLoad* reader) {
    reader->ReadReference(attach);
    name = reader->ReadString();
    spatial = reader->ReadByte();
    offset = reader->ReadVec3();
    minDistance = reader->ReadFloat();
    maxDistance = reader->ReadFloat();
    looped = reader->ReadByte();
    // In an older record the base fields follow directly, so reading a byte here would take the
    // first of theirs.
    if (reader->GetDataVersion() >= kSpecialVolumeVersion) {
        specialVolume = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

qzVector3 qzCreateSound::FollowPosition(bool* followed) const {
    *followed = false;
    // The last id counts. The offset lies in the entity's own axes, so it is turned first and
    // moved afterwards: with no rotation, offset (0, 2, 0) and an entity at (10, 0, 5) give (10,
    // 2, 5). When nothing answers, the bare offset serves as the position.
    const std::vector<int32_t> ids = TriggerTargetsOf(GetManager(), attach);
    if (!ids.empty()) {
        qzCarPlacement placement;
        if (SendOrientation(GetManager(), ids.back(), &placement, GetEntityId()) != 0) {
            *followed = true;
            return RotateByQuaternion(placement.rotation, offset) + placement.position;
        }
    }
    return offset;
}

void qzCreateSound::OnUpdate(float*) {
    if (sound_ == nullptr || attach == 0) {
        return;
    }
    bool followed = false;
    const qzVector3 position = FollowPosition(&followed);
    // If the entity no longer answers, the sound stays where it was last put and does not jump to
    // the bare offset.
    if (followed) {
        sound_->Set3DPosition(position, {0.0f, 0.0f, 0.0f});
    }
}

void qzCreateSound::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    qzAudio* audio = EngineAudio();
    std::vector<qzSharedString> files;
    if (audio != nullptr) {
        FindFiles(files, FormatString(u"Audio\\%ls", name.CStr()), true, false);
    }
    if (!files.empty()) {
        // The remainder needs a list that is not empty, which the test above ensures. With three
        // matches, a random 7 picks index 1.
        const qzSharedString& file =
            files[static_cast<size_t>(qz::platform::Rand()) % files.size()];
        bool followed = false;
        const qzVector3 position = spatial != 0 ? FollowPosition(&followed) : offset;
        if (looped != 0) {
            ReleaseOwned();
            sound_ = audio->PlaySound(file, spatial != 0, false, false);
            if (sound_ != nullptr) {
                // Placement and time scale are set before Play, so the loop starts in its place
                // and under the game's clock.
                if (spatial != 0) {
                    sound_->Set3DPosition(position, {0.0f, 0.0f, 0.0f});
                    sound_->SetDistances(minDistance, maxDistance);
                }
                g_GameTimeScale.AddChild(sound_);
                sound_->Play(true);
                ConsolePrintf(&g_Console, "Sound %ls plays looped", file.CStr());
            }
        } else {
            // The time scale is used as the volume: at scale 0.5 the sound plays at volume 0.5.
            const float volume = specialVolume != 0 ? 1.0f : g_GameTimeScale.GetScale();
            if (volume > 0.0f) {
                if (spatial != 0) {
                    audio->PlaySoundEx(file, position, minDistance, maxDistance, volume, nullptr);
                } else {
                    audio->PlaySoundVolume(file, volume, nullptr);
                }
                ConsolePrintf(&g_Console, "Sound %ls plays", file.CStr());
            }
        }
    }
    FireTargetsAs(*sender, 0);
}

// Ownership passes to the asker, who must release the sound. Clearing the pointer keeps
// ReleaseOwned from releasing it a second time.
void qzCreateSound::OnGetSound(qzSound** sound) {
    *sound = sound_;
    sound_ = nullptr;
}

void qzDestroySound::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    qzAudio* audio = EngineAudio();
    // Must come before the targets are asked: asking makes a creator forget its sound, and without
    // audio nobody could release it.
    if (audio == nullptr) {
        return;
    }
    const std::vector<int32_t> targets = Targets();
    for (int32_t id : targets) {
        // Null again for each target, so one that leaves it untouched does not bring back the
        // sound released just before.
        qzSound* sound = nullptr;
        if (DispatchToId(GetManager(), id, qzMessages::qzGetTriggerSound.Id(), &sound,
                         sizeof(sound), GetEntityId()) != 0 &&
            sound != nullptr) {
            audio->ReleaseSound(sound);
        }
    }
}
