#include "foundation/file_system.h"

#include "foundation/disk_stream.h"
#include "foundation/null_stream.h"

std::unique_ptr<qzInputStream> OpenFile(const qzSharedString& name) {
    auto disk = std::make_unique<qzDiskInputStream>(name);
    if (disk->IsOpen()) {
        return disk;
    }
    return std::make_unique<qzNullInputStream>(name);
}

std::unique_ptr<qzOutputStream> OpenFileForWrite(const qzSharedString& name, int32_t flags) {
    // The folder source answers every write, even one whose file could not be created.
    return std::make_unique<qzDiskOutputStream>(name);
}
