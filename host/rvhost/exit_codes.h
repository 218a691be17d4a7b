// rvhost's exit codes, and the one way a command fails with a message.
#pragma once

#include <string>

namespace rvhost {

inline constexpr int kExitDone = 0;
// The input could not be used.
inline constexpr int kExitFailed = 1;
// A bad command line.
inline constexpr int kExitUsage = 2;
// design: the user cancelled the dialog; the project is unchanged.
inline constexpr int kExitCancelled = 3;
// print: the document was written, but some objects did not print.
inline constexpr int kExitPartlyPrinted = 4;

// Prints "rvhost: MESSAGE" on stderr; kExitFailed.
int FailWith(const std::wstring& message);

}  // namespace rvhost
