/*
 * Turns a script held in memory into entities, following its references. ReadDumpFrom fetches the
 * stream, checks the header and calls ReadReference for each root. That builds the object and
 * sends it the load message, whose handler calls back into the Read methods, and into
 * ReadReference for objects it refers to. They all advance one shared position. The first failure
 * sets stopped_; from then on numeric reads give zeros, so a handler can run to its end, and
 * ReadDumpFrom reports the outcome.
 */
#include "mission/core/serialize_load.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "mission/core/serialize_save.h"
#include "mission/core/trigger_messages.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

qzSerializeLoad::qzSerializeLoad() {
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzSerializeLoad);
        return true;
    }();
    (void)registered;
}

qzSerializeLoad::~qzSerializeLoad() = default;

void qzSerializeLoad::RegisterCreator(std::unique_ptr<qzMissionCreator> creator) {
    // The first creator for a class id wins; a rejected one is destroyed on return. The map holds
    // a plain pointer, which stays valid because ownedCreators_ keeps the object.
    if (creator && creators_.try_emplace(creator->ClassId(), creator.get()).second) {
        ownedCreators_.push_back(std::move(creator));
    }
}

// The caller keeps ownership, so this creator must outlive its use by the reader.
void qzSerializeLoad::RegisterCreator(qzMissionCreator& creator) {
    creators_.try_emplace(creator.ClassId(), &creator);
}

bool qzSerializeLoad::ReadDump(const qzSharedString& path, std::vector<int32_t>& roots,
                               bool fullLoad) {
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    return ReadDumpFrom(*in, roots, fullLoad);
}

bool qzSerializeLoad::ReadDumpFrom(qzInputStream& in, std::vector<int32_t>& roots, bool fullLoad) {
    fullLoad_ = fullLoad;
    fileName_ = in.Name();
    stopped_ = false;
    damage_ = nullptr;
    nesting_ = 0;
    roots.clear();
    const int32_t size = in.Size();
    if (size < 10) {
        return false;
    }
    bytes_.assign(static_cast<size_t>(size), 0);
    const int32_t delivered = in.ReadBytes(bytes_.data(), size);
    // A short delivery shrinks the buffer, so later bounds checks count only bytes that really
    // arrived.
    bytes_.resize(static_cast<size_t>(delivered > 0 ? delivered : 0));
    position_ = 0;
    if (bytes_.size() < 10 || std::memcmp(bytes_.data(), "QZ2", 3) != 0) {
        bytes_.clear();
        return false;
    }
    position_ = 3;
    // Read only to move past this word; its value is not used.
    ReadInt32();
    const int32_t formatVersion = ReadInt32();
    dataVersion_ = ReadInt32();
    if (formatVersion != kMissionFormatVersion) {
        ConsolePrintf(&g_Console, "%ls is not a serialisation dump", fileName_.CStr());
        bytes_.clear();
        return false;
    }
    const int32_t count = ReadCount(kMinimumReferenceBytes);
    // Slots start at 0 and the list keeps its full length, so roots not reached after a stop
    // remain 0.
    roots.assign(static_cast<size_t>(count), 0);
    for (size_t i = 0; i < roots.size(); ++i) {
        int32_t id = 0;
        ReadReference(id);
        roots[i] = id;
    }
    // An unknown class stops the read without setting damage_, as it has already printed its own
    // lines.
    if (damage_ != nullptr) {
        ConsolePrintf(&g_Console, "%ls is damaged: %s; the rest of it was not read",
                      fileName_.CStr(), damage_);
    }
    bytes_.clear();
    bytes_.shrink_to_fit();
    position_ = 0;
    return !stopped_;
}

// A reference is an instance number, followed on its first appearance by a class id and the
// object's record. A known number resolves to the existing entity, and class id 0 means no object.
// Once reading has stopped, entityId is left as it was.
int32_t qzSerializeLoad::ReadReference(int32_t& entityId) {
    if (stopped_) {
        return 0;
    }
    const int32_t instance = ReadInt32();
    auto found = instances_.find(instance);
    // The stopped_ test matters because a failed read yields 0, which could match a real instance
    // number.
    if (!stopped_ && found != instances_.end()) {
        entityId = found->second;
        return entityId;
    }
    const int32_t classId = ReadInt32();
    if (stopped_ || classId == 0) {
        entityId = 0;
        return 0;
    }
    auto creator = creators_.find(classId);
    if (creator == creators_.end()) {
        ConsolePrintf(&g_Console, "Unknown ClassID while reading %ls", fileName_.CStr());
        ConsolePrintf(&g_Console,
                      "%ls: its record cannot be skipped, so the rest of the file was not read",
                      fileName_.CStr());
        stopped_ = true;
        return 0;
    }
    // Each nested object recurses through its load handler, so the limit bounds the stack depth a
    // file can demand.
    if (nesting_ >= kMaxReferenceNesting) {
        Stop("objects are nested deeper than a mission script may hold");
        return 0;
    }
    if (manager_ == nullptr) {
        Stop("no entity manager receives its objects");
        return 0;
    }
    const int32_t id = manager_->NewId();
    if (manager_->GetEntity(id) != nullptr) {
        Stop("the entity manager handed out an id already in use");
        return 0;
    }
    entityId = id;
    // Recorded before the object loads, so a reference back to it from its own record or a nested
    // one finds this id instead of building a second object.
    instances_[instance] = id;
    qzEntity* object = creator->second->Create();
    manager_->InsertEntity(object, id);
    ++nesting_;
    SendMessageTo(object, qzMessages::qzSerializeLoad, this);
    --nesting_;
    // An object that destroyed itself while loading is gone from the manager.
    if (manager_->GetEntity(id) == object) {
        // Sent after loading, so the scene sees filled fields; nested objects are therefore
        // announced before the one that holds them.
        manager_->NotifySceneAdd(object);
    }
    return id;
}

