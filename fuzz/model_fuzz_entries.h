// The entry point that feeds arbitrary bytes to the model file reader, for the unit tests'
// mutated-file run and the libFuzzer target. Whatever the reader takes must write back to bytes
// that read again to the same bytes, export or say why not, and merge into a model that still
// writes; a reader or writer that breaks this aborts.
#pragma once

#include "foundation/memory_stream.h"
#include "model/model_file.h"

#include <cstdlib>
#include <vector>

namespace model_fuzz {

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

inline void ModelFile(const uint8_t* data, size_t size) {
    qzMemoryInputStream stream(data, static_cast<int32_t>(size), u"fuzz.QZM");
    qzModelFile model(u"fuzz.QZM");
    if (!model.Read(stream, u"fuzz.QZM")) {
        Check(model.vertexGroups.empty() && model.parts.empty());
        return;
    }
    const std::vector<uint8_t> bytes = model.ToBytes();
    Check(!bytes.empty());
    qzMemoryInputStream again(bytes.data(), static_cast<int32_t>(bytes.size()));
    qzModelFile copy;
    Check(copy.Read(again, u"copy"));
    Check(copy.ToBytes() == bytes);
    qzSharedString problem;
    const std::vector<uint8_t> exported = model.ExportWiiBytes(problem);
    Check(exported.empty() != problem.IsEmpty());
    if (!model.vertexGroups.empty()) {
        Check(model.MergeVertexGroups());
        Check(model.vertexGroups.size() == 1 && !model.ToBytes().empty());
    }
}

}  // namespace model_fuzz
