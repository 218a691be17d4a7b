// The rvhost commands. Each prints what it did, or a message on stderr, and
// returns the process's exit code (exit_codes.h).
#pragma once

#include "rvhost/command_line.h"
#include "rvhost/exit_codes.h"

namespace rvhost {

int RunRender(const CommandLine& line);
int RunSave(const CommandLine& line);
int RunLoad(const CommandLine& line);
int RunInspect(const CommandLine& line);
int RunDescribe(const CommandLine& line);
int RunDesign(const CommandLine& line);
int RunHit(const CommandLine& line);
int RunPrint(const CommandLine& line);
int RunSetupPrinter(const CommandLine& line);
int RunVersion(const CommandLine& line);

}  // namespace rvhost
