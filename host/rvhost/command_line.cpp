/*
 * Turns the arguments into a CommandLine, driven by tables instead of code per command.
 * ParseCommandLine finds the command's row in kCommands, then walks the remaining arguments once:
 * operands are collected, and each option is looked up in kOptions, tested against the command's
 * masks and handed to its row's reader, which fills the fields. Operand count, required options
 * and the command's own check follow in that order, because the checks rely on the earlier tests
 * having passed. HelpText builds its text from kCommands and kOptionHelp, so a new option or
 * command needs its rows in these tables to be both parsed and explained.
 */
#include "rvhost/command_line.h"

#include "rvhost/numbers.h"
#include "rvhost/page_format.h"

namespace rvhost {

namespace {

// The messages and help texts below spell these limits out as literals ("1 to 10000", "1 to 100"),
// so a changed limit needs those strings changed too.
constexpr long long kLargestSide = 10000;
constexpr long long kLargestIndex = 10000;
constexpr long long kLargestCatchWidth = 10000;
constexpr long long kMostPerPage = 100;

// The options, one bit each, so that a command's set of them is a mask.
enum Option : unsigned {
    // Each value must stay a distinct single bit: the tables join them with | and the parser tests
    // them with &. The last one is bit 16, so an unsigned has room for more.
    kOut = 1u << 0,
    kProject = 1u << 1,
    kSize = 1u << 2,
    kStretch = 1u << 3,
    kDest = 1u << 4,
    kQuiet = 1u << 5,
    kIndex = 1u << 6,
    kRect = 1u << 7,
    kCatch = 1u << 8,
    kSet = 1u << 9,
    kFormula = 1u << 10,
    kEmf = 1u << 11,
    kPrinter = 1u << 12,
    kName = 1u << 13,
    kDpi = 1u << 14,
    kPaper = 1u << 15,
    kPerPage = 1u << 16,
};

// ParseNumber into an int: every range here fits one.
bool ParseInt(const std::wstring& text, long long lowest, long long highest, int* value) {
    long long v = 0;
    // *value is written only on success, so a refused number leaves the field at its default.
    if (!ParseNumber(text, lowest, highest, &v)) return false;
    *value = int(v);
    return true;
}

// "WxH".
bool ReadSize(const std::wstring& text, CommandLine* line) {
    // Either case of the letter separates the sides: "1024X768" splits at 4 into "1024" and "768".
    const std::size_t x = text.find_first_of(L"xX");
    // Width and height have defaults, so their values can't tell whether --size was given;
    // CheckRender needs to know.
    line->sizeGiven = true;
    // The npos test has to come first: without a separator, x + 1 would wrap to 0 and the whole
    // text would be read as both sides.
    return x != std::wstring::npos && ParseInt(text.substr(0, x), 1, kLargestSide, &line->width) &&
           ParseInt(text.substr(x + 1), 1, kLargestSide, &line->height);
}

// "L,T,R,B", each a 32-bit number.
bool ReadRect(const std::wstring& text, CommandLine* line) {
    int values[4] = {};
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t comma = text.find(L',', start);
        // The first three numbers must be followed by a comma and the fourth must not. "1,2,3"
        // fails at i = 2 for want of a comma, "1,2,3,4,5" at i = 3 for having one.
        if ((i < 3) != (comma != std::wstring::npos)) return false;
        const std::wstring part = text.substr(start, i < 3 ? comma - start : std::wstring::npos);
        if (!ParseInt(part, INT32_MIN, INT32_MAX, &values[i])) return false;
        // After the fourth number comma is npos and this wraps to 0, which does no harm because
        // the loop ends there.
        start = comma + 1;
    }
    // The values stand in the order left, top, right, bottom. Equal sides pass, so "5,5,5,5" is
    // accepted as an empty frame.
    if (values[2] < values[0] || values[3] < values[1]) return false;
    // Set only once all four numbers have passed; a rect that holds a value is also the sign that
    // --rect was given.
    line->rect = RECT{values[0], values[1], values[2], values[3]};
    return true;
}

// "NAME=VALUE", the name not empty.
bool ReadVariable(const std::wstring& text, CommandLine* line) {
    // The first equals sign splits, so the value may contain more of them: "A=b=c" gives the name
    // "A" and the value "b=c". "A=" gives an empty value.
    const std::size_t equals = text.find(L'=');
    if (equals == std::wstring::npos || equals == 0) return false;
    // Appended, not looked up: a name given twice stays in the list twice, in the order of the
    // command line.
    line->variables.emplace_back(text.substr(0, equals), text.substr(equals + 1));
    return true;
}

// The resolution has to be one of two exact texts. The range given to ParseInt would let 450
// through, so the comparison before it is what refuses everything in between.
bool ReadDpi(const std::wstring& text, CommandLine* line) {
    line->printSettingsGiven = true;
    return (text == L"300" || text == L"600") && ParseInt(text, 300, 600, &line->dpi);
}

// The name is compared without regard to case, so "letter" and "LETTER" both select Paper::Letter.
bool ReadPaper(const std::wstring& text, CommandLine* line) {
    line->printSettingsGiven = true;
    for (const Paper paper : {Paper::A4, Paper::Letter})
        if (lstrcmpiW(text.c_str(), PaperName(paper)) == 0) {
            line->paper = paper;
            return true;
        }
    return false;
}

// An empty printer field stands for the default printer, so an empty name given on purpose is
// refused instead of quietly selecting the default.
bool ReadPrinter(const std::wstring& text, CommandLine* line) {
    line->printSettingsGiven = true;
    line->printer = text;
    return !text.empty();
}

// One row of the option table. A reader that returns false makes the parser report wants followed
// by the value it was given; readers that accept everything leave wants empty.
struct OptionRule {
    Option option;
    const wchar_t* name;
    const wchar_t* usage;  // as a command that needs it says so
    bool takesValue;
    // Reads the value (empty for an option without one) into the line.
    bool (*read)(const std::wstring& value, CommandLine* line);
    const wchar_t* wants;  // what a bad value is told
};

// What the help says of each option, in the order it lists them.
struct OptionHelp {
    Option option;
    const char* text;
};

// Kept apart from kOptions because the help has its own order. An option without a row here still
// parses, but no help text mentions it.
const OptionHelp kOptionHelp[] = {
    {kOut, "  --out FILE     the page, in the format its extension names (.png, .bmp, .jpg, .tif),\n"
           "                 or the printed document (PostScript)\n"},
    {kEmf, "  --emf FILE     the printed page as an enhanced metafile\n"},
    {kProject, "  --project PROJECT  the project file\n"},
    {kSize, "  --size WxH     page size in pixels, 1 to 10000 each (default 800x600)\n"},
    {kIndex, "  --index N      which object of the project, from 1 (default 1)\n"},
    {kRect, "  --rect L,T,R,B the frame to draw into, in 32-bit numbers, L <= R and T <= B\n"},
    {kStretch, "  --stretch      fill the frame instead of keeping the picture's proportions\n"},
    {kDest, "  --dest N       destination passed to Show: 0 placeholder, 1 screen, 2 paper (default 1)\n"},
    {kCatch, "  --catch C      width of the band around the frame's border that counts as on it (default 0)\n"},
    {kSet, "  --set NAME=VALUE  a variable of the host's formulas (a whole number where VALUE is one);\n"
           "                 may be given more than once\n"},
    {kFormula, "  --formula TEXT prints what the host makes of the formula\n"},
    {kPrinter, "  --printer NAME the printer (default \"Ravelin PostScript\")\n"},
    {kName, "  --name NAME    the printer's name (default \"Ravelin PostScript\")\n"},
    {kDpi, "  --dpi N        the printer's resolution, 300 or 600 (default 300)\n"},
    {kPaper, "  --paper P      A4 or Letter (default A4)\n"},
    {kPerPage, "  --per-page N   how many objects a printed page holds, one under the other, 1 to 100 (default 1)\n"},
    {kQuiet, "  --quiet        no progress on stderr (\"saving 120 of 5000\") while working through objects\n"},
};

// The options that may be given more than once: each adds to the others.
constexpr unsigned kRepeatable = kSet;

// Lambdas without captures convert to the plain function pointer in OptionRule. In "l->out = v,
// true" the comma operator stores the value and then yields true. --name and --printer fill the
// same field, but only --printer marks the print settings as given. The row order also decides
// which missing option is reported first.
const OptionRule kOptions[] = {
    {kOut, L"--out", L"--out FILE", true, [](const std::wstring& v, CommandLine* l) { return l->out = v, true; }, L""},
    {kProject, L"--project", L"--project PROJECT", true,
     [](const std::wstring& v, CommandLine* l) { return l->project = v, true; }, L""},
    {kSize, L"--size", L"--size WxH", true, ReadSize, L"--size wants WIDTHxHEIGHT, each 1 to 10000"},
    {kStretch, L"--stretch", L"--stretch", false,
     [](const std::wstring&, CommandLine* l) { return l->stretch = true; }, L""},
    {kDest, L"--dest", L"--dest 0|1|2", true,
     [](const std::wstring& v, CommandLine* l) { return ParseInt(v, 0, 2, &l->destination); },
     L"--dest wants 0, 1 or 2"},
    {kQuiet, L"--quiet", L"--quiet", false, [](const std::wstring&, CommandLine* l) { return l->quiet = true; },
     L""},
    {kIndex, L"--index", L"--index N", true,
     [](const std::wstring& v, CommandLine* l) { return ParseInt(v, 1, kLargestIndex, &l->index); },
     L"--index wants a number from 1 to 10000"},
    {kRect, L"--rect", L"--rect L,T,R,B", true, ReadRect, L"--rect wants LEFT,TOP,RIGHT,BOTTOM in 32-bit numbers, LEFT <= RIGHT and TOP <= BOTTOM"},
    {kCatch, L"--catch", L"--catch C", true,
     [](const std::wstring& v, CommandLine* l) { return ParseInt(v, 0, kLargestCatchWidth, &l->catchWidth); },
     L"--catch wants a width from 0 to 10000"},
    {kSet, L"--set", L"--set NAME=VALUE", true, ReadVariable, L"--set wants NAME=VALUE"},
    {kFormula, L"--formula", L"--formula TEXT", true,
     [](const std::wstring& v, CommandLine* l) { return l->formula = v, true; }, L""},
    {kEmf, L"--emf", L"--emf PAGE.emf", true, [](const std::wstring& v, CommandLine* l) { return l->emf = v, true; },
     L""},
    {kPrinter, L"--printer", L"--printer NAME", true, ReadPrinter, L"--printer wants a printer's name"},
    {kName, L"--name", L"--name NAME", true, [](const std::wstring& v, CommandLine* l) { return l->printer = v, !v.empty(); },
     L"--name wants the printer's name"},
    {kDpi, L"--dpi", L"--dpi 300|600", true, ReadDpi, L"--dpi wants 300 or 600"},
    {kPaper, L"--paper", L"--paper A4|Letter", true, ReadPaper, L"--paper wants A4 or Letter"},
    {kPerPage, L"--per-page", L"--per-page N", true,
     [](const std::wstring& v, CommandLine* l) { return ParseInt(v, 1, kMostPerPage, &l->perPage); },
     L"--per-page wants a number from 1 to 100"},
};

// The rules between a command's operands and options that a mask cannot say.
using Check = bool (*)(CommandLine* line, std::wstring* error);

// The command's row lists no needed option, so that a missing --project can be answered
// differently with and without FILE. An index of 0 means --index was not given, since its reader
// accepts nothing below 1.
bool CheckDesign(CommandLine* line, std::wstring* error) {
    const bool adding = !line->operands.empty();
    if (line->project.empty())
        *error = adding ? L"design FILE wants --project PROJECT: the object is added to it"
                        : L"design wants FILE or --project PROJECT";
    else if (adding && line->index)
        *error = L"design FILE takes no --index: the new object is added at the end";
    else
        return true;
    return false;
}

// A page is written in the format its name's extension says.
bool CheckPageName(const CommandLine* line, std::wstring* error) {
    // An empty name passes, which render with only --emf depends on; whether a page is required at
    // all is decided elsewhere.
    if (line->out.empty() || PageFormatOf(line->out)) return true;
    *error = L"--out wants a page whose name ends in " + std::wstring(kPageExtensions) + L", not \"" + line->out + L"\"";
    return false;
}

bool CheckLoad(CommandLine* line, std::wstring* error) { return CheckPageName(line, error); }

// Either output will do, which the needs mask can't express as it demands all its bits. Settings
// that would have no effect are refused: printer settings without --emf, and a page size without
// --out. Only then is the page's extension looked at.
bool CheckRender(CommandLine* line, std::wstring* error) {
    if (line->out.empty() && line->emf.empty())
        *error = L"render wants --out PAGE.png or --emf PAGE.emf";
    else if (line->emf.empty() && line->printSettingsGiven)
        *error = L"render takes --printer, --dpi and --paper only with --emf";
    else if (line->out.empty() && line->sizeGiven)
        *error = L"render --emf takes --size only with --out: the printed page has the printer's size";
    else
        return CheckPageName(line, error);
    return false;
}

bool EndsWith(const std::wstring& text, const wchar_t* end) {
    // The length test guards the pointer arithmetic: for a text shorter than the ending, size() -
    // n would wrap around. Case is ignored, so "page.PDF" ends with ".pdf".
    const std::size_t n = wcslen(end);
    return text.size() >= n && lstrcmpiW(text.c_str() + text.size() - n, end) == 0;
}

// The printer writes PostScript; the PDF is made of it on the Linux side.
bool CheckPrint(CommandLine* line, std::wstring* error) {
    if (!EndsWith(line->out, L".pdf")) return true;
    *error = L"print writes PostScript: give --out FILE.ps, or run bash scripts/print.sh PROJECT --out "
             L"FILE.pdf ..., which prints and converts it";
    return false;
}

// Reads both operands without looking at their number, which is fine because the parser runs a
// check only after the operand count has matched the row, here exactly 2.
bool CheckHit(CommandLine* line, std::wstring* error) {
    int x = 0, y = 0;
    if (!ParseInt(line->operands[0], INT32_MIN, INT32_MAX, &x) || !ParseInt(line->operands[1], INT32_MIN, INT32_MAX, &y)) {
        *error = L"hit wants the point as two 32-bit numbers X Y";
        return false;
    }
    line->point = POINT{x, y};
    return true;
}

// The largest size_t, so as an upper limit no operand count can exceed it.
constexpr std::size_t kAny = std::size_t(-1);

// One row of the command table. Bits in needs must also be in takes, otherwise the command would
// demand an option the parser refuses. A null check means the masks and the operand limits say
// everything.
struct CommandRule {
    const wchar_t* name;
    Command command;
    unsigned takes;  // the options it takes
    unsigned needs;  // of those, the ones it cannot do without
    std::size_t fewestOperands, mostOperands;
    const wchar_t* operandsWanted;  // told when their number is wrong
    Check check;
    const char* usage;  // its forms and what it does, as the help gives them
};

// The row order is the order of the whole help. --version has no row: the parser handles it before
// the lookup, and HelpText adds its lines itself.
const CommandRule kCommands[] = {
    {L"render", Command::Render, kOut | kEmf | kSize | kStretch | kDest | kPrinter | kDpi | kPaper, 0, 1, 1,
     L"render wants exactly one FILE", CheckRender,
     "  rvhost render FILE --out PAGE.png [--size WxH] [--stretch] [--dest 0|1|2]\n"
     "  rvhost render FILE --emf PAGE.emf [--out PAGE.png [--size WxH]] [--printer NAME] [--dpi 300|600]\n"
     "                [--paper A4|Letter] [--stretch] [--dest 0|1|2]\n"
     "      embeds FILE in a new OLE container object and draws it into a page; --emf\n"
     "      records the printed page as an enhanced metafile on the printer's resolution\n"},
    {L"save", Command::Save, kProject | kQuiet, kProject, 1, kAny, L"save wants at least one FILE", nullptr,
     "  rvhost save FILE... --project PROJECT [--quiet]\n"
     "      embeds each FILE in an object of its own and stores the objects\n"},
    {L"load", Command::Load, kOut | kSize | kDest | kQuiet, kOut, 1, 1, L"load wants exactly one PROJECT", CheckLoad,
     "  rvhost load PROJECT --out PAGE.png [--size WxH] [--dest 0|1|2] [--quiet]\n"
     "      loads the stored objects and draws them side by side into a page\n"},
    {L"inspect", Command::Inspect, 0, 0, 1, 1, L"inspect wants exactly one PROJECT", nullptr,
     "  rvhost inspect PROJECT\n"
     "      prints each stored object's record and embedded block\n"},
    {L"describe", Command::Describe, kSet | kFormula, 0, 0, 2, L"describe wants at most MODULE and RESOURCES",
     nullptr,
     "  rvhost describe [--set NAME=VALUE]... [--formula TEXT] [MODULE [RESOURCES]]\n"
     "      prints what a new report object tells about itself\n"},
    {L"design", Command::Design, kProject | kIndex, 0, 0, 1, L"design wants at most one FILE", CheckDesign,
     "  rvhost design FILE --project PROJECT\n"
     "  rvhost design --project PROJECT [--index N]\n"
     "      opens the configuration dialog for a new object showing FILE, or for\n"
     "      object N (default 1) of PROJECT; OK stores the object in PROJECT, Cancel\n"
     "      leaves it as it was and exits with 3 (needs a display)\n"},
    {L"hit", Command::Hit, kProject | kIndex | kSize | kRect | kCatch, kProject, 2, 2,
     L"hit wants the point as two 32-bit numbers X Y", CheckHit,
     "  rvhost hit --project PROJECT X Y [--index N] [--size WxH] [--rect L,T,R,B] [--catch C]\n"
     "      draws object N into its frame (the one load gives it on that page, or --rect)\n"
     "      and prints the answers of InObject, OnObject and OnMouseMove for the point\n"},
    {L"print", Command::Print, kOut | kPrinter | kDpi | kPaper | kPerPage | kQuiet, kOut, 1, 1,
     L"print wants exactly one PROJECT", CheckPrint,
     "  rvhost print PROJECT --out FILE.ps [--printer NAME] [--dpi 300|600] [--paper A4|Letter]\n"
     "               [--per-page N] [--quiet]\n"
     "      prints the stored objects on the printer, N a page, into a PostScript file\n"
     "      (scripts/print.sh makes a PDF of it)\n"},
    {L"setup-printer", Command::SetupPrinter, kName, 0, 0, 0, L"setup-printer takes no operands", nullptr,
     "  rvhost setup-printer [--name NAME]\n"
     "      registers the PostScript printer print uses (default \"Ravelin PostScript\")\n"},
    {L"help", Command::Help, 0, 0, 0, 1, L"help takes at most one COMMAND", nullptr,
     "  rvhost help [COMMAND]      or: rvhost COMMAND --help\n"
     "      prints this help, or the help of one command\n"},
};

// Two dashes are required, so "-5" is an operand and hit can take negative coordinates. It also
// means that "-h" after a command is an operand, not a request for help.
bool IsOption(const std::wstring& arg) { return arg.size() > 1 && arg[0] == L'-' && arg[1] == L'-'; }

// Compares exactly, case included. The result points into the static table, so it stays valid and
// nobody frees it; null means there is no such command.
const CommandRule* FindCommand(const std::wstring& name) {
    for (const auto& entry : kCommands)
        if (name == entry.name) return &entry;
    return nullptr;
}

const char kExitCodes[] =
    "exit codes:\n"
    "  0  done\n"
    "  1  the input could not be used: a missing, damaged or foreign file or project, a file no\n"
    "     OLE server embeds, a page or project that cannot be written (the message says which)\n"
    "  2  a bad command line\n"
    "  3  design: the dialog was cancelled; the project is as it was\n"
    "  4  print: the document was written, but some objects did not print (each is named)\n";

// Follows the order of kOptionHelp, whatever the order in which a command's usage names its
// options.
std::string OptionsHelp(unsigned options) {
    std::string text;
    for (const auto& entry : kOptionHelp)
        if (options & entry.option) text += entry.text;
    return text;
}

}  // namespace

