/*
 * Turns a recorded run into bytes and back, then plays it on a car. Save writes what ToBytes
 * builds, while Load and LoadHeader share Read, which parses into a temporary and commits once the
 * header is complete. ToBytes and Read must agree on field order and widths, because the format
 * carries no field tags. During play, OnPreUpdate sends the due records and OnUpdate advances the
 * clock they are compared with.
 */
#include "vehicles/drivers/ghost.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/input_stream.h"
#include "foundation/memory_stream.h"
#include "foundation/output_stream.h"

#include <array>
#include <cstring>

namespace {

constexpr int32_t kHeaderWords = 3;
// Four bytes of time followed by eight input bytes; ToBytes and the record loop in Read both
// depend on this size.
constexpr int32_t kRecordBytes = 12;
constexpr int32_t kMinimumFileBytes = 10;

// Shifting fixes the order at low byte first on any host: 0x01020304 is appended as 04 03 02 01.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

void AppendFloat(std::vector<uint8_t>& bytes, float value) {
    uint32_t word = 0;
    std::memcpy(&word, &value, 4);
    AppendU32(bytes, word);
}

// Reads exactly `count` bytes; false when the stream ends first.
bool ReadExactly(qzInputStream& stream, void* buffer, int32_t count) {
    // A count of 0 succeeds without touching the stream, so an empty name is valid even though its
    // buffer may be null.
    return count == 0 || stream.ReadBytes(buffer, count) == count;
}

int32_t BytesLeft(qzInputStream& stream) {
    return stream.Size() - stream.Tell();
}

}  // namespace

std::vector<uint8_t> qzGhost::ToBytes() const {
    std::vector<uint8_t> bytes = {'Q', 'Z', '2'};
    for (int32_t i = 0; i < kHeaderWords; ++i) {
        AppendU32(bytes, 0);
    }
    AppendFloat(bytes, raceTime);
    AppendFloat(bytes, recordedTime);
    AppendU32(bytes, static_cast<uint32_t>(driverName.Length()));
    for (char16_t c : driverName.View()) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    AppendU32(bytes, static_cast<uint32_t>(carTypeName.Length()));
    for (char16_t c : carTypeName.View()) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    const std::array<uint8_t, qzCarSetup::kSize> block = setup.ToBytes();
    bytes.insert(bytes.end(), block.begin(), block.end());
    AppendU32(bytes, static_cast<uint32_t>(slotNumber));
    for (const Record& record : records) {
        AppendFloat(bytes, record.time);
        bytes.insert(bytes.end(), record.input.bytes, record.input.bytes + 8);
    }
    return bytes;
}

bool qzGhost::Save(const qzSharedString& path) const {
    const std::vector<uint8_t> bytes = ToBytes();
    std::unique_ptr<qzOutputStream> stream = OpenFileForWrite(path, 0x8000);
    const int32_t size = static_cast<int32_t>(bytes.size());
    if (stream->Write(bytes.data(), size) != size) {
        ConsolePrintf(&g_Console, "^1Could not write the ghost %ls", path.CStr());
        return false;
    }
    return true;
}

