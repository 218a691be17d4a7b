// The PDF of a report of photos, as scripts/print.sh makes it: rvhost
// prints the project at 600 dpi (the picture's own pixels, scaled by the
// printer) and scripts/postscript_to_pdf.sh turns the PostScript into the
// PDF with its default settings (photographs JPEG-compressed).
//
//   pdf_size_vs_pictures   the PDF's bytes against the photos' own file bytes
//   pdf_conversion_time    the conversion against the floor: ghostscript
//                          turning the same PostScript into a PDF with its
//                          own defaults (RV_BENCH_DETAIL=1 adds ghostscript
//                          placing the JPEG files themselves, viewjpeg.ps,
//                          which passes each file through undecoded)
//
// Ghostscript is a Linux program, which Wine starts but does not wait for:
// each conversion runs under a small shell script that times it and renames
// its result into place when done, and the benchmark waits for that file.
#include "pdf_figures.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bench {

namespace {

using Microsoft::WRL::ComPtr;

// The photos: 3000 x 2000 JPEGs (quick: one of 1200 x 800), smooth gradients
// with a little grain, at a camera's quality.
constexpr UINT kPhotoWidth = 3000, kPhotoHeight = 2000, kQuickPhotoWidth = 1200, kQuickPhotoHeight = 800;
constexpr int kPhotos = 3;
constexpr float kPhotoQuality = 0.9f;
constexpr int kGrainBits = 5;
constexpr int kPrintDpi = 600;
// Rounds of each conversion after one of each that warms up.
constexpr int kRounds = 5, kQuickRounds = 2;
constexpr double kSizeTarget = 2.0, kTimeTarget = 2.0;
// How long a conversion may take before it counts as failed.
constexpr DWORD kPatienceMilliseconds = 300000;
constexpr DWORD kPollMilliseconds = 5;

// The shell script each Linux command runs under: RESULT COMMAND...; it
// writes "exit-code nanoseconds" into RESULT when the command has ended.
constexpr char kTimingScript[] =
    "result=\"$1\"; shift\n"
    "start=$(date +%s%N)\n"
    "\"$@\" >/dev/null 2>&1\n"
    "status=$?\n"
    "end=$(date +%s%N)\n"
    "echo \"$status $((end - start))\" >\"$result.part\" && mv -f \"$result.part\" \"$result\"\n";

int g_missed = 0;

void Figure(const char* name, double value, double target) {
    std::printf("%s: %.2f (target <= %.2f)\n", name, value, target);
    std::fflush(stdout);
    if (!(value <= target)) ++g_missed;
}

void Missed(const char* what) {
    std::printf("pdf: %s\n", what);
    std::fflush(stdout);
    ++g_missed;
}

std::wstring ExeFolder() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    folder.erase(folder.find_last_of(L"\\/") + 1);
    return folder;
}

// The Unix name of a file on Wine's drive Z: (the root folder); empty for
// any other drive.
std::string UnixPath(const std::wstring& path) {
    if (path.size() < 3 || (path[0] != L'Z' && path[0] != L'z') || path[1] != L':') return {};
    std::string unix;
    for (wchar_t c : path.substr(2)) unix += c == L'\\' ? '/' : char(c);
    return unix;
}

std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

ULONGLONG FileSize(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool WriteText(const std::wstring& path, const std::string& text) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
    CloseHandle(file);
    return done;
}

// A photo-like JPEG: gradients in each channel and grain.
bool WritePhoto(const std::wstring& path, UINT width, UINT height, unsigned seed) {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> file;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    ComPtr<IPropertyBag2> options;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&factory))) ||
        FAILED(factory->CreateStream(&file)) || FAILED(file->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) ||
        FAILED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &encoder)) ||
        FAILED(encoder->Initialize(file.Get(), WICBitmapEncoderNoCache)) ||
        FAILED(encoder->CreateNewFrame(&frame, &options)))
        return false;
    PROPBAG2 option{};
    option.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
    VARIANT value{};
    value.vt = VT_R4;
    value.fltVal = kPhotoQuality;
    options->Write(1, &option, &value);
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    if (FAILED(frame->Initialize(options.Get())) || FAILED(frame->SetSize(width, height)) ||
        FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR))
        return false;
    const UINT stride = (width * 3 + 3) & ~3u;
    std::vector<BYTE> row(stride);
    unsigned noise = seed * 2654435761u;
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int grain = int(noise >> (32 - kGrainBits)) - (1 << (kGrainBits - 1));
            const int r = int(255 * x / width), g = int(255 * y / height), b = int(255 * (x + y) / (width + height));
            row[3 * x] = BYTE(std::clamp(b + grain, 0, 255));
            row[3 * x + 1] = BYTE(std::clamp(g + grain, 0, 255));
            row[3 * x + 2] = BYTE(std::clamp(r + grain, 0, 255));
        }
        if (FAILED(frame->WritePixels(1, stride, stride, row.data()))) return false;
    }
    return SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

// A Windows program run to its end, what it prints thrown away; its exit
// code (~0 when it cannot start).
DWORD RunProgram(std::wstring commandLine) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE nothing = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                                 nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = nothing;
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
    if (!started) return ~DWORD(0);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = ~DWORD(0);
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// A Linux command run under the timing script, in the folder `scratch`;
// the seconds it took, or a negative number when it failed or did not end.
double TimedLinuxCommand(const std::wstring& scratch, const std::string& command) {
    const std::wstring result = scratch + L"result";
    DeleteFileW(result.c_str());
    std::wstring line = L"Z:\\usr\\bin\\env sh " + Wide(UnixPath(scratch) + "timing.sh ") + L"\"" +
                        Wide(UnixPath(result)) + L"\" " + Wide(command);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    const DWORD start = GetTickCount();
    while (GetFileAttributesW(result.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount() - start > kPatienceMilliseconds) return -1;
        Sleep(kPollMilliseconds);
    }
    int status = -1;
    unsigned long long nanoseconds = 0;
    if (FILE* f = _wfopen(result.c_str(), L"r")) {
        if (std::fscanf(f, "%d %llu", &status, &nanoseconds) != 2) status = -1;
        std::fclose(f);
    }
    DeleteFileW(result.c_str());
    return status == 0 ? double(nanoseconds) / 1e9 : -1;
}

void DeleteFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

void Measure(bool quick, const std::wstring& scratch) {
    const std::string unixScratch = UnixPath(scratch);
    if (unixScratch.empty()) return Missed("the benchmark is not on drive Z:, so ghostscript cannot be given its files");
    if (!WriteText(scratch + L"timing.sh", kTimingScript)) return Missed("cannot write the timing script");

    const int photos = quick ? 1 : kPhotos;
    ULONGLONG photoBytes = 0;
    std::wstring photoNames;
    std::string placed;  // viewjpeg.ps's procedure for each photo
    for (int i = 0; i < photos; ++i) {
        const std::wstring photo = scratch + L"photo" + std::to_wstring(i + 1) + L".jpg";
        if (!WritePhoto(photo, quick ? kQuickPhotoWidth : kPhotoWidth, quick ? kQuickPhotoHeight : kPhotoHeight,
                        unsigned(i + 1)))
            return Missed("cannot write the photos");
        photoBytes += FileSize(photo);
        photoNames += L" " + Quoted(photo);
        placed += "(" + UnixPath(photo) + ") viewJPEG ";
    }
    const std::wstring rvhost = Quoted(ExeFolder() + L"rvhost.exe");
    const std::wstring project = scratch + L"report.rvp", postscript = scratch + L"report.ps";
    if (RunProgram(rvhost + L" save" + photoNames + L" --project " + Quoted(project) + L" --quiet") != 0)
        return Missed("rvhost save of the photos failed");
    if (RunProgram(rvhost + L" print " + Quoted(project) + L" --out " + Quoted(postscript) + L" --dpi " +
                   std::to_wstring(kPrintDpi) + L" --quiet") != 0)
        return Missed("rvhost print of the photos failed (is the prefix's printer set up?)");

    const std::string script = std::string(RV_SOURCE_DIR) + "/scripts/postscript_to_pdf.sh";
    const std::string conversion =
        "bash \"" + script + "\" \"" + UnixPath(postscript) + "\" \"" + unixScratch + "report.pdf\"";
    const std::string floor = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite \"-sOutputFile=" + unixScratch +
                              "floor.pdf\" \"" + UnixPath(postscript) + "\"";
    const bool detail = std::getenv("RV_BENCH_DETAIL") != nullptr;
    const std::string placing = "gs -q -dSAFER \"--permit-file-read=" + unixScratch +
                                "\" -dBATCH -dNOPAUSE -sDEVICE=pdfwrite \"-sOutputFile=" + unixScratch +
                                "placed.pdf\" viewjpeg.ps -c \"" + placed + "\"";
    double best = 1e300, bestFloor = 1e300, bestPlacing = 1e300;
    const int rounds = quick ? kQuickRounds : kRounds;
    for (int round = 0; round <= rounds; ++round) {
        const double seconds = TimedLinuxCommand(scratch, conversion);
        const double floorSeconds = TimedLinuxCommand(scratch, floor);
        const double placingSeconds = detail ? TimedLinuxCommand(scratch, placing) : 0;
        if (seconds < 0) return Missed("scripts/postscript_to_pdf.sh failed or did not end");
        if (floorSeconds < 0) return Missed("ghostscript's own conversion failed or did not end");
        if (placingSeconds < 0) return Missed("ghostscript placing the JPEGs (viewjpeg.ps) failed or did not end");
        if (round == 0) continue;  // warms up: the files in the cache
        best = std::min(best, seconds);
        bestFloor = std::min(bestFloor, floorSeconds);
        bestPlacing = std::min(bestPlacing, placingSeconds);
    }
    const ULONGLONG pdfBytes = FileSize(scratch + L"report.pdf");
    std::printf("  pdf: %d photo%s of %.2f MB printed at %d dpi: PostScript %.1f MB, PDF %.2f MB in %.2f s; "
                "ghostscript's own conversion %.2f MB in %.2f s\n",
                photos, photos == 1 ? "" : "s", double(photoBytes) / 1e6, kPrintDpi, double(FileSize(postscript)) / 1e6,
                double(pdfBytes) / 1e6, best, double(FileSize(scratch + L"floor.pdf")) / 1e6, bestFloor);
    if (detail)
        std::printf("  pdf: ghostscript placing the JPEG files %.2f MB in %.2f s: the conversion %.2f of that\n",
                    double(FileSize(scratch + L"placed.pdf")) / 1e6, bestPlacing, best / bestPlacing);
    Figure("pdf_size_vs_pictures", double(pdfBytes) / double(photoBytes), kSizeTarget);
    Figure("pdf_conversion_time", best / bestFloor, kTimeTarget);
}

}  // namespace

int PdfFigures(bool quick) {
    g_missed = 0;
    const std::wstring scratch = ExeFolder() + L"pdf_bench_" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    if (!CreateDirectoryW(scratch.c_str(), nullptr)) {
        Missed("cannot make the scratch folder");
        return g_missed;
    }
    Measure(quick, scratch);
    DeleteFolder(scratch);
    return g_missed;
}

}  // namespace bench
