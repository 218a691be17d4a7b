/*
 * Converts the wide message to UTF-8 and returns the code for failure.
 */
#include "rvhost/exit_codes.h"

#include <cstdio>

#include "common/text_conversions.h"

namespace rvhost {

int FailWith(const std::wstring& message) {
    std::fprintf(stderr, "rvhost: %s\n", rv::ToUtf8(message).c_str());
    return kExitFailed;
}

}  // namespace rvhost
