// A testing aid: the current user's registry redirected to a scratch key,
// so that rvhost under test writes nothing to the user's own hive (the
// module keeps, for one, the configuration dialog's recent files there).
//
// When the environment variable RVHOST_USER_HIVE names a key below the real
// HKEY_CURRENT_USER (e.g. "Software\rvtest_rvhost_123"), rvhost makes that
// key if it is missing and, before it loads the module, takes it as
// HKEY_CURRENT_USER for the whole process (RegOverridePredefKey). Whoever
// set the variable removes the key afterwards. The user's printers (the
// devices and printer ports a device context is found by) are copied into it
// first, so that printing sees the printers the user has.
#pragma once

#include "common/holders.h"

#include <string>

namespace rvhost {

inline constexpr wchar_t kUserHiveVariable[] = L"RVHOST_USER_HIVE";

class UserHiveRedirection {
public:
    UserHiveRedirection() = default;
    UserHiveRedirection(const UserHiveRedirection&) = delete;
    UserHiveRedirection& operator=(const UserHiveRedirection&) = delete;
    ~UserHiveRedirection();

    // Redirects the hive when the variable is set; true when it is not set.
    // false with a message in *error when the key cannot be had or the
    // redirection fails: rvhost then stops rather than write to the real hive.
    bool Apply(std::wstring* error);

private:
    rv::UniqueHkey m_scratch;
    bool m_redirected = false;
};

}  // namespace rvhost
