// rvhost --version: the versions of rvhost and of the module beside it, as
// their version resources give them (the module is read, never run).
#include <windows.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/text_conversions.h"

#include "rvhost/commands.h"
#include "rvhost/file_paths.h"

namespace rvhost {
namespace {

constexpr wchar_t kModuleFile[] = L"nvrv20oc.rvx";

// "1.0.0" from a file's fixed version information (a fourth part only when
// it is not 0); nullopt when the file has none.
std::optional<std::string> FileVersionOf(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> info(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, info.data())) return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != VS_FFI_SIGNATURE)
        return std::nullopt;
    std::string text = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                       std::to_string(HIWORD(fixed->dwFileVersionLS));
    if (LOWORD(fixed->dwFileVersionLS)) text += "." + std::to_string(LOWORD(fixed->dwFileVersionLS));
    return text;
}

std::wstring ProgramPath() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
}

}  // namespace

int RunVersion(const CommandLine&) {
    const std::optional<std::string> own = FileVersionOf(ProgramPath());
    std::printf("rvhost %s\n", own ? own->c_str() : "(no version resource)");
    const std::wstring module = BesideProgram(kModuleFile);
    const std::optional<std::string> moduleVersion = FileVersionOf(module);
    if (!moduleVersion) {
        const bool missing = GetFileAttributesW(module.c_str()) == INVALID_FILE_ATTRIBUTES;
        return FailWith(module + (missing ? L": no such module beside rvhost" : L": the module has no version resource"));
    }
    std::printf("%s %s (%s)\n", rv::ToUtf8(kModuleFile).c_str(), moduleVersion->c_str(), rv::ToUtf8(module).c_str());
    return kExitDone;
}

}  // namespace rvhost
