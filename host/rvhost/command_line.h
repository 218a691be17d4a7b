// rvhost's command line: a command, its operands and its options, read by
// one parser from a table of what each command takes and needs.
#pragma once

#include <windows.h>

#include "rvhost/printer_device.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace rvhost {

enum class Command { Help, Version, Describe, Render, Save, Load, Inspect, Design, Hit, Print, SetupPrinter };

struct CommandLine {
    Command command = Command::Help;
    std::wstring helpFor;                // help's COMMAND; empty: the whole help
    std::vector<std::wstring> operands;  // files, a project, hit's point
    std::wstring out;                    // --out
    std::wstring emf;                    // render's --emf: the printed page as an enhanced metafile
    std::wstring project;                // --project
    int width = 800;                     // --size WxH
    int height = 600;
    bool sizeGiven = false;              // --size was given
    bool stretch = false;                // --stretch
    int destination = 1;                 // --dest
    bool quiet = false;                  // --quiet: no progress on stderr
    int index = 0;                       // --index, 1-based; 0 when not given
    std::optional<RECT> rect;            // --rect L,T,R,B
    int catchWidth = 0;                  // --catch
    POINT point{};                       // hit's X Y
    std::vector<std::pair<std::wstring, std::wstring>> variables;  // describe's --set NAME=VALUE
    std::optional<std::wstring> formula;                           // describe's --formula
    std::wstring printer;                // --printer, setup-printer's --name; empty: the default
    int dpi = 300;                       // --dpi
    Paper paper = Paper::A4;             // --paper
    int perPage = 1;                     // --per-page
    bool printSettingsGiven = false;     // any of --printer, --dpi, --paper
};

// Parses argv[1..]; false with a message in *error for a bad command line.
bool ParseCommandLine(int argc, wchar_t** argv, CommandLine* line, std::wstring* error);

// The help of one command (usage, its options), or with an empty name the
// whole help (every command, every option, the exit codes).
std::string HelpText(const std::wstring& command);

}  // namespace rvhost
