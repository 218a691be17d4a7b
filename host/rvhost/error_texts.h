// The texts rvhost puts into its messages for the platform's error codes.
#pragma once

#include <windows.h>

#include <string>

namespace rvhost {

// A yes-or-no answer of the module as the host reads it: "S_OK", "S_FALSE",
// or "failed" for any failure.
const char* AnswerText(HRESULT hr);

// "0x80004005".
std::wstring HrText(HRESULT hr);

// The system's own text for an error code (a Win32 error or an HRESULT),
// or "error N" where it has none.
std::wstring SystemMessage(DWORD code);

}  // namespace rvhost
