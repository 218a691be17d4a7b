#include "bench/print_figures.h"

#include <windows.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_tools.h"

namespace rvbench {

namespace {

// The photos, as a camera's: 3000 x 2000 pixels, JPEG.
constexpr UINT kPhotoWidth = 3000, kPhotoHeight = 2000;
// A quick run's photos: the fewest pixels that still outnumber the device's
// in a band at 300 dpi, as a photo's do (fewer would measure the scaling up).
constexpr UINT kQuickPhotoWidth = 2400, kQuickPhotoHeight = 1600;
constexpr float kPhotoQuality = 0.9f;
constexpr int kPhotoGrainBits = 3;
// The counts of photos the figures print.
constexpr std::size_t kFewPhotos = 10, kManyPhotos = 100;
constexpr std::size_t kQuickFewPhotos = 1, kQuickManyPhotos = 2;
// Rounds of each side of a time figure (the best counts): one, as each print
// takes seconds and the whole benchmark has to stay within minutes.
constexpr int kRounds = 1;
constexpr int kQuickRounds = 1;

constexpr double kTimeTarget = 1.2;
constexpr double kSizeTarget = 1.2;
constexpr double kMemoryTarget = 1.2;

bool WriteBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool done = WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    CloseHandle(out);
    return done;
}

bool ReadBytes(const std::wstring& path, std::string* bytes) {
    HANDLE in = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    bytes->resize(GetFileSize(in, nullptr));
    DWORD read = 0;
    const bool done = ReadFile(in, bytes->data(), DWORD(bytes->size()), &read, nullptr) && read == bytes->size();
    CloseHandle(in);
    return done;
}

// The photos of a run, each a file of its own in a folder of their own: one
// JPEG encoded, the others the same with a comment of their own after its
// start of image, so that no two files are the same bytes (the server
// shares the decoded pixels of identical files) while each decodes alike.
class Photos {
public:
    ~Photos() {
        for (const auto& path : m_paths) DeleteFileW(path.c_str());
        if (!m_folder.empty()) RemoveDirectoryW(m_folder.c_str());
    }

    bool Make(std::size_t count, UINT width, UINT height) {
        m_folder = TempFileName(L"rvf");
        DeleteFileW(m_folder.c_str());
        if (!CreateDirectoryW(m_folder.c_str(), nullptr)) return false;
        const std::wstring first = m_folder + L"\\photo_0.jpg";
        m_paths.push_back(first);
        std::string jpeg;
        if (!WritePicture(first, GUID_ContainerFormatJpeg, width, height, kPhotoQuality, kPhotoGrainBits) ||
            !ReadBytes(first, &jpeg) || jpeg.size() < 2)
            return false;
        for (std::size_t i = 1; i < count; ++i) {
            const std::string text = "photo " + std::to_string(i);
            const std::size_t length = text.size() + 2;
            const std::string comment = std::string("\xFF\xFE", 2) + char(length >> 8) + char(length & 0xFF) + text;
            const std::wstring path = m_folder + L"\\photo_" + std::to_wstring(i) + L".jpg";
            m_paths.push_back(path);
            if (!WriteBytes(path, jpeg.substr(0, 2) + comment + jpeg.substr(2))) return false;
        }
        return true;
    }

    // The first `count` photos' paths, each quoted, one after another.
    std::wstring Arguments(std::size_t count) const {
        std::wstring arguments;
        for (std::size_t i = 0; i < count && i < m_paths.size(); ++i) arguments += L" " + Quoted(m_paths[i]);
        return arguments;
    }
    const std::wstring& Folder() const { return m_folder; }

private:
    std::wstring m_folder;
    std::vector<std::wstring> m_paths;
};

// A child that must succeed; false with a message when it did not.
bool Succeeded(const ChildRun& run, const char* what) {
    if (run.started && run.exitCode == 0) return true;
    std::printf("print: %s failed (exit code %lu)\n%s", what, static_cast<unsigned long>(run.exitCode),
                run.output.c_str());
    return false;
}

struct PrintRounds {
    bool ok = false;
    ChildRun rvhost, floor;  // each side's best time and least peak
    ULONGLONG rvhostBytes = 0, floorBytes = 0;
};

// rvhost print of `project` and print_floor of the same photos, in turn,
// round by round.
PrintRounds PrintSideBySide(const std::wstring& project, const Photos& photos, std::size_t count, int dpi,
                            int rounds) {
    const std::wstring rvhostOut = photos.Folder() + L"\\rvhost.ps", floorOut = photos.Folder() + L"\\floor.ps";
    const std::wstring dpiText = std::to_wstring(dpi);
    const std::wstring rvhost = Quoted(BesideSelf(L"rvhost.exe")) + L" print " + Quoted(project) + L" --dpi " +
                                dpiText + L" --out " + Quoted(rvhostOut) + L" --quiet";
    const std::wstring floor =
        Quoted(BesideSelf(L"print_floor.exe")) + L" " + dpiText + L" " + Quoted(floorOut) + photos.Arguments(count);
    PrintRounds best;
    best.rvhost.seconds = best.floor.seconds = 1e300;
    best.rvhost.peakWorkingSet = best.floor.peakWorkingSet = ~SIZE_T(0);
    for (int round = 0; round < rounds; ++round) {
        const ChildRun a = RunChild(rvhost);
        if (!Succeeded(a, "rvhost print")) return best;
        const ChildRun b = RunChild(floor);
        if (!Succeeded(b, "print_floor")) return best;
        best.rvhost.seconds = std::min(best.rvhost.seconds, a.seconds);
        best.rvhost.peakWorkingSet = std::min(best.rvhost.peakWorkingSet, a.peakWorkingSet);
        best.floor.seconds = std::min(best.floor.seconds, b.seconds);
        best.floor.peakWorkingSet = std::min(best.floor.peakWorkingSet, b.peakWorkingSet);
    }
    best.rvhostBytes = FileSize(rvhostOut);
    best.floorBytes = FileSize(floorOut);
    DeleteFileW(rvhostOut.c_str());
    DeleteFileW(floorOut.c_str());
    best.ok = best.rvhostBytes && best.floorBytes;
    return best;
}

void Detail(const char* what, const PrintRounds& r) {
    std::printf("  %s: rvhost %.2f s, %.0f MB peak, %.1f MB; floor %.2f s, %.0f MB peak, %.1f MB\n", what,
                r.rvhost.seconds, double(r.rvhost.peakWorkingSet) / 1e6, double(r.rvhostBytes) / 1e6, r.floor.seconds,
                double(r.floor.peakWorkingSet) / 1e6, double(r.floorBytes) / 1e6);
}

// RV_BENCH_PRINT_MANY=N prints N photos instead of 100 for the memory
// figure (a check by hand of a larger report).
std::size_t ManyPhotos(bool quick) {
    wchar_t value[16] = {};
    if (GetEnvironmentVariableW(L"RV_BENCH_PRINT_MANY", value, 16) > 0 && _wtoi(value) > 0)
        return std::size_t(_wtoi(value));
    return quick ? kQuickManyPhotos : kManyPhotos;
}

}  // namespace

