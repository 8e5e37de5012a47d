// The indexed archive source (".QZX" files): a name table at the start of the archive and the
// stored bytes behind it, read through a cache of four 256 KB blocks.
//
// Where the host maps the archive, the blocks are views of the mapping: a load is counted as
// before but copies nothing, and a read copies the bytes once, straight to the caller. Elsewhere
// each load reads the block into one of four buffers.
//
// A level or menu mounts its archive in front of the mounted list so that its files come from
// a few large reads instead of many small ones:
//
//     if (FileExists(u"QZD\\Town.QZX")) {
//         level = new qzFastTableFS(u"QZD\\Town.QZX");
//         MountFileSystem(level, true);
//     }
//
// Layout (all integers u32 little-endian): entry count, then per entry the name length, the
// name (one byte per character, U+0000-U+00FF), the file's offset from the archive's start and
// its size. The table lies within the first megabyte. Names match without regard to case; on a
// duplicate the first entry is served. Archived files answer only `OpenFile`: the archive
// tells `FileExists`, `IsFile` and `FindFiles` nothing.
//
// The archive comes from outside the program, so the table is checked as it is read: a table
// cut short keeps the entries read whole, and an entry whose bytes lie beyond the archive's
// end is left out, so no stream reads outside the file. An archive cut short while it is
// mounted reads as zeros from the cut on, and says so once in the log.
#pragma once

#include "foundation/file_system.h"
#include "platform/os/archive_file.h"

#include <memory>
#include <vector>

class qzFastTableFS;

// A file inside an indexed archive. Its archive must outlive it.
class qzArchiveInputStream : public qzInputStream {
public:
    qzArchiveInputStream(qzFastTableFS* archive, uint32_t offset, int32_t size);

    // Moves relative to the current position whatever the origin, kept within the file.
    int Seek(int32_t offset, int origin) override;
    int32_t Tell() override { return position_; }
    int32_t Read(void* buffer, int32_t count) override;
    int GetCaps() override { return 3; }

    // A loader opens thousands of archived files one after the other, each stream deleted
    // before the next is opened: the freed blocks are kept for the next streams of the thread
    // instead of going back to the heap.
    static void* operator new(size_t size);
    static void operator delete(void* block, size_t size);

private:
    qzFastTableFS* archive_;
    uint32_t offset_;
    int32_t position_ = 0;
};

class qzFastTableFS : public qzFileSystem {
public:
    static constexpr int32_t kBlockSize = 0x40000;
    static constexpr int32_t kBlockCount = 4;
    static constexpr int32_t kTableLimit = 0x100000;

    explicit qzFastTableFS(const qzSharedString& path);
    ~qzFastTableFS() override;

    qzInputStream* OpenRead(const qzSharedString& name) override;
    qzOutputStream* OpenWrite(const qzSharedString& name, int32_t flags) override {
        return nullptr;
    }

    // Copies archive bytes through the block cache; fewer than `count` only past the file's end.
    int32_t ReadAt(void* destination, int64_t offset, int32_t count);

    // Block loads since the table was read.
    uint32_t ReadCount() const { return readCount_; }
    // The names of the table, in no particular order.
    std::vector<qzSharedString> Names() const;

private:
    struct Entry {
        uint32_t offset;
        uint32_t size;
    };
    // An entry of the table and where its name lies in the pool of name characters.
    struct Named {
        Entry entry;
        uint32_t nameStart;
        uint32_t nameLength;
        bool plainAscii;  // only printable ASCII: compared without the collator
    };
    struct NameKey {
        uint32_t hash;
        bool plainAscii;
    };

    void ReadTable(const qzSharedString& path);
    // The key hash of the name (as qzStringKey hashes it) and, from the same pass, whether the
    // name is printable ASCII.
    static NameKey KeyOf(const qzSharedString& name);
    struct Slot;
    // The slot of the name, or null. Open addressing over a flat index: a level's archive
    // holds thousands of names and each open looks one up.
    const Slot* FindSlot(const qzSharedString& name, NameKey key) const;
    // Loaders mostly open an archive's files in the order the archive lists them: the entry
    // listed after the last one opened is compared first, which spares the hash and the
    // index. Its number counting from 1 when the name is its own, else 0 (and the index
    // decides).
    uint32_t FollowsLastOpened(const qzSharedString& name) const;
    // Loaders read an archive's files mostly in the order the archive lists them, so an open
    // fetches the index slot and the first bytes of the file listed next into the processor's
    // caches while the caller reads this one.
    void PrefetchAfter(uint32_t entry) const;
    bool Insert(const qzSharedString& name, Entry entry);
    void GrowIndex();
    // The buffer holding the block, loading it when needed; null when the archive is mapped,
    // where a load is only counted.
    const uint8_t* GetBlock(size_t block);
    void LoadBlock(size_t block);
    void CopyMapped(uint8_t* destination, int64_t offset, int64_t count);

    std::unique_ptr<uint8_t[]> buffers_;
    // Loads are numbered from 4 on; a block is valid while fewer than four later loads happened.
    uint64_t loadCounter_ = kBlockCount;
    std::vector<uint64_t> loadNumbers_;
    // A slot holds what an open needs: the entry and the name's characters, kept in the slot
    // itself when they fit (most names of a level do), so that a look-up touches one cache line
    // of the index and nothing else; longer names lie in the pool.
    static constexpr uint32_t kInlineName = 19;
    struct alignas(64) Slot {
        uint32_t hash;
        uint32_t entry;  // index into the entries plus 1; 0 marks a free slot
        Entry where;
        uint32_t nameStart;  // in the pool of name characters
        uint32_t nameLength;
        bool plainAscii;
        char16_t inlineName[kInlineName];
    };
    std::vector<Named> entries_;  // in table order
    uint32_t nextGuess_ = 0;      // the table index of the entry after the last one opened
    // Where each entry's look-up starts and ends in the index, in table order.
    struct Probe {
        uint32_t home;
        uint32_t found;
    };
    std::vector<Probe> probes_;
    std::vector<Slot> index_;         // a power of two, at most half full
    std::vector<char16_t> namePool_;  // every name's characters, in table order
    // Logs, once, that the archive lost bytes since it was opened.
    void ReportCutShort(int64_t offset);

    qz::platform::ArchiveFile file_;
    qzSharedString path_;
    bool cutShortReported_ = false;
    uint32_t readCount_ = 0;
};
