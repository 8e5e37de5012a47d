/*
 * Turns a career into the bytes of its profile and back, and builds a whole career from the data
 * files plus a profile. A load runs from LoadProfile through ReadProfile and ReadProfileStream
 * into ProfileReader; a save runs from SaveCareerProfile through SaveProfile to ProfileBytes.
 * Writer and reader walk the same untagged fields, so their order and sizes must change together.
 * Names are resolved against the definitions while reading, so the data files have to be loaded
 * first. The global g_Career and the multiplayer records, which point into its cars, are the
 * shared state.
 */
#include "frontend/career/profile_file.h"

#include "app/engine.h"
#include "foundation/console.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "foundation/property_list.h"
#include "menu/menu_loader.h"
#include "platform/os/user_folders.h"
#include "platform/text/text.h"

#include <array>
#include <cstring>

namespace {

// Written into each file, but not compared on reading.
constexpr uint32_t kFormatNumber = 65;
// The reader accepts this number alone, so raising it makes profiles saved before unreadable
// unless ReadProfileStream learns the old one too.
constexpr uint32_t kVersion = 1;
constexpr int32_t kMinimumFileBytes = 10;
constexpr int32_t kMaxPlayerNameChars = 1023;

// The smallest stored size of each kind of record: a count that promises more records than
// the bytes left could hold is damage.
constexpr int64_t kPlayerCarBytes = 4 + 4 + qzCarSetup::kSize;
// An empty name still stores its u32 length, so 4 bytes is the least a name can take.
constexpr int64_t kNameBytes = 4;
// Eight 4-byte fields: the two names count with their lengths only, beside runs, wins and four
// times. That makes 32 bytes.
constexpr int64_t kRaceEntryBytes = 8 * 4;
// The race count, the standings count, races started, wins and the locked byte: 17 bytes for a
// tournament without races or standings.
constexpr int64_t kTournamentBytes = 4 + 4 + 4 + 4 + 1;
constexpr int64_t kTournamentRaceBytes = 3 * 4;
// Must follow WriteDriver: name count, car length, skin, twelve floats, points and the human byte,
// 65 bytes in all. Too large a value would reject good files.
constexpr int64_t kStandingBytes = 4 + 4 + 4 + 12 * 4 + 4 + 1;

// The cast keeps the bit pattern and ProfileReader::Int casts it back, so -1 survives the round
// trip.
void WriteInt(qzOutputStream& out, int32_t value) {
    out.WriteU32(static_cast<uint32_t>(value));
}

void WriteName(qzOutputStream& out, const qzSharedString& name) {
    out.WriteString(name);
}

// A null car is stored as an empty name. The empty string is static because the function returns a
// reference, which must outlive the call.
const qzSharedString& NameOf(const qzCareerCar* car) {
    static const qzSharedString kNone;
    return car != nullptr ? car->name : kNone;
}

// Same rule for races, but by Key(), the text that FindRace gets when the profile is read.
const qzSharedString& NameOf(const qzCareerRace* race) {
    static const qzSharedString kNone;
    return race != nullptr ? race->Key() : kNone;
}

// ProfileReader::Standing reads these fields back in this order; a field added here also changes
// kStandingBytes.
void WriteDriver(qzOutputStream& out, const qzTournamentPlayer& player) {
    WriteStringToStream(out, player.name);
    WriteName(out, player.car);
    WriteInt(out, player.skin);
    for (float value :
         {player.tuning0, player.tuning1, player.torque, player.val0, player.val1, player.val2,
          player.accel, player.delay, player.rand, player.weaponDamage, player.hp, player.maxHP}) {
        out.WriteFloat(value);
    }
    WriteInt(out, player.points);
    out.WriteU8(player.human ? 1 : 0);
}

// Reads the profile's fields in order. Every read checks what is left, and the first damage
// stops the reading (`ok` false); what was read before stays in the career.
class ProfileReader {
public:
    // Keeps references only, so the career and the stream must outlive the reader.
    ProfileReader(qzCareer& career, qzInputStream& stream) : career_(career), in_(stream) {}

