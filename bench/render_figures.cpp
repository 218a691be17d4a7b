#include "bench/render_figures.h"

#include <wincodec.h>

#include <cstdio>
#include <string>
#include <vector>

#include "object/param_fields.h"
#include "object/param_list.h"

namespace rvbench {

namespace {

// One picture rendered by `rvhost render` into its default page, against
// render_floor drawing the same page.
struct RenderCase {
    const wchar_t* extension;  // ".png" or ".jpg": the file's, and the figure's format
    const char* format;
    const GUID* container;
    UINT width;
    UINT height;
    double target;
    bool peakMemory;  // whether the peak working sets are a figure too
};

// The page rvhost renders into by default, which the floor is given.
constexpr int kPageWidth = 800, kPageHeight = 600;
// Photo-like pictures: a PNG with a grain of 2^3 levels, a JPEG of quality 0.9
// with a grain of 2^6 (about 8 MB at 6000 x 4000, as a camera gives).
constexpr int kPngGrainBits = 3, kJpegGrainBits = 6;
constexpr float kJpegQuality = 0.9f;

// The whole `rvhost render` process on the picture, against the floor program
// (render_floor: WIC and gdi32 alone); both started in turn, round by round
// after one round of each that warms up (the file in the cache, the prefix's
// services). Time from start to end and peak working set
// (PROCESS_MEMORY_COUNTERS.PeakWorkingSetSize), each side's best round.
void RenderFigure(const RenderCase& shape, int rounds) {
    const bool jpeg = IsEqualGUID(*shape.container, GUID_ContainerFormatJpeg);
    const std::wstring picture = PicturePath(shape.extension);
    char name[64];
    std::snprintf(name, sizeof name, "render_%ux%u_%s", shape.width, shape.height, shape.format);
    if (!WritePicture(picture, *shape.container, shape.width, shape.height, jpeg ? kJpegQuality : 0,
                      jpeg ? kJpegGrainBits : kPngGrainBits)) {
        std::printf("%s: cannot write the picture\n", name);
        ++g_missed;
        return;
    }
    const std::wstring page = PicturePath(L".png");
    const std::wstring rvhost =
        Quoted(BesideSelf(L"rvhost.exe")) + L" render " + Quoted(picture) + L" --out " + Quoted(page);
    const std::wstring floor = Quoted(BesideSelf(L"render_floor.exe")) + L" " + Quoted(picture) + L" " + Quoted(page) +
                               L" " + std::to_wstring(kPageWidth) + L" " + std::to_wstring(kPageHeight);
    ChildRun best{}, bestFloor{};
    best.seconds = bestFloor.seconds = 1e300;
    best.peakWorkingSet = bestFloor.peakWorkingSet = ~SIZE_T(0);
    bool failed = false;
    for (int round = 0; round <= rounds && !failed; ++round) {
        const ChildRun a = RunChild(rvhost);
        const ChildRun b = RunChild(floor);
        failed = !a.started || a.exitCode != 0 || !b.started || b.exitCode != 0;
        if (round == 0) continue;
        best.seconds = std::min(best.seconds, a.seconds);
        best.peakWorkingSet = std::min(best.peakWorkingSet, a.peakWorkingSet);
        bestFloor.seconds = std::min(bestFloor.seconds, b.seconds);
        bestFloor.peakWorkingSet = std::min(bestFloor.peakWorkingSet, b.peakWorkingSet);
    }
    const double fileMegabytes = double(FileSize(picture)) / 1e6;
    DeleteFileW(picture.c_str());
    DeleteFileW(page.c_str());
    if (failed) {
        std::printf("%s: rvhost render or render_floor failed\n", name);
        ++g_missed;
        return;
    }
    std::printf("  %s (%.0f MB): rvhost %.2f s, %.0f MB peak; floor %.2f s, %.0f MB peak\n", name, fileMegabytes,
                best.seconds, double(best.peakWorkingSet) / 1e6, bestFloor.seconds,
                double(bestFloor.peakWorkingSet) / 1e6);
    Figure(name, best.seconds / bestFloor.seconds, shape.target);
    if (!shape.peakMemory) return;
    std::snprintf(name, sizeof name, "render_%ux%u_%s_peak_memory", shape.width, shape.height, shape.format);
    Figure(name, double(best.peakWorkingSet) / double(bestFloor.peakWorkingSet), 1.5);
}

void RenderFigures(bool quick) {
    const RenderCase full[] = {
        {L".png", "png", &GUID_ContainerFormatPng, 8000, 6000, 1.2, true},
        {L".png", "png", &GUID_ContainerFormatPng, 10000, 7500, 1.2, false},
        {L".jpg", "jpeg", &GUID_ContainerFormatJpeg, 6000, 4000, 1.2, false},
    };
    const RenderCase small[] = {
        {L".png", "png", &GUID_ContainerFormatPng, 2000, 1500, 1.5, true},
        {L".jpg", "jpeg", &GUID_ContainerFormatJpeg, 2000, 1500, 1.5, false},
    };
    if (quick) {
        for (const RenderCase& shape : small) RenderFigure(shape, 2);
    } else {
        for (const RenderCase& shape : full) RenderFigure(shape, 5);
    }
}

// The small pictures of the load figure: each a file of its own, with
// pixels of its own (pictures of the same bytes would share one decoded
// picture in the server).
constexpr UINT kSmallWidth = 160, kSmallHeight = 120;

// The floor of one load: what the module makes of the file, without the
// module: a new storage in memory and OleCreateFromFile into it, with the
// presentation the module's objects carry (a metafile the cache fills).
double FloorLoadOfFile(const std::wstring& file) {
    const double start = Now();
    ComPtr<ILockBytes> bytes;
    ComPtr<IStorage> storage;
    ComPtr<IOleObject> object;
    CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    if (bytes)
        StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
    FORMATETC presentation{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    if (storage)
        OleCreateFromFile(CLSID_NULL, file.c_str(), IID_IOleObject, OLERENDER_FORMAT, &presentation, nullptr,
                          storage.Get(), reinterpret_cast<void**>(object.GetAddressOf()));
    const double time = Now() - start;
    if (object) object->Close(OLECLOSE_NOSAVE);
    return object ? time : 1e300;
}

// Whether the object's record says it holds content.
bool HoldsContent(rv::IRvXObject* object) {
    auto out = EmptyStream();
    if (FAILED(object->GetParameters(out.Get()))) return false;
    return rv::GetString(rv::DecodeStoredText(StreamContent(out.Get())), rv::RvParam::ContentProvided + 1) == L"1";
}

// Report objects of a project whose content files are all present, each
// loaded with SetParameters from what the module stored for it (its record
// naming the file, then the object's block), so that the module makes each
// object anew from its file; against OleCreateFromFile of the same files.
// Time per object, the objects of one round each loaded in turn, each
// side's best round.
void LoadFilesPresentFigure(Bench& bench, bool quick) {
    const int count = quick ? 10 : 100;
    const int rounds = quick ? 2 : 5;
    char name[64];
    std::snprintf(name, sizeof name, "load_%d_files_present", count);
    std::vector<std::wstring> files;
    std::vector<ComPtr<IStream>> stored;
    bool made = true;
    for (int i = 0; i < count && made; ++i) {
        files.push_back(PicturePath(L".png"));
        made = WritePicture(files.back(), GUID_ContainerFormatPng, kSmallWidth, kSmallHeight, 0, kPngGrainBits,
                            unsigned(i + 1));
        // A record naming the file alone makes the object from the file, or none.
        auto object = made ? bench.Loaded(StreamOf(Record(false, rv::ctFile, files.back())).Get()) : nullptr;
        made = object && HoldsContent(object.Get());
        auto out = EmptyStream();
        made = made && SUCCEEDED(object->GetParameters(out.Get()));
        stored.push_back(out);
    }
    Pair perObject{};
    if (made) {
        const Pair times = Alternately(
            rounds,
            [&] {
                double total = 0;
                for (const auto& stream : stored) total += bench.TimedLoad(stream.Get());
                return total;
            },
            [&] {
                double total = 0;
                for (const auto& file : files) total += FloorLoadOfFile(file);
                return total;
            });
        perObject = {times.module / count, times.floor / count};
        made = perObject.floor < 1e300;
    }
    for (const auto& file : files) DeleteFileW(file.c_str());
    if (!made) {
        std::printf("%s: no object made from a picture file\n", name);
        ++g_missed;
        return;
    }
    std::printf("  %s: %.2f ms an object, OleCreateFromFile %.2f ms\n", name, perObject.module * 1e3,
                perObject.floor * 1e3);
    Figure(name, perObject.Ratio(), 1.1);
}

}  // namespace

void PictureFileFigures(Bench& bench, bool quick, const std::function<bool(const wchar_t*)>& wanted) {
    if (wanted(L"render_")) RenderFigures(quick);
    if (wanted(L"load_")) LoadFilesPresentFigure(bench, quick);
}

}  // namespace rvbench
