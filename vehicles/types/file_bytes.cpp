/*
 * Moves whole files between the file system streams and byte vectors.
 */
#include "vehicles/types/file_bytes.h"

#include "foundation/console.h"
#include "foundation/file_system.h"

bool ReadVehicleFile(const qzSharedString& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::unique_ptr<qzInputStream> in = OpenFile(path);
    const int32_t size = in->Size();
    if (size < 0) {
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    const int32_t read = size > 0 ? in->Read(bytes.data(), size) : 0;
    // Keeps only the bytes received: if 60 of 100 arrive, the vector holds 60 and the result is
    // still true.
    bytes.resize(static_cast<size_t>(read > 0 ? read : 0));
    return true;
}

bool WriteVehicleFile(const qzSharedString& path, const std::vector<uint8_t>& bytes) {
    std::unique_ptr<qzOutputStream> out = OpenFileForWrite(path, -1);
    const int32_t size = static_cast<int32_t>(bytes.size());
    // The flush is tried only after a full write, and its failure counts as a failed write too.
    if (out->Write(bytes.data(), size) != size || out->Flush() == -1) {
        ConsolePrintf(&g_Console, "Failed writing %ls", path.CStr());
        return false;
    }
    return true;
}
