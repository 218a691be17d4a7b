// What `rvhost inspect` prints of one stored object: its record field by
// field and its embedded block's header and stored class.
#pragma once

#include <string>

namespace rvhost {

void PrintStoredObject(const std::string& stream);

}  // namespace rvhost