// A name that matches no command falls through to the whole help, just as an empty one does.
std::string HelpText(const std::wstring& command) {
    if (const CommandRule* rule = command.empty() ? nullptr : FindCommand(command)) {
        std::string text = std::string("usage:\n") + rule->usage;
        // Commands without options, such as inspect, have a mask of 0 and get no options heading.
        if (rule->takes) text += "\noptions:\n" + OptionsHelp(rule->takes);
        return text + "\nexit codes: see rvhost --help\n";
    }
    std::string text = "usage:\n";
    // Gathers the options of all commands, so the list holds just those that some command takes,
    // each once.
    unsigned all = 0;
    for (const auto& entry : kCommands) {
        text += entry.usage;
        all |= entry.takes;
    }
    text += "  rvhost --version\n"
            "      prints the versions of rvhost and of the module beside it\n"
            "\noptions:\n";
    return text + OptionsHelp(all) + "\n" + kExitCodes;
}

// Starts from a fresh CommandLine, so nothing of an earlier parse survives. After a false return
// the fields may be partly filled, and only *error is meaningful.
bool ParseCommandLine(int argc, wchar_t** argv, CommandLine* line, std::wstring* error) {
    *line = CommandLine();
    if (argc < 2) {
        *error = L"no command given";
        return false;
    }
    const std::wstring first = argv[1];
    if (first == L"--help" || first == L"-h" || first == L"/?") {
        // Nothing needs setting: a fresh CommandLine already has Command::Help and an empty
        // helpFor, which together ask for the whole help.
        if (argc == 2) return true;
        *error = first + L" takes nothing after it";
        return false;
    }
    if (first == L"--version") {
        line->command = Command::Version;
        if (argc == 2) return true;
        *error = L"--version takes nothing after it";
        return false;
    }
    const CommandRule* command = FindCommand(first);
    if (!command) {
        *error = L"unknown command \"" + first + L"\"";
        return false;
    }
    line->command = command->command;

    // The bits of the options seen so far, used to catch repeats here and missing options after
    // the loop.
    unsigned given = 0;
    for (int i = 2; i < argc; ++i) {
        const std::wstring arg = argv[i];
        if (!IsOption(arg)) {
            line->operands.push_back(arg);
            continue;
        }
        // Tested before the option lookup, so it works for every command, even one that takes no
        // options. What was read so far is dropped, which also sets the command back to Help. A
        // mistake further left is still reported first.
        if (arg == L"--help") {
            *line = CommandLine();
            line->helpFor = command->name;
            return true;
        }
        const OptionRule* option = nullptr;
        for (const auto& entry : kOptions)
            if (arg == entry.name) option = &entry;
        if (!option) {
            *error = L"unknown option " + arg;
            return false;
        }
        if (!(command->takes & option->option)) {
            *error = std::wstring(command->name) + L" takes no " + arg;
            return false;
        }
        // An option outside kRepeatable would overwrite its first value, so a second one is an
        // error; --set adds to a list and may repeat.
        if ((given & option->option) && !(kRepeatable & option->option)) {
            *error = L"option " + arg + L" is given twice";
            return false;
        }
        given |= option->option;
        if (option->takesValue && i + 1 >= argc) {
            *error = L"option " + arg + L" needs a value";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so "--out --help" names
        // a file "--help". The increment keeps the loop from reading it again as an operand.
        const std::wstring value = option->takesValue ? argv[++i] : L"";
        if (!option->read(value, line)) {
            *error = std::wstring(option->wants) + L", not \"" + value + L"\"";
            return false;
        }
    }

    // Counted only now because operands and options may be mixed in any order.
    const std::size_t operands = line->operands.size();
    if (operands < command->fewestOperands || operands > command->mostOperands) {
        *error = command->operandsWanted;
        return false;
    }
    // The name is checked here since HelpText would answer an unknown one with the whole help
    // instead of an error.
    if (command->command == Command::Help && operands == 1) {
        if (!FindCommand(line->operands[0])) {
            *error = L"help: unknown command \"" + line->operands[0] + L"\"";
            return false;
        }
        line->helpFor = line->operands[0];
    }
    // Reports the first missing option in table order, worded with its usage: "save wants
    // --project PROJECT".
    for (const auto& option : kOptions)
        if ((command->needs & option.option) && !(given & option.option)) {
            *error = std::wstring(command->name) + L" wants " + option.usage;
            return false;
        }
    // Last, because the checks count on the right number of operands and on options that have been
    // read.
    return !command->check || command->check(line, error);
}

}  // namespace rvhost
