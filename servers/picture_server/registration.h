// What DllRegisterServer writes under HKEY_CLASSES_ROOT and DllUnregisterServer
// removes again: the class, its ProgIDs and the file extensions it embeds.
#pragma once

#include <windows.h>

namespace picture_server {

HRESULT RegisterServer(const wchar_t* dllPath);
HRESULT UnregisterServer();

}  // namespace picture_server