void PrintFigures(bool quick) {
    const std::size_t few = quick ? kQuickFewPhotos : kFewPhotos, many = std::max(ManyPhotos(quick), few);
    const int rounds = quick ? kQuickRounds : kRounds;
    const std::wstring rvhost = Quoted(BesideSelf(L"rvhost.exe"));
    if (!Succeeded(RunChild(rvhost + L" setup-printer"), "rvhost setup-printer")) {
        ++g_missed;
        return;
    }
    Photos photos;
    if (!photos.Make(many, quick ? kQuickPhotoWidth : kPhotoWidth, quick ? kQuickPhotoHeight : kPhotoHeight)) {
        std::printf("print: cannot write the photos\n");
        ++g_missed;
        return;
    }
    const std::wstring fewProject = photos.Folder() + L"\\few.rvp", manyProject = photos.Folder() + L"\\many.rvp";
    const auto save = [&](std::size_t count, const std::wstring& project) {
        return Succeeded(RunChild(rvhost + L" save" + photos.Arguments(count) + L" --project " + Quoted(project) +
                                  L" --quiet"),
                         "rvhost save");
    };
    const bool saved = save(few, fewProject) && save(many, manyProject);
    struct Removed {
        std::wstring a, b;
        ~Removed() {
            DeleteFileW(a.c_str());
            DeleteFileW(b.c_str());
        }
    } removed{fewProject, manyProject};
    if (!saved) {
        ++g_missed;
        return;
    }

    char name[80];
    // The few photos printed side by side with the floor at `dpi`, and the
    // time figure of that.
    const auto timed = [&](int dpi, PrintRounds* printed) {
        *printed = PrintSideBySide(fewProject, photos, few, dpi, rounds);
        if (!printed->ok) return false;
        std::snprintf(name, sizeof name, "print %d dpi", dpi);
        Detail(name, *printed);
        std::snprintf(name, sizeof name, "print_%zu_photos_%ddpi", few, dpi);
        Figure(name, printed->rvhost.seconds / printed->floor.seconds, kTimeTarget);
        return true;
    };
    PrintRounds at300, at600;
    if (!timed(300, &at300) || !timed(600, &at600)) {
        ++g_missed;
        return;
    }
    Figure("print_600dpi_postscript_size", double(at600.rvhostBytes) / double(at600.floorBytes), kSizeTarget);

    // The many photos printed once, at 300 dpi, against the few's least peak.
    const std::wstring manyOut = photos.Folder() + L"\\many.ps";
    const ChildRun manyRun =
        RunChild(rvhost + L" print " + Quoted(manyProject) + L" --out " + Quoted(manyOut) + L" --quiet");
    DeleteFileW(manyOut.c_str());
    if (!Succeeded(manyRun, "rvhost print")) {
        ++g_missed;
        return;
    }
    std::printf("  print %zu photos, 300 dpi: rvhost %.2f s, %.0f MB peak\n", many, manyRun.seconds,
                double(manyRun.peakWorkingSet) / 1e6);
    std::snprintf(name, sizeof name, "print_photos_peak_memory_%zu_vs_%zu", few, many);
    Figure(name, double(manyRun.peakWorkingSet) / double(at300.rvhost.peakWorkingSet), kMemoryTarget);
}

}  // namespace rvbench
