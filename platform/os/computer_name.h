// The machine's network name, as other players see a hosted game named by default.
//
//     std::u16string name = qz::platform::ComputerName();   // empty when the system has none
//
// The name is the host name the system reports, each byte widened to one UTF-16 unit (host
// names are ASCII), cut at 1,023 characters.
#pragma once

#include <string>

namespace qz::platform {

std::u16string ComputerName();

}  // namespace qz::platform