    bool Read();

private:
    // Computed in 64 bits, as are the sizes compared with it, so that a huge count cannot wrap
    // round and seem to fit.
    int64_t Left() const { return static_cast<int64_t>(in_.Size()) - in_.Tell(); }
    bool Fits(int64_t bytes) const { return bytes <= Left(); }
    // The next count, when that many records of the size fit in what is left.
    bool Count(int64_t recordBytes, uint32_t& count) {
        if (!Fits(4)) {
            return false;
        }
        // The count itself is consumed before Left() is asked, so only the bytes behind it are
        // compared. With 100 bytes left, 3 records of 32 pass (96) and 4 fail (128).
        count = in_.ReadU32();
        return static_cast<int64_t>(count) * recordBytes <= Left();
    }
    // On failure the value is not touched, so the field keeps what it held before the read.
    bool Int(int32_t& value) {
        if (!Fits(4)) {
            return false;
        }
        value = static_cast<int32_t>(in_.ReadU32());
        return true;
    }
    bool Float(float& value) {
        if (!Fits(4)) {
            return false;
        }
        value = in_.ReadFloat();
        return true;
    }
    bool Byte(uint8_t& value) {
        if (!Fits(1)) {
            return false;
        }
        value = in_.ReadU8();
        return true;
    }
    // A narrow string, each byte one character (U+0000 to U+00FF).
    bool Name(qzSharedString& name) {
        uint32_t length = 0;
        if (!Count(1, length)) {
            return false;
        }
        // The length has passed Count, so this buffer is never larger than the rest of the stream.
        std::vector<char> bytes(length);
        // An empty name skips the read, since the data pointer of an empty vector may be null.
        if (length != 0 && in_.ReadBytes(bytes.data(), static_cast<int32_t>(length)) !=
                               static_cast<int32_t>(length)) {
            return false;
        }
        name = qzSharedString::FromNarrowBytes(bytes.data(), static_cast<int32_t>(length));
        return true;
    }
    bool Wide(qzSharedString& text) { return ReadStringFromStream(in_, text); }

    bool PlayerCars();
    bool AvailableCars();
    bool CareerRaces();
    bool Opponents();
    bool Tournaments();
    bool Tournament(qzCareerTournament& tournament);
    bool Standing(qzTournamentPlayer& player);

