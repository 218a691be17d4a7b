#include "support/scratch_machine_hive.h"

#include "container/refused_classes.h"

#include <objbase.h>

#include <cwchar>

namespace rvtest {

const wchar_t* PlaceKey(CompatibilityPlace place) {
    return place == CompatibilityPlace::InternetExplorer
               ? L"SOFTWARE\\Microsoft\\Internet Explorer\\ActiveX Compatibility"
               : L"SOFTWARE\\Microsoft\\Office\\Common\\COM Compatibility";
}

const char* PlaceName(CompatibilityPlace place) {
    return place == CompatibilityPlace::InternetExplorer ? "ActiveX Compatibility" : "COM Compatibility";
}

// The process ID in the name keeps test processes that run at the same time apart. A failed step
// returns early with m_redirected still false, so HKEY_LOCAL_MACHINE stays the real one.
ScratchMachineHive::ScratchMachineHive()
    : m_rootName(L"Software\\rvtest_machine_" + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, m_rootName.c_str());  // what an earlier run left
    const std::wstring machine = m_rootName + L"\\machine";
    if (RegCreateKeyExW(HKEY_CURRENT_USER, machine.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        m_machine.Put(), nullptr) != ERROR_SUCCESS)
        return;
    rv::UniqueHkey software;
    if (RegCreateKeyExW(m_machine.Get(), L"SOFTWARE", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        software.Put(), nullptr) != ERROR_SUCCESS)
        return;
    // Redirected last, once the key and its SOFTWARE subkey exist, so no lookup meets a half-built
    // hive.
    m_redirected = RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine.Get()) == ERROR_SUCCESS;
}

ScratchMachineHive::~ScratchMachineHive() {
    // The redirection ends first, so that nothing in the process still reads the scratch tree as
    // the machine hive while it is closed and deleted.
    if (m_redirected) RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    m_machine.Reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, m_rootName.c_str());
}

std::wstring ClassKey(CompatibilityPlace place, REFCLSID clsid) {
    // The text of a GUID with its braces takes 38 characters and a terminator, so 40 are enough.
    wchar_t guid[40] = {};
    StringFromGUID2(clsid, guid, 40);
    return std::wstring(PlaceKey(place)) + L"\\" + guid;
}

LSTATUS ScratchMachineHive::WriteFlags(CompatibilityPlace place, REFCLSID clsid, DWORD type, const void* data,
                                       DWORD size) {
    rv::UniqueHkey key;
    // Creates the missing keys along the path as well. They must be volatile, since the registry
    // refuses a lasting key under a volatile parent.
    LSTATUS status = RegCreateKeyExW(m_machine.Get(), ClassKey(place, clsid).c_str(), 0, nullptr,
                                     REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, key.Put(), nullptr);
    if (status == ERROR_SUCCESS)
        status = RegSetValueExW(key.Get(), L"Compatibility Flags", 0, type, static_cast<const BYTE*>(data), size);
    return status;
}

LSTATUS ScratchMachineHive::SetFlags(CompatibilityPlace place, REFCLSID clsid, DWORD flags) {
    // The write is the argument, so it is done before Seen starts to wait.
    return Seen(SetFlagsUnseen(place, clsid, flags));
}

LSTATUS ScratchMachineHive::SetFlagsUnseen(CompatibilityPlace place, REFCLSID clsid, DWORD flags) {
    // Returns without waiting, so the module may go on answering from its last check for a while.
    return WriteFlags(place, clsid, REG_DWORD, &flags, sizeof flags);
}

LSTATUS ScratchMachineHive::SetFlagsText(CompatibilityPlace place, REFCLSID clsid, const wchar_t* text) {
    // The size is in bytes and includes the terminator: "abc" gives 8.
    return Seen(WriteFlags(place, clsid, REG_SZ, text, DWORD((std::wcslen(text) + 1) * sizeof(wchar_t))));
}

LSTATUS ScratchMachineHive::RemoveClass(CompatibilityPlace place, REFCLSID clsid) {
    // RegDeleteKeyW removes the key with its values but refuses one that has subkeys; RemovePlace
    // deletes a whole tree instead.
    return Seen(RegDeleteKeyW(m_machine.Get(), ClassKey(place, clsid).c_str()));
}

LSTATUS ScratchMachineHive::RemovePlace(CompatibilityPlace place) {
    return Seen(RegDeleteTreeW(m_machine.Get(), PlaceKey(place)));
}

void WaitOutClassRecheck() {
    // Counted in the module's own clock, which may move in steps of several
    // milliseconds: the module's last check came before this change, so once
    // more than the recheck time has passed since now, its next lookup asks.
    const ULONGLONG changedAt = GetTickCount64();
    while (GetTickCount64() - changedAt <= rv::kClassRefusalRecheckMs) Sleep(5);
}

LSTATUS ScratchMachineHive::Seen(LSTATUS status) {
    WaitOutClassRecheck();
    return status;
}

}  // namespace rvtest
