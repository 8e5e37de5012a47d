/*
 * Starts background music on a pulse and keeps it moving from track to track. A pulse lists the
 * action among the playing ones and goes to `SelectTrack`, which fills the shared track list if
 * needed, settles the shared position, and swaps the sound. Updates then watch the stream: at its
 * end they move the position on and select again. Reset, destroy and the destructor give the sound
 * back and leave the position on the following track for whichever action plays next.
 */
#include "mission_actions/play_music.h"

#include "audio/audio.h"
#include "audio/sound.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/property_list.h"
#include "foundation/time_scale.h"
#include "mission/core/serialize_load.h"
#include "mission/core/serialize_save.h"
#include "platform/text/random.h"

#include <algorithm>

namespace {

std::vector<qzPlayMusic*>& Players() {
    static std::vector<qzPlayMusic*> players;
    return players;
}

// Does nothing for a player that is not listed, so the destructor can call it after a reset has
// already taken the player out.
void RemovePlayer(qzPlayMusic* player) {
    std::vector<qzPlayMusic*>& players = Players();
    auto found = std::find(players.begin(), players.end(), player);
    if (found != players.end()) {
        players.erase(found);
    }
}

// The tracks of one folder, then, depth first in name order, of the folders below it.
void ScanFolder(const qzSharedString& folder) {
    std::vector<qzSharedString>& list = qzPlayMusic::TrackList();
    for (const char16_t* pattern : {u"%ls\\*.OGG", u"%ls\\*.WMA", u"%ls\\*.MP3", u"%ls\\*.M4A"}) {
        FindFiles(list, FormatString(pattern, folder.CStr()), true, false);
    }
    std::vector<qzSharedString> folders;
    FindFiles(folders, FormatString(u"%ls\\*.", folder.CStr()), true, true);
    for (const qzSharedString& below : folders) {
        ScanFolder(below);
    }
}

// Whether a preference names a folder inside the data tree: not empty (which would scan from
// the top of the file system), not rooted, no way up. Anything else means every music folder.
bool IsMusicFolder(const qzSharedString& preference) {
    if (preference.IsEmpty()) {
        return false;
    }
    const std::u16string_view text = preference.View();
    // `front` needs a character, which the empty test above guarantees. "Music\Rock" passes;
    // "\Music", "C:\Music" and "..\Music" are each refused by one of the tests.
    const bool inside = text.front() != u'\\' && text.front() != u'/' &&
                        text.find(u':') == std::u16string_view::npos &&
                        text.find(u"..") == std::u16string_view::npos;
    if (!inside) {
        // The flag lasts for the whole process, so only the first refused preference is reported,
        // however often the folders are scanned.
        static bool reported = false;
        if (!reported) {
            reported = true;
            ConsolePrintf(&g_Console,
                          "MusicPreference %ls is no folder of the data tree: every music folder "
                          "plays",
                          preference.CStr());
        }
    }
    return inside;
}

}  // namespace

std::vector<qzSharedString>& qzPlayMusic::TrackList() {
    static std::vector<qzSharedString> list;
    return list;
}

int32_t& qzPlayMusic::CurrentTrack() {
    static int32_t current = 0;
    return current;
}

const std::vector<qzPlayMusic*>& qzPlayMusic::LivePlayers() {
    return Players();
}

qzPlayMusic::~qzPlayMusic() {
    RemovePlayer(this);
    ReleaseAndAdvance();
}

void qzPlayMusic::ReleaseAndAdvance() {
    // A player without a sound leaves the position alone, so a destroy followed by the destructor
    // advances it once, not twice.
    if (sound_ == nullptr) {
        return;
    }
    sound_->StopAndRewind();
    if (qzAudio* audio = EngineAudio()) {
        audio->ReleaseSound(sound_);
    }
    sound_ = nullptr;
    const int32_t count = static_cast<int32_t>(TrackList().size());
    if (count > 0) {
        // The position wraps: with 3 tracks, 2 becomes (2 + 1) % 3 = 0. The count test keeps an
        // empty list from dividing by zero.
        CurrentTrack() = (CurrentTrack() + 1) % count;
    }
}

void qzPlayMusic::Destroy() {
    ReleaseAndAdvance();
    qzTrigger::Destroy();
}

void qzPlayMusic::Save(qzSerializeSave* writer) {
    writer->WriteString(track);
    writer->WriteFloat(volume);
    writer->WriteByte(immediateStop);
    qzTrigger::Save(writer);
}

