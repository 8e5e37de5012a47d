// Visibility sets: what can be seen from a place.
//
// A `qzVisSet` keeps, per reference id (0 the normal view; else the entity id of the water
// effect whose mirrored view was computed, or an id its user chooses), a `qzVisRecord` of the
// entities and the visibility nodes visible from there, and for the whole set the traffic road
// nodes that lie just beyond what is visible, each with the visibility node that is its region.
// Two owners use it: the visibility nodes of the racing scene (`qzVisNode`: a set at a
// position, with a radius and a flag, stored in the ".QZV" file, vis_file.h), and the camera
// triggers of missions, which store the same record block in the mission script.
//
//     const qzVisRecord& seen = node->FindVisibility(callerWord);   // never fails
//     for (qzEntity* entity : seen.entities) { ... }
//
// Loading resolves the stored ids against the level: entity ids re-based by the difference of
// base entity ids (stored id + offset; a reference id of 0 stays 0) through the entity
// manager, node indices into the scene's node list, road-node indices into the traffic
// network. What finds no match leaves a null entry and makes the result false; entity and
// road-node misses say so on the console. Saving writes null entries back as -1.
//
// The records are outside input: every count is checked against the bytes left before
// anything is sized, and a count that cannot fit marks the load damaged (`qzVisLoad`), after
// which the caller reads no further.
//
// Main thread only. Entities, nodes and road nodes pointed to are not owned.
#pragma once

#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"

#include <cstdint>
#include <vector>

class qzCamera;
class qzCarNet;
class qzEntity;
class qzEntityManager;
class qzInputStream;
class qzOcclusionClient;
class qzOutputStream;
class qzRenderQueue;
class qzRoadNode;
class qzVisNode;

struct qzVisRecord {
    int32_t referenceId = 0;
    std::vector<qzEntity*> entities;
    std::vector<qzVisNode*> nodes;
};

// What one load resolves against, and how it went.
struct qzVisLoad {
    qzEntityManager* manager = nullptr;        // entity ids; null: every entity is missing
    std::vector<qzVisNode*>* nodes = nullptr;  // the scene's nodes; null: indices are dropped
    qzCarNet* traffic = nullptr;               // the level's slot-0 network, or null
    int32_t idOffset = 0;                      // current base entity id - stored base entity id
    bool damaged = false;                      // a count did not fit: stop reading
};

// The shared empty record, returned for ids without a record; never changed.
const qzVisRecord& EmptyVisRecord();

class qzVisSet {
public:
    qzVisSet() = default;
    qzVisSet(const qzVisSet&) = default;
    qzVisSet& operator=(const qzVisSet&) = default;
    virtual ~qzVisSet() = default;

    int32_t FindRecordIndex(int32_t referenceId) const;
    const qzVisRecord& FindVisibility(int32_t referenceId) const;
    // The record's position, appending an empty record for a new id.
    int32_t FindOrAddRecord(int32_t referenceId);
    qzVisRecord& GetOrAddRecord(int32_t referenceId);
    // The i-th record; the shared empty record's copy for an index out of range.
    const qzVisRecord& RecordAt(int32_t i) const;

    // The record block: records with entities and nodes, then the traffic nodes. True unless
    // something found no match (or the block was damaged).
    virtual bool LoadRecords(qzVisLoad& load, qzInputStream& in);
    // The older block: records of entities only.
    virtual bool LoadRecordsOld(qzVisLoad& load, qzInputStream& in);
    virtual void Save(qzOutputStream& out, const qzCarNet* traffic) const;
    virtual void SaveBigEndian(qzOutputStream& out, const qzCarNet* traffic) const;
    void SaveRecords(qzOutputStream& out, const qzCarNet* traffic, bool bigEndian) const;

    // The computation (vis_compute.h), inside an open occlusion pass; a null provider is the
    // default one. `collect` queries the placed objects each view collects.
    void RenderOcclusionView(bool collect, const qzVector3& position,
                             const qzQuaternion& orientation, float fieldOfView, float aspect,
                             const std::vector<qzEntity*>& candidates, qzOcclusionClient* provider,
                             int32_t recordIndex);
    void IssueOcclusionQueries(bool collect, qzCamera& camera, qzRenderQueue& queue,
                               const std::vector<qzEntity*>& renderCopy,
                               const std::vector<qzEntity*>& partListCopy,
                               qzOcclusionClient* provider, int32_t recordIndex);
    void ComputeForRef(bool collect, const qzVector3& position, const qzQuaternion& orientation,
                       float fieldOfView, float aspect, const std::vector<qzEntity*>& candidates,
                       qzOcclusionClient* provider, int32_t referenceId);
    void Compute(bool collect, const qzVector3& position, const qzQuaternion& orientation,
                 float fieldOfView, float aspect, const std::vector<qzEntity*>& candidates) {
        ComputeForRef(collect, position, orientation, fieldOfView, aspect, candidates, nullptr, 0);
    }
    // Six views, one per cube face; for reference id 0 also the traffic border and regions.
    void ComputeCube(bool collect, const qzVector3& position,
                     const std::vector<qzEntity*>& candidates, qzOcclusionClient* provider,
                     int32_t referenceId);

    std::vector<qzVisRecord> records;
    std::vector<qzRoadNode*> trafficNodes;   // in the traffic network
    std::vector<qzVisNode*> trafficRegions;  // parallel to trafficNodes
    int32_t index = 0;                       // the owner's place in the scene's node list
};

class qzVisNode : public qzVisSet {
public:
    qzVisNode() = default;

    // One node record of a visibility file of the version. Files before version 10 store no
    // traffic regions: FindTrafficRegions makes them once every node is read.
    bool Load(qzVisLoad& load, qzInputStream& in, uint32_t version);
    // Each traffic node's region: the nearest of all nodes, the earlier of equals.
    void FindTrafficRegions(const std::vector<qzVisNode*>& nodes);
    void Save(qzOutputStream& out, const qzCarNet* traffic) const override;
    void SaveBigEndian(qzOutputStream& out, const qzCarNet* traffic) const override;
    // The six views at the node's position for the normal view.
    void ComputeHere(bool collect, const std::vector<qzEntity*>& candidates) {
        ComputeCube(collect, position, candidates, nullptr, 0);
    }

    qzVector3 position;
    float radius = -1.0f;  // the spacing it was placed with; -1 before version 9
    uint8_t flag = 0;      // serves as the camera's node and as a computed region
};

// A stored id moved by the offset (wrapping, as 32-bit ids do).
int32_t RebasedId(int32_t stored, int32_t offset);

// A count read from the stream when `count` items of `itemBytes` still fit in it; else the
// load is marked damaged with a console line, and the count is 0.
bool ReadVisCount(qzVisLoad& load, qzInputStream& in, uint32_t itemBytes, const char* what,
                  uint32_t& count);