uint32_t qzSerializeLoad::ReadWord() {
    uint8_t bytes[4] = {};
    Take(bytes, 4);
    // Assembles the low byte first whatever the machine's byte order: 10 27 00 00 in hex gives
    // 0x2710, or 10000. A failed Take leaves the zeros, so the result is 0.
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

float qzSerializeLoad::ReadFloat() {
    return std::bit_cast<float>(ReadWord());
}

uint8_t qzSerializeLoad::ReadByte() {
    uint8_t value = 0;
    Take(&value, 1);
    return value;
}

void qzSerializeLoad::ReadBytes(void* buffer, int32_t count) {
    if (count <= 0) {
        return;
    }
    if (!Take(buffer, count)) {
        std::memset(buffer, 0, static_cast<size_t>(count));
    }
}

qzVector3 qzSerializeLoad::ReadVec3() {
    qzVector3 vector;
    vector.x = ReadFloat();
    vector.y = ReadFloat();
    vector.z = ReadFloat();
    return vector;
}

qzIntRect qzSerializeLoad::ReadRect() {
    qzIntRect rect;
    rect.left = ReadInt32();
    rect.top = ReadInt32();
    rect.right = ReadInt32();
    rect.bottom = ReadInt32();
    return rect;
}

qzQuaternion qzSerializeLoad::ReadQuaternion() {
    qzQuaternion rotation;
    rotation.x = ReadFloat();
    rotation.y = ReadFloat();
    rotation.z = ReadFloat();
    rotation.w = ReadFloat();
    return rotation;
}

qzSharedString qzSerializeLoad::ReadString() {
    // One stored byte makes one UTF-16 unit. ReadCount has already proved that length bytes
    // remain, which is what permits the direct indexing below.
    const int32_t length = ReadCount(1);
    if (length == 0) {
        return qzSharedString::FromWide(u"", 0);
    }
    std::u16string text(static_cast<size_t>(length), u'\0');
    for (int32_t i = 0; i < length; ++i) {
        text[i] = bytes_[position_ + i];
    }
    position_ += static_cast<size_t>(length);
    return qzSharedString::FromWide(text.data(), length);
}

int32_t qzSerializeLoad::ReadCount(int32_t minimumItemBytes) {
    const int32_t count = ReadInt32();
    if (stopped_) {
        return 0;
    }
    if (count < 0) {
        Stop("a count is negative");
        return 0;
    }
    // Every item takes at least one byte, so no count can outgrow the file.
    const int64_t least = static_cast<int64_t>(count) * std::max(minimumItemBytes, 1);
    if (least > BytesLeft()) {
        Stop("a count is larger than the data left");
        return 0;
    }
    return count;
}

// Takes all the bytes or none: on failure neither the output nor the position changes, so callers
// preset or clear their buffer.
bool qzSerializeLoad::Take(void* out, int32_t count) {
    if (stopped_ || count < 0 || static_cast<int64_t>(count) > BytesLeft()) {
        if (!stopped_) {
            Stop("it ends inside a record");
        }
        return false;
    }
    std::memcpy(out, bytes_.data() + position_, static_cast<size_t>(count));
    position_ += static_cast<size_t>(count);
    return true;
}

void qzSerializeLoad::Skip(int32_t count) {
    if (stopped_ || count < 0 || static_cast<int64_t>(count) > BytesLeft()) {
        // Calling this when already stopped is harmless, as Stop keeps the first reason.
        Stop("it ends inside a record");
        return;
    }
    position_ += static_cast<size_t>(count);
}

void qzSerializeLoad::Stop(const char* why) {
    if (!stopped_) {
        stopped_ = true;
        // Only the pointer is stored, so the text must outlive the read; the callers here pass
        // literals.
        damage_ = why;
    }
}
