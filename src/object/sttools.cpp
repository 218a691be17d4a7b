#include "object/sttools.h"

namespace rv {

std::wstring MyLoadStr(HMODULE module, UINT id) {
    // Without a module LoadStringW would read the host executable's own table.
    if (!module) return {};
    wchar_t buffer[kMaxResourceString + 1] = {};
    LoadStringW(module, id, buffer, kMaxResourceString + 1);
    return buffer;
}

}  // namespace rv
