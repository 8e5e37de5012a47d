// The mesh file reader on arbitrary bytes, without a device: no crash, hang or leak, and every
// node names an existing part.
#include "foundation/memory_stream.h"
#include "model/mesh/mesh_data.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) {
        return 0;
    }
    qzMemoryInputStream in(data, static_cast<int32_t>(size));
    auto mesh = qzStaticMeshData::LoadFromStream(in, u"Fuzz.QZM", u"");
    for (const qzMeshNode& node : mesh->nodes) {
        if (static_cast<size_t>(node.part) >= mesh->parts.size()) {
            std::abort();
        }
    }
    return 0;
}
