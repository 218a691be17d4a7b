// rvhost describe: loads the OLE container extension module as the report
// engine does and prints what a new report object tells about itself.
//
//   rvhost describe [--set NAME=VALUE]... [--formula TEXT] [MODULE [RESOURCES]]
//
// --set gives the host's formulas a variable (a whole number where the value
// is one, else a text); --formula prints what the host makes of a formula.
#include "engine/host_engine.h"
#include "engine/extension_module.h"

#include "common/holders.h"
#include "common/text_conversions.h"

#include "rvhost/commands.h"
#include "rvhost/file_paths.h"
#include "rvhost/host_session.h"
#include "rvhost/numbers.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// A BSTR's text in UTF-8; null reads as empty.
std::string Utf8Of(BSTR text) { return rv::ToUtf8({text, SysStringLen(text)}); }

// Names the results this command is likely to print; any other code shows as "other", without its
// number.
const char* Hr(HRESULT hr) {
    switch (hr) {
        case S_OK: return "S_OK";
        case S_FALSE: return "S_FALSE";
        case E_NOTIMPL: return "E_NOTIMPL";
        case E_FAIL: return "E_FAIL";
        case E_POINTER: return "E_POINTER";
        case E_NOINTERFACE: return "E_NOINTERFACE";
        case E_OUTOFMEMORY: return "E_OUTOFMEMORY";
        default: return "other";
    }
}

// The handle arrives as the plain integer GetOption delivers. Zero, or a handle GetObjectW can't
// read, prints as "none".
void PrintBitmap(const char* label, INT_PTR handle) {
    BITMAP bm{};
    if (handle && GetObjectW(reinterpret_cast<HBITMAP>(handle), sizeof bm, &bm))
        std::printf("  %-22s %ld x %ld bitmap\n", label, bm.bmWidth, bm.bmHeight);
    else
        std::printf("  %-22s none\n", label);
}

// Expects an object that already has its job and its resource module, as RunDescribe sets them
// before the call; without the resources the texts stay empty.
void Describe(rv::IRvXObject* object) {
    rv::Bstr name, descr, tooltip;
    object->GetName(name.Put());
    object->GetDescr(descr.Put());
    rv::Bstr tooltipOption(L"TooltipDescr");
    object->GetOptionString(tooltipOption.Get(), tooltip.Put());
    std::printf("  %-22s %s\n", "name", Utf8Of(name.Get()).c_str());
    std::printf("  %-22s %s\n", "description", Utf8Of(descr.Get()).c_str());
    std::printf("  %-22s %s\n", "tooltip", Utf8Of(tooltip.Get()).c_str());

    HICON icon = nullptr;
    object->GetIcon(&icon);
    ICONINFO info{};
    if (icon && GetIconInfo(icon, &info)) {
        // The two bitmaps are copies made for the caller.
        const rv::UniqueBitmap colour(info.hbmColor), mask(info.hbmMask);
        BITMAP bm{};
        GetObjectW(colour ? colour.Get() : mask.Get(), sizeof bm, &bm);
        std::printf("  %-22s %ld x %ld icon\n", "icon", bm.bmWidth, bm.bmHeight);
    } else {
        std::printf("  %-22s none\n", "icon");
    }

    // The label is only for the printout; the number is what the object is asked for.
    struct {
        INT32 number;
        const char* meaning;
    } const options[] = {{4, "usable in a cell"}, {5, "usable as an object"}, {11, "help context"}, {26, "option 26"}};
    for (const auto& option : options) {
        // Reset for each option, so a call that fails without writing a value shows 0 and not the
        // previous option's answer.
        INT_PTR value = 0;
        HRESULT hr = object->GetOption(option.number, &value);
        // INT_PTR is 32 bits wide in a 32-bit build, so the value is widened to match %lld in both
        // builds.
        std::printf("  option %-2d %-20s %s %lld\n", option.number, option.meaning, Hr(hr),
                    static_cast<long long>(value));
    }
    // Starting from 0 makes an option that delivers nothing print as "none".
    INT_PTR small = 0, large = 0;
    object->GetOption(38, &small);
    object->GetOption(39, &large);
    PrintBitmap("ribbon bitmap, small", small);
    PrintBitmap("ribbon bitmap, large", large);

    bool supported = false;
    object->IsProjectSupported(0, &supported);
    std::printf("  %-22s %s\n", "project supported", supported ? "yes" : "no");
    // The answer is the HRESULT itself: S_OK is yes, and anything else, S_FALSE included, is no.
    std::printf("  %-22s %s\n", "page break allowed", object->AllowPageBreak() == S_OK ? "yes" : "no");
}

void SetVariables(rvhost::HostEngine& engine, const rvhost::CommandLine& line) {
    for (const auto& [name, value] : line.variables) {
        long long number = 0;
        // The range is that of the INT32 the engine gets. "42" becomes a number, while
        // "3000000000" lies above 2147483647 and is passed on as a text.
        if (rvhost::ParseNumber(value, INT32_MIN, INT32_MAX, &number))
            engine.SetVariable(name, INT32(number));
        else
            engine.SetVariable(name, value);
    }
}

