/*
 * Keeps translated shader stages as checksummed files and hands them back in place of a new
 * translation. A request is hashed into a key, which names the file and is also written inside it.
 * Loading parses the bytes into a temporary stage, then reads the includes again through the
 * request's callback and compares their hashes; any mismatch counts as a miss. On a miss the
 * cached entry point translates and then stores the result, and a failed store does not fail the
 * translation. Writing and parsing mirror each other field by field, so the two must change
 * together, along with the translator version.
 */
#include "platform/d3d/translation_cache.h"

#include "platform/os/file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qz::platform::d3d {

namespace {

constexpr char kMagic[4] = {'Q', 'Z', 'T', 'C'};

// Running 64-bit hash, used for keys, include texts and the file checksum. Each byte is XORed in
// before the multiplication, so the order of bytes matters. Changing either constant makes all
// existing entries miss.
class Hash {
public:
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            value_ = (value_ ^ bytes[i]) * 0x100000001B3ull;
        }
    }
    // The length goes in first so that neighbouring strings cannot run together: "ab" then "c"
    // hashes different input from "a" then "bc".
    void AddString(const std::string& text) {
        const uint64_t size = text.size();
        Add(&size, sizeof size);
        Add(text.data(), text.size());
    }
    uint64_t Value() const { return value_; }

private:
    uint64_t value_ = 0xCBF29CE484222325ull;
};

uint64_t HashText(const std::string& text) {
    Hash hash;
    hash.AddString(text);
    return hash.Value();
}

// Builds an entry by shifting out bytes, lowest first, so the stored integers do not depend on the
// host's byte order: 0x01020304 becomes 04 03 02 01.
class Writer {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void U64(uint64_t v) {
        for (int i = 0; i < 8; ++i) {
            bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    }
    void String(const std::string& text) {
        U32(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    std::vector<uint8_t> bytes;
};

// Bounds-checked counterpart of the writer over bytes it does not own. The position never passes
// the size, so Left() cannot wrap. Stop at the first failure: a string that is too long has
// already consumed its count.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
    bool U8(uint8_t& v) {
        if (Left() < 1) {
            return false;
        }
        v = bytes_[at_++];
        return true;
    }
    bool U32(uint32_t& v) {
        if (Left() < 4) {
            return false;
        }
        v = 0;
        for (int i = 0; i < 4; ++i) {
            v |= static_cast<uint32_t>(bytes_[at_++]) << (8 * i);
        }
        return true;
    }
    bool U64(uint64_t& v) {
        if (Left() < 8) {
            return false;
        }
        v = 0;
        for (int i = 0; i < 8; ++i) {
            v |= static_cast<uint64_t>(bytes_[at_++]) << (8 * i);
        }
        return true;
    }
    bool String(std::string& text) {
        uint32_t size = 0;
        // Left() is taken after the count was read: with 10 bytes left and a count of 7, only 6
        // remain and the read fails.
        if (!U32(size) || size > Left()) {
            return false;
        }
        text.assign(reinterpret_cast<const char*>(bytes_ + at_), size);
        at_ += size;
        return true;
    }
    size_t Left() const { return size_ - at_; }

private:
    const uint8_t* bytes_;
    size_t size_;
    size_t at_ = 0;
};

// Smallest size of one stored constant and one stored include: the bounds on their counts.
constexpr size_t kConstantBytes = 4 + 16;
// An empty name still costs its 4-byte count, so a constant takes at least 20 bytes and an include
// at least 12.
constexpr size_t kIncludeBytes = 4 + 8;

}  // namespace

// Include texts are left out because they are known only once the source is processed; Load
// compares them instead. The macros are hashed in the order given, so the same defines in another
// order give another key.
uint64_t TranslationKey(const TranslateRequest& request) {
    Hash hash;
    const uint32_t version = kTranslatorVersion;
    hash.Add(&version, sizeof version);
    const uint8_t stage = static_cast<uint8_t>(request.stage);
    hash.Add(&stage, 1);
    hash.AddString(request.target);
    hash.AddString(request.source);
    for (const ShaderMacro& macro : request.macros) {
        hash.AddString(macro.name);
        hash.AddString(macro.value);
    }
    return hash.Value();
}

std::vector<uint8_t> SerializeTranslation(uint64_t key, const TranslatedStage& stage) {
    Writer writer;
    writer.bytes.insert(writer.bytes.end(), kMagic, kMagic + 4);
    writer.U32(kTranslatorVersion);
    writer.U64(key);
    writer.U8(static_cast<uint8_t>(stage.stage));
    writer.String(stage.glsl);
    writer.U32(static_cast<uint32_t>(stage.constants.size()));
    for (const ShaderConstant& constant : stage.constants) {
        writer.String(constant.name);
        writer.U32(constant.type);
        writer.U32(constant.registerIndex);
        writer.U32(constant.registerCount);
        writer.U32(constant.elements);
    }
    writer.U32(static_cast<uint32_t>(stage.includes.size()));
    // Only a hash of each include's text is stored. Load must use the same HashText, or no entry
    // with includes would match.
    for (const auto& [name, text] : stage.includes) {
        writer.String(name);
        writer.U64(HashText(text));
    }
    Hash checksum;
    checksum.Add(writer.bytes.data(), writer.bytes.size());
    writer.U64(checksum.Value());
    return writer.bytes;
}

bool DeserializeTranslation(const uint8_t* bytes, size_t size, uint64_t key,
                            TranslatedStage& stage) {
    // The 25 bytes cover magic, version, key, stage and checksum. Checking them first keeps the
    // subtractions below from wrapping.
    if (!bytes || size < 4 + 4 + 8 + 1 + 8 || std::memcmp(bytes, kMagic, 4) != 0) {
        return false;
    }
    Hash checksum;
    checksum.Add(bytes, size - 8);
    Reader tail(bytes + size - 8, 8);
    uint64_t stored = 0;
    if (!tail.U64(stored) || stored != checksum.Value()) {
        return false;
    }
    // Leaves out the 4 magic bytes and the 8 checksum bytes. The smallest complete entry has 37
    // bytes, of which 25 remain here: version 4, key 8, stage 1 and three empty counts of 4.
    Reader reader(bytes + 4, size - 4 - 8);
    uint32_t version = 0;
    uint64_t storedKey = 0;
    uint8_t stageCode = 0;
    TranslatedStage result;
    if (!reader.U32(version) || version != kTranslatorVersion || !reader.U64(storedKey) ||
        storedKey != key || !reader.U8(stageCode) || stageCode > 1 || !reader.String(result.glsl)) {
        return false;
    }
    result.stage = static_cast<ShaderStage>(stageCode);
    uint32_t count = 0;
    // The count is bounded before the resize, so a bad one cannot cause a huge allocation: with
    // 100 bytes left, at most 100 / 20 = 5 constants are accepted. Dividing also avoids the
    // overflow that multiplying the count could bring.
    if (!reader.U32(count) || count > reader.Left() / kConstantBytes) {
        return false;
    }
    result.constants.resize(count);
    for (ShaderConstant& constant : result.constants) {
        if (!reader.String(constant.name) || !reader.U32(constant.type) ||
            !reader.U32(constant.registerIndex) || !reader.U32(constant.registerCount) ||
            !reader.U32(constant.elements)) {
            return false;
        }
    }
    if (!reader.U32(count) || count > reader.Left() / kIncludeBytes) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::string name;
        uint64_t hash = 0;
        if (!reader.String(name) || !reader.U64(hash)) {
            return false;
        }
        // The hash stands in for the text until the include is checked.
        result.includes.emplace_back(std::move(name), std::to_string(hash));
    }
    if (reader.Left() != 0) {
        return false;
    }
    // Assigned only after every check, so the caller's stage is unchanged on failure.
    stage = std::move(result);
    return true;
}

