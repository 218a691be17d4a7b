// Why no object was made of a file: the answer of the file's OLE server.
#pragma once

#include <windows.h>

#include <string>

namespace rvhost {

// The reason, as it follows "cannot embed FILE: ". The module keeps the
// server's answer to itself (a host learns only that no content came), so
// the file's server is asked again here, the way the module asked it.
std::wstring EmbedRefusal(const std::wstring& path);

}  // namespace rvhost
