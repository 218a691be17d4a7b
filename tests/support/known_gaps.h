// Places where Wine is known to answer otherwise than Windows, marked where a
// test meets them, in the manner of Wine's own todo_wine: the test states what
// Windows answers, and the mark says which gap of Wine keeps it from holding.
//
//     rvtest::TodoWine(rvtest::kWideInsertDialogStub, [&] {
//         EXPECT_EQ(UINT(OLEUI_OK), result);
//     });
//
// On Windows the checks count as they are. Under Wine a check that fails is
// the gap: it does not fail the test, which is reported as skipped with the
// gap and what the checks found (a line "known Wine gap" in the output, which
// scripts/test.sh lists after the run). A gap whose checks all pass under Wine
// fails the test: Wine has mended it, and the mark is to go.
#pragma once

#include <functional>
#include <source_location>

namespace rvtest {

struct KnownGap {
    const char* api;     // what falls short
    const char* reason;  // how it falls short
};

inline constexpr KnownGap kWideInsertDialogStub{
    "OleUIInsertObjectW", "a stub in Wine 8: returns 0 at once, shows no dialog and sets no choice"};
inline constexpr KnownGap kNoLinkToFile{"OleCreateLinkToFile", "not implemented in Wine 8: answers E_NOTIMPL"};
inline constexpr KnownGap kNoDrawPresentation{
    "OleCreateFromFile with OLERENDER_DRAW",
    "Wine 8 gives the object no cache entry: without its server Draw answers OLE_E_BLANK"};
inline constexpr KnownGap kSpoolFileOfEachProcess{
    "StartDocPrinterW", "Wine 8 numbers each process's print jobs from 1 and names the spool file after the job: the "
                        "first documents of two programs at once both go to spool\\PRINTERS\\00001.SPL"};

// True in a process that runs under Wine.
bool RunningUnderWine();

// Runs `checks`, the assertions of what Windows answers, with `gap` marked
// as above.
void TodoWine(const KnownGap& gap, const std::function<void()>& checks,
              std::source_location where = std::source_location::current());

}  // namespace rvtest
