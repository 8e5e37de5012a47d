// The mesh reducer, the level-of-detail builder: loads a model file once and makes lower-detail
// static meshes of it, each a fraction of its vertices.
//
//     std::unique_ptr<qzMeshReducer> reducer = CreateMeshReducer(video);
//     if (reducer->Load(u"Meshes\\Car.QZM")) {
//         std::unique_ptr<qzStaticMesh> half(reducer->Reduce(0.5f));
//         std::unique_ptr<qzStaticMesh> tenth(reducer->Reduce(0.1f));  // again from the model
//     }
//
// Load prepares the model's first vertex group as one triangle mesh: records that are equal
// byte for byte in every stream are made one (exporters repeat corners), records no triangle
// uses are dropped, and triangles with a repeated corner are dropped rather than repaired,
// because any vertex put in their place would make a stray triangle. Each triangle carries the
// number of the batch that draws it, counting every batch of every part in order; only the
// batches of the first vertex group give triangles a number. Load refuses, with a console
// line, a model that does not load, has no vertex group, no vertex, more vertices than 16-bit
// indices address (65,535), or no float position in its first stream.
//
// Reduce takes the prepared mesh (never an earlier result) down to the fraction of its vertex
// count, truncated, with the edge-collapse simplifier of model/tools/mesh_simplifier.h:
// borders, texture seams and batch boundaries stay as they are, no triangle flips or flattens,
// so a mesh may stay above its target when nothing more can go. The console gets
// "<faces before> reduced to <faces after>". The result is a copy of the model whose first
// group holds the kept records of every stream and the kept triangles, sorted by batch, each
// batch drawing its own range; a batch that lost every triangle draws nothing. Indices stay
// 32-bit from the model to the mesh. The copy is checked like any model before a mesh is made
// of it, and its path is the model's path followed by ":" and its vertex count, so meshes of
// two different reductions are never shared by the mesh factory.
//
// Main thread (the meshes are made on the video device).
#pragma once

#include "foundation/shared_string.h"
#include "model/model_file.h"
#include "model/tools/mesh_simplifier.h"
#include "video/vertex_format.h"

#include <cstdint>
#include <memory>
#include <vector>

class qzStaticMesh;
class qzVideo;

class qzMeshReducer {
public:
    explicit qzMeshReducer(qzVideo* video) : video(video) {}
    virtual ~qzMeshReducer();
    qzMeshReducer(const qzMeshReducer&) = delete;
    qzMeshReducer& operator=(const qzMeshReducer&) = delete;

    // Loads the model through the mounted file systems and prepares its mesh. False, with a
    // console line, when it cannot be reduced; the reducer is then empty.
    virtual bool Load(const qzSharedString& path);
    // A new static mesh of the reduced model, made on the reducer's video device; null, with a
    // console line, when nothing is loaded, the fraction is negative or not a number, or the
    // result does not check out.
    virtual std::unique_ptr<qzStaticMesh> Reduce(float fraction);

    // The same from a model in memory (taken as it is; its path names the meshes).
    bool LoadModel(const qzModelFile& model);
    // The reduced model itself, for tools that write it. False, with a console line, as Reduce.
    bool ReduceModel(float fraction, qzModelFile& reduced);

    // The prepared mesh's vertex and triangle counts (0 when empty).
    uint32_t VertexCount() const {
        return streams_.empty() ? 0 : static_cast<uint32_t>(streams_[0].vertices.size());
    }
    uint32_t FaceCount() const { return static_cast<uint32_t>(faceBatch_.size()); }

    qzVideo* video;                            // not owned
    std::vector<qzVertexElement> declaration;  // the first vertex group's elements

private:
    void Clear();

    std::unique_ptr<qzModelFile> model_;  // without the first group's records and indices
    std::vector<qzModelStream> streams_;  // each stream's records of the prepared vertices
    std::vector<uint32_t> indices_;       // three per triangle, into the prepared vertices
    std::vector<uint32_t> faceBatch_;     // the batch number of each triangle
    uint32_t position_ = 0;               // float of a record where x is
    std::vector<uint32_t> attributes_;    // other floats of a record, for the error
    qzSimplifyWorkspace workspace_;       // reused by every Reduce
};

// A reducer bound to the video device (which may be null: meshes then draw nothing). It is made
// here rather than by the device, because video/ sits below model/ and may not include it.
std::unique_ptr<qzMeshReducer> CreateMeshReducer(qzVideo* video);
