// rvhost describe: loads the OLE container extension module as the report
// engine does and prints what a new report object tells about itself.
#include <engine/host_engine.h>
#include <engine/extension_module.h>

#include "rvhost/commands.h"
#include "rvhost/host_session.h"

#include <cstdio>
#include <string>

namespace {

std::string Narrow(const wchar_t* text, int length = -1) {
    if (!text) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(size > 0 ? size : 0), '\0');
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), size, nullptr, nullptr);
    if (length < 0 && !out.empty()) out.pop_back();  // the terminator
    return out;
}

std::string Narrow(const rv::Bstr& text) { return Narrow(text.Get(), int(text.Length())); }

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

void PrintBitmap(const char* label, INT_PTR handle) {
    BITMAP bm{};
    if (handle && GetObjectW(reinterpret_cast<HBITMAP>(handle), sizeof bm, &bm))
        std::printf("  %-22s %ld x %ld bitmap\n", label, bm.bmWidth, bm.bmHeight);
    else
        std::printf("  %-22s none\n", label);
}

void Describe(rv::IRvXObject* object) {
    rv::Bstr name, descr, tooltip;
    object->GetName(name.Put());
    object->GetDescr(descr.Put());
    rv::Bstr tooltipOption(L"TooltipDescr");
    object->GetOptionString(tooltipOption.Get(), tooltip.Put());
    std::printf("  %-22s %s\n", "name", Narrow(name).c_str());
    std::printf("  %-22s %s\n", "description", Narrow(descr).c_str());
    std::printf("  %-22s %s\n", "tooltip", Narrow(tooltip).c_str());

    HICON icon = nullptr;
    object->GetIcon(&icon);
    ICONINFO info{};
    if (icon && GetIconInfo(icon, &info)) {
        BITMAP bm{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bm, &bm);
        std::printf("  %-22s %ld x %ld icon\n", "icon", bm.bmWidth, bm.bmHeight);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    } else {
        std::printf("  %-22s none\n", "icon");
    }

    struct {
        INT32 number;
        const char* meaning;
    } const options[] = {{4, "usable in a cell"}, {5, "usable as an object"}, {11, "help context"}, {26, "option 26"}};
    for (const auto& option : options) {
        INT_PTR value = 0;
        HRESULT hr = object->GetOption(option.number, &value);
        std::printf("  option %-2d %-20s %s %ld\n", option.number, option.meaning, Hr(hr), long(value));
    }
    INT_PTR small = 0, large = 0;
    object->GetOption(38, &small);
    object->GetOption(39, &large);
    PrintBitmap("ribbon bitmap, small", small);
    PrintBitmap("ribbon bitmap, large", large);

    bool supported = false;
    object->IsProjectSupported(0, &supported);
    std::printf("  %-22s %s\n", "project supported", supported ? "yes" : "no");
    std::printf("  %-22s %s\n", "page break allowed", object->AllowPageBreak() == S_OK ? "yes" : "no");
}

}  // namespace

namespace rvhost {

int RunDescribe() {
    const std::wstring moduleFile = BesideProgram(L"nvrv20oc.rvx");
    const std::wstring resourceFile = BesideProgram(L"rvhostres.dll");
    const wchar_t* modulePath = moduleFile.c_str();
    const wchar_t* resourcePath = resourceFile.c_str();

    rvhost::ExtensionModule module;
    if (!module.Load(modulePath)) {
        std::printf("rvhost: cannot load %s (error %lu)\n", Narrow(modulePath).c_str(), GetLastError());
        return 1;
    }
    rv::UniqueModule resources(LoadLibraryExW(resourcePath, nullptr, LOAD_LIBRARY_AS_DATAFILE));
    if (!resources) std::printf("rvhost: no resource module %s; texts stay empty\n", Narrow(resourcePath).c_str());

    std::printf("module %s loaded\n", Narrow(modulePath).c_str());
    {
        HRESULT hr = E_FAIL;
        Microsoft::WRL::ComPtr<rv::IRvXObject> object = module.NewObject(&hr);
        if (!object) {
            std::printf("rvhost: the module delivered no report object (%s)\n", Hr(hr));
            return 1;
        }
        auto engine = rvhost::HostEngine::Create();
        engine->OfferAll();
        std::printf("SetRVJob(1, host)        %s\n", Hr(object->SetRVJob(1, engine.Get())));
        std::printf("SetOption(7, resources)  %s\n",
                    Hr(object->SetOption(7, reinterpret_cast<INT_PTR>(resources.Get()))));
        std::printf("new report object:\n");
        Describe(object.Get());

        Microsoft::WRL::ComPtr<rv::IRvXObject> copy;
        std::printf("Clone                    %s\n", Hr(object->Clone(&copy)));
        std::printf("DllCanUnloadNow, objects held    %s\n", Hr(module.CanUnloadNow()));
        object->SetRVJob(0, nullptr);
    }
    std::printf("DllCanUnloadNow, all released    %s\n", Hr(module.CanUnloadNow()));
    module.Unload();
    return 0;
}

}  // namespace rvhost
