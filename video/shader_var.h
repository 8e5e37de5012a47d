// One shader variable: a named value (float, vector, matrix, texture, block of values) held by a
// variable set for the effects to read while they are applied.
//
// Records are made and changed only through their `qzShaderVarSet`; consumers (the constant
// upload, the effect objects) read the fields. A record either points at its owner's memory
// (cheap: a mesh hands over the address of its world matrix once) or owns a copy of the value
// (the set copies into a buffer of its own on every store).
//
// Texture values are objects: an owning texture record destroys and duplicates its object
// through the operations installed with `SetShaderObjectOps`, so that this module needs nothing
// of the texture classes themselves.
#pragma once

#include "foundation/shared_string.h"

#include <cstdint>
#include <vector>

class qzShaderVarSet;

// What a record's value is; the set only treats the in-place float and objects apart.
enum qzShaderVarType : int32_t {
    kShaderVarFloat = 0,    // a float held in the record itself; never owned
    kShaderVarVector = 1,   // three-component vectors
    kShaderVarVector4 = 2,  // four-component vectors and colours
    kShaderVarMatrix = 3,   // 4x4 matrices
    kShaderVarObject = 4,   // an object, in practice a texture
    kShaderVarBlock = 5,    // several values ("Lights", "TexScale")
};

// How owning object records free and duplicate their objects. The texture module installs its
// own; until then owned objects are neither freed nor cloned.
struct qzShaderObjectOps {
    void (*destroy)(void* object) = nullptr;
    void* (*clone)(const void* object) = nullptr;
};
void SetShaderObjectOps(const qzShaderObjectOps& ops);

class qzShaderVar {
public:
    // The value word: the float itself for type 0, else a pointer to the value.
    union Data {
        float value;
        void* pointer;
    };

    qzShaderVar(int32_t id, int32_t type, const qzSharedString& name, bool localOnly, bool ownsCopy,
                qzShaderVarSet* owner);
    // A copy for another set: flags and size, no owner, no retained values. An owning record
    // copies no bytes (its copy is empty until set) except an object, which is cloned.
    qzShaderVar(const qzShaderVar& other);
    qzShaderVar& operator=(const qzShaderVar&) = delete;
    ~qzShaderVar();

    float Value() const { return data.value; }
    const void* Pointer() const { return type == kShaderVarFloat ? &data.value : data.pointer; }

    // Moves the current value onto the retained list; an owning record hands its buffer over
    // and starts the next store with a fresh one.
    void RetainCurrent();
    // Makes the most recently retained value current again; false when none is retained.
    bool PopRetained();

    // Stores for the set's setters. `bytes` is copied when the record owns its value.
    void StoreFloat(float value);
    void StorePointer(void* pointer);
    void StoreBytes(const void* bytes, int32_t count) {
        if (ownsCopy) {
            CopyBytes(bytes, count);
            return;
        }
        data.pointer = const_cast<void*>(bytes);
        size = count;
        changed = true;
    }

    int32_t id;
    int32_t type;
    Data data;
    int32_t size = 0;  // bytes of the value last stored; 4 for pointers and floats
    qzShaderVarSet* owner;
    int32_t stamp = 0;     // a hash of the value, compared by the fixed-function programs
    bool changed = false;  // the stamp is stale and must be recomputed from the bytes
    bool localOnly;        // seen only through its own set, never from a child set
    bool active = true;
    bool ownsCopy;
    qzSharedString name;

private:
    struct Retained {
        Data data;
        int32_t size;
        bool owned;
    };

    void CopyBytes(const void* bytes, int32_t count);
    void FreeValue();
    static void Free(int32_t type, Data data, bool owned);

    // Whether the current data pointer is ours to free. An owning record may still point at
    // memory it did not allocate (a null value, or a restored borrowed pointer).
    bool holdsValue_ = false;
    std::vector<Retained> retained_;  // most recent last
};
