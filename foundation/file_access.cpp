/*
 * Hands whole-file requests to the platform layer under native paths; reads take the path as
 * given, while writes first put the folder from `WritePath` in front when one is set.
 */
#include "foundation/file_access.h"

#include "foundation/property_list.h"
#include "platform/file.h"

bool ReadEngineFile(const qzSharedString& path, std::vector<char>& bytes) {
    return qz::platform::ReadWholeFile(qz::platform::NativePath(path.CStr(), path.Length()), bytes);
}

bool WriteEngineFile(const qzSharedString& path, const void* data, size_t size) {
    qzSharedString full = path;
    const qzSharedString& writePath = g_Variables.Get(u"WritePath").Text();
    if (!writePath.IsEmpty()) {
        // With `WritePath` holding `Out`, the path `a.bin` is written as `Out\a.bin`.
        full = writePath.Concat(u"\\").Concat(path);
    }
    return qz::platform::WriteWholeFile(qz::platform::NativePath(full.CStr(), full.Length()), data,
                                        size);
}