bool qzGhost::Read(qzInputStream& stream, bool withRecords) {
    if (stream.Size() < kMinimumFileBytes) {
        return false;
    }
    char magic[3] = {};
    if (!ReadExactly(stream, magic, 3) || std::memcmp(magic, "QZ2", 3) != 0) {
        return false;
    }
    // The header is read into a copy first: a refused file changes nothing.
    qzGhost header;
    // Twenty bytes: the three header words fill 0 to 11 and are skipped unchecked, the race time
    // starts at 12 and the recorded time at 16.
    uint8_t words[kHeaderWords * 4 + 8];
    if (!ReadExactly(stream, words, sizeof(words))) {
        return false;
    }
    std::memcpy(&header.raceTime, words + 12, 4);
    std::memcpy(&header.recordedTime, words + 16, 4);
    uint32_t count = 0;
    // Halving the bytes left, rather than doubling the count, keeps the test free of overflow: a
    // count of 0x80000001 doubled in 32 bits would wrap to 2 and pass.
    if (!ReadExactly(stream, &count, 4) || count > static_cast<uint32_t>(BytesLeft(stream)) / 2) {
        return false;
    }
    std::u16string name(count, u'\0');
    for (char16_t& c : name) {
        uint8_t pair[2];
        if (!ReadExactly(stream, pair, 2)) {
            return false;
        }
        c = static_cast<char16_t>(pair[0] | (pair[1] << 8));
    }
    header.driverName = qzSharedString::FromWide(name.data(), static_cast<int32_t>(count));
    uint32_t length = 0;
    if (!ReadExactly(stream, &length, 4) || length > static_cast<uint32_t>(BytesLeft(stream))) {
        return false;
    }
    std::vector<char> narrow(length);
    if (!ReadExactly(stream, narrow.data(), static_cast<int32_t>(length))) {
        return false;
    }
    header.carTypeName =
        qzSharedString::FromNarrowBytes(narrow.data(), static_cast<int32_t>(length));
    std::array<uint8_t, qzCarSetup::kSize> block{};
    int32_t slot = 0;
    if (!ReadExactly(stream, block.data(), qzCarSetup::kSize) || !ReadExactly(stream, &slot, 4)) {
        return false;
    }
    header.setup.ReadFrom(block.data());
    header.slotNumber = slot;

    // Nothing below can refuse the file, so the fields are committed here. The records already
    // held are kept, and those read go after them.
    raceTime = header.raceTime;
    recordedTime = header.recordedTime;
    driverName = header.driverName;
    carTypeName = header.carTypeName;
    setup = header.setup;
    slotNumber = header.slotNumber;
    if (!withRecords) {
        return true;
    }
    while (BytesLeft(stream) > 4) {
        uint8_t bytes[kRecordBytes] = {};
        // The smaller of the two sizes handles a short tail: with 7 bytes left, the record gets
        // its time and three input bytes, and the other five stay zero.
        stream.ReadBytes(bytes, std::min(BytesLeft(stream), kRecordBytes));
        Record record;
        std::memcpy(&record.time, bytes, 4);
        std::memcpy(record.input.bytes, bytes + 4, 8);
        records.push_back(record);
    }
    return true;
}

bool qzGhost::Load(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> stream = OpenFile(path);
    return Read(*stream, true);
}

void qzGhost::LoadHeader(const qzSharedString& path) {
    std::unique_ptr<qzInputStream> stream = OpenFile(path);
    Read(*stream, false);
}

qzGhostDriver::qzGhostDriver(qzLevelMLP*, qzGhost* ghost) : ghost_(ghost) {}

qzGhostDriver::~qzGhostDriver() = default;

void qzGhostDriver::OnPreUpdate(float*) {
    if (ghost_ == nullptr) {
        return;
    }
    const std::vector<qzGhost::Record>& records = ghost_->records;
    // One call can send several records: with elapsed at 0.5 and times 0.25, 0.5 and 0.75, the
    // first two go out and nextRecord stops at the third. The loop relies on times that never
    // decrease.
    while (nextRecord < static_cast<int32_t>(records.size()) &&
           elapsed >= records[static_cast<size_t>(nextRecord)].time) {
        // The ghost is held const here, so the message carries a copy that the receiver may change
        // without altering the recording.
        qzCarInput input = records[static_cast<size_t>(nextRecord)].input;
        if (qzEntity* car = GetCar()) {
            SendMessageTo(car, qzMessages::qzCarInputMessage, &input);
        }
        // Advances even when the car is missing, so records that fall due meanwhile are dropped
        // rather than sent late in a burst.
        ++nextRecord;
    }
}

void qzGhostDriver::OnUpdate(float* dt) {
    elapsed += *dt;
}