namespace {

// The folder must not be empty, since back() needs a character; both callers test that first. The
// key is padded to 16 hex digits, so 0x1A gives 000000000000001a.glsl.
std::string EntryPath(const std::string& folder, uint64_t key) {
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.glsl", static_cast<unsigned long long>(key));
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

}  // namespace

std::string TranslationCache::PathFor(const TranslateRequest& request) const {
    if (folder_.empty()) {
        return {};
    }
    return EntryPath(folder_, TranslationKey(request));
}

bool TranslationCache::Load(const TranslateRequest& request, TranslatedStage& stage) const {
    if (folder_.empty()) {
        return false;
    }
    const uint64_t key = TranslationKey(request);
    std::vector<char> bytes;
    if (!ReadWholeFile(EntryPath(folder_, key), bytes)) {
        return false;
    }
    TranslatedStage loaded;
    if (!DeserializeTranslation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), key,
                                loaded) ||
        loaded.stage != request.stage) {
        return false;
    }
    // Includes are part of the program but not of the key: each must still read the same.
    for (auto& [name, hash] : loaded.includes) {
        std::string text;
        // An entry with no includes never gets here, so it loads without a callback. One that has
        // them misses if the callback is absent or cannot supply a text.
        if (!request.include || !request.include(name, text) ||
            std::to_string(HashText(text)) != hash) {
            return false;
        }
        // Puts the real text where the hash stood, so the caller gets include names with texts,
        // not with numbers.
        hash = std::move(text);
    }
    stage = std::move(loaded);
    return true;
}

bool TranslationCache::Store(const TranslateRequest& request, const TranslatedStage& stage,
                             std::string* reason) const {
    const std::string path = PathFor(request);
    if (path.empty()) {
        return true;
    }
    MakeDirectories(folder_);
    const std::vector<uint8_t> bytes = SerializeTranslation(TranslationKey(request), stage);
    // Written aside and renamed, so a reader never sees half an entry.
    const std::string temporary = path + ".new";
    // The temporary file sits in the same folder as the entry, so the rename stays within one file
    // system.
    if (!WriteWholeFile(temporary, bytes.data(), bytes.size()) ||
        std::rename(temporary.c_str(), path.c_str()) != 0) {
        // The reason is taken before the cleanup below, which could change errno.
        if (reason) {
            *reason = path + ": " + std::strerror(errno);
        }
        RemoveFile(temporary);
        return false;
    }
    return true;
}

bool TranslateHlslCached(const TranslateRequest& request, const TranslationCache* cache,
                         TranslatedStage& out, std::string& errors, bool* fromCache) {
    errors.clear();
    if (fromCache) {
        *fromCache = false;
    }
    if (cache && cache->Load(request, out)) {
        if (fromCache) {
            *fromCache = true;
        }
        return true;
    }
    if (!TranslateHlsl(request, out, errors)) {
        return false;
    }
    if (cache) {
        std::string reason;
        // A failed store still returns true with a message in errors, so callers must judge
        // success by the return value and not by empty errors.
        if (!cache->Store(request, out, &reason)) {
            // The program is good all the same; the caller learns why it was not kept.
            errors = "translation not cached: " + reason;
        }
    }
    return true;
}

}  // namespace qz::platform::d3d
