#include "foundation/fast_table_fs.h"

#include "foundation/console.h"
#include "platform/os/file.h"
#include "platform/text/text.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks of deleted archive streams, kept per thread for the next ones.
class SpareStreamBlocks {
public:
    ~SpareStreamBlocks() {
        for (size_t i = 0; i < count_; ++i) {
            ::operator delete(blocks_[i]);
        }
        count_ = 0;
        gone_ = true;  // streams deleted later in the thread's exit go to the heap
    }
    void* Take() { return count_ ? blocks_[--count_] : nullptr; }
    bool Keep(void* block) {
        if (gone_ || count_ == kMost) {
            return false;
        }
        blocks_[count_++] = block;
        return true;
    }

private:
    static constexpr size_t kMost = 8;
    void* blocks_[kMost];
    size_t count_ = 0;
    bool gone_ = false;
};

thread_local SpareStreamBlocks t_spareStreamBlocks;

}  // namespace

void* qzArchiveInputStream::operator new(size_t size) {
    // A class derived from the stream has a size of its own and takes the heap's blocks.
    if (size == sizeof(qzArchiveInputStream)) {
        if (void* block = t_spareStreamBlocks.Take()) {
            return block;
        }
    }
    return ::operator new(size);
}

void qzArchiveInputStream::operator delete(void* block, size_t size) {
    if (size != sizeof(qzArchiveInputStream) || !t_spareStreamBlocks.Keep(block)) {
        ::operator delete(block);
    }
}

qzArchiveInputStream::qzArchiveInputStream(qzFastTableFS* archive, uint32_t offset, int32_t size)
    : archive_(archive), offset_(offset) {
    size_ = size;
}

int qzArchiveInputStream::Seek(int32_t offset, int origin) {
    int64_t position = static_cast<int64_t>(position_) + offset;
    position_ = static_cast<int32_t>(std::clamp<int64_t>(position, 0, size_));
    return 0;
}

int32_t qzArchiveInputStream::Read(void* buffer, int32_t count) {
    int32_t wanted = std::min(count, size_ - position_);
    if (wanted <= 0) {
        return 0;
    }
    int32_t got = archive_->ReadAt(buffer, static_cast<int64_t>(offset_) + position_, wanted);
    position_ += got;
    return got;
}

qzFastTableFS::qzFastTableFS(const qzSharedString& path) : path_(path) {
    ConsolePrintf(&g_Console, "Opening FastTableFS: %ls", path.CStr());
    std::string hostPath =
        qz::platform::NativePath(path.CStr(), static_cast<size_t>(path.Length()));
    if (!file_.Open(hostPath, qz::platform::ArchiveFile::Access::kMapped)) {
        ConsolePrintf(&g_Console, "^1FastTableFS: %ls cannot be opened", path.CStr());
    }
    loadNumbers_.assign(static_cast<size_t>((file_.Size() + kBlockSize - 1) / kBlockSize), 0);
    // Each load fills its buffer before anything reads it, so none is cleared first.
    if (!file_.IsMapped() && file_.Size() > 0) {
        buffers_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(kBlockSize) *
                                                             kBlockCount);
    }
    ReadTable(path);
    readCount_ = 0;
}

qzFastTableFS::~qzFastTableFS() {
    file_.Close();
    buffers_.reset();
    ConsolePrintf(&g_Console, "Closing FastTableFS: ReadCount = %d", readCount_);
}

void qzFastTableFS::ReadTable(const qzSharedString& path) {
    const int64_t archiveSize = file_.Size();
    if (archiveSize == 0) {
        return;  // an empty archive, or one that did not open: no files
    }
    // Reading the table never passes the first megabyte, nor the archive's end.
    qzArchiveInputStream table(this, 0,
                               static_cast<int32_t>(std::min<int64_t>(kTableLimit, archiveSize)));
    uint32_t count = table.ReadU32();
    uint32_t outside = 0;
    bool cut = table.Failed();
    std::vector<char> name;
    // No room is reserved from the stored count: each entry is taken only once it was read.
    for (uint32_t i = 0; i < count && !cut; ++i) {
        uint32_t length = table.ReadU32();
        if (table.Failed() || length > static_cast<uint32_t>(table.Size() - table.Tell())) {
            cut = true;
            break;
        }
        name.resize(length);
        table.ReadBytes(name.data(), static_cast<int32_t>(length));
        Entry entry;
        entry.offset = table.ReadU32();
        entry.size = table.ReadU32();
        if (table.Failed()) {
            cut = true;
            break;
        }
        if (entry.size > static_cast<uint32_t>(INT32_MAX) ||
            static_cast<int64_t>(entry.offset) + entry.size > archiveSize) {
            ++outside;
            continue;
        }
        Insert(qzSharedString::FromNarrowBytes(name.data(), static_cast<int32_t>(length)), entry);
    }
    if (cut || outside) {
        ConsolePrintf(&g_Console, "^1FastTableFS: %ls has a damaged table, %d files kept",
                      path.CStr(), static_cast<int>(entries_.size()));
    }
}

