// Why no object was made of a file or of a stored object: the module's own
// check of the class (killed, or no OLE object class), else the answer of
// the file's OLE server.
#pragma once

#include <windows.h>

#include <string>

namespace rvhost {

// The reason, as it follows "cannot embed FILE: ". The module keeps the
// server's answer to itself (a host learns only that no content came), so a
// file whose class the module's check allows is given to its server again
// here, the way the module gave it; a refused class is never made.
std::wstring EmbedRefusal(const std::wstring& path);

// Why the module made no object of the stored object `stream` (what an
// object's GetParameters wrote): its block's class is refused. Empty when
// the block names no class or its class may be made.
std::wstring StoredObjectRefusal(const std::string& stream);

}  // namespace rvhost
