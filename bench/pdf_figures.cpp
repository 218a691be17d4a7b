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
#include "bench/pdf_figures.h"

#include <windows.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_tools.h"
#include "common/holders.h"
#include "support/files.h"

namespace rvbench {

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

void Missed(const char* what) {
    std::printf("pdf: %s\n", what);
    std::fflush(stdout);
    ++g_missed;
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
    const rv::UniqueHandleObject thread(process.hThread), started(process.hProcess);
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
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

void Measure(bool quick, const std::wstring& scratch) {
    const std::string unixScratch = UnixPath(scratch);
    if (unixScratch.empty()) return Missed("the benchmark is not on drive Z:, so ghostscript cannot be given its files");
    rvtest::WriteAll(scratch + L"timing.sh", kTimingScript);

    const int photos = quick ? 1 : kPhotos;
    ULONGLONG photoBytes = 0;
    std::wstring photoNames;
    std::string placed;  // viewjpeg.ps's procedure for each photo
    for (int i = 0; i < photos; ++i) {
        const std::wstring photo = scratch + L"photo" + std::to_wstring(i + 1) + L".jpg";
        if (!WritePicture(photo, GUID_ContainerFormatJpeg, quick ? kQuickPhotoWidth : kPhotoWidth,
                          quick ? kQuickPhotoHeight : kPhotoHeight, kPhotoQuality, kGrainBits, unsigned(i + 1)))
            return Missed("cannot write the photos");
        photoBytes += FileSize(photo);
        photoNames += L" " + Quoted(photo);
        placed += "(" + UnixPath(photo) + ") viewJPEG ";
    }
    const std::wstring rvhost = Quoted(BesideSelf(L"rvhost.exe"));
    const std::wstring project = scratch + L"report.rvp", postscript = scratch + L"report.ps";
    const auto succeeded = [](const ChildRun& run) { return run.started && run.exitCode == 0; };
    if (!succeeded(RunChild(rvhost + L" save" + photoNames + L" --project " + Quoted(project) + L" --quiet")))
        return Missed("rvhost save of the photos failed");
    if (!succeeded(RunChild(rvhost + L" print " + Quoted(project) + L" --out " + Quoted(postscript) + L" --dpi " +
                            std::to_wstring(kPrintDpi) + L" --quiet")))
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

void PdfFigures(bool quick) {
    const std::wstring scratch = BesideSelf(L"pdf_bench_") + std::to_wstring(GetCurrentProcessId()) + L"\\";
    if (!CreateDirectoryW(scratch.c_str(), nullptr)) return Missed("cannot make the scratch folder");
    Measure(quick, scratch);
    DeleteFolder(scratch);
}

}  // namespace rvbench
