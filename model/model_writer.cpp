/*
 * Lays a model out section by section on the output stream, through small typed writers that pick
 * the byte order. Each method appends at once and nothing goes back to patch earlier bytes, so
 * counts come before their items and the order of calls is the layout of the file.
 */
#include "model/model_writer.h"

void qzModelWriter::Vector(const qzVector3& v) {
    Float(v.x);
    Float(v.y);
    Float(v.z);
}

void qzModelWriter::Rotation(const qzQuaternion& q) {
    Float(q.x);
    Float(q.y);
    Float(q.z);
    Float(q.w);
}

void qzModelWriter::Header() {
    // The size of 3 keeps the literal's terminating zero out of the stream.
    Bytes("QZ2", 3);
    for (uint32_t word : {0u, 3u, 4u, 0u}) {
        U32(word);
    }
    Text(u"");
}

void qzModelWriter::Elements(std::span<const qzVertexElement> elements) {
    // Each element takes 8 bytes (2 + 2 + 1 + 1 + 1 + 1); only the two 16-bit fields depend on the
    // byte order.
    U32(static_cast<uint32_t>(elements.size()));
    for (const qzVertexElement& element : elements) {
        U16(element.stream);
        U16(element.offset);
        U8(element.type);
        U8(element.method);
        U8(element.usage);
        U8(element.usageIndex);
    }
}

void qzModelWriter::Materials(const std::vector<qzModelMaterial>& materials) {
    U32(static_cast<uint32_t>(materials.size()));
    for (const qzModelMaterial& material : materials) {
        Text(material.effectName);
        U32(static_cast<uint32_t>(material.parameters.size()));
        for (const qzNamedEntry& parameter : material.parameters) {
            Text(parameter.name);
            U32(static_cast<uint32_t>(parameter.kind));
            // The same count is the length prefix and the number of bytes copied, so an empty
            // block is just a count of 0.
            U32(parameter.data.count);
            Bytes(parameter.data.data, parameter.data.count);
        }
    }
}

void qzModelWriter::PartHead(const qzVector3& minimum, const qzVector3& maximum,
                             const qzModelPart& part) {
    // Bounds of -1 to 3 on an axis give centre 1 and half extent 2.
    const qzVector3 centre((minimum.x + maximum.x) / 2, (minimum.y + maximum.y) / 2,
                           (minimum.z + maximum.z) / 2);
    Vector(centre);
    Vector(qzVector3(maximum.x - centre.x, maximum.y - centre.y, maximum.z - centre.z));
    Text(part.properties);
    // The count is fixed before any batch is written, so the caller must follow with exactly that
    // many `Batch` calls.
    U32(static_cast<uint32_t>(part.batches.size()));
}

void qzModelWriter::Batch(uint32_t first, const qzModelBatch& batch) {
    U32(first);
    U32(batch.material);
    U32(batch.vertexStart);
    U32(batch.vertexCount);
    U32(batch.indexStart);
    U32(batch.indexCount);
}

void qzModelWriter::NodesAndHelpers(const qzModelFile& model) {
    U32(static_cast<uint32_t>(model.nodes.size()));
    for (const qzModelNode& node : model.nodes) {
        Text(node.name);
        Vector(node.position);
        Rotation(node.rotation);
        Vector(node.third);
        // A constant word between the vector and the properties text; without it every later field
        // would shift by four bytes.
        U32(0);
        Text(node.properties);
        U32(static_cast<uint32_t>(node.part));
        U32(static_cast<uint32_t>(node.secondValue));
    }

    U32(static_cast<uint32_t>(model.helpers.size()));
    for (const qzModelHelper& helper : model.helpers) {
        Text(helper.name);
        Vector(helper.first);
        Vector(helper.second);
    }

    U32(static_cast<uint32_t>(model.helperGroups.size()));
    for (const std::vector<uint32_t>& group : model.helperGroups) {
        U32(static_cast<uint32_t>(group.size()));
        for (uint32_t helper : group) {
            U32(helper);
        }
    }
}