    qzCareer& career_;
    qzInputStream& in_;
};

// The calls are chained with && and ||, which work from left to right and stop at the first
// failure. That order is the file's field order, so operands cannot be swapped.
bool ProfileReader::Read() {
    if (!Float(career_.difficulty) || !Wide(career_.playerName)) {
        return false;
    }
    for (int32_t& index : career_.selectedCar) {
        if (!Int(index)) {
            return false;
        }
    }
    for (int32_t& index : career_.tournamentCar) {
        if (!Int(index)) {
            return false;
        }
    }
    if (!Int(career_.money) || !PlayerCars() || !AvailableCars() || !CareerRaces()) {
        return false;
    }
    qzSharedString activeCar;
    if (!Name(career_.currentRace) || !Int(career_.raceListScroll) || !Name(activeCar)) {
        return false;
    }
    // The file holds a name and the career a pointer, so the car definitions must be loaded by
    // now.
    career_.activeAvailableCar = career_.FindCarDefinition(activeCar);
    if (!Int(career_.shopScroll) || !Name(career_.spareText) || !Int(career_.playerCarScroll) ||
        !Opponents() || !Tournaments()) {
        return false;
    }
    return Int(career_.currentTournament) && Int(career_.tournamentInProgressPlayers) &&
           Int(career_.tournamentInProgress);
}

bool ProfileReader::PlayerCars() {
    uint32_t count = 0;
    if (!Count(kPlayerCarBytes, count)) {
        return false;
    }
    // The vector gets its full size before the first record is read. When the file breaks off
    // inside the loop, the new records behind the break stay as they were constructed.
    career_.playerCars.resize(count);
    for (qzPlayerCarRecord& record : career_.playerCars) {
        qzSharedString name;
        std::array<uint8_t, qzCarSetup::kSize> block{};
        if (!Name(name) || !Int(record.typeIndex) || !Fits(qzCarSetup::kSize)) {
            return false;
        }
        // The block's size was checked just above; ReadProfileStream also asks the stream for a
        // failure at the end.
        in_.ReadBytes(block.data(), qzCarSetup::kSize);
        record.car = career_.FindCarDefinition(name);
        record.setup.ReadFrom(block.data());
    }
    return true;
}

bool ProfileReader::AvailableCars() {
    uint32_t count = 0;
    if (!Count(kNameBytes, count)) {
        return false;
    }
    // New slots start as null pointers, so slots not reached because of damage hold no car.
    career_.availableCars.resize(count);
    for (qzCareerCar*& car : career_.availableCars) {
        qzSharedString name;
        if (!Name(name)) {
            return false;
        }
        car = career_.FindCarDefinition(name);
    }
    return true;
}

bool ProfileReader::CareerRaces() {
    uint32_t count = 0;
    if (!Count(kRaceEntryBytes, count)) {
        return false;
    }
    career_.careerRaces.resize(count);
    for (qzRaceListEntry& entry : career_.careerRaces) {
        qzSharedString name;
        if (!Name(name)) {
            return false;
        }
        // FindRace returns a reference, so an entry that is read gets a race pointer that is not
        // null.
        entry.race = &career_.FindRace(name);
        if (!Int(entry.runs) || !Int(entry.wins) || !Float(entry.trackTime) ||
            !Float(entry.lapTime) || !Name(entry.ghostName) || !Float(entry.ghostTrackTime) ||
            !Float(entry.ghostLapTime)) {
            return false;
        }
    }
    return true;
}

// No count is stored for the opponents: kCustomOpponents fixes how many are read, so changing that
// constant changes the file layout. The list position belongs to the career, not to the opponent,
// yet it is stored beside it.
bool ProfileReader::Opponents() {
    for (int i = 0; i < qzCareer::kCustomOpponents; ++i) {
        qzCustomOpponent& opponent = career_.customOpponents[i];
        uint8_t enabled = 0;
        if (!Wide(opponent.name) || !Int(opponent.carIndex) || !Int(opponent.skinIndex) ||
            !Int(opponent.skill) || !Byte(enabled) || !Float(career_.opponentCarScroll[i])) {
            return false;
        }
        // Any byte other than 0 counts as enabled; the writer uses 1.
        opponent.enabled = enabled != 0;
    }
    return true;
}

bool ProfileReader::Tournaments() {
    uint32_t count = 0;
    if (!Count(kTournamentBytes, count)) {
        return false;
    }
    // Tournaments already present keep their place and the members that the profile does not
    // store; the loop then fills them by position.
    career_.tournaments.resize(count);
    for (qzCareerTournament& tournament : career_.tournaments) {
        if (!Tournament(tournament)) {
            return false;
        }
    }
    return true;
}

bool ProfileReader::Tournament(qzCareerTournament& tournament) {
    uint32_t races = 0;
    // Nested counts are checked again here, because the outer check only vouched for the smallest
    // size of each tournament.
    if (!Count(kTournamentRaceBytes, races)) {
        return false;
    }
    tournament.races.resize(races);
    for (qzRaceListEntry& entry : tournament.races) {
        qzSharedString name;
        if (!Name(name)) {
            return false;
        }
        entry.race = &career_.FindRace(name);
        if (!Int(entry.runs) || !Int(entry.wins)) {
            return false;
        }
    }
    // This count is tested after the races are consumed, so it is measured against what is really
    // left for standings.
    uint32_t standings = 0;
    if (!Count(kStandingBytes, standings)) {
        return false;
    }
    tournament.standings.resize(standings);
    for (qzTournamentPlayer& player : tournament.standings) {
        if (!Standing(player)) {
            return false;
        }
    }
    uint8_t locked = 0;
    if (!Int(tournament.racesStarted) || !Int(tournament.wins) || !Byte(locked)) {
        return false;
    }
    tournament.locked = locked != 0;
    return true;
}

// The counterpart of WriteDriver. The twelve addresses below must stand in the same order as the
// twelve values there, as nothing in the file tells one float from another.
bool ProfileReader::Standing(qzTournamentPlayer& player) {
    uint8_t human = 0;
    if (!Wide(player.name) || !Name(player.car) || !Int(player.skin)) {
        return false;
    }
    for (float* value : {&player.tuning0, &player.tuning1, &player.torque, &player.val0,
                         &player.val1, &player.val2, &player.accel, &player.delay, &player.rand,
                         &player.weaponDamage, &player.hp, &player.maxHP}) {
        if (!Float(*value)) {
            return false;
        }
    }
    if (!Int(player.points) || !Byte(human)) {
        return false;
    }
    player.human = human != 0;
    return true;
}

}  // namespace

