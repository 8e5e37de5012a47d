#include "net/session/session_records.h"

#include "app/engine.h"
#include "foundation/property_list.h"
#include "platform/os/computer_name.h"

#include <algorithm>
#include <cstring>

namespace {

void PutInt(uint8_t* at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
    at[2] = static_cast<uint8_t>(v >> 16);
    at[3] = static_cast<uint8_t>(v >> 24);
}

int32_t GetInt(const uint8_t* at) {
    return static_cast<int32_t>(static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                                static_cast<uint32_t>(at[2]) << 16 |
                                static_cast<uint32_t>(at[3]) << 24);
}

void PutFloat(uint8_t* at, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    PutInt(at, static_cast<int32_t>(bits));
}

float GetFloat(const uint8_t* at) {
    const uint32_t bits = static_cast<uint32_t>(GetInt(at));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

qzSharedString& HostNameStore() {
    static qzSharedString name;
    return name;
}


constexpr int32_t kTextField = 128;

}  // namespace

void WriteTextField(uint8_t* field, int32_t bytes, const qzSharedString& text) {
    std::memset(field, 0, static_cast<size_t>(bytes));
    const int32_t count = std::min(text.TextLength(), bytes / 2 - 1);
    for (int32_t i = 0; i < count; ++i) {
        const char16_t ch = text.CStr()[i];
        field[2 * i] = static_cast<uint8_t>(ch);
        field[2 * i + 1] = static_cast<uint8_t>(ch >> 8);
    }
}

qzSharedString ReadTextField(const uint8_t* field, int32_t bytes) {
    std::u16string text;
    for (int32_t i = 0; i + 1 < bytes; i += 2) {
        const char16_t ch = static_cast<char16_t>(field[i] | field[i + 1] << 8);
        if (ch == 0) {
            break;
        }
        text.push_back(ch);
    }
    return qzSharedString::FromWide(text.data(), static_cast<int32_t>(text.size()));
}

const qzSharedString& SessionHostName() {
    qzSharedString& name = HostNameStore();
    if (name.IsEmpty()) {
        const std::u16string machine = qz::platform::ComputerName();
        name = machine.empty()
                   ? g_Engine.Language().GetText(1100015)
                   : qzSharedString::FromWide(machine.data(), static_cast<int32_t>(machine.size()));
    }
    return name;
}

void SetSessionHostName(const qzSharedString& name) { HostNameStore() = name; }

void qzMPPlayerRecord::WriteTo(uint8_t* bytes) const {
    std::memset(bytes, 0, kSize);
    PutInt(bytes, playerId);
    WriteTextField(bytes + 4, kTextField, playerName);
    WriteTextField(bytes + 132, kTextField, carName);
    carSetup.WriteTo(bytes + 260);
    bytes[704] = ready;
}

void qzMPPlayerRecord::ReadFrom(const uint8_t* bytes) {
    playerId = GetInt(bytes);
    playerName = ReadTextField(bytes + 4, kTextField);
    carName = ReadTextField(bytes + 132, kTextField);
    carSetup.ReadFrom(bytes + 260);
    ready = bytes[704];
}

qzMPGameRecord::qzMPGameRecord()
    : lapCount(SessionVariableInt(u"MPLapCount", -1)),
      hostName(SessionHostName()),
      maxPlayers(SessionVariableInt(u"MPMaxPlayers", 4)) {}

void qzMPGameRecord::WriteTo(uint8_t* bytes) const {
    std::memset(bytes, 0, kSize);
    WriteTextField(bytes, kTextField, raceName);
    PutInt(bytes + 128, lapCount);
    PutInt(bytes + 132, raceOption);
    WriteTextField(bytes + 136, kTextField, hostName);
    PutInt(bytes + 264, minPlayers);
    PutInt(bytes + 268, maxPlayers);
    PutInt(bytes + 272, playerCount);
    for (int32_t i = 0; i < kMaxPlayers; ++i) {
        players[i].WriteTo(bytes + kHeadSize + i * qzMPPlayerRecord::kSize);
    }
    bytes[5940] = fixedCar;
    bytes[5941] = fixedTuning;
    PutFloat(bytes + 5944, carValue);
}

bool qzMPGameRecord::ReadFrom(const uint8_t* bytes, int32_t size) {
    if (bytes == nullptr || size < kSize) {
        return false;
    }
    raceName = ReadTextField(bytes, kTextField);
    lapCount = GetInt(bytes + 128);
    raceOption = GetInt(bytes + 132);
    hostName = ReadTextField(bytes + 136, kTextField);
    minPlayers = GetInt(bytes + 264);
    maxPlayers = GetInt(bytes + 268);
    playerCount = std::clamp(GetInt(bytes + 272), 0, kMaxPlayers);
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