qzInputStream* qzFastTableFS::OpenRead(const qzSharedString& name) {
    uint32_t entry = FollowsLastOpened(name);
    Entry where;
    if (entry != 0) {
        where = entries_[entry - 1].entry;
    } else {
        const Slot* slot = FindSlot(name, KeyOf(name));
        if (!slot) {
            return nullptr;
        }
        entry = slot->entry;
        where = slot->where;
    }
    nextGuess_ = entry;  // counted from 1, so the table index of the entry listed next
    PrefetchAfter(entry);
    return new qzArchiveInputStream(this, where.offset, static_cast<int32_t>(where.size));
}

uint32_t qzFastTableFS::FollowsLastOpened(const qzSharedString& name) const {
    if (nextGuess_ >= entries_.size()) {
        return 0;
    }
    const Named& guess = entries_[nextGuess_];
    if (!guess.plainAscii || guess.nameLength != static_cast<uint32_t>(name.Length())) {
        return 0;
    }
    const char16_t* text = name.CStr();
    const char16_t* stored = namePool_.data() + guess.nameStart;
    for (uint32_t i = 0; i < guess.nameLength; ++i) {
        char16_t x = text[i];
        char16_t y = stored[i];
        if (x != y) {
            // A character outside printable ASCII may still match under the collator: the
            // index decides.
            if (x < 0x20 || x > 0x7E) {
                return 0;
            }
            x = (x >= u'a' && x <= u'z') ? char16_t(x - 32) : x;
            y = (y >= u'a' && y <= u'z') ? char16_t(y - 32) : y;
            if (x != y) {
                return 0;
            }
        }
    }
    return nextGuess_ + 1;
}

void qzFastTableFS::PrefetchAfter(uint32_t entry) const {
    // `entry` counts from 1, so it is the table index of the entry after it.
    if (entry < entries_.size()) {
        // The slots the look-up will pass, a few at most in an index kept half empty.
        const size_t mask = index_.size() - 1;
        const Probe probe = probes_[entry];
        for (size_t i = probe.home, passed = 0; passed < 4; i = (i + 1) & mask, ++passed) {
            __builtin_prefetch(&index_[i]);
            if (i == probe.found) {
                break;
            }
        }
        // The first lines of the file; the processor's own prefetching follows the rest.
        const Entry& next = entries_[entry].entry;
        for (uint32_t line = 0; line < std::min<uint32_t>(next.size, 512); line += 64) {
            file_.Prefetch(static_cast<int64_t>(next.offset) + line);
        }
    }
}

