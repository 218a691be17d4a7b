// rvhost: does with the OLE container module what the report engine does.
// See `rvhost --help`.
#include <windows.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <vector>

#include "common/text_conversions.h"

#include "rvhost/commands.h"
#include "rvhost/output_files.h"
#include "rvhost/user_hive.h"

namespace {

// The files the command writes, each to be checked before it does any work.
std::vector<std::wstring> OutputsOf(const rvhost::CommandLine& line) {
    std::vector<std::wstring> outputs;
    switch (line.command) {
        case rvhost::Command::Render: outputs = {line.out, line.emf}; break;
        case rvhost::Command::Load:
        case rvhost::Command::Print: outputs = {line.out}; break;
        case rvhost::Command::Save:
        case rvhost::Command::Design: outputs = {line.project}; break;
        default: break;
    }
    std::erase_if(outputs, [](const std::wstring& path) { return path.empty(); });
    return outputs;
}

int RunCommand(const rvhost::CommandLine& line) {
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

}  // namespace

int wmain(int argc, wchar_t** argv) {
    // DLLs come from the system's folders and rvhost's own from here on,
    // never from the current folder; the module is loaded with its own folder
    // added (ExtensionModule), so the maker's libraries beside it are found.
    if (!SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
        return rvhost::FailWith(L"cannot keep the current folder out of the DLL search");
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
    for (const auto& output : OutputsOf(line))
        if (!rvhost::CheckOutputTarget(output, &error)) return rvhost::FailWith(error);
    rvhost::UserHiveRedirection userHive;
    if (!userHive.Apply(&error)) return rvhost::FailWith(error);
    // Whatever a command holds in memory (a picture, an object's stream)
    // may not fit, above all in a 32-bit process: that ends the command with
    // a message and a failure, never a crash. Temporary outputs are removed
    // by their holders as the stack unwinds.
    try {
        return RunCommand(line);
    } catch (const std::bad_alloc&) {
        return rvhost::FailWith(L"there is not enough memory for this command");
    } catch (const std::length_error&) {
        return rvhost::FailWith(L"there is not enough memory for this command");
    }
}
