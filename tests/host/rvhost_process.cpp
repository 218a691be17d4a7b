#include "host/rvhost_process.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "rvhost/user_hive.h"

#include "support/test_support.h"
#include "support/files.h"

namespace hosttest {

namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kWindowWaitMs = 30000;
constexpr DWORD kFinishWaitMs = 60000;

struct Search {
    DWORD id;
    const wchar_t* caption;
    HWND found;
};

// Returning FALSE ends the enumeration at the first match and makes EnumWindows itself report
// FALSE, so the caller reads search->found instead of that result.
BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Longer titles are cut to 63 characters, so a longer caption never matches; neither does an
    // empty one, as GetWindowTextW then returns 0.
    wchar_t text[64] = {};
    if (owner == search->id && IsWindowVisible(window) && IsWindowEnabled(window) &&
        GetWindowTextW(window, text, 64) && lstrcmpW(text, search->caption) == 0) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Any failure to open counts as absent, denied access included.
bool KeyExists(HKEY root, const std::wstring& path) {
    rv::UniqueHkey key;
    return RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

}  // namespace

std::wstring Quoted(const std::wstring& path) { return L"\"" + path + L"\""; }

// The process id keeps test processes running side by side out of each other's keys.
RvhostUserHive::RvhostUserHive() : m_name(L"Software\\rvtest_rvhost_" + std::to_wstring(GetCurrentProcessId())) {
    RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());  // what an earlier run left
    SetEnvironmentVariableW(rvhost::kUserHiveVariable, m_name.c_str());
}

RvhostUserHive::~RvhostUserHive() {
    SetEnvironmentVariableW(rvhost::kUserHiveVariable, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_name.c_str());
}

bool RvhostUserHive::Holds(const wchar_t* key) const { return KeyExists(HKEY_CURRENT_USER, m_name + L"\\" + key); }

bool RealUserHiveHolds(const wchar_t* key) { return KeyExists(HKEY_CURRENT_USER, key); }

// When the log or the process cannot be created, m_process stays empty: WaitForWindow then returns
// null and Finish gives 0xFFFFFFFF.
RvhostProcess::RvhostProcess(const std::wstring& arguments, const std::wstring& log, const std::wstring& program)
    : m_log(log) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    // Read sharing lets Finish read the log even while a child that overran its wait still holds
    // it open for writing.
    HANDLE file = CreateFileW(m_log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    // Closes only this process's handle when the constructor ends; the child keeps its inherited
    // one.
    const rv::UniqueHandleObject out(file);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out.Get();
    startup.hStdError = out.Get();
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // CreateProcessW may write into the command line, so it needs a mutable string.
    std::wstring commandLine = Quoted(program.empty() ? rvtest::BesideExe(L"rvhost.exe") : program) + L" " + arguments;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        m_process.Reset(process.hProcess);
        m_id = process.dwProcessId;
        const rv::UniqueHandleObject thread(process.hThread);
    }
}

RvhostProcess::~RvhostProcess() {
    // A zero wait only asks whether the process is still running.
    if (m_process && WaitForSingleObject(m_process.Get(), 0) == WAIT_TIMEOUT) TerminateProcess(m_process.Get(), 99);
}

HWND RvhostProcess::WaitForWindow(const wchar_t* caption) const {
    if (!m_process) return nullptr;
    const DWORD start = GetTickCount();
    // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFF0 to 0x10 is 0x20, or
    // 32 ms.
    while (GetTickCount() - start < kWindowWaitMs) {
        Search search{m_id, caption, nullptr};
        EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
        if (search.found) return search.found;
        // Serves as both the pause between polls and the check for an early exit.
        if (WaitForSingleObject(m_process.Get(), 50) != WAIT_TIMEOUT) return nullptr;
    }
    return nullptr;
}

// A window that is merely hidden counts as gone too.
bool RvhostProcess::WaitUntilGone(HWND window) const {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kWindowWaitMs) {
        if (!IsWindow(window) || !IsWindowVisible(window)) return true;
        Sleep(50);
    }
    return false;
}

DWORD RvhostProcess::Finish(std::string* output) {
    DWORD code = 0xFFFFFFFF;
    // After a timeout the child runs on until the destructor ends it, and the output so far is
    // still returned.
    if (m_process && WaitForSingleObject(m_process.Get(), kFinishWaitMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(m_process.Get(), &code);
    *output = ReadAll(m_log);
    return code;
}

CommandRun RunRvhost(const std::wstring& arguments, const std::wstring& log, const std::wstring& program) {
    RvhostProcess process(arguments, log, program);
    CommandRun run;
    run.exitCode = process.Finish(&run.output);
    return run;
}

void ExpectFailure(const FailingRun& expected, const std::wstring& log) {
    const CommandRun run = RunRvhost(expected.arguments, log);
    EXPECT_EQ(expected.exitCode, run.exitCode) << expected.what << ": " << run.output;
    EXPECT_NE(std::string::npos, run.output.find(expected.message)) << expected.what << ": " << run.output;
}

Picture ReadPicture(const std::wstring& path) {
    Picture picture;
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, &decoder)) ||
        FAILED(decoder->GetContainerFormat(&picture.format)) || FAILED(decoder->GetFrame(0, &frame)) ||
        FAILED(factory->CreateFormatConverter(&converter)) ||
        FAILED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)))
        return picture;
    converter->GetSize(&picture.width, &picture.height);
    picture.pixels.resize(std::size_t(picture.width) * picture.height);
    converter->CopyPixels(nullptr, picture.width * 4, UINT(picture.pixels.size() * 4),
                          reinterpret_cast<BYTE*>(picture.pixels.data()));
    return picture;
}

void ExpectFittedQuadrants(const Picture& page) {
    // These assertions leave the function on a mismatch, which keeps the unchecked indexing in At
    // within the pixels.
    ASSERT_EQ(656u, page.width);
    ASSERT_EQ(432u, page.height);
    // Probes stay clear of the edges, where scaling may blend colours. The picture spans about x
    // 61 to 595 around the centre (328, 216), so 198 and 458 fall well inside the quadrants, while
    // 30 and 626 fall in the bands.
    struct Probe {
        UINT x, y;
        std::uint32_t colour;
        const char* where;
    } const probes[] = {
        {328 - 130, 216 - 100, 0xFF0000, "top left quadrant"},
        {328 + 130, 216 - 100, 0x00FF00, "top right quadrant"},
        {328 - 130, 216 + 100, 0x0000FF, "bottom left quadrant"},
        {328 + 130, 216 + 100, 0xFFFF00, "bottom right quadrant"},
        {30, 216, 0xFFFFFF, "band left of the picture"},
        {626, 216, 0xFFFFFF, "band right of the picture"},
        {328, 5, 0xFFFFFF, "margin above"},
    };
    for (const auto& probe : probes)
        EXPECT_EQ(probe.colour, page.At(probe.x, probe.y)) << probe.where << std::hex << " at " << probe.x << "," << probe.y;
}

}  // namespace hosttest