qzFastTableFS::NameKey qzFastTableFS::KeyOf(const qzSharedString& name) {
    uint32_t hash = 5381;
    bool plain = true;
    const char16_t* text = name.CStr();
    for (int32_t i = 0, n = name.Length(); i < n; ++i) {
        char16_t ch = text[i];
        if (ch < 0x80) {
            plain = plain && ch >= 0x20 && ch <= 0x7E;
            ch = (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
        } else {
            plain = false;
            ch = qz::platform::ToUpper(ch);
        }
        hash = hash * 33 + ch;
    }
    return {hash, plain};
}

namespace {

// Printable ASCII texts are equal without regard to case exactly when their upper-case forms
// are; this is the collator's answer for them, at a fraction of its cost.
bool PlainEqualsNoCase(const char16_t* a, const char16_t* b, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        char16_t x = a[i];
        char16_t y = b[i];
        if (x != y) {
            x = (x >= u'a' && x <= u'z') ? char16_t(x - 32) : x;
            y = (y >= u'a' && y <= u'z') ? char16_t(y - 32) : y;
            if (x != y) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

const qzFastTableFS::Slot* qzFastTableFS::FindSlot(const qzSharedString& name, NameKey key) const {
    if (index_.empty()) {
        return nullptr;
    }
    const size_t mask = index_.size() - 1;
    for (size_t i = key.hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = index_[i];
        if (slot.entry == 0) {
            return nullptr;
        }
        if (slot.hash != key.hash || slot.nameLength != static_cast<uint32_t>(name.Length())) {
            continue;
        }
        const char16_t* stored =
            slot.nameLength <= kInlineName ? slot.inlineName : namePool_.data() + slot.nameStart;
        const bool equal = key.plainAscii && slot.plainAscii
                               ? PlainEqualsNoCase(name.CStr(), stored, name.Length())
                               : qz::platform::EqualsNoCase(name.CStr(), name.Length(), stored,
                                                            static_cast<int>(slot.nameLength));
        if (equal) {
            return &slot;
        }
    }
}

bool qzFastTableFS::Insert(const qzSharedString& name, Entry entry) {
    const NameKey key = KeyOf(name);
    if (FindSlot(name, key)) {
        return false;  // the first of two equal names stays
    }
    if ((entries_.size() + 1) * 2 > index_.size()) {
        GrowIndex();
    }
    const auto nameStart = static_cast<uint32_t>(namePool_.size());
    const auto nameLength = static_cast<uint32_t>(name.Length());
    namePool_.insert(namePool_.end(), name.CStr(), name.CStr() + name.Length());
    entries_.push_back({entry, nameStart, nameLength, key.plainAscii});
    Slot slot = {};
    slot.hash = key.hash;
    slot.entry = static_cast<uint32_t>(entries_.size());
    slot.where = entry;
    slot.nameStart = nameStart;
    slot.nameLength = nameLength;
    slot.plainAscii = key.plainAscii;
    if (slot.nameLength <= kInlineName) {
        std::copy(name.CStr(), name.CStr() + name.Length(), slot.inlineName);
    }
    const size_t mask = index_.size() - 1;
    size_t i = key.hash & mask;
    while (index_[i].entry != 0) {
        i = (i + 1) & mask;
    }
    index_[i] = slot;
    probes_.push_back({static_cast<uint32_t>(key.hash & mask), static_cast<uint32_t>(i)});
    return true;
}

void qzFastTableFS::GrowIndex() {
    std::vector<Slot> old = std::move(index_);
    index_.assign(std::max<size_t>(16, old.size() * 2), Slot{});
    const size_t mask = index_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.entry != 0) {
            size_t i = slot.hash & mask;
            while (index_[i].entry != 0) {
                i = (i + 1) & mask;
            }
            index_[i] = slot;
            probes_[slot.entry - 1] = {static_cast<uint32_t>(slot.hash & mask),
                                       static_cast<uint32_t>(i)};
        }
    }
}

std::vector<qzSharedString> qzFastTableFS::Names() const {
    std::vector<qzSharedString> names;
    for (const Named& stored : entries_) {
        names.push_back(qzSharedString::FromWide(namePool_.data() + stored.nameStart,
                                                 static_cast<int32_t>(stored.nameLength)));
    }
    return names;
}

void qzFastTableFS::LoadBlock(size_t block) {
    uint64_t load = loadCounter_++;
    loadNumbers_[block] = load;
    ++readCount_;
    if (file_.IsMapped()) {
        return;  // the mapping holds the block already
    }
    uint8_t* buffer = buffers_.get() + (load % kBlockCount) * kBlockSize;
    const int64_t start = static_cast<int64_t>(block) * kBlockSize;
    size_t got = file_.ReadAt(start, buffer, kBlockSize);
    if (static_cast<int64_t>(got) < std::min<int64_t>(kBlockSize, file_.Size() - start)) {
        ReportCutShort(start + static_cast<int64_t>(got));
    }
    // A file that shrank since it was opened reads as zeros, never as another block's bytes.
    std::memset(buffer + got, 0, kBlockSize - got);
}

void qzFastTableFS::ReportCutShort(int64_t offset) {
    if (!cutShortReported_) {
        cutShortReported_ = true;
        ConsolePrintf(&g_Console,
                      "^1FastTableFS: %ls was cut short while open: its files from byte %lld on "
                      "are lost",
                      path_.CStr(), static_cast<long long>(offset));
    }
}

const uint8_t* qzFastTableFS::GetBlock(size_t block) {
    // A block stays valid until four later loads have gone round the buffers. Load numbers
    // start at 4, so 0 marks a block never loaded.
    if (loadNumbers_[block] == 0 || loadNumbers_[block] + kBlockCount < loadCounter_) {
        LoadBlock(block);
    }
    if (file_.IsMapped()) {
        return nullptr;
    }
    return buffers_.get() + (loadNumbers_[block] % kBlockCount) * kBlockSize;
}

void qzFastTableFS::CopyMapped(uint8_t* destination, int64_t offset, int64_t count) {
    const size_t bytes = static_cast<size_t>(count);
    if (!file_.CopyMapped(offset, destination, bytes)) {
        // The file was cut short under the mapping: what it still holds, zeros for the rest,
        // as an unmapped archive reads.
        size_t got = file_.ReadAt(offset, destination, bytes);
        if (got < bytes) {
            ReportCutShort(offset + static_cast<int64_t>(got));
        }
        std::memset(destination + got, 0, bytes - got);
    }
}

int32_t qzFastTableFS::ReadAt(void* destination, int64_t offset, int32_t count) {
    auto* out = static_cast<uint8_t*>(destination);
    int64_t end = std::min<int64_t>(offset + std::max(count, 0), file_.Size());
    int64_t position = offset;
    while (position < end) {
        size_t block = static_cast<size_t>(position / kBlockSize);
        int64_t start = position % kBlockSize;
        int64_t piece = std::min<int64_t>(end - position, kBlockSize - start);
        if (const uint8_t* buffer = GetBlock(block)) {
            std::memcpy(out, buffer + start, static_cast<size_t>(piece));
        } else {
            CopyMapped(out, position, piece);
        }
        out += piece;
        position += piece;
    }
    return static_cast<int32_t>(std::max<int64_t>(position - offset, 0));
}
