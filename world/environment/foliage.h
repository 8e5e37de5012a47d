// Foliage: small meshes (grass, bushes, flowers) scattered over a square density map round the
// camera.
//
// `qzFastFoliage` draws up to eight layers, each with its own mesh, effect and density bits,
// cell by cell over a map of 2048 x 2048 cells 16 units apart (cell (column j, row i) lies at
// x = 16 j, z = 16 i). A cell's first word gives, under a layer's mask, shift and multiplier,
// the layer's density there, and as a whole the ground height (4096 / 65536 units a step). The
// number of copies in a cell falls off with its distance in cells from the camera's cell and
// grows with "FoliageRange" (none when it is 0 or not set). Jitter, orientation and the choice
// among a layer's variants come from hashes of the cell, so a cell always looks the same; the
// copies of one cell share them. Every copy's placement goes to its layer's effect as "World".
// A render visits the map in row order but skips, per layer, the cells whose word has no bit
// under the layer's mask (they grow nothing at any distance), so a mostly bare map costs little.
// The map keeps only the cells whose first word is not 0, with that word, in cell order: a cell
// nobody wrote reads 0, the second word of a cell is never read, and a level's few thousand
// planted cells cost kilobytes instead of a full 2048 x 2048 grid. The hashes still number a
// cell as its first word's place in the two-word grid, so the copies stand where they always did.
//
// The class loads nothing. The layers and the map come from a foliage file
// (`ReadFoliageFile`), which the environment's object factory reads when a world file places
// an object with "ENTITY qzFastFoliage" (its "FoliageFile" property names the file, by default
// "Terrain\Foliage.QZF" — not "File", which a property text reads as an included script; its
// "FoliageRange" property, the level's range while the engine variable is not set):
//
//     auto* foliage = new qzFastFoliage(level->sceneVariables);
//     foliage->Load(u"Terrain\\Foliage.QZF");    // a console line when it cannot
//     level->entityManager->AddEntity(foliage);
//
// Foliage file, little-endian: "QZF1"; the layer count (uint32, at most 8); for each layer its
// mask, shift and multiplier (uint16 each, then a zero uint16), its seed (int32), its effect's
// file name (uint16 length, then that many 8-bit characters), its vertices (uint32 count, at
// most 65,536, then 28 bytes each: position and normal as three floats, a colour as an
// A8R8G8B8 word), its indices (uint32 count, then uint16 each, every one naming a vertex) and
// its variants (uint32 count, then four int32 each: first index, index count, first vertex,
// vertex count, inside the layer's arrays); then the map as runs (uint32 count; each run its
// first cell and cell count, uint32 each, then one uint16 a cell). Cells outside every run are
// 0. A file whose counts exceed its bytes, or whose ranges leave its arrays, is refused whole.
//
// Main thread only; the layers' handles are the foliage's own.
#pragma once

#include "foundation/engine_class.h"
#include "foundation/math/matrix.h"
#include "foundation/math/quaternion.h"
#include "foundation/math/vector3.h"
#include "foundation/shared_string.h"
#include "scene/render_messages.h"
#include "video/shader_var_set.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class qzIndexBuffer;
class qzShaderInstance;
class qzVertexBuffer;
class qzVertexFormat;

// A layer as a foliage file describes it.
struct qzFoliageLayerData {
    uint16_t mask = 0;
    uint16_t shift = 0;
    uint16_t multiplier = 0;
    int32_t seed = 0;
    std::string shader;
    std::vector<uint8_t> vertices;  // 28 bytes a vertex
    std::vector<uint16_t> indices;
    std::vector<std::array<int32_t, 4>> variants;
};

struct qzFoliageFile {
    std::vector<qzFoliageLayerData> layers;
    // Runs of the map's first words: (first cell, words).
    std::vector<std::pair<uint32_t, std::vector<uint16_t>>> runs;
};

// False with the reason when the bytes are not a whole foliage file.
bool ReadFoliageFile(const uint8_t* bytes, size_t size, qzFoliageFile& file, std::string& error);
std::vector<uint8_t> EncodeFoliageFile(const qzFoliageFile& file);

// The hash of a cell key as a float in [2, 4).
float FoliageHash(int32_t key);
// The copies in a cell of first word `word` at (dx, dz) cells from the camera's cell.
uint16_t FoliageCopies(uint16_t word, uint16_t mask, uint16_t shift, uint16_t multiplier,
                       int32_t range, int32_t dx, int32_t dz);
// The reciprocal square root by the bit trick with two refining steps.
float FoliageReciprocalSqrt(float value);

class qzFastFoliage : public qzEntity {
    QZ_CLASS(qzFastFoliage, qzEntity, QZ_ON(qzMessages::qzRender, OnRender))
public:
    static constexpr int32_t kMaxLayers = 8;
    static constexpr int32_t kColumns = 2048;
    static constexpr int32_t kRows = 2048;
    static constexpr qzVector3 kExtent{16.0f, 4096.0f, 16.0f};

    struct Layer {
        Layer() = default;
        Layer(const Layer&) = delete;
        Layer& operator=(const Layer&) = delete;
        ~Layer();

        uint16_t mask = 0;
        uint16_t shift = 0;
        uint16_t multiplier = 0;
        int32_t seed = 0;
        std::unique_ptr<qzVertexBuffer> vertices;
        std::unique_ptr<qzIndexBuffer> indices;
        std::unique_ptr<qzVertexFormat> format;
        std::unique_ptr<qzShaderInstance> shader;
        std::vector<std::array<int32_t, 4>> variants;
        int32_t worldId = 0;
        // The places in the map of the cells whose first word has a bit under the mask, row by
        // row: no other cell can grow a copy, so a render walks only these.
        std::vector<uint32_t> cells;
    };

    explicit qzFastFoliage(qzShaderVarSet* sceneVariables);
    ~qzFastFoliage() override;

    // Reads the foliage file into the layers and the map; false (and a console line, and the
    // foliage left empty) when it is missing or refused.
    bool Load(const qzSharedString& path);
    // Makes the layers and the map from a file's contents (with a video device).
    void Build(const qzFoliageFile& file);

    void OnRender(qzRender* message);

    // What "FoliageRange" reads while it is not set.
    int32_t defaultRange = 0;

    int32_t LayerCount() const { return layerCount_; }
    Layer& LayerAt(int32_t index) { return layers_[index]; }
    // The map's first word of a cell.
    uint16_t Word(int32_t column, int32_t row) const;
    // How many copies the last render drew.
    int32_t DrawnCopies() const { return drawn_; }

private:
    // A cell of the map whose first word is not 0.
    struct Cell {
        uint32_t index;  // row * kColumns + column
        uint16_t word;
    };

    void RenderLayer(Layer& layer, const qzRender& message);

    qzShaderVarSet variables_;
    std::vector<Cell> map_;  // in cell order
    bool hasMap_ = false;    // false until built: nothing grows
    Layer layers_[kMaxLayers];
    int32_t layerCount_ = 0;
    int32_t drawn_ = 0;
};
