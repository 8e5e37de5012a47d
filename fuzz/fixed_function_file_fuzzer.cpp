// The fixed-function program reader on arbitrary bytes: no crash, hang or leak, whatever the
// XML holds, read as a vertex and as a pixel program.
#include "video/d3d9/fixed_function_program.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    qzFixedVertexProgram vertex(nullptr, u"fuzz.QZLS");
    vertex.Read(text, size);
    qzFixedPixelProgram pixel(nullptr, u"fuzz.QZLS");
    pixel.Read(text, size);
    pixel.Valid(8, 8);
    return 0;
}