void WriteStringToStream(qzOutputStream& stream, const qzSharedString& text) {
    stream.WriteWideString(text);
}

bool ReadStringFromStream(qzInputStream& stream, qzSharedString& text) {
    const int64_t left = static_cast<int64_t>(stream.Size()) - stream.Tell();
    if (left < 4) {
        text = qzSharedString();
        return false;
    }
    const uint32_t count = stream.ReadU32();
    // Two bytes a unit, compared in 64 bits. With 10 bytes left, 4 go to the count: 3 units fit in
    // the other 6 and 4 units do not. In 32 bits a count of 0x80000000 would double to 0 and pass.
    if (static_cast<int64_t>(count) * 2 > left - 4) {
        text = qzSharedString();
        return false;
    }
    std::u16string units(count, u'\0');
    for (char16_t& unit : units) {
        unit = stream.ReadU16();
    }
    text = qzSharedString::FromWide(units.data(), static_cast<int32_t>(count));
    return true;
}

// Writes to memory only and leaves the career unchanged. Each count stands directly before its
// records, because the reader sizes its vectors from it.
std::vector<uint8_t> ProfileBytes(const qzCareer& career) {
    qzMemoryOutputStream out;
    // Three characters without a terminating zero, as the reader compares exactly three.
    out.Write("QZ2", 3);
    out.WriteU32(kFormatNumber);
    out.WriteU32(kVersion);
    out.WriteFloat(career.difficulty);
    WriteStringToStream(out, career.playerName);
    for (int32_t index : career.selectedCar) {
        WriteInt(out, index);
    }
    for (int32_t index : career.tournamentCar) {
        WriteInt(out, index);
    }
    WriteInt(out, career.money);
    out.WriteU32(static_cast<uint32_t>(career.playerCars.size()));
    for (const qzPlayerCarRecord& record : career.playerCars) {
        // The pointer becomes a name; ProfileReader::PlayerCars looks the car up again.
        WriteName(out, NameOf(record.car));
        WriteInt(out, record.typeIndex);
        // Copied out as one fixed-size block, the same size the reader checks for before it takes
        // it.
        const std::array<uint8_t, qzCarSetup::kSize> block = record.setup.ToBytes();
        out.Write(block.data(), qzCarSetup::kSize);
    }
    out.WriteU32(static_cast<uint32_t>(career.availableCars.size()));
    for (const qzCareerCar* car : career.availableCars) {
        WriteName(out, NameOf(car));
    }
    out.WriteU32(static_cast<uint32_t>(career.careerRaces.size()));
    for (const qzRaceListEntry& entry : career.careerRaces) {
        WriteName(out, NameOf(entry.race));
        WriteInt(out, entry.runs);
        WriteInt(out, entry.wins);
        out.WriteFloat(entry.trackTime);
        out.WriteFloat(entry.lapTime);
        WriteName(out, entry.ghostName);
        out.WriteFloat(entry.ghostTrackTime);
        out.WriteFloat(entry.ghostLapTime);
    }
    WriteName(out, career.currentRace);
    WriteInt(out, career.raceListScroll);
    WriteName(out, NameOf(career.activeAvailableCar));
    WriteInt(out, career.shopScroll);
    WriteName(out, career.spareText);
    WriteInt(out, career.playerCarScroll);
    for (int i = 0; i < qzCareer::kCustomOpponents; ++i) {
        const qzCustomOpponent& opponent = career.customOpponents[i];
        WriteStringToStream(out, opponent.name);
        WriteInt(out, opponent.carIndex);
        WriteInt(out, opponent.skinIndex);
        WriteInt(out, opponent.skill);
        out.WriteU8(opponent.enabled ? 1 : 0);
        out.WriteFloat(career.opponentCarScroll[i]);
    }
    out.WriteU32(static_cast<uint32_t>(career.tournaments.size()));
    for (const qzCareerTournament& tournament : career.tournaments) {
        out.WriteU32(static_cast<uint32_t>(tournament.races.size()));
        for (const qzRaceListEntry& entry : tournament.races) {
            WriteName(out, NameOf(entry.race));
            WriteInt(out, entry.runs);
            WriteInt(out, entry.wins);
        }
        out.WriteU32(static_cast<uint32_t>(tournament.standings.size()));
        for (const qzTournamentPlayer& player : tournament.standings) {
            WriteDriver(out, player);
        }
        WriteInt(out, tournament.racesStarted);
        WriteInt(out, tournament.wins);
        out.WriteU8(tournament.locked ? 1 : 0);
    }
    WriteInt(out, career.currentTournament);
    WriteInt(out, career.tournamentInProgressPlayers);
    WriteInt(out, career.tournamentInProgress);
    return out.TakeBytes();
}