// Parses, evaluates and frees the expression under one job number, the same 1 that RunDescribe
// gives the object. There are three outcomes: no value, a value that converts to text, and one
// that doesn't, of which only the type number is printed.
void PrintFormula(rvhost::HostEngine& engine, const wchar_t* formula) {
    constexpr rv::RVJOB kJob = 1;
    const rv::RVEXPR expr = engine.fnRvExprParseW(kJob, formula, rv::kRvTrue);
    rv::Variant value, text;
    const INT32 result = engine.fnRvExprEvaluateVar(kJob, expr, value.Get(), 0);
    if (result == rv::kRvExprNoValue)
        std::printf("formula %s: no value\n", rv::ToUtf8(formula).c_str());
    else if (SUCCEEDED(VariantChangeType(text.Put(), value.Get(), 0, VT_BSTR)))
        std::printf("formula %s: %s\n", rv::ToUtf8(formula).c_str(),
                    Utf8Of(text.Get()->bstrVal).c_str());
    else
        std::printf("formula %s: a value of type %u without a text\n", rv::ToUtf8(formula).c_str(), value.Get()->vt);
    // Reached from all three branches, as none of them returns early; an early return added above
    // would leave the expression unfreed.
    engine.fnRvExprFree(kJob, expr);
}

}  // namespace

namespace rvhost {

int RunDescribe(const CommandLine& line) {
    const std::wstring moduleFile = BesideProgram(L"nvrv20oc.rvx");
    const std::wstring resourceFile = BesideProgram(L"rvhostres.dll");
    // These pointers borrow from the command line or from the two local strings, which both
    // outlive every use below. RESOURCES can only be given after MODULE, since operands are told
    // apart by position.
    const wchar_t* modulePath = line.operands.size() > 0 ? line.operands[0].c_str() : moduleFile.c_str();
    const wchar_t* resourcePath = line.operands.size() > 1 ? line.operands[1].c_str() : resourceFile.c_str();

    rvhost::ExtensionModule module;
    if (!module.Load(modulePath)) {
        // Read at once, before the printing below can change the thread's last error. The bitness
        // in the message comes from the pointer size: 8 bytes make 64, 4 make 32.
        const DWORD error = GetLastError();
        if (error == ERROR_BAD_EXE_FORMAT) {
            // A process loads modules of its own architecture only.
            std::printf("rvhost: cannot load %s: it is no module for a %d-bit program like this rvhost\n",
                        rv::ToUtf8(modulePath).c_str(), int(sizeof(void*) * 8));
        } else {
            std::printf("rvhost: cannot load %s (error %lu)\n", rv::ToUtf8(modulePath).c_str(), error);
        }
        return 1;
    }
    // Mapped as data, so no code of the DLL runs. Failing is not fatal: the object is then handed
    // a null handle. The holder is declared outside the block below so that the resources outlive
    // the object using them.
    rv::UniqueModule resources(LoadLibraryExW(resourcePath, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!resources) std::printf("rvhost: no resource module %s; texts stay empty\n", rv::ToUtf8(resourcePath).c_str());

    std::printf("module %s loaded\n", rv::ToUtf8(modulePath).c_str());
    {
        // The block ends the life of every object from the module before Unload. A release after
        // that would call into code that is no longer mapped.
        HRESULT hr = E_FAIL;
        Microsoft::WRL::ComPtr<rv::IRvXObject> object = module.NewObject(&hr);
        if (!object) {
            std::printf("rvhost: the module delivered no report object (%s)\n", Hr(hr));
            return 1;
        }
        auto engine = rvhost::HostEngine::Create();
        engine->OfferAll();
        SetVariables(*engine.Get(), line);
        // The formula is an optional, so an empty --formula is still evaluated and only a missing
        // one is skipped.
        if (line.formula) PrintFormula(*engine.Get(), line.formula->c_str());
        // The job comes first, then the resources, and only then the questions in Describe, whose
        // answers depend on both.
        std::printf("SetRVJob(1, host)        %s\n", Hr(object->SetRVJob(1, engine.Get())));
        std::printf("SetOption(7, resources)  %s\n",
                    Hr(object->SetOption(7, reinterpret_cast<INT_PTR>(resources.Get()))));
        std::printf("new report object:\n");
        Describe(object.Get());

        Microsoft::WRL::ComPtr<rv::IRvXObject> copy;
        std::printf("Clone                    %s\n", Hr(object->Clone(&copy)));
        // By COM convention S_FALSE is the answer while objects are alive, and S_OK is expected
        // from the second call after the block. Both are only printed; Unload runs whatever they
        // say.
        std::printf("DllCanUnloadNow, objects held    %s\n", Hr(module.CanUnloadNow()));
        // Takes the host away from the object first: locals are destroyed in reverse order, so the
        // engine reference goes before the object does.
        object->SetRVJob(0, nullptr);
    }
    std::printf("DllCanUnloadNow, all released    %s\n", Hr(module.CanUnloadNow()));
    module.Unload();
    return 0;
}

}  // namespace rvhost
