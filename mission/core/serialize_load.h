// The reader of mission script files (".qzScript"); the format is described with the writer in
// mission/core/serialize_save.h. Only the little-endian file is read.
//
// The reader builds each object at its first reference with the creator registered for its
// class id, inserts it into the entity manager under a fresh id (before its record is read, so
// references back to it resolve), sends it `qzSerializeLoad` with this reader so that it reads
// its own record, then sends it `qzSceneAdd`: objects join the scene in the order in which
// their records end.
//
//     qzSerializeLoad reader;
//     reader.SetEntityManager(levelManager);
//     reader.SetOwner(level);
//     reader.RegisterCreator(std::make_unique<qzMissionCreatorOf<qzTrigger>>());
//     std::vector<int32_t> roots;
//     reader.ReadDump(u"Scripts\\Mission.qzScript", roots, true);
//
// Records carry no length, and a script is outside input (players share missions), so the
// reader never trusts what it reads. Every value is taken from the file's bytes in memory;
// a value past the end, a count that the bytes left cannot hold (`ReadCount`), a string longer
// than the rest of the file, or records nested deeper than `kMaxReferenceNesting` stop the
// reading: from then on values read as zero, counts and strings as empty and references as no
// object, so every Load finishes at once, and ReadDump reports the file as damaged once. An
// unknown class id stops the reading the same way, because the record that follows cannot be
// skipped. Objects created before the stop stay in the manager; the reader never deletes one.
//
// A missing file, one shorter than 10 bytes or one not starting with "QZ2" gives no roots and
// no message; a format version other than 5 is reported as "not a serialisation dump".
//
// The full-load flag tells the start-settings reader's objects to read only what the roots
// need; the data version read from the header tells every Load which fields its records hold.
#pragma once

#include "foundation/input_stream.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "mission/core/mission_creator.h"
#include "scene/game_context.h"
#include "scene/level.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class qzEntityManager;

class qzSerializeLoad {
public:
    // The fewest bytes an object reference takes (its instance number).
    static constexpr int32_t kMinimumReferenceBytes = 4;

    qzSerializeLoad();
    ~qzSerializeLoad();
    qzSerializeLoad(const qzSerializeLoad&) = delete;
    qzSerializeLoad& operator=(const qzSerializeLoad&) = delete;

    void SetEntityManager(qzEntityManager* manager) { manager_ = manager; }
    qzEntityManager* GetEntityManager() const { return manager_; }
    void SetOwner(qzLevelMLP* owner) { owner_ = owner; }
    qzLevelMLP* GetOwner() const { return owner_; }
    // A class id already registered keeps its first creator; the reader owns its creators.
    void RegisterCreator(std::unique_ptr<qzMissionCreator> creator);
    // The same for a creator that the caller keeps and that outlives the reader (the mission
    // editor's node factories, which live as long as the process and serve every reader).
    void RegisterCreator(qzMissionCreator& creator);

    // Reads the dump in the file into the manager; `roots` receives one entity id per root (0
    // for a root that is no object). True when the whole file was read as it claims to be.
    bool ReadDump(const qzSharedString& path, std::vector<int32_t>& roots, bool fullLoad);
    // The same from a stream; the stream's name stands in messages.
    bool ReadDumpFrom(qzInputStream& in, std::vector<int32_t>& roots, bool fullLoad);

    int32_t GetDataVersion() const { return dataVersion_; }
    bool GetFullLoad() const { return fullLoad_; }
    // Whether reading stopped: a damaged file or an unknown class.
    bool Stopped() const { return stopped_; }

    // Reads a reference, creating and loading the object at its first occurrence; the id is
    // stored in `entityId` (left as it was for an unknown class) and returned (0: no object).
    int32_t ReadReference(int32_t& entityId);
    int32_t ReadInt32() { return static_cast<int32_t>(ReadWord()); }
    uint32_t ReadWord();
    float ReadFloat();
    uint8_t ReadByte();
    // Fills `count` bytes, zeros where the file has none.
    void ReadBytes(void* buffer, int32_t count);
    qzVector3 ReadVec3();
    qzIntRect ReadRect();
    qzQuaternion ReadQuaternion();
    // The character count, then one byte per character (0 to 255).
    qzSharedString ReadString();
    // A count of items that take at least `minimumItemBytes` each in the file; a negative
    // count, or one that the bytes left cannot hold, stops the reading and reads as 0.
    int32_t ReadCount(int32_t minimumItemBytes);

    // The bytes not yet read.
    int64_t BytesLeft() const { return static_cast<int64_t>(bytes_.size() - position_); }
    // For a record with a reader of its own: the bytes not yet read, then the count it took.
    const uint8_t* RemainingData() const { return bytes_.data() + position_; }
    void Skip(int32_t count);
    // Stops the reading as damaged (the first reason is kept).
    void Stop(const char* why);
    const qzSharedString& FileName() const { return fileName_; }

private:
    // Takes `count` bytes; false (and the reading stops) when the file has fewer left.
    bool Take(void* out, int32_t count);

    std::map<int32_t, qzMissionCreator*> creators_;
    std::vector<std::unique_ptr<qzMissionCreator>> ownedCreators_;
    std::map<int32_t, int32_t> instances_;
    bool fullLoad_ = true;
    qzEntityManager* manager_ = nullptr;
    qzSharedString fileName_;
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
    int32_t dataVersion_ = 0;
    qzLevelMLP* owner_ = nullptr;
    int nesting_ = 0;
    bool stopped_ = false;
    // Why the file is damaged, or null; unknown classes are reported where they are met.
    const char* damage_ = nullptr;
};