void qzPlayMusic::Load(qzSerializeLoad* reader) {
    track = reader->ReadString();
    volume = reader->ReadFloat();
    // Older records lack this byte; reading it regardless would take a byte of the trigger's part
    // that follows.
    if (reader->GetDataVersion() >= kImmediateStopVersion) {
        immediateStop = reader->ReadByte();
    }
    qzTrigger::Load(reader);
}

void qzPlayMusic::OnUserInput(float*) {}

void qzPlayMusic::OnUpdate(float*) {
    if (sound_ == nullptr) {
        return;
    }
    const qzSoundStream* stream = sound_->GetStream();
    if (stream != nullptr && stream->ended.load()) {
        const int32_t count = static_cast<int32_t>(TrackList().size());
        if (count > 0) {
            // Advances here because `SelectTrack` releases the old sound without moving the
            // position.
            CurrentTrack() = (CurrentTrack() + 1) % count;
        }
        SelectTrack();
    } else {
        // Set at each update while the track plays, so a changed `volume` takes effect without a
        // restart.
        sound_->SetScale(volume);
    }
}

void qzPlayMusic::OnReset(uint8_t*) {
    // Once off the list, the action is not restarted by `RefreshAllPlayers` until it is triggered
    // again.
    RemovePlayer(this);
    ReleaseAndAdvance();
}

void qzPlayMusic::OnTrigger(int32_t* sender) {
    if (!IsEnabledFlag()) {
        return;
    }
    ReplicateToClients(GetEntityId(), *sender);
    senderId = *sender;
    if (EngineAudio() != nullptr) {
        // A second pulse keeps the one entry and its place, so a refresh restarts each action
        // once.
        if (std::find(Players().begin(), Players().end(), this) == Players().end()) {
            Players().push_back(this);
        }
        SelectTrack();
    }
    FireTargets(0);
}

void qzPlayMusic::SelectTrack() {
    std::vector<qzSharedString>& list = TrackList();
    int32_t& current = CurrentTrack();
    if (!track.IsEmpty()) {
        // A named track replaces the shared list. The next action without a name then finds a
        // single entry and scans the folders again.
        list.clear();
        list.push_back(track);
        // A list of two or more tracks is kept as it is, and so is the position, which is how one
        // action carries on from another.
        current = 0;
    } else if (list.size() <= 1) {
        const qzSharedString preference = g_Variables.Get(u"MusicPreference").Text();
        list.clear();
        if (preference.EqualsNoCase(u"Random") || !IsMusicFolder(preference)) {
            std::vector<qzSharedString> folders;
            FindFiles(folders, qzSharedString(u"Music\\*."), true, true);
            ScanFolder(qzSharedString(u"Music"));
            for (const qzSharedString& folder : folders) {
                ScanFolder(folder);
            }
        } else {
            ScanFolder(preference);
        }
        // The empty entry keeps the size at 1 or more, which the remainder and the clamp below
        // both need.
        if (list.empty()) {
            list.emplace_back();
        }
        // Only a fresh scan draws a random start: with 5 tracks, a draw of 13 gives position 3.
        // Later choices go on in list order from there.
        current = qz::platform::Rand() % static_cast<int32_t>(list.size());
    }
    current = std::clamp(current, 0, static_cast<int32_t>(list.size()) - 1);
    const qzSharedString path = list[static_cast<size_t>(current)];
    qzAudio* audio = EngineAudio();
    // Not done through `ReleaseAndAdvance`, which would move the shared position off the track
    // just chosen.
    if (sound_ != nullptr) {
        sound_->StopAndRewind();
        if (audio != nullptr) {
            audio->ReleaseSound(sound_);
        }
        sound_ = nullptr;
    }
    if (audio == nullptr) {
        return;
    }
    sound_ = audio->PlaySound(path, false, true, false);
    if (sound_ == nullptr) {
        return;
    }
    g_MusicTimeScale.AddChild(sound_);
    sound_->Play(true);
    if (qzSoundStream* stream = sound_->GetStream()) {
        stream->SetLoopCount(-1);
    }
    ConsolePrintf(&g_Console, "Music: %ls", path.IsEmpty() ? u"(no track)" : path.CStr());
}

void qzPlayMusic::RefreshAllPlayers() {
    const std::vector<qzPlayMusic*> players = Players();
    for (qzPlayMusic* player : players) {
        // Cleared before each player, not once, so that each one without a named track scans under
        // the current preference and draws its own start.
        TrackList().clear();
        player->SelectTrack();
    }
}
