/*
 * Implements variable lookup and storage along a chain of sets. Reads go through Find and
 * FindBelow, which take the nearest record with the id. Setters go through Resolve, which passes
 * over ancestors' local-only records, so a read and a store of one id can reach different records.
 * The record found does the storing, and an id that resolves to none is ignored.
 */
#include "video/shader_var_set.h"

#include "video/shader_var_name.h"

namespace {

constexpr int32_t kMatrixBytes = 16 * sizeof(float);
constexpr int32_t kMatrix3x4Bytes = 12 * sizeof(float);

}  // namespace

// Frees this set's records only. Child sets hold a plain pointer here, so they need another parent
// before this set goes.
qzShaderVarSet::~qzShaderVarSet() = default;

int32_t qzShaderVarSet::Declare(const qzSharedString& name, int32_t type, bool localOnly,
                                bool ownsCopy) {
    int32_t id = InternShaderVarName(name);
    if (!records_.contains(id)) {
        records_.emplace(id,
                         std::make_unique<qzShaderVar>(id, type, name, localOnly, ownsCopy, this));
    }
    return id;
}

bool qzShaderVarSet::Find(int32_t id, qzShaderVar*& var) const {
    return FindBelow(id, var, nullptr);
}

bool qzShaderVarSet::FindBelow(int32_t id, qzShaderVar*& var, const qzShaderVarSet* stop) const {
    var = nullptr;
    if (id == kNoShaderVar) {
        return false;
    }
    // A `stop` that is not in the chain has no effect and the walk runs to the root; `stop` equal
    // to this set finds nothing.
    for (const qzShaderVarSet* set = this; set && set != stop; set = set->parent_) {
        auto found = set->records_.find(id);
        if (found != set->records_.end()) {
            var = found->second.get();
            return true;
        }
    }
    return false;
}

bool qzShaderVarSet::FindRecord(int32_t id, qzShaderVar*& var, const qzShaderVarSet* start) const {
    var = nullptr;
    if (id == kNoShaderVar) {
        return false;
    }
    for (const qzShaderVarSet* set = this; set; set = set->parent_) {
        auto found = set->records_.find(id);
        // A local-only record elsewhere in the chain is skipped, not a stop: the walk goes on
        // to that set's parent.
        if (found != set->records_.end() && (!found->second->localOnly || set == start)) {
            var = found->second.get();
            return true;
        }
    }
    return false;
}

// With this set as `start`, its own local-only record counts. If a parent holds id 7 local-only
// and the grandparent holds it shared, a store from the child changes the grandparent's record.
qzShaderVar* qzShaderVarSet::Resolve(int32_t id) {
    qzShaderVar* var = nullptr;
    FindRecord(id, var, this);
    return var;
}

void qzShaderVarSet::SetValue(int32_t id, float value) {
    qzShaderVar* var = Resolve(id);
    // The float goes over the value word: on a pointer record it would leave a bad pointer.
    if (var && var->type == kShaderVarFloat) {
        var->StoreFloat(value);
    }
}

void qzShaderVarSet::SetPointer(int32_t id, void* pointer) {
    if (qzShaderVar* var = Resolve(id)) {
        var->StorePointer(pointer);
    }
}

void qzShaderVarSet::SetMatrix(int32_t id, const float* matrix) {
    SetBytes(id, matrix, kMatrixBytes);
}

void qzShaderVarSet::SetMatrixStamped(int32_t id, const float* matrix, int32_t stamp) {
    if (qzShaderVar* var = Resolve(id)) {
        var->StoreBytes(matrix, kMatrixBytes);
        // Must follow StoreBytes, which marks the stamp stale; set earlier, the flag would be
        // raised again and the given stamp taken as out of date.
        var->stamp = stamp;
        var->changed = false;
    }
}

void qzShaderVarSet::SetBytes(int32_t id, const void* bytes, int32_t count) {
    if (count < 0) {
        return;
    }
    if (qzShaderVar* var = Resolve(id)) {
        var->StoreBytes(bytes, count);
    }
}

void qzShaderVarSet::SetMatrixRetaining(int32_t id, const float* matrix) {
    SetBytesRetaining(id, matrix, kMatrixBytes);
}

void qzShaderVarSet::SetMatrix3x4Retaining(int32_t id, const float* matrix) {
    SetBytesRetaining(id, matrix, kMatrix3x4Bytes);
}

void qzShaderVarSet::SetBytesRetaining(int32_t id, const void* bytes, int32_t count) {
    if (count < 0) {
        return;
    }
    if (qzShaderVar* var = Resolve(id)) {
        // Retaining first makes an owning record give up its buffer, so the store allocates
        // another instead of overwriting the kept value.
        var->RetainCurrent();
        var->StoreBytes(bytes, count);
    }
}

void qzShaderVarSet::RestoreRetained(int32_t id) {
    // The id is resolved afresh: declaring it in a nearer set since the store would pop the wrong
    // record.
    if (qzShaderVar* var = Resolve(id)) {
        var->PopRetained();
    }
}

void qzShaderVarSet::CopyFrom(const qzShaderVarSet& source) {
    for (const auto& [id, record] : source.records_) {
        if (records_.contains(id)) {
            continue;
        }
        auto copy = std::make_unique<qzShaderVar>(*record);
        // The copy constructor leaves the owner null.
        copy->owner = this;
        records_.emplace(id, std::move(copy));
    }
}
