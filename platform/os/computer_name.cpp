/*
 * Turns the host's reported name into engine text.
 */
#include "platform/os/computer_name.h"

#include <unistd.h>

namespace qz::platform {

std::u16string ComputerName() {
    char buffer[1024] = {};
    if (gethostname(buffer, sizeof(buffer) - 1) != 0) {
        return {};
    }
    std::u16string name;
    for (const char* p = buffer; *p != 0; ++p) {
        // Going through unsigned char turns byte 0xE9 into 0x00E9, not a sign-extended 0xFFE9.
        name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    }
    return name;
}

}  // namespace qz::platform
