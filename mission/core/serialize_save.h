// The writer of mission script files (".qzScript"), and of their byte-swapped big-endian copies.
//
// A mission script is an object dump: the graph of mission objects reachable from a list of
// root entity ids, each object written once. The file is
//
//     "QZ2"  int32 0  int32 format version 5  int32 data version  int32 root count  references
//
// with every integer 32-bit, little-endian (each 32-bit word byte-swapped in the big-endian
// copy, bytes and string characters unchanged). A reference is an instance number, counted
// 0, 1, 2... in the order objects are first met; at a number's first occurrence the class id
// follows (0 for no object: id 0 or a deleted one, whose number is then used up), and after a
// non-zero class id the object's record, which the object writes itself when it receives
// `qzSerializeSave` with this writer. Records therefore nest (a depth-first walk in the order
// of the Save functions), carry no length, and a later reference to a written object is its
// number alone, so shared and cyclic graphs are written once and terminate.
//
//     qzSerializeSave writer;
//     writer.SetEntityManager(manager);
//     writer.SetDataVersion(kNewestDataVersion);
//     if (!writer.WriteDump(u"Scripts\\Mission.qzScript", roots)) { ...already reported... }
//
// A writer serves one file: the instance map of a used writer still holds its first file's
// objects, so the big-endian copy ("%lsWII" of the path) gets a fresh writer with the swap flag.
//
// The dump is built in memory and written to the file only when whole, so a graph nested too
// deep for the reader (`kMaxReferenceNesting`) leaves the old file as it was; such a failure,
// and a file that cannot be written, are reported on the console and answered false.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/rect.h"
#include "foundation/math/vector3.h"
#include "foundation/output_stream.h"
#include "foundation/shared_string.h"

#include <cstdint>
#include <map>
#include <vector>

class qzEntityManager;

// The format version of mission scripts; the data version every writer of today's records puts
// into the header, and the one of the map loader's one-start-trigger script.
inline constexpr int32_t kMissionFormatVersion = 5;
inline constexpr int32_t kNewestDataVersion = 75;
inline constexpr int32_t kMapLoaderDataVersion = 68;
// Records nested deeper than this are neither written nor read (the reader recurses).
inline constexpr int kMaxReferenceNesting = 1024;

class qzSerializeSave {
public:
    qzSerializeSave();
    ~qzSerializeSave() = default;
    qzSerializeSave(const qzSerializeSave&) = delete;
    qzSerializeSave& operator=(const qzSerializeSave&) = delete;

    void SetEntityManager(qzEntityManager* manager) { manager_ = manager; }
    qzEntityManager* GetEntityManager() const { return manager_; }
    void SetDataVersion(int32_t version) { dataVersion_ = version; }
    int32_t GetDataVersion() const { return dataVersion_; }
    // Every 32-bit word byte-swapped: the big-endian copy.
    void SetSwap(bool swap) { swap_ = swap; }
    bool GetSwap() const { return swap_; }

    // Writes the dump into the file; false (and a console line) when it was not written whole.
    bool WriteDump(const qzSharedString& path, const std::vector<int32_t>& roots);
    bool WriteDumpOfRoot(const qzSharedString& path, int32_t root);
    // Writes the dump into a stream; false when the graph cannot be written or the stream
    // took fewer bytes than given.
    bool WriteDumpTo(qzOutputStream& out, const std::vector<int32_t>& roots);

    // The reference to an entity (and, at its first occurrence, its record); returns the id.
    int32_t WriteReference(int32_t entityId);
    void WriteInt32(int32_t value) { WriteWord(static_cast<uint32_t>(value)); }
    // Two words in order (a size, a range), each swapped like every word.
    void WriteIntPair(int32_t first, int32_t second) {
        WriteInt32(first);
        WriteInt32(second);
    }
    void WriteWord(uint32_t value);
    void WriteFloat(float value);
    void WriteByte(uint8_t value);
    void WriteVec3(const qzVector3& vector);
    void WriteVec4(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    void WriteRect(const qzIntRect& rect);
    void WriteQuaternion(const qzQuaternion& rotation);
    // The character count, then the low byte of each character.
    void WriteString(const qzSharedString& text);
    // Raw bytes, the same in either byte order.
    void WriteBytes(const void* data, int32_t count) { Put(data, count); }

    // Why the dump could not be written, or null.
    const char* Failure() const { return failure_; }

private:
    void Put(const void* data, int32_t count);

    std::map<int32_t, int32_t> instances_;
    int32_t nextInstance_ = 0;
    qzEntityManager* manager_ = nullptr;
    qzOutputStream* out_ = nullptr;
    int32_t dataVersion_ = kNewestDataVersion;
    bool swap_ = false;
    int nesting_ = 0;
    const char* failure_ = nullptr;
};
