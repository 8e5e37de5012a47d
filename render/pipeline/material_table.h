// The material table: the static world's visible mesh parts, grouped by material.
//
// Static world objects are not sent a `qzRender` each. During a view's visibility pass each
// visible object puts its mesh parts into the current material table (`AddPart`), and the world
// renderer then draws every bucket with one technique and one instance stream. A bucket per
// material of the world, indexed by material index, maps each mesh part to the objects that
// showed it this pass, in the order they were added.
//
//     qzMaterialTable* table = CurrentMaterialTable();   // inside a qzVisTest handler
//     for (const Part& part : parts) {
//         table->AddPart(part.material, &part, this, part.technique);
//     }
//     if (g_Variables.Get(u"AlphaSorting").GetInt(0) != 0) {
//         table->InsertAlpha(this, squaredCameraDistance);
//     }
//
// The alpha list keeps objects nearest first for the blended draws: an entry goes before the
// first entry at the same or a greater distance, so among equal distances the newest comes
// first. A distance that is not a number counts as infinitely far.
//
// Lifetime: the world renderer sizes the buckets once per world (`ResizeBuckets`) and sets
// their materials; `Reset` before every visibility pass empties the items and the alpha list
// and keeps the buckets, so their storage is reused frame after frame. The table owns its
// buckets and item lists; materials, objects and mesh parts are the world's.
//
// The process-wide current table names where world objects add their parts: the client world
// points it at its queue's table around its visibility pass and scene rendering and puts the
// previous one back afterwards. Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

class qzShaderInstance;
// The placed objects of the world declare themselves; the table only keeps their pointers.
class qzWorldObject;

// One placement of a mesh part: the object that showed it and the technique it chose.
struct qzMaterialItem {
    qzWorldObject* object = nullptr;
    int32_t technique = 0;
    int32_t word = 0;
};

struct qzMaterialBucket {
    qzShaderInstance* material = nullptr;           // the material's plain instance
    qzShaderInstance* instancedMaterial = nullptr;  // its instance for instanced drawing
    // Keyed by the identity of the object's mesh-part record.
    std::map<const void*, std::vector<qzMaterialItem>> parts;
};

struct qzAlphaEntry {
    qzWorldObject* object = nullptr;
    float distanceSquared = 0.0f;  // from the camera
};

class qzMaterialTable {
public:
    qzMaterialTable() = default;

    // Puts a part of an object into the bucket of its material. False (nothing added) for a
    // material index without a bucket.
    bool AddPart(uint32_t materialIndex, const void* part, qzWorldObject* object,
                 int32_t technique);
    // Files the object by its squared distance from the camera, nearest first.
    void InsertAlpha(qzWorldObject* object, float distanceSquared);

    // Before a visibility pass: no items, no alpha entries; buckets and materials stay.
    void Reset();
    // Grows or shrinks the bucket array; new buckets are empty and have no material. A count of
    // 0 is ClearMaterials.
    void ResizeBuckets(uint32_t count);
    // Destroys every bucket with its part map and frees the array.
    void ClearMaterials();

    uint32_t BucketCount() const { return static_cast<uint32_t>(buckets.size()); }
    uint32_t BucketCapacity() const { return static_cast<uint32_t>(buckets.capacity()); }

    std::vector<qzMaterialBucket> buckets;
    int32_t queuedItems = 0;  // items added since the last reset
    // The world renderer's hold on its instance stream for this table.
    int32_t instanceUseCount = 0;
    void* instanceRegion = nullptr;
    int32_t spareWord = 0;  // carried and copied only
    std::vector<qzAlphaEntry> alphaList;
};

// The table world objects add their parts to; null while no view is being collected.
qzMaterialTable* CurrentMaterialTable();
// Returns the table it replaces, for the caller to put back.
qzMaterialTable* SetCurrentMaterialTable(qzMaterialTable* table);
