// rvhost: does with the OLE container module what the report engine does.
// See `rvhost --help`.
#include <windows.h>

#include <cstdio>

#include <common/text_conversions.h>

#include "rvhost/commands.h"
#include "rvhost/user_hive.h"

int wmain(int argc, wchar_t** argv) {
    rvhost::CommandLine line;
    std::wstring error;
    if (!rvhost::ParseCommandLine(argc, argv, &line, &error)) {
        // One line of what is wrong, not the whole help.
        std::fprintf(stderr, "rvhost: %s\ntry 'rvhost --help'\n", rv::ToUtf8(error).c_str());
        return rvhost::kExitUsage;
    }
    // Help and versions touch nothing of the system's.
    if (line.command == rvhost::Command::Help) {
        std::fputs(rvhost::HelpText(line.helpFor).c_str(), stdout);
        return rvhost::kExitDone;
    }
    if (line.command == rvhost::Command::Version) return rvhost::RunVersion(line);
    rvhost::UserHiveRedirection userHive;
    if (!userHive.Apply(&error)) return rvhost::FailWith(error);
    switch (line.command) {
        case rvhost::Command::Help:
        case rvhost::Command::Version: break;
        case rvhost::Command::Describe: return rvhost::RunDescribe(line);
        case rvhost::Command::Render: return rvhost::RunRender(line);
        case rvhost::Command::Save: return rvhost::RunSave(line);
        case rvhost::Command::Load: return rvhost::RunLoad(line);
        case rvhost::Command::Inspect: return rvhost::RunInspect(line);
        case rvhost::Command::Design: return rvhost::RunDesign(line);
        case rvhost::Command::Hit: return rvhost::RunHit(line);
        case rvhost::Command::Print: return rvhost::RunPrint(line);
        case rvhost::Command::SetupPrinter: return rvhost::RunSetupPrinter(line);
    }
    return rvhost::kExitUsage;
}
