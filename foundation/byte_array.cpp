/*
 * Resizes byte buffers with a fill byte and writes them to a stream.
 */
#include "foundation/byte_array.h"

#include "foundation/output_stream.h"

#include <cstring>

void qzByteArray::ResizeFill(uint32_t n, uint8_t fill) {
    qzArray<uint8_t> kept;
    kept.Resize(std::min(count, n), data, 1);
    // Without this, Resize within the capacity would change only the count and fill nothing.
    Release();
    Resize(n, &fill, 0);
    if (kept.count > 0) {
        std::memcpy(data, kept.data, kept.count);
    }
}

void WriteByteArray(qzOutputStream& stream, const qzByteArray& array) {
    if (array.count > 0) {
        stream.WriteBlock(array.data, static_cast<int32_t>(array.count));
    }
}