int ReadProfileStream(qzCareer& career, qzInputStream& stream, const qzSharedString& path) {
    // A size of -1 also ends here, before any read.
    if (stream.Size() < kMinimumFileBytes) {
        return 0;
    }
    char magic[3] = {};
    if (stream.ReadBytes(magic, 3) != 3 || std::memcmp(magic, "QZ2", 3) != 0) {
        return 0;
    }
    stream.ReadU32();  // the format number, which says nothing the version does not
    if (stream.ReadU32() != kVersion) {
        ConsolePrintf(&g_Console, "Profile is invalid");
        return 0;
    }
    // Fields go straight into the career as they are read, and nothing is rolled back. The status
    // is still 0, so LoadProfile does not start a new career over a partly read one.
    if (!ProfileReader(career, stream).Read() || stream.Failed()) {
        ConsolePrintf(&g_Console, "%ls is not a valid profile", path.CStr());
    }
    return 0;
}

int qzCareer::SaveProfile(const qzSharedString& path) const {
    const std::vector<uint8_t> bytes = ProfileBytes(*this);
    std::unique_ptr<qzOutputStream> stream = OpenFileForWrite(path, 0x4000);
    const int32_t size = static_cast<int32_t>(bytes.size());
    const bool written = stream->Write(bytes.data(), size) == size;
    // Flushed even after a short write, and its status is kept, since buffered data may fail only
    // at this point.
    const int flushed = stream->Flush();
    if (!written || flushed != 0) {
        ConsolePrintf(&g_Console, "^1The profile %ls could not be written", path.CStr());
        // A short write with a clean flush has status 0 from the flush, so -1 stands in for it and
        // the caller still sees a failure.
        return flushed != 0 ? flushed : -1;
    }
    return 0;
}

int qzCareer::ReadProfile(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> stream = OpenFile(path);
    if (stream->Size() == -1) {
        return 0;  // the plain file sources report no status of their own
    }
    return ReadProfileStream(*this, *stream, path);
}

