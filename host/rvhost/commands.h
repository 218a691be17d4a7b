// The rvhost commands. Each prints what it did, or a message on stderr, and
// returns the process's exit code: 0 done, 1 the input could not be used.
#pragma once

#include "rvhost/command_line.h"

namespace rvhost {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
// design: the user cancelled the dialog; the project is unchanged.
inline constexpr int kExitCancelled = 3;

int RunRender(const CommandLine& line);
int RunSave(const CommandLine& line);
int RunLoad(const CommandLine& line);
int RunInspect(const CommandLine& line);
// argv[0] is the command; the rest are describe's own options.
int RunDescribe(int argc, wchar_t** argv);
// design and hit read their own options the same way.
int RunDesign(int argc, wchar_t** argv);
int RunHit(int argc, wchar_t** argv);

}  // namespace rvhost
