#include "video/shader_var.h"

#include <cstring>

namespace {

qzShaderObjectOps g_ObjectOps;

}  // namespace

void SetShaderObjectOps(const qzShaderObjectOps& ops) {
    g_ObjectOps = ops;
}

qzShaderVar::qzShaderVar(int32_t id, int32_t type, const qzSharedString& name, bool localOnly,
                         bool ownsCopy, qzShaderVarSet* owner)
    : id(id),
      type(type),
      owner(owner),
      localOnly(localOnly),
      ownsCopy(ownsCopy && type != kShaderVarFloat),
      name(name) {
    data.pointer = nullptr;
}

qzShaderVar::qzShaderVar(const qzShaderVar& other)
    : id(other.id),
      type(other.type),
      size(other.size),
      owner(nullptr),
      stamp(0),
      changed(true),
      localOnly(other.localOnly),
      active(other.active),
      ownsCopy(other.ownsCopy) {
    name = other.name;
    data.pointer = nullptr;
    if (!ownsCopy) {
        data = other.data;
    } else if (type == kShaderVarObject && other.holdsValue_ && other.data.pointer) {
        if (g_ObjectOps.clone) {
            data.pointer = g_ObjectOps.clone(other.data.pointer);
            holdsValue_ = data.pointer != nullptr;
        }
        if (!holdsValue_) {
            size = 0;
        }
    } else {
        size = 0;
    }
}

qzShaderVar::~qzShaderVar() {
    FreeValue();
    for (const Retained& entry : retained_) {
        Free(type, entry.data, entry.owned);
    }
}

void qzShaderVar::Free(int32_t type, Data data, bool owned) {
    if (!owned || type == kShaderVarFloat || data.pointer == nullptr) {
        return;
    }
    if (type == kShaderVarObject) {
        if (g_ObjectOps.destroy) {
            g_ObjectOps.destroy(data.pointer);
        }
    } else {
        delete[] static_cast<uint8_t*>(data.pointer);
    }
}

void qzShaderVar::FreeValue() {
    Free(type, data, holdsValue_);
    holdsValue_ = false;
    if (type != kShaderVarFloat) {
        data.pointer = nullptr;
    }
}

void qzShaderVar::RetainCurrent() {
    retained_.push_back({data, size, holdsValue_});
    if (holdsValue_) {
        // The buffer now belongs to the list; the next store allocates a fresh one.
        holdsValue_ = false;
        data.pointer = nullptr;
        size = 0;
    }
}

bool qzShaderVar::PopRetained() {
    if (retained_.empty()) {
        return false;
    }
    FreeValue();
    Retained entry = retained_.back();
    retained_.pop_back();
    data = entry.data;
    // The size goes back with the buffer: a later store may reuse the buffer only up to the
    // size it really has.
    size = entry.size;
    holdsValue_ = entry.owned;
    changed = true;
    return true;
}

void qzShaderVar::StoreFloat(float value) {
    data.value = value;
    size = 4;
    std::memcpy(&stamp, &value, sizeof stamp);
    changed = false;
}

void qzShaderVar::StorePointer(void* pointer) {
    // Replacing an owned object releases it; storing the same object again keeps it.
    if (!(holdsValue_ && data.pointer == pointer)) {
        FreeValue();
    }
    data.pointer = pointer;
    size = 4;
    // Only objects can be adopted: a buffer record cannot know how a foreign pointer was made.
    holdsValue_ = ownsCopy && type == kShaderVarObject && pointer != nullptr;
    changed = true;
}

void qzShaderVar::CopyBytes(const void* bytes, int32_t count) {
    if (type == kShaderVarObject) {
        return;  // objects are stored with StorePointer, never as bytes
    }
    if (!holdsValue_ || count > size) {
        FreeValue();
        data.pointer = new uint8_t[count > 0 ? count : 1];
        holdsValue_ = true;
    }
    if (count > 0 && bytes) {
        std::memcpy(data.pointer, bytes, static_cast<size_t>(count));
    }
    size = count;
    changed = true;
}
