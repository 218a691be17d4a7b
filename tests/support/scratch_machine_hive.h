// The local machine's hive redirected to a scratch key of the test's own, in
// which the compatibility flags that kill a class are set and removed.
#pragma once

#include <windows.h>

#include "common/holders.h"

#include <string>

namespace rvtest {

// The two keys under which the system keeps a class's compatibility flags,
// one subkey per class named by its GUID.
enum class CompatibilityPlace { InternetExplorer, Office };
inline constexpr CompatibilityPlace kCompatibilityPlaces[] = {CompatibilityPlace::InternetExplorer,
                                                              CompatibilityPlace::Office};
inline constexpr DWORD kKillFlag = 0x400;
const char* PlaceName(CompatibilityPlace place);
// The place's key below the local machine's hive.
const wchar_t* PlaceKey(CompatibilityPlace place);
// The class's key below the local machine's hive.
std::wstring ClassKey(CompatibilityPlace place, REFCLSID clsid);

// For the holder's lifetime HKEY_LOCAL_MACHINE of this process is a volatile
// scratch key of the current user's hive (RegOverridePredefKey), holding an
// empty "SOFTWARE" at first. The scratch is named after the process, so that
// test programs running at once do not meet.
//
// The module watches the hive as it was mapped when its first lookup was
// made: make the holder before that lookup (before the module is loaded, or
// with rv::ForgetClassRefusals where the module's code is linked in), and end
// it after the module has gone.
// Returns once the module's next lookup of a class answers a registry change
// made just before (a kill flag, or a class's registration).
void WaitOutClassRecheck();

class ScratchMachineHive {
public:
    ScratchMachineHive();
    ScratchMachineHive(const ScratchMachineHive&) = delete;
    ScratchMachineHive& operator=(const ScratchMachineHive&) = delete;
    ~ScratchMachineHive();

    bool Redirected() const { return m_redirected; }

    // Each change returns once the module's next lookup answers it: the
    // module asks whether the keys changed at most every
    // rv::kClassRefusalRecheckMs.
    //
    // Writes the class's "Compatibility Flags" as a REG_DWORD, making the
    // keys on the way as needed.
    LSTATUS SetFlags(CompatibilityPlace place, REFCLSID clsid, DWORD flags);
    // The same, returning at once: a lookup within the recheck time may
    // still give the answer kept before.
    LSTATUS SetFlagsUnseen(CompatibilityPlace place, REFCLSID clsid, DWORD flags);
    // Writes the flags as text (a value of a type other than a number).
    LSTATUS SetFlagsText(CompatibilityPlace place, REFCLSID clsid, const wchar_t* text);
    // Removes the class's key from the place.
    LSTATUS RemoveClass(CompatibilityPlace place, REFCLSID clsid);
    // Removes the place's key, with every class below it.
    LSTATUS RemovePlace(CompatibilityPlace place);

private:
    // Waits out the module's recheck time; returns `status`.
    static LSTATUS Seen(LSTATUS status);
    LSTATUS WriteFlags(CompatibilityPlace place, REFCLSID clsid, DWORD type, const void* data, DWORD size);

    std::wstring m_rootName;
    rv::UniqueHkey m_machine;
    bool m_redirected = false;
};

}  // namespace rvtest
