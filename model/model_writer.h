// The model file's writer, one for both byte orders: the model file (model/model_file.h) is
// written little-endian, the display-list export of the model tools (model/tools/
// model_export.cpp) big-endian, with the same header, materials, part records, nodes, helpers
// and helper groups. Each section is written here once; the two layouts differ only in their
// vertex data and in what the first word of a part's batch names.
//
//     qzMemoryOutputStream out;
//     qzModelWriter writer(out, qzModelWriter::kBigEndian);
//     writer.Header();
//     writer.Materials(model.materials);
//
// Texts are a 32-bit character count and the low byte of each character; floats are swapped
// with the integers. Single bytes and raw vertex bytes are written as they are.
#pragma once

#include "foundation/output_stream.h"
#include "model/model_file.h"

#include <cstdint>
#include <span>
#include <vector>

class qzModelWriter {
public:
    enum ByteOrder { kLittleEndian, kBigEndian };

    qzModelWriter(qzOutputStream& out, ByteOrder order) : out_(out), big_(order == kBigEndian) {}

    void U8(uint8_t value) { out_.WriteU8(value); }
    void U16(uint16_t value) { big_ ? out_.WriteU16BE(value) : out_.WriteU16(value); }
    void U32(uint32_t value) { big_ ? out_.WriteU32BE(value) : out_.WriteU32(value); }
    void Float(float value) { big_ ? out_.WriteFloatBE(value) : out_.WriteFloat(value); }
    void Text(const qzSharedString& text) {
        big_ ? out_.WriteStringBE(text) : out_.WriteString(text);
    }
    void Bytes(const void* data, size_t size) { out_.Write(data, static_cast<int32_t>(size)); }
    void Vector(const qzVector3& v);
    void Rotation(const qzQuaternion& q);

    // "QZ2", a word 0, version 3, subversion 4, a word 0 and the empty properties text.
    void Header();
    // The element count and the elements of a vertex group.
    void Elements(std::span<const qzVertexElement> elements);
    void Materials(const std::vector<qzModelMaterial>& materials);
    // A part's box (centre and half extents of the bounds), its properties text and its batch
    // count; the batches follow with `Batch`.
    void PartHead(const qzVector3& minimum, const qzVector3& maximum, const qzModelPart& part);
    // A batch whose first word is `first`: the vertex group in the model file, the display
    // batch in the export.
    void Batch(uint32_t first, const qzModelBatch& batch);
    // The nodes, the helpers and the helper groups.
    void NodesAndHelpers(const qzModelFile& model);

private:
    qzOutputStream& out_;
    bool big_;
};
