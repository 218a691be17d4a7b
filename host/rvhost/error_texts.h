// The texts rvhost puts into its messages for the platform's error codes.
#pragma once

#include <windows.h>

#include <string>

namespace rvhost {

// "0x80004005".
std::wstring HrText(HRESULT hr);

// The system's own text for an error code (a Win32 error or an HRESULT),
// or "error N" where it has none.
std::wstring SystemMessage(DWORD code);

}  // namespace rvhost
