/*
 * Turns the session's player and game records into fixed-size wire bytes and back, and supplies
 * the defaults they start with. The writer and reader of a record use the same byte offsets, so a
 * change to one must be made in the other. Fresh game records and server entries take their host
 * name from one shared text and their numbers from game variables.
 */
#include "net/session/session_records.h"

#include "app/engine.h"
#include "foundation/property_list.h"
#include "net/transport/wire_fields.h"
#include "platform/os/computer_name.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies the bit pattern instead of converting the number, so 1.0f travels as the integer
// 0x3F800000 and GetFloat restores it exactly.
void PutFloat(uint8_t* at, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    WriteWireInt(at, static_cast<int32_t>(bits));
}

float GetFloat(const uint8_t* at) {
    const uint32_t bits = static_cast<uint32_t>(ReadWireInt(at));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

qzSharedString& HostNameStore() {
    static qzSharedString name;
    return name;
}

constexpr size_t kTextField = 128;

}  // namespace

const qzSharedString& SessionHostName() {
    // An empty stored name means not yet resolved, so setting an empty name makes the next call
    // look up the machine's name again.
    qzSharedString& name = HostNameStore();
    if (name.IsEmpty()) {
        const std::u16string machine = qz::platform::ComputerName();
        name = machine.empty()
                   ? g_Engine.Language().GetText(1100015)
                   : qzSharedString::FromWide(machine.data(), static_cast<int32_t>(machine.size()));
    }
    return name;
}

void SetSessionHostName(const qzSharedString& name) {
    HostNameStore() = name;
}

void qzMPPlayerRecord::WriteTo(uint8_t* bytes) const {
    // Clears the bytes that no field covers, 705 to 707, so they never carry stale memory.
    std::memset(bytes, 0, kSize);
    WriteWireInt(bytes, playerId);
    CopyNameField128(bytes + 4, playerName);
    CopyNameField128(bytes + 132, carName);
    carSetup.WriteTo(bytes + 260);
    bytes[704] = ready;
}

// Takes no size, so the caller must have at least kSize readable bytes.
void qzMPPlayerRecord::ReadFrom(const uint8_t* bytes) {
    playerId = ReadWireInt(bytes);
    playerName = ReadNameField(bytes + 4, kTextField);
    carName = ReadNameField(bytes + 132, kTextField);
    carSetup.ReadFrom(bytes + 260);
    ready = bytes[704];
}

qzMPGameRecord::qzMPGameRecord()
    : lapCount(SessionVariableInt(u"MPLapCount", -1)),
      hostName(SessionHostName()),
      maxPlayers(SessionVariableInt(u"MPMaxPlayers", 4)) {}

void qzMPGameRecord::WriteTo(uint8_t* bytes) const {
    std::memset(bytes, 0, kSize);
    CopyNameField128(bytes, raceName);
    WriteWireInt(bytes + 128, lapCount);
    WriteWireInt(bytes + 132, raceOption);
    CopyNameField128(bytes + 136, hostName);
    WriteWireInt(bytes + 264, minPlayers);
    WriteWireInt(bytes + 268, maxPlayers);
    WriteWireInt(bytes + 272, playerCount);
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        // Slot 1 starts at 276 + 708 = 984, and slot 7 ends at 5940, where the fixed-car byte
        // follows.
        players[i].WriteTo(bytes + kHeadSize + i * qzMPPlayerRecord::kSize);
    }
    bytes[5940] = fixedCar;
    bytes[5941] = fixedTuning;
    PutFloat(bytes + 5944, carValue);
}

bool qzMPGameRecord::ReadFrom(const uint8_t* bytes, int32_t size) {
    // Checked before the first assignment, so a refused packet leaves the old record whole.
    if (bytes == nullptr || size < kSize) {
        return false;
    }
    raceName = ReadNameField(bytes, kTextField);
    lapCount = ReadWireInt(bytes + 128);
    raceOption = ReadWireInt(bytes + 132);
    hostName = ReadNameField(bytes + 136, kTextField);
    minPlayers = ReadWireInt(bytes + 264);
    maxPlayers = ReadWireInt(bytes + 268);
    // A received 12 becomes 8 and -3 becomes 0; all eight slots are read below whatever the count.
    playerCount = std::clamp(ReadWireInt(bytes + 272), 0, kMaxPlayers);
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        players[i].ReadFrom(bytes + kHeadSize + i * qzMPPlayerRecord::kSize);
    }
    fixedCar = bytes[5940] != 0 ? 1 : 0;
    fixedTuning = bytes[5941] != 0 ? 1 : 0;
    carValue = GetFloat(bytes + 5944);
    return true;
}

int32_t SessionVariableInt(const char16_t* name, int32_t fallback) {
    qzVariable& variable = g_Variables.Get(name);
    return variable.IsDefined() && !variable.Text().IsEmpty() ? variable.GetInt(fallback)
                                                              : fallback;
}

qzServerEntry::qzServerEntry()
    : gameId(SessionVariableInt(u"MPGameID", 0)),
      name(SessionHostName()),
      maxPlayers(SessionVariableInt(u"MPMaxPlayers", 4)) {}
