/*
 * Runs a test's checks directly on Windows, and under Wine with their results intercepted, so that
 * the outcome can be turned round. Failures found under Wine are joined into the message of one
 * skip result; no failure at all becomes a failure at the place of the mark.
 */
#include "support/known_gaps.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace rvtest {

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    // Wine's ntdll exports this function and that of Windows does not, so its presence is the
    // answer.
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

void TodoWine(const KnownGap& gap, const std::function<void()>& checks, std::source_location where) {
    if (!RunningUnderWine()) {
        checks();
        return;
    }
    testing::TestPartResultArray found;
    {
        // The block ends the interception before anything is reported below; otherwise the skip or
        // failure would land in `found` instead of the test. Results from other threads are not
        // intercepted.
        const testing::ScopedFakeTestPartResultReporter intercept(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &found);
        checks();
    }
    std::string failures;
    for (int i = 0; i < found.size(); ++i) {
        const testing::TestPartResult& part = found.GetTestPartResult(i);
        if (!part.failed()) continue;
        failures += std::string("\n  ") + (part.file_name() ? part.file_name() : "?") + ":" +
                    std::to_string(part.line_number()) + ": " + part.message();
    }
    const std::string gapName = std::string(gap.api) + ": " + gap.reason;
    if (failures.empty()) {
        ADD_FAILURE_AT(where.file_name(), int(where.line()))
            << "known Wine gap no longer met (" << gapName << "): what Windows answers holds; remove the mark";
        return;
    }
    // Recorded as a skip without leaving the test: what follows the mark
    // still runs and still counts.
    GTEST_MESSAGE_AT_(where.file_name(), int(where.line()), ("known Wine gap (" + gapName + ")" + failures).c_str(),
                      testing::TestPartResult::kSkip);
}

}  // namespace rvtest
