#include "rvhost/command_line.h"

#include <cwchar>

namespace rvhost {

const char kUsage[] =
    "usage:\n"
    "  rvhost render FILE --out PAGE.png [--size WxH] [--stretch] [--dest 0|1|2]\n"
    "      embeds FILE in a new OLE container object and draws it into a page\n"
    "  rvhost save FILE... --project PROJECT [--quiet]\n"
    "      embeds each FILE in an object of its own and stores the objects\n"
    "  rvhost load PROJECT --out PAGE.png [--size WxH] [--dest 0|1|2] [--quiet]\n"
    "      loads the stored objects and draws them side by side into a page\n"
    "  rvhost inspect PROJECT\n"
    "      prints each stored object's record and embedded block\n"
    "  rvhost describe [--set NAME=VALUE]... [--formula TEXT] [MODULE [RESOURCES]]\n"
    "      prints what a new report object tells about itself\n"
    "  rvhost design FILE --project PROJECT\n"
    "  rvhost design --project PROJECT [--index N]\n"
    "      opens the configuration dialog for a new object showing FILE, or for\n"
    "      object N (default 1) of PROJECT; OK stores the object in PROJECT, Cancel\n"
    "      leaves it as it was and exits with 3 (needs a display)\n"
    "  rvhost hit --project PROJECT X Y [--index N] [--rect L,T,R,B] [--catch C]\n"
    "      draws object N into its frame (the one load gives it, or --rect) and\n"
    "      prints the answers of InObject, OnObject and OnMouseMove for the point\n"
    "  rvhost --help\n"
    "\n"
    "  --size WxH   page size in pixels, 1 to 10000 each (default 800x600)\n"
    "  --stretch    fill the frame instead of keeping the picture's proportions\n"
    "  --dest N     destination passed to Show: 0 placeholder, 1 screen, 2 paper (default 1)\n"
    "  --catch C    width of the band around the frame's border that counts as on it (default 0)\n"
    "  --quiet      no progress on stderr (\"saving 120 of 5000\") while working through objects\n";

namespace {

constexpr int kLargestSide = 10000;

struct CommandName {
    const wchar_t* name;
    Command command;
};

constexpr CommandName kCommands[] = {
    {L"render", Command::Render}, {L"save", Command::Save},         {L"load", Command::Load},
    {L"inspect", Command::Inspect}, {L"describe", Command::Describe}, {L"help", Command::Help},
    {L"design", Command::Design},   {L"hit", Command::Hit},
};

bool ParseInt(const std::wstring& text, int lowest, int highest, int* value) {
    if (text.empty() || text.size() > 6) return false;
    int v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + (c - L'0');
    }
    if (v < lowest || v > highest) return false;
    *value = v;
    return true;
}

bool ParseSize(const std::wstring& text, int* width, int* height) {
    const std::size_t x = text.find_first_of(L"xX");
    if (x == std::wstring::npos) return false;
    return ParseInt(text.substr(0, x), 1, kLargestSide, width) &&
           ParseInt(text.substr(x + 1), 1, kLargestSide, height);
}

}  // namespace

bool ParseCommandLine(int argc, wchar_t** argv, CommandLine* line, std::wstring* error) {
    *line = CommandLine();
    if (argc < 2) {
        *error = L"no command given";
        return false;
    }
    const std::wstring first = argv[1];
    if (first == L"--help" || first == L"-h" || first == L"/?") return true;
    bool known = false;
    for (const auto& entry : kCommands)
        if (first == entry.name) {
            line->command = entry.command;
            known = true;
        }
    if (!known) {
        *error = L"unknown command \"" + first + L"\"";
        return false;
    }
    // These read their own options.
    if (line->command == Command::Describe || line->command == Command::Design || line->command == Command::Hit)
        return true;

    for (int i = 2; i < argc; ++i) {
        const std::wstring arg = argv[i];
        auto value = [&](std::wstring* out) {
            if (i + 1 >= argc) {
                *error = L"option " + arg + L" needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::wstring text;
        if (arg == L"--help") {
            line->command = Command::Help;
            return true;
        } else if (arg == L"--out") {
            if (!value(&line->out)) return false;
        } else if (arg == L"--project") {
            if (!value(&line->project)) return false;
        } else if (arg == L"--size") {
            if (!value(&text)) return false;
            if (!ParseSize(text, &line->width, &line->height)) {
                *error = L"--size wants WIDTHxHEIGHT, each 1 to 10000, not \"" + text + L"\"";
                return false;
            }
        } else if (arg == L"--dest") {
            if (!value(&text)) return false;
            if (!ParseInt(text, 0, 2, &line->destination)) {
                *error = L"--dest wants 0, 1 or 2, not \"" + text + L"\"";
                return false;
            }
        } else if (arg == L"--stretch") {
            line->stretch = true;
        } else if (arg == L"--quiet") {
            line->quiet = true;
        } else if (arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-') {
            *error = L"unknown option " + arg;
            return false;
        } else {
            line->files.push_back(arg);
        }
    }

    // What each command needs.
    const auto need = [&](bool ok, const wchar_t* message) {
        if (!ok) *error = message;
        return ok;
    };
    switch (line->command) {
        case Command::Render:
            return need(line->files.size() == 1, L"render wants exactly one FILE") &&
                   need(!line->out.empty(), L"render wants --out PAGE.png") &&
                   need(line->project.empty(), L"render takes no --project");
        case Command::Save:
            return need(!line->files.empty(), L"save wants at least one FILE") &&
                   need(!line->project.empty(), L"save wants --project PROJECT") &&
                   need(line->out.empty(), L"save takes no --out");
        case Command::Load:
            return need(line->files.size() == 1, L"load wants exactly one PROJECT") &&
                   need(!line->out.empty(), L"load wants --out PAGE.png") && need(!line->stretch, L"load takes no --stretch: the project holds the setting");
        case Command::Inspect:
            return need(line->files.size() == 1, L"inspect wants exactly one PROJECT") &&
                   need(line->out.empty(), L"inspect takes no --out");
        case Command::Describe:
        case Command::Design:
        case Command::Hit:
        case Command::Help:
            return need(line->files.empty(), L"this command takes no files");
    }
    return true;
}

}  // namespace rvhost
