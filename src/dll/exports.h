// The two exports, under the names the host looks up (see the .def file).
#pragma once

#include <windows.h>

extern "C" HRESULT WINAPI RvDllGetClassObject(const CLSID* rclsid, const IID* riid, void** ppv);
extern "C" HRESULT WINAPI RvDllCanUnloadNow();
