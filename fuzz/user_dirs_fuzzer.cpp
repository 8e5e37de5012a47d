// The user-dirs file (where the documents folder is) of any content: no crash, hang or leak,
// and a folder found is absolute.
#include "platform/os/user_folders.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string folder = qz::platform::DocumentsFromUserDirsText(text, "/home/fuzz");
    if (!folder.empty() && folder.front() != '/') {
        std::abort();
    }
    return 0;
}
