// rvhost's command line: a command, its files and its options.
#pragma once

#include <string>
#include <vector>

namespace rvhost {

enum class Command { Help, Describe, Render, Save, Load, Inspect, Design, Hit };

struct CommandLine {
    Command command = Command::Help;
    std::vector<std::wstring> files;  // the command's operands
    std::wstring out;                 // --out
    std::wstring project;             // --project
    int width = 800;                  // --size WxH
    int height = 600;
    bool stretch = false;             // --stretch
    int destination = 1;              // --dest
    bool quiet = false;               // --quiet: no progress on stderr
};

// Parses argv[1..]; false with a message in *error for a bad command line.
bool ParseCommandLine(int argc, wchar_t** argv, CommandLine* line, std::wstring* error);

extern const char kUsage[];

}  // namespace rvhost
