/*
 * Turns a graph of entities into one run of bytes by walking it depth first. WriteDump gathers the
 * dump in memory through WriteDumpTo before it opens the file. WriteDumpTo writes the header and
 * hands each root to WriteReference, which sends the entity a message whose handler calls back
 * into this writer for its fields and further references. The typed writers all end in Put, which
 * keeps the first failure and lets the walk run on, so success is known only at the end.
 */
#include "mission/core/serialize_save.h"

#include "foundation/console.h"
#include "foundation/entity_manager.h"
#include "foundation/file_system.h"
#include "foundation/memory_stream.h"
#include "mission/core/trigger_messages.h"

#include <bit>

qzSerializeSave::qzSerializeSave() {
    // The initialiser of the static runs once per process, so later writers do not register the
    // name again.
    static const bool registered = [] {
        RegisterMessageName(qzMessages::qzSerializeSave);
        return true;
    }();
    (void)registered;
}

bool qzSerializeSave::WriteDump(const qzSharedString& path, const std::vector<int32_t>& roots) {
    qzMemoryOutputStream memory(path);
    if (!WriteDumpTo(memory, roots)) {
        ConsolePrintf(&g_Console, "Failed writing %ls: %s", path.CStr(), failure_);
        return false;
    }
    const std::vector<uint8_t>& bytes = memory.Bytes();
    std::unique_ptr<qzOutputStream> file = OpenFileForWrite(path, -1);
    const int32_t size = static_cast<int32_t>(bytes.size());
    // A short write and a failed flush both count, because buffered bytes may be refused only at
    // the flush.
    if (file->Write(bytes.data(), size) != size || file->Flush() == -1) {
        ConsolePrintf(&g_Console, "Failed writing %ls", path.CStr());
        return false;
    }
    return true;
}

bool qzSerializeSave::WriteDumpOfRoot(const qzSharedString& path, int32_t root) {
    return WriteDump(path, std::vector<int32_t>{root});
}

bool qzSerializeSave::WriteDumpTo(qzOutputStream& out, const std::vector<int32_t>& roots) {
    out_ = &out;
    failure_ = nullptr;
    Put("QZ2", 3);
    WriteInt32(0);
    WriteInt32(kMissionFormatVersion);
    WriteInt32(dataVersion_);
    // Roots are written from a copy: an object's Save cannot change the caller's list.
    const std::vector<int32_t> list = roots;
    WriteInt32(static_cast<int32_t>(list.size()));
    for (int32_t root : list) {
        WriteReference(root);
    }
    // With the stream cleared, Put can recognise a record function called after the dump instead
    // of writing through a stale pointer.
    out_ = nullptr;
    return failure_ == nullptr;
}

int32_t qzSerializeSave::WriteReference(int32_t entityId) {
    auto found = instances_.find(entityId);
    if (found != instances_.end()) {
        WriteInt32(found->second);
        return entityId;
    }
    // The number is used up before the lookup, but only a found entity enters the map. If entity 7
    // refers to nothing, roots 7, 0, 7 give number 0 with class id and record, then number 1 with
    // class 0, then number 0 alone.
    const int32_t instance = nextInstance_++;
    WriteInt32(instance);
    qzEntity* entity = manager_ != nullptr ? manager_->GetEntity(entityId) : nullptr;
    if (entity == nullptr) {
        WriteInt32(0);
        return entityId;
    }
    // A root is met at nesting 0, so 1024 records may be open inside one another and the 1025th is
    // refused.
    if (nesting_ >= kMaxReferenceNesting) {
        // The reader would refuse the file; nothing is written.
        if (failure_ == nullptr) {
            failure_ = "objects are linked in a chain deeper than a mission script may hold";
        }
        WriteInt32(0);
        return entityId;
    }
    // The entry must exist before the record is written: if 7 refers to 8 and 8 back to 7, the
    // inner reference finds its number here and ends there.
    instances_[entityId] = instance;
    WriteInt32(entity->GetTypeId());
    ++nesting_;
    SendMessageTo(entity, qzMessages::qzSerializeSave, this);
    --nesting_;
    return entityId;
}

void qzSerializeSave::WriteWord(uint32_t value) {
    // Swapping before the split gives big-endian order: 5 becomes 0x05000000 and leaves as 00 00
    // 00 05.
    if (swap_) {
        value = __builtin_bswap32(value);
    }
    // The stream's writer stores low byte first on any host.
    uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    Put(bytes, 4);
}

void qzSerializeSave::WriteFloat(float value) {
    WriteWord(std::bit_cast<uint32_t>(value));
}

void qzSerializeSave::WriteByte(uint8_t value) {
    Put(&value, 1);
}

void qzSerializeSave::WriteVec3(const qzVector3& vector) {
    WriteFloat(vector.x);
    WriteFloat(vector.y);
    WriteFloat(vector.z);
}

void qzSerializeSave::WriteVec4(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    WriteWord(a);
    WriteWord(b);
    WriteWord(c);
    WriteWord(d);
}

void qzSerializeSave::WriteRect(const qzIntRect& rect) {
    WriteVec4(static_cast<uint32_t>(rect.left), static_cast<uint32_t>(rect.top),
              static_cast<uint32_t>(rect.right), static_cast<uint32_t>(rect.bottom));
}

void qzSerializeSave::WriteQuaternion(const qzQuaternion& rotation) {
    WriteVec4(std::bit_cast<uint32_t>(rotation.x), std::bit_cast<uint32_t>(rotation.y),
              std::bit_cast<uint32_t>(rotation.z), std::bit_cast<uint32_t>(rotation.w));
}

void qzSerializeSave::WriteString(const qzSharedString& text) {
    const int32_t length = text.Length();
    WriteInt32(length);
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    for (int32_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(text.CStr()[i]);
    }
    Put(bytes.data(), length);
}

void qzSerializeSave::Put(const void* data, int32_t count) {
    if (out_ == nullptr) {
        // A record written outside WriteDump has nowhere to go.
        if (failure_ == nullptr) {
            failure_ = "a record was written outside a dump";
        }
        return;
    }
    // An empty string comes here with count 0 and perhaps a null pointer, so the stream is not
    // called for it.
    if (count > 0 && out_->Write(data, count) != count && failure_ == nullptr) {
        failure_ = "the stream took fewer bytes than written";
    }
}
