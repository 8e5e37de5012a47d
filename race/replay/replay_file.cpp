/*
 * Turns the bytes of a recorded race into a `qzReplayFile` and back. Reading runs front to back
 * through small helpers that return false when the bytes run out: a failure in the header refuses
 * the whole file, one among the events keeps those before it. The static writers give the same
 * layout piece by piece, so a recorder can append to an open stream, and `ToBytes` strings them
 * together for an object in memory. Field order, widths and the format level test for the remote
 * byte stand on both sides and must change together.
 */
#include "race/replay/replay_file.h"

#include "foundation/input_stream.h"
#include "foundation/memory_stream.h"
#include "foundation/output_stream.h"

#include <cstring>

namespace {

constexpr uint32_t kPrefixWord1 = 0;
constexpr uint32_t kPrefixWord2 = 6;
// Has to agree with the size of the slot's factor array, which the reader walks whole, and with
// the 7 in the record minimum below.
constexpr int32_t kFactorCount = 7;
// A player record without its strings' characters: two counts, the block, the slot number, the
// AI byte and the floats (the remote byte comes on top from format level 2).
constexpr uint32_t kPlayerRecordMinimum = 4 + 4 + qzPlayerSlot::kSetupBytes + 4 + 1 + 4 * 7;

// Callers cast the result to unsigned, so it must not be negative: the position may not pass the
// stream's size.
int32_t BytesLeft(qzInputStream& stream) {
    return stream.Size() - stream.Tell();
}

bool ReadExactly(qzInputStream& stream, void* buffer, int32_t count) {
    // A count of 0 succeeds without touching the stream, so an empty vector's data pointer, which
    // may be null, is not passed on.
    return count == 0 || stream.ReadBytes(buffer, count) == count;
}

bool ReadU32(qzInputStream& stream, uint32_t& value) {
    uint8_t bytes[4];
    if (!ReadExactly(stream, bytes, 4)) {
        return false;
    }
    // Built from single bytes, so the result does not depend on the machine's byte order: 06 00 00
    // 00 gives 6.
    value = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
            (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

bool ReadFloat(qzInputStream& stream, float& value) {
    uint32_t word = 0;
    if (!ReadU32(stream, word)) {
        return false;
    }
    std::memcpy(&value, &word, 4);
    return true;
}

// A narrow string whose length was checked against the bytes left.
bool ReadNarrow(qzInputStream& stream, qzSharedString& text) {
    uint32_t length = 0;
    // The length is read first, so the bytes left no longer include its own 4. The test comes
    // before the vector is sized, and it also keeps the later cast to a signed count in range.
    if (!ReadU32(stream, length) || length > static_cast<uint32_t>(BytesLeft(stream))) {
        return false;
    }
    std::vector<char> bytes(length);
    if (!ReadExactly(stream, bytes.data(), static_cast<int32_t>(length))) {
        return false;
    }
    text = qzSharedString::FromNarrowBytes(bytes.data(), static_cast<int32_t>(length));
    return true;
}

bool ReadWide(qzInputStream& stream, qzSharedString& text) {
    uint32_t count = 0;
    // The bytes left are halved instead of the count doubled: a count of 0x80000000 doubled in 32
    // bits would wrap to 0 and pass.
    if (!ReadU32(stream, count) || count > static_cast<uint32_t>(BytesLeft(stream)) / 2) {
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
    if (!ReadExactly(stream, bytes.data(), static_cast<int32_t>(bytes.size()))) {
        return false;
    }
    std::u16string units(count, u'\0');
    for (uint32_t i = 0; i < count; ++i) {
        units[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    }
    text = qzSharedString::FromWide(units.data(), static_cast<int32_t>(count));
    return true;
}

bool ReadPlayer(qzInputStream& stream, uint32_t formatLevel, qzPlayerSlot& slot) {
    if (!ReadWide(stream, slot.name) || !ReadNarrow(stream, slot.carName) ||
        !ReadExactly(stream, slot.setup.data(), qzPlayerSlot::kSetupBytes)) {
        return false;
    }
    uint32_t number = 0;
    uint8_t ai = 0;
    if (!ReadU32(stream, number) || !ReadExactly(stream, &ai, 1)) {
        return false;
    }
    slot.slotNumber = static_cast<int32_t>(number);
    slot.aiFlag = ai != 0 ? 1 : 0;
    // Level 1 records have no remote byte; the slot then keeps its default, and the floats follow
    // the AI byte directly.
    if (formatLevel >= 2) {
        int8_t remote = 0;
        if (!ReadExactly(stream, &remote, 1)) {
            return false;
        }
        slot.remoteId = remote;
    }
    for (float& factor : slot.factors) {
        if (!ReadFloat(stream, factor)) {
            return false;
        }
    }
    return true;
}

}  // namespace

qzReplayFile::Result qzReplayFile::Read(qzInputStream& stream) {
    problem.clear();
    char magic[3] = {};
    // The size tested is the whole stream's, while the magic is read from the current position, so
    // the stream has to stand at its start. This exit leaves `problem` empty.
    if (stream.Size() < kMinimumFileBytes || !ReadExactly(stream, magic, 3) ||
        std::memcmp(magic, "QZ2", 3) != 0) {
        return kNotReplay;
    }
    // The header is read into a copy: a refused file changes nothing.
    qzReplayFile file;
    uint32_t ignored = 0;
    uint32_t id = 0;
    // The two fixed words are skipped without a check. The format level is not checked either; it
    // decides below whether player records carry the remote byte.
    if (!ReadU32(stream, ignored) || !ReadU32(stream, ignored) ||
        !ReadU32(stream, file.formatLevel) || !ReadU32(stream, id)) {
        problem = "its prefix is cut short";
        return kRefused;
    }
    file.recorderId = static_cast<int32_t>(id);
    uint32_t count = 0;
    // Each script takes at least its 4-byte length, so 100 bytes left allow at most 25 scripts; a
    // larger count is refused before the resize.
    if (!ReadU32(stream, count) || count > static_cast<uint32_t>(BytesLeft(stream)) / 4) {
        problem = "its script count exceeds the file";
        return kRefused;
    }
    file.scripts.resize(count);
    for (qzSharedString& script : file.scripts) {
        if (!ReadNarrow(stream, script)) {
            problem = "a script path runs past the end of the file";
            return kRefused;
        }
    }
    uint32_t lap = 0;
    uint32_t second = 0;
    if (!ReadU32(stream, lap) || !ReadU32(stream, second)) {
        problem = "its race settings are cut short";
        return kRefused;
    }
    file.lapOverride = static_cast<int32_t>(lap);
    file.secondRaceSetting = static_cast<int32_t>(second);
    // 553 bytes at level 1 and 554 from level 2. With 5000 bytes left at level 2, at most 9
    // players pass. This only bounds the allocation; longer names are caught record by record
    // below.
    const uint32_t recordMinimum = kPlayerRecordMinimum + (file.formatLevel >= 2 ? 1 : 0);
    if (!ReadU32(stream, count) ||
        count > static_cast<uint32_t>(BytesLeft(stream)) / recordMinimum) {
        problem = "its player count exceeds the file";
        return kRefused;
    }
    file.players.resize(count);
    for (qzPlayerSlot& slot : file.players) {
        if (!ReadPlayer(stream, file.formatLevel, slot)) {
            problem = "a player record runs past the end of the file";
            return kRefused;
        }
    }
    // Exactly 4 bytes are left for the closing length, so the loop stops there. Between 5 and 19
    // bytes can be neither that nor an event head, and count as a cut record.
    while (BytesLeft(stream) > 4) {
        uint8_t head[kEventHeadBytes];
        uint32_t length = 0;
        if (BytesLeft(stream) < kEventHeadBytes) {
            problem = "its last event record is cut short";
            break;
        }
        ReadExactly(stream, head, kEventHeadBytes);
        std::memcpy(&length, head + 16, 4);
        // Compared as unsigned after the head is consumed, so a length of 0xFFFFFFFF is caught
        // here and the event is not added to the list.
        if (length > static_cast<uint32_t>(BytesLeft(stream))) {
            problem = "an event's payload runs past the end of the file";
            break;
        }
        qzReplayEvent& event = file.events.emplace_back();
        std::memcpy(&event.time, head, 4);
        std::memcpy(&event.receiverId, head + 4, 4);
        std::memcpy(&event.messageId, head + 8, 4);
        std::memcpy(&event.sender, head + 12, 4);
        event.payload.resize(length);
        // The result can be ignored because the length was checked against the bytes left; an
        // event without payload reads nothing.
        ReadExactly(stream, event.payload.data(), static_cast<int32_t>(length));
    }
    // The test of `problem` matters when a cut payload happens to leave 4 bytes: with 24 left, a
    // head of 20 announcing 100 bytes stops the loop with 4 remaining, and those are payload, not
    // a length.
    if (problem.empty() && BytesLeft(stream) == 4) {
        file.closed = ReadFloat(stream, file.endTime);
    } else {
        // A last event at 62.5 seconds gives a length of 67.5.
        file.endTime = file.events.empty() ? 0.0f : file.events.back().time + kUnclosedTail;
    }
    // Copied into the new object first, because the move below replaces this object's `problem`
    // along with everything else.
    file.problem = problem;
    *this = std::move(file);
    return kRead;
}

// Writes 19 bytes: the magic and four words. The id must stay last, since the recorder writes the
// prefix without its final 4 bytes and adds the id later.
void qzReplayFile::WritePrefix(qzOutputStream& out, int32_t recorderId) {
    out.Write("QZ2", 3);
    out.WriteU32(kPrefixWord1);
    out.WriteU32(kPrefixWord2);
    out.WriteU32(kFormatLevel);
    out.WriteU32(static_cast<uint32_t>(recorderId));
}

// `formatLevel` must be the level written in the prefix, or a reader would look for the remote
// byte where there is none, or miss it, and misplace the fields after it.
void qzReplayFile::WriteHeaderBlock(qzOutputStream& out, const std::vector<qzSharedString>& scripts,
                                    int32_t lapOverride, int32_t secondRaceSetting,
                                    const std::vector<qzPlayerSlot>& players,
                                    uint32_t formatLevel) {
    out.WriteU32(static_cast<uint32_t>(scripts.size()));
    for (const qzSharedString& script : scripts) {
        out.WriteNarrowString(script);
    }
    out.WriteU32(static_cast<uint32_t>(lapOverride));
    out.WriteU32(static_cast<uint32_t>(secondRaceSetting));
    out.WriteU32(static_cast<uint32_t>(players.size()));
    for (const qzPlayerSlot& slot : players) {
        out.WriteWideString(slot.name);
        out.WriteNarrowString(slot.carName);
        out.Write(slot.setup.data(), qzPlayerSlot::kSetupBytes);
        out.WriteU32(static_cast<uint32_t>(slot.slotNumber));
        out.WriteU8(slot.aiFlag != 0 ? 1 : 0);
        if (formatLevel >= 2) {
            // Any non-zero id is stored as 1, so the file keeps whether a slot was remote, not
            // which id it had.
            out.WriteU8(slot.remoteId != 0 ? 1 : 0);
        }
        for (int32_t i = 0; i < kFactorCount; ++i) {
            out.WriteFloat(slot.factors[i]);
        }
    }
}

int32_t qzReplayFile::WriteEvent(qzOutputStream& out, float time, int32_t receiverId,
                                 int32_t messageId, const void* payload, int32_t length,
                                 int32_t sender) {
    // A negative length counts as 0. A payload of 12 bytes makes a block of 32.
    const int32_t size = kEventHeadBytes + (length > 0 ? length : 0);
    std::vector<uint8_t> block(static_cast<size_t>(size));
    const uint32_t lengthWord = static_cast<uint32_t>(size - kEventHeadBytes);
    std::memcpy(block.data(), &time, 4);
    std::memcpy(block.data() + 4, &receiverId, 4);
    std::memcpy(block.data() + 8, &messageId, 4);
    std::memcpy(block.data() + 12, &sender, 4);
    std::memcpy(block.data() + 16, &lengthWord, 4);
    // A null payload with a positive length keeps that length and leaves the block's zeros as its
    // bytes, so the record still matches its head.
    if (lengthWord > 0 && payload != nullptr) {
        std::memcpy(block.data() + kEventHeadBytes, payload, lengthWord);
    }
    return out.WriteBlock(block.data(), size);
}

// Writes the prefix itself because `WritePrefix` puts in the current format level, while this
// object may have been read at another one.
std::vector<uint8_t> qzReplayFile::ToBytes() const {
    qzMemoryOutputStream out;
    out.Write("QZ2", 3);
    out.WriteU32(kPrefixWord1);
    out.WriteU32(kPrefixWord2);
    out.WriteU32(formatLevel);
    out.WriteU32(static_cast<uint32_t>(recorderId));
    WriteHeaderBlock(out, scripts, lapOverride, secondRaceSetting, players, formatLevel);
    for (const qzReplayEvent& event : events) {
        WriteEvent(out, event.time, event.receiverId, event.messageId, event.payload.data(),
                   static_cast<int32_t>(event.payload.size()), event.sender);
    }
    // An estimated length is not written: the file stays unclosed, and reading it again derives
    // the same estimate from the last event.
    if (closed) {
        out.WriteFloat(endTime);
    }
    return out.TakeBytes();
}