int qzCareer::LoadProfile(const qzSharedString& path) {
    // Set before anything is loaded, so that code reached from here through g_Career finds this
    // career.
    g_Career = this;
    ReadDataFile(u"Scripts\\Cars.XML");
    ReadDataFile(u"Scripts\\Races.XML");
    // Needs the races from the file read just above. The loaded panel is kept per race, while the
    // choice menus are loaded without keeping the result.
    for (const std::unique_ptr<qzCareerRace>& race : races) {
        race->raceScreenElement = LoadMenuElement(race->raceScreen, true, qzPropertyList());
        for (const qzRaceUnlock& unlock : race->unlocks) {
            for (const qzSharedString& menu : unlock.choice) {
                LoadMenuElement(menu, true, qzPropertyList());
            }
        }
    }
    // From here each car has at least one type, so type index 0, used for the multiplayer records
    // below, has a name.
    for (const std::unique_ptr<qzCareerCar>& car : cars) {
        if (car->typeNames.empty()) {
            car->typeNames.push_back(car->name);
        }
    }
    CheckDefinitions();
    // Room for one entry per race: adding entries up to that number does not move the vector, so
    // references to its entries stay valid.
    careerRaces.reserve(races.size());
    for (qzCareerTournament& tournament : tournaments) {
        tournament.races.reserve(races.size());
    }
    profilePath = path;
    activeAvailableCar = nullptr;
    for (float& position : opponentCarScroll) {
        position = 0.0f;
    }

    // Stays 2 when there is no file, which selects the new-career branch below.
    int status = 2;
    if (FileExists(path)) {
        status = ReadProfile(path);
    }
    if (status != 0) {
        raceListScroll = 0;
        shopScroll = 0;
        playerCarScroll = 0;
        difficulty = static_cast<float>(g_Variables.Get(u"Default_Difficulty").GetInt(0));
        playerName = NewCareerPlayerName(qz::platform::UserName());
        for (int player = 0; player < kPlayers; ++player) {
            selectedCar[player] = 0;
            tournamentCar[player] = 0;
        }
        money = 0;
        // Read after the resets, so that what this script sets is not overwritten by them.
        ReadDataFile(u"Scripts\\Available.XML");
    }

    // The records hold plain pointers into this career's cars, so they are rebuilt whether a
    // profile was read or not.
    std::vector<qzPlayerCarRecord>& records = MultiplayerCarRecords();
    records.clear();
    for (const std::unique_ptr<qzCareerCar>& car : cars) {
        qzPlayerCarRecord& record = records.emplace_back();
        record.car = car.get();
        record.typeIndex = 0;
        record.setup = qzCarSetup(0);
        // These cars do not come from the profile: each one gets the same condition, nitro, boost
        // and ammunition limits, whatever the player owns.
        record.setup.condition = 1.0f;
        record.setup.nitro = 1.0f;
        record.setup.boostMaximum = 1.0f;
        for (int32_t& ammo : record.setup.maxAmmo) {
            ammo = 100;
        }
    }
    return status;
}

std::vector<qzPlayerCarRecord>& MultiplayerCarRecords() {
    static std::vector<qzPlayerCarRecord> records;
    return records;
}

qzSharedString NewCareerPlayerName(const std::string& userName) {
    const std::u16string name = qz::platform::FromUtf8(userName.data(), userName.size());
    // The length is counted in UTF-16 units after conversion, not in UTF-8 bytes: 1,023 units pass
    // and 1,024 give the fallback text.
    if (name.empty() || name.size() > static_cast<size_t>(kMaxPlayerNameChars)) {
        return g_Engine.Language().GetText(u"Player_1");
    }
    return qzSharedString::FromWide(name.data(), static_cast<int32_t>(name.size()));
}

int ReloadCareerProfile(const qzSharedString& path) {
    delete g_Career;  // clears the reference
    // The records still point at cars of the career just deleted, so they must go before anything
    // reads them.
    MultiplayerCarRecords().clear();
    auto* career = new qzCareer;
    // LoadProfile stores the new object in g_Career, which then owns it; this function keeps no
    // pointer.
    return career->LoadProfile(path);
}

int SaveCareerProfile() {
    if (g_Career == nullptr) {
        ConsolePrintf(&g_Console, "^1RaceDataSave: there is no career to save");
        return -1;
    }
    // The path is the one LoadProfile remembered, so a career saves back to the file it was loaded
    // for.
    const int status = g_Career->SaveProfile(g_Career->profilePath);
    // Only success is reported here, because SaveProfile has already printed its own failure.
    if (status == 0) {
        ConsolePrintf(&g_Console, "RaceDataSave: the career is saved to %ls",
                      g_Career->profilePath.CStr());
    }
    return status;
}

void ReleaseCareer() {
    // Cleared first, while the cars these records point at still exist.
    MultiplayerCarRecords().clear();
    delete g_Career;
}
