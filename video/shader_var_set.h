// Sets of shader variables chained to parent sets.
//
// Each owner of shader values (a mesh, a material, a light, the global render state) keeps its
// variables in a `qzShaderVarSet` keyed by name id, and may chain the set to a parent in which a
// lookup continues. A material's set points at the global set, so an effect finds "World" in
// the mesh, "FogColor" in the global state, and "DiffuseTex" in the material, all through one
// chain:
//
//     qzShaderVarSet global, material;
//     int32_t fog = global.Declare(u"FogColor", kShaderVarVector4, false, true);
//     material.SetParent(&global);
//     material.SetBytes(fog, colour, 16);      // no record of its own: sets the global one
//     qzShaderVar* var;
//     material.Find(fog, var);                 // the global record
//
// A child that needs its own value declares the name itself and shadows the ancestor's record.
// A local-only record is invisible to setters called on a child set (lookups still see it).
//
// Sets take no lock: they belong to the render thread.
#pragma once

#include "foundation/shared_string.h"
#include "video/shader_var.h"

#include <cstdint>
#include <map>
#include <memory>

class qzShaderVarSet {
public:
    qzShaderVarSet() = default;
    qzShaderVarSet(const qzShaderVarSet&) = delete;
    qzShaderVarSet& operator=(const qzShaderVarSet&) = delete;
    virtual ~qzShaderVarSet();

    // Shader instances override this to follow their parent's changes.
    virtual void SetParent(qzShaderVarSet* parent) { parent_ = parent; }
    qzShaderVarSet* Parent() const { return parent_; }

    // Interns the name and creates this set's record for it unless it has one already, in which
    // case the first declaration's type and flags stay. Float records never own.
    int32_t Declare(const qzSharedString& name, int32_t type, bool localOnly, bool ownsCopy);

    // The first record with the id in this set and its ancestors; `var` is null on a miss.
    bool Find(int32_t id, qzShaderVar*& var) const;
    // As Find, but a local-only record counts only in `start`.
    bool FindRecord(int32_t id, qzShaderVar*& var, const qzShaderVarSet* start) const;
    // As Find, from this set up to, not including, `stop`.
    bool FindBelow(int32_t id, qzShaderVar*& var, const qzShaderVarSet* stop) const;

    // The setters change the record that FindRecord resolves from this set, and do nothing when
    // there is none. Non-owning records keep the caller's pointer, which must stay valid while
    // effects are applied.
    void SetValue(int32_t id, float value);      // float records only
    void SetPointer(int32_t id, void* pointer);  // an owning object record adopts the object
    void SetMatrix(int32_t id, const float* matrix);
    void SetMatrixStamped(int32_t id, const float* matrix, int32_t stamp);
    void SetBytes(int32_t id, const void* bytes, int32_t count);

    // Keep the current value, then store; each is undone by one RestoreRetained, in reverse
    // order (a nested view sets its matrix and puts the previous one back afterwards).
    void SetMatrixRetaining(int32_t id, const float* matrix);
    void SetMatrix3x4Retaining(int32_t id, const float* matrix);
    void SetBytesRetaining(int32_t id, const void* bytes, int32_t count);
    void RestoreRetained(int32_t id);

    // Adds a copy of each of the source's own records whose id this set does not hold yet.
    void CopyFrom(const qzShaderVarSet& source);

    // This set's own records, ordered by id.
    const std::map<int32_t, std::unique_ptr<qzShaderVar>>& Records() const { return records_; }

private:
    qzShaderVar* Resolve(int32_t id);

    qzShaderVarSet* parent_ = nullptr;
    std::map<int32_t, std::unique_ptr<qzShaderVar>> records_;
};
