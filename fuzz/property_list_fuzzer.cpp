// Property-list files (configuration scripts) of any content, as 8-bit text: no crash, hang or
// leak, and every value read can be asked for. Includes would name files of the mounted
// sources; the data folder (the working folder) is taken away, so none are read.
#include "foundation/file_system.h"
#include "foundation/property_list.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool unmounted = [] {
        UnmountFileSystem(&DataFolderFileSystem());
        return true;
    }();
    (void)unmounted;
    const qzSharedString text = qzSharedString::FromNarrowBytes(
        reinterpret_cast<const char*>(data), static_cast<int32_t>(size > 1 << 20 ? 1 << 20 : size));
    qzPropertyList list;
    ParseConfigText(text, u"Fuzz\\", &list);
    list.ForEach([](const qzSharedString& key, const qzVariable& variable) {
        (void)key;
        (void)variable.Text();
    });
    return 0;
}
