/*
 * Measures time, memory and file sizes for the benchmark programs and prints the results as figure
 * lines. A measured value goes through Figure, which holds it against a target and raises the
 * shared counter g_missed, or through Report, which only prints it. RunChild builds on the other
 * helpers: it takes a file from TempFileName for the child's output, times the run with Now and
 * samples its memory with PeakWorkingSet. WritePicture makes test images through WIC and needs COM
 * initialized on the calling thread.
 */
#include "bench_tools.h"

#include <psapi.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace bench {

using Microsoft::WRL::ComPtr;

double Now() {
    LARGE_INTEGER frequency, counter;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) / double(frequency.QuadPart);
}

int g_missed = 0;

void Figure(const char* name, double value, double target) {
    std::printf("%s: %.2f (target <= %.2f)\n", name, value, target);
    std::fflush(stdout);
    // Written as a negated <= so that a NaN, such as a ratio of 0 to 0, counts as missed too.
    if (!(value <= target)) ++g_missed;
}

void Report(const char* name, double value, const char* unit) {
    std::printf("%s: %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

SIZE_T PeakWorkingSet(HANDLE process) {
    // Zeroed first, so a failed query yields 0, which the std::max in RunChild then ignores.
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(process, &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
}

std::wstring TempFileName(const wchar_t* prefix) {
    wchar_t temp[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // With 0 as the unique number, Windows picks a free name and creates the empty file, which the
    // caller has to delete.
    GetTempFileNameW(temp, prefix, 0, name);
    return name;
}

std::wstring SelfPath() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return self;
}

// The command line is taken by value because CreateProcessW needs a buffer it may modify.
ChildRun RunChild(std::wstring commandLine) {
    ChildRun run;
    const std::wstring resultFile = TempFileName(L"rvr");
    // The handle must be inheritable, and CreateProcessW must be told to pass handles on, for the
    // child to write here. A file, unlike a pipe, cannot fill up and block the child while this
    // loop only polls.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE result = CreateFileW(resultFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = result;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    const double start = Now();
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        run.started = true;
        // The 5 ms timeout only paces the memory samples; the wait returns as soon as the child
        // ends, so the measured time is not rounded up to a whole poll.
        while (WaitForSingleObject(process.hProcess, 5) == WAIT_TIMEOUT)
            run.peakWorkingSet = std::max(run.peakWorkingSet, PeakWorkingSet(process.hProcess));
        run.seconds = Now() - start;
        run.peakWorkingSet = std::max(run.peakWorkingSet, PeakWorkingSet(process.hProcess));
        GetExitCodeProcess(process.hProcess, &run.exitCode);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(result);
    if (FILE* f = _wfopen(resultFile.c_str(), L"rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) run.output.append(buffer, n);
        std::fclose(f);
    }
    DeleteFileW(resultFile.c_str());
    return run;
}

// A photo-like picture of width x height written by WIC's encoder of
// `container`: smooth gradients with a grain of 2^grainBits levels, as a
// camera gives; `quality` for a JPEG. Band by band, so that no full copy of
// it is held here.
bool WritePicture(const std::wstring& path, REFGUID container, UINT width, UINT height, float quality, int grainBits) {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> file;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&file)) || FAILED(file->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(container, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(file.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, &options)))
        return false;
    // The quality has to be in the property bag before frame->Initialize reads it below.
    if (IsEqualGUID(container, GUID_ContainerFormatJpeg)) {
        PROPBAG2 option{};
        option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_R4;
        value.fltVal = quality;
        options->Write(1, &option, &value);
    }
    // SetPixelFormat may replace this with a format the encoder prefers, hence the comparison
    // afterwards: the rows below are laid out as 24-bit BGR only.
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(frame->Initialize(options.Get())) || FAILED(frame->SetSize(width, height)) ||
        FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return false;
    // Rounds each row up to a multiple of four bytes: a width of 1201 gives 3603 bytes, padded to
    // 3604.
    const UINT stride = (width * 3 + 3) & ~3u;
    const UINT band = 64;
    std::vector<BYTE> rows(std::size_t(stride) * band);
    // A fixed seed, so the same arguments give the same pixels in every run.
    std::uint32_t noise = 12345;
    for (UINT top = 0; top < height; top += band) {
        // The last band may be shorter: at height 800 it starts at 768 and holds 32 rows.
        const UINT count = std::min(band, height - top);
        for (UINT y = top; y < top + count; ++y) {
            BYTE* row = rows.data() + std::size_t(y - top) * stride;
            for (UINT x = 0; x < width; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // Takes the top grainBits bits and centres them on zero: 5 bits give 0 to 31,
                // shifted to -16 to 15. grainBits must be at least 1 for both shifts to be valid.
                const int grain = int(noise >> (32 - grainBits)) - (1 << (grainBits - 1));
                const int r = int(255 * x / width), g = int(255 * y / height), b = int(255 * (x + y) / (width + height));
                // Clamped because the grain can push a channel below 0 or above 255, where the
                // cast to BYTE would wrap.
                row[3 * x] = BYTE(std::clamp(b + grain, 0, 255));
                row[3 * x + 1] = BYTE(std::clamp(g + grain, 0, 255));
                row[3 * x + 2] = BYTE(std::clamp(r + grain, 0, 255));
            }
        }
        if (FAILED(frame->WritePixels(count, stride, stride * count, rows.data()))) return false;
    }
    // WIC wants the frame committed before its encoder.
    return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

std::wstring PicturePath(const wchar_t* extension) {
    const std::wstring name = TempFileName(L"rvq");
    // Only the unique name is wanted, so the placeholder file goes before the extension is added.
    DeleteFileW(name.c_str());
    return name + extension;
}

ULONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// Nothing inside the text is escaped, so it must not contain double quotes itself.
std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring BesideSelf(const wchar_t* name) {
    std::wstring path = SelfPath();
    // Keeps the final separator; with none found, npos + 1 wraps to 0 and the whole path is
    // erased, leaving just the name.
    path.erase(path.find_last_of(L"\\/") + 1);
    return path + name;
}

}  // namespace bench
