// Persistence and drawing of the OLE container report object, measured side
// by side with the platform doing the same work directly (the floor), in one
// run. One line per figure, "name: value (target <= limit)"; the exit code is
// non-zero when a target is missed. RV_BENCH_DETAIL=1 adds the times and
// sizes behind some ratios.
//
//   wine persistence_bench.exe            all figures
//   wine persistence_bench.exe --quick    small sizes and counts only
//   wine persistence_bench.exe [--quick] --only set_parameters,show
//                                         the figures whose names begin so
//
// Each time ratio sets the module's best round against the floor's, the two
// measured in turn, so that a busy machine slows both alike.
//
// Figures:
//   set_parameters_<n>MiB   SetParameters with an n MiB embedded block, against
//                           reading the same bytes into memory and OleLoad
//   set_parameters_peak_memory_64MiB
//                           growth of the peak working set during that load,
//                           against the block's size (measured in a fresh process)
//   get_parameters_16MiB    GetParameters of a new object the picture server
//                           made from a 16 MiB picture, against the same save
//                           without the module: the object saved into its own
//                           storage, one copy behind the record, one Write
//   get_parameters_16MiB_unchanged
//                           a second GetParameters with nothing changed, against
//                           one Write of the bytes it writes
//   stored_size_ratio_10MB_jpeg
//                           bytes stored for a JPEG of about 10 MB taken as file
//                           content, against the file plus the server's
//                           snapshot cap (2400 x 1800 pixels of three bytes)
//   render_<w>x<h>_<format> the whole `rvhost render` process on a PNG or JPEG,
//                           against render_floor (WIC and gdi32 alone);
//                           "_peak_memory": their peak working sets
//   load_100_files_present  SetParameters of objects whose content files are
//                           present, against OleCreateFromFile of the files
//                           (these two in bench/render_figures.cpp)
//   show_destination_1      Show against Draw of the same IViewObject2 into
//                           the same rectangle
//   pdf_size_vs_pictures, pdf_conversion_time
//                           the PDF of a report of photos printed at 600 dpi
//                           (bench/pdf_figures.cpp)
//   print_*                 rvhost print of a report of photos (print_figures.h)
//   objects_10000_*         10,000 objects created, loaded, drawn, released in
//                           a child process: time per object; heap blocks,
//                           handles, GDI objects and module references left
//                           over; "_no_display" the same child with DISPLAY
//                           empty, against the one with the display
#include <windows.h>
#include <ole2.h>
#include <psapi.h>
#include <wincodec.h>
#include <wrl/client.h>

#include "common/module_function.h"
#include "bench/pdf_figures.h"
#include "engine/extension_module.h"
#include <nvut20.h>
#include "object/param_list.h"
#include "object/record_fields.h"
#include "support/process_resources.h"

#include "bench/bench_tools.h"
#include "bench/print_figures.h"
#include "bench/render_figures.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace rvbench;

constexpr DWORD kMiB = 1u << 20;
// {6D0B3E4A-2C55-4F6B-9E1A-7C3D2B1A0F02}: no server anywhere, as on a machine without it.
const CLSID kStoredClass = {0x6d0b3e4a, 0x2c55, 0x4f6b, {0x9e, 0x1a, 0x7c, 0x3d, 0x2b, 0x1a, 0x0f, 0x02}};

std::string LockBytesContent(ILockBytes* bytes) {
    STATSTG stat{};
    bytes->Stat(&stat, STATFLAG_NONAME);
    std::string out(std::size_t(stat.cbSize.QuadPart), '\0');
    ULONG read = 0;
    bytes->ReadAt(ULARGE_INTEGER{}, out.data(), ULONG(out.size()), &read);
    return out;
}

// A compound file of an object of kStoredClass with a small picture in its
// cache and `payload` bytes of data of its own (stream "CONTENTS").
std::string StoredObjectFile(std::size_t payload) {
    ComPtr<ILockBytes> bytes;
    CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    {
        ComPtr<IStorage> storage;
        StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
        ComPtr<IOleObject> object;
        OleCreateDefaultHandler(kStoredClass, nullptr, IID_PPV_ARGS(&object));
        ComPtr<IPersistStorage> persist;
        object.As(&persist);
        persist->InitNew(storage.Get());
        ComPtr<IOleCache> cache;
        object.As(&cache);
        FORMATETC format{CF_DIB, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        DWORD connection = 0;
        cache->Cache(&format, ADVF_PRIMEFIRST, &connection);
        const int side = 64;
        HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + side * side * 4);
        auto* info = static_cast<BITMAPINFOHEADER*>(GlobalLock(dib));
        *info = {sizeof *info, side, side, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        auto* pixels = reinterpret_cast<DWORD*>(info + 1);
        for (int i = 0; i < side * side; ++i) pixels[i] = (i % side) < side / 2 ? 0xC03020 : 0x2040C0;
        GlobalUnlock(dib);
        STGMEDIUM medium{};
        medium.tymed = TYMED_HGLOBAL;
        medium.hGlobal = dib;
        cache->SetData(&format, &medium, TRUE);
        OleSave(persist.Get(), storage.Get(), TRUE);
        persist->SaveCompleted(nullptr);
        object->Close(OLECLOSE_NOSAVE);
        WriteClassStg(storage.Get(), kStoredClass);
        if (payload) {
            ComPtr<IStream> contents;
            storage->CreateStream(L"CONTENTS", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &contents);
            const std::string chunk(kMiB, 'P');
            for (std::size_t done = 0; done < payload; done += chunk.size()) {
                ULONG written = 0;
                contents->Write(chunk.data(), ULONG(std::min(chunk.size(), payload - done)), &written);
            }
        }
        storage->Commit(STGC_DEFAULT);
    }
    return LockBytesContent(bytes.Get());
}

// What a report object stores for that object: its record, then the block.
std::string StoredStream(const std::string& file) {
    return Record(true, rv::ctObject, L"") + Le32(0x434F4442) + Le32(DVASPECT_CONTENT) + Le32(DWORD(file.size())) + file;
}

// The floor of a load: the block's bytes read from the stream into memory once
// and the object loaded from them.
ComPtr<IOleObject> FloorLoad(IStream* stream, LONGLONG offset, DWORD size) {
    LARGE_INTEGER at;
    at.QuadPart = offset;
    stream->Seek(at, STREAM_SEEK_SET, nullptr);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    ULONG read = 0;
    stream->Read(GlobalLock(memory), size, &read);
    GlobalUnlock(memory);
    ComPtr<ILockBytes> bytes;
    CreateILockBytesOnHGlobal(memory, TRUE, &bytes);
    ComPtr<IStorage> storage;
    StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage);
    ComPtr<IOleObject> object;
    if (storage) OleLoad(storage.Get(), IID_IOleObject, nullptr, reinterpret_cast<void**>(object.GetAddressOf()));
    return object;
}

void SetParametersFigures(Bench& bench, bool quick) {
    struct Size {
        DWORD mib;
        double target;
        int rounds;
    } const sizes[] = {{1, 1.15, 25}, {16, 1.1, 15}, {64, 1.1, 9}};
    for (const auto& size : sizes) {
        if (quick && size.mib > 1) break;
        const std::string file = StoredObjectFile(std::size_t(size.mib) * kMiB);
        const std::string bytes = StoredStream(file);
        auto stream = StreamOf(bytes);
        const Pair times = Alternately(
            size.rounds, [&] { return bench.TimedLoad(stream.Get()); },
            [&] {
                const double start = Now();
                ComPtr<IOleObject> object = FloorLoad(stream.Get(), 10 + 12, DWORD(file.size()));
                const double time = Now() - start;
                if (object) object->Close(OLECLOSE_NOSAVE);
                return time;
            });
        char name[64];
        std::snprintf(name, sizeof name, "set_parameters_%luMiB", static_cast<unsigned long>(size.mib));
        Figure(name, times.Ratio(), size.target);
    }
}

// In a fresh process: the stream read from `file`, then one SetParameters.
int MeasurePeak(const wchar_t* file) {
    Bench bench;
    if (FAILED(OleInitialize(nullptr)) || !bench.Start()) return 3;
    HANDLE in = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    const DWORD size = GetFileSize(in, nullptr);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
    DWORD read = 0;
    ReadFile(in, GlobalLock(memory), size, &read, nullptr);
    GlobalUnlock(memory);
    CloseHandle(in);
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(memory, TRUE, &stream);
    auto warm = bench.Module().NewObject();  // the module's own start-up allocations
    const SIZE_T before = PeakWorkingSet(GetCurrentProcess());
    auto object = bench.Loaded(stream.Get());
    const SIZE_T after = PeakWorkingSet(GetCurrentProcess());
    std::printf("%lu\n", static_cast<unsigned long>(after > before ? after - before : 0));
    object.Reset();
    warm.Reset();
    OleUninitialize();
    return 0;
}

void PeakMemoryFigure(bool quick) {
    const DWORD mib = quick ? 1 : 64;
    const std::string file = StoredObjectFile(std::size_t(mib) * kMiB);
    const std::wstring streamFile = TempFileName(L"rvb");
    const std::string bytes = StoredStream(file);
    HANDLE out = CreateFileW(streamFile.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(out);
    const ChildRun run = RunChild(L"\"" + SelfPath() + L"\" --peak \"" + streamFile + L"\"");
    DeleteFileW(streamFile.c_str());
    const unsigned long growth = std::strtoul(run.output.c_str(), nullptr, 10);
    char name[64];
    std::snprintf(name, sizeof name, "set_parameters_peak_memory_%luMiB", static_cast<unsigned long>(mib));
    Figure(name, growth ? double(growth) / double(file.size()) : 99.0, 2.5);
}

// A BMP file of side x side pixels, 32 bits each, in the temporary folder.
std::wstring PictureFile(int side) {
    const std::wstring name = TempFileName(L"rvp");
    std::wstring path = name + L".bmp";
    DeleteFileW(name.c_str());
    const DWORD pixels = DWORD(side) * DWORD(side) * 4;
    BITMAPFILEHEADER file{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + pixels), 0, 0,
                          DWORD(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER))};
    BITMAPINFOHEADER info{sizeof info, side, side, 1, 32, BI_RGB, pixels, 3780, 3780, 0, 0};
    std::vector<DWORD> data(std::size_t(side) * std::size_t(side));
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = DWORD(i * 2654435761u) & 0x00FFFFFF;
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, &file, sizeof file, &written, nullptr);
    WriteFile(out, &info, sizeof info, &written, nullptr);
    WriteFile(out, data.data(), pixels, &written, nullptr);
    CloseHandle(out);
    return path;
}

bool RegisterPictureServer() {
    HMODULE server = LoadLibraryW(L"picture_server.dll");
    using Export = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = rv::ModuleFunction<Export>(server, "DllRegisterServer");
    return registerServer && SUCCEEDED(registerServer());
}

// An object made by the picture server from `picture` in a storage of its
// own in memory, with the presentation every object the module saves carries
// (a metafile the cache fills itself, so that it draws without the server).
struct FloorObject {
    ComPtr<ILockBytes> bytes;
    ComPtr<IStorage> storage;
    ComPtr<IOleObject> object;

    explicit FloorObject(const std::wstring& picture) {
        CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
        StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
        // The presentation the module's objects carry, made as theirs is: by
        // the first save (an object that draws itself is not asked for it before).
        if (storage)
            OleCreateFromFile(CLSID_NULL, picture.c_str(), IID_IOleObject, OLERENDER_DRAW, nullptr, nullptr,
                              storage.Get(), reinterpret_cast<void**>(object.GetAddressOf()));
        ComPtr<IOleCache> cache;
        FORMATETC presentation{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
        DWORD connection = 0;
        if (object && SUCCEEDED(object.As(&cache))) cache->Cache(&presentation, ADVFCACHE_ONSAVE, &connection);
    }
    ~FloorObject() {
        if (object) object->Close(OLECLOSE_NOSAVE);
    }

    // The module's save without the module: the object saves into its own
    // storage, the saved bytes are copied once, behind the record and the
    // block header, into memory that one Write gives to `out`. The time it takes.
    double Save(const std::string& record, IStream* out) const {
        const double start = Now();
        ComPtr<IPersistStorage> persist;
        object.As(&persist);
        OleSave(persist.Get(), storage.Get(), TRUE);
        persist->SaveCompleted(nullptr);
        storage->Commit(STGC_DEFAULT);
        STATSTG stat{};
        bytes->Stat(&stat, STATFLAG_NONAME);
        const DWORD size = stat.cbSize.LowPart;
        std::unique_ptr<char[]> output(new char[record.size() + 12 + size]);
        std::memcpy(output.get(), record.data(), record.size());
        const std::string header = Le32(0x434F4442) + Le32(DVASPECT_CONTENT) + Le32(size);
        std::memcpy(output.get() + record.size(), header.data(), header.size());
        HGLOBAL memory = nullptr;
        GetHGlobalFromILockBytes(bytes.Get(), &memory);
        std::memcpy(output.get() + record.size() + header.size(), GlobalLock(memory), size);
        GlobalUnlock(memory);
        ULONG written = 0;
        out->Write(output.get(), ULONG(record.size() + header.size() + size), &written);
        return Now() - start;
    }
};

// The time of one Write of `bytes` into `out`.
double TimedWrite(const std::string& bytes, IStream* out) {
    const double start = Now();
    ULONG written = 0;
    out->Write(bytes.data(), ULONG(bytes.size()), &written);
    return Now() - start;
}

// GetParameters of an object the picture server made from a file (a real
// save by the server). A new object's first save is set against the same
// save without the module (FloorObject::Save); a save of that object with
// nothing changed since against one Write of the bytes it writes. Objects and
// streams are made outside the timing.
void GetParametersFigures(Bench& bench, bool quick) {
    const int side = quick ? 512 : 2048;  // 1 or 16 MiB of pixels
    const std::wstring picture = PictureFile(side);
    const std::string fileRecord = Record(false, rv::ctFile, picture);
    const std::string objectRecord = Record(true, rv::ctFile, picture);
    auto recordStream = StreamOf(fileRecord);

    // Round by round, in turn; each side's best round counts. The first round
    // warms up.
    double first = 1e300, unchanged = 1e300, floorFirst = 1e300, floorUnchanged = 1e300;
    bool made = true;
    for (int round = 0; round <= 5 && made; ++round) {
        auto object = bench.Loaded(recordStream.Get());
        auto out = EmptyStream();
        double start = Now();
        object->GetParameters(out.Get());
        const double firstTime = Now() - start;
        const std::string saved = StreamContent(out.Get());
        out = EmptyStream();
        start = Now();
        object->GetParameters(out.Get());
        const double unchangedTime = Now() - start;
        object.Reset();

        double floorTime = 0;
        {
            const FloorObject floor(picture);
            made = bool(floor.object);
            auto floorOut = EmptyStream();
            if (made) floorTime = floor.Save(objectRecord, floorOut.Get());
        }
        auto copyOut = EmptyStream();
        const double copyTime = TimedWrite(saved, copyOut.Get());
        if (round == 0) continue;
        first = std::min(first, firstTime);
        unchanged = std::min(unchanged, unchangedTime);
        floorFirst = std::min(floorFirst, floorTime);
        floorUnchanged = std::min(floorUnchanged, copyTime);
    }
    DeleteFileW(picture.c_str());
    if (!made) {
        std::printf("get_parameters: no object made from the picture file\n");
        ++g_missed;
        return;
    }
    if (std::getenv("RV_BENCH_DETAIL"))
        std::printf("  first save %.2f ms (floor %.2f ms), unchanged %.2f ms (one Write %.2f ms)\n", first * 1e3,
                    floorFirst * 1e3, unchanged * 1e3, floorUnchanged * 1e3);
    const char* size = quick ? "1MiB" : "16MiB";
    char name[64];
    std::snprintf(name, sizeof name, "get_parameters_%s", size);
    Figure(name, first / floorFirst, 1.2);
    std::snprintf(name, sizeof name, "get_parameters_%s_unchanged", size);
    Figure(name, unchanged / floorUnchanged, 1.2);
}

struct Page {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Page(int w, int h) {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        old = SelectObject(dc, bitmap);
    }
    ~Page() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

void ShowFigure(Bench& bench) {
    const std::string file = StoredObjectFile(0);
    auto source = StreamOf(StoredStream(file));
    auto object = bench.Loaded(source.Get());
    Page page(512, 512);
    // A square frame for a square picture: Show draws into the whole frame.
    const RECT frame{0, 0, 512, 512};
    ComPtr<ILockBytes> bytes;
    CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
    ULONG written = 0;
    bytes->WriteAt(ULARGE_INTEGER{}, file.data(), ULONG(file.size()), &written);
    ComPtr<IStorage> storage;
    StgOpenStorageOnILockBytes(bytes.Get(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &storage);
    ComPtr<IViewObject2> view;
    OleLoad(storage.Get(), IID_IViewObject2, nullptr, reinterpret_cast<void**>(view.GetAddressOf()));
    const RECTL bounds{0, 0, 512, 512};
    const Pair times = Alternately(
        31, [&] { object->Show(page.dc, &frame, 0, nullptr, 0, rv::kDestinationContent, false); },
        [&] { view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, page.dc, page.dc, &bounds, nullptr, nullptr, 0); });
    Figure("show_destination_1", times.Ratio(), 1.1);
}

// The bytes a report object stores for a JPEG of about 10 MB taken as file
// content, against the file plus the picture server's snapshot cap (2400 x
// 1800 pixels of three bytes).
void StoredSizeFigure(Bench& bench, bool quick) {
    constexpr double kSnapshotCapBytes = 2400.0 * 1800.0 * 3.0;
    const std::wstring picture = PicturePath(L".jpg");
    const UINT width = quick ? 1600 : 6720, height = quick ? 1200 : 5040;
    if (!WritePicture(picture, GUID_ContainerFormatJpeg, width, height, 1.0f, 6)) {
        std::printf("stored_size_ratio: cannot write the JPEG\n");
        ++g_missed;
        return;
    }
    const ULONGLONG fileSize = FileSize(picture);
    auto object = bench.Loaded(StreamOf(Record(false, rv::ctFile, picture)).Get());
    auto out = EmptyStream();
    const HRESULT hr = object->GetParameters(out.Get());
    object.Reset();
    STATSTG stat{};
    out->Stat(&stat, STATFLAG_NONAME);
    DeleteFileW(picture.c_str());
    std::printf("  stored_size: JPEG %u x %u of %.1f MB, stored %.1f MB\n", width, height, double(fileSize) / 1e6,
                double(stat.cbSize.QuadPart) / 1e6);
    const double ratio = SUCCEEDED(hr) ? double(stat.cbSize.QuadPart) / (double(fileSize) + kSnapshotCapBytes) : 99.0;
    Figure(quick ? "stored_size_ratio_jpeg" : "stored_size_ratio_10MB_jpeg", ratio, 2.0);
}

LONG LiveHeapBlocks() {
    UtilTestCounts counts{};
    UtilTestGetCounts(&counts);
    return counts.liveBlocks;
}

// What a run of many objects leaves: the time per object, and heap blocks,
// kernel handles, GDI objects and module references left over against the
// start (handles and GDI objects counted by probing each value: Wine answers
// 0 to GetProcessHandleCount and GetGuiResources).
struct ObjectsRun {
    int windowMade = -1;  // whether this process could make a window
    double microseconds = 0;
    long blocks = -1, handles = -1, gdi = -1, references = -1;
};

// In a child process: `count` objects created, loaded, drawn and released,
// the result written to `resultFile` (through a temporary file renamed over
// it, so that the parent sees it whole or not at all).
int MeasureObjects(int count, const wchar_t* resultFile) {
    Bench bench;
    if (FAILED(OleInitialize(nullptr)) || !bench.Start()) return 3;
    char result[256];
    {
        const std::string bytes = StoredStream(StoredObjectFile(0));
        auto stream = StreamOf(bytes);
        Page page(64, 64);
        const RECT frame{0, 0, 64, 64};
        { bench.Loaded(stream.Get())->Show(page.dc, &frame, 0, nullptr, 0, rv::kDestinationContent, false); }  // lasting allocations first
        const LONG blocks = LiveHeapBlocks();
        const DWORD handles = rvtest::ProbeKernelHandles();
        const DWORD gdi = rvtest::ProbeGdiObjects();
        const double start = Now();
        for (int i = 0; i < count; ++i) {
            auto object = bench.Loaded(stream.Get());
            object->Show(page.dc, &frame, 0, nullptr, 0, rv::kDestinationContent, false);
        }
        const double perObject = (Now() - start) / count * 1e6;
        const long blocksLeft = LiveHeapBlocks() - blocks;
        const long handlesLeft = long(rvtest::ProbeKernelHandles()) - long(handles);
        const long gdiLeft = long(rvtest::ProbeGdiObjects()) - long(gdi);
        HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        if (window) DestroyWindow(window);
        std::snprintf(result, sizeof result, "%d %f %ld %ld %ld %d\n", window ? 1 : 0, perObject, blocksLeft,
                      handlesLeft, gdiLeft, bench.Module().CanUnloadNow() == S_OK ? 0 : 1);
    }
    OleUninitialize();
    const std::wstring partial = std::wstring(resultFile) + L".part";
    HANDLE out = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    const bool complete = WriteFile(out, result, DWORD(std::strlen(result)), &written, nullptr);
    CloseHandle(out);
    return complete && MoveFileExW(partial.c_str(), resultFile, MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}

// The objects child, started through the Unix `env` so that it runs with
// DISPLAY as asked (a child a Windows process starts under Wine has the
// parent's Unix environment, whatever its Windows one says; DISPLAY empty
// leaves Wine without a display driver). Wine does not wait for a Unix
// program it starts, so the result comes in a file the child renames into
// place when done.
ObjectsRun ObjectsInChild(int count, bool display) {
    const std::wstring resultFile = TempFileName(L"rvo");
    DeleteFileW(resultFile.c_str());
    std::wstring commandLine = std::wstring(L"Z:\\usr\\bin\\env ") + (display ? L"" : L"DISPLAY= ") + L"wine " +
                               Quoted(SelfPath()) + L" --objects " + std::to_wstring(count) + L" " + Quoted(resultFile);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ObjectsRun run;
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return run;
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    constexpr double kPatienceSeconds = 600;
    const double start = Now();
    while (GetFileAttributesW(resultFile.c_str()) == INVALID_FILE_ATTRIBUTES && Now() - start < kPatienceSeconds)
        Sleep(20);
    if (FILE* f = _wfopen(resultFile.c_str(), L"r")) {
        if (std::fscanf(f, "%d %lf %ld %ld %ld %ld", &run.windowMade, &run.microseconds, &run.blocks, &run.handles,
                        &run.gdi, &run.references) != 6)
            run.windowMade = -1;
        std::fclose(f);
    }
    DeleteFileW(resultFile.c_str());
    Sleep(500);  // the child's Wine process ends
    return run;
}

// 10,000 objects with the display and without one (a child whose DISPLAY is
// empty: Wine has no display driver there, and no window can be made), the
// two children started in turn; each side's best round. Nothing may be left
// on either side.
void ManyObjectsFigures(bool quick) {
    const int count = quick ? 500 : 10000;
    const int rounds = quick ? 1 : 3;
    // Each side's best time, and the most any of its rounds left over.
    ObjectsRun shown{1, 1e300, 0, 0, 0, 0}, hidden{0, 1e300, 0, 0, 0, 0};
    const auto keep = [](ObjectsRun& side, const ObjectsRun& run) {
        side.microseconds = std::min(side.microseconds, run.microseconds);
        side.blocks = std::max(side.blocks, run.blocks);
        side.handles = std::max(side.handles, run.handles);
        side.gdi = std::max(side.gdi, run.gdi);
        side.references = std::max(side.references, run.references);
    };
    for (int round = 0; round < rounds; ++round) {
        const ObjectsRun a = ObjectsInChild(count, true);
        const ObjectsRun b = ObjectsInChild(count, false);
        if (a.windowMade != 1 || b.windowMade != 0) {
            if (a.windowMade != 1) std::printf("objects: the child with the display failed or made no window\n");
            if (b.windowMade != 0) std::printf("objects: the child without a display failed or made a window\n");
            ++g_missed;
            return;
        }
        keep(shown, a);
        keep(hidden, b);
    }
    char name[64];
    const auto leftovers = [&](const char* side, const ObjectsRun& run) {
        const struct {
            const char* what;
            long value;
        } left[] = {{"heap_blocks", run.blocks}, {"handles", run.handles}, {"gdi_objects", run.gdi},
                    {"module_references", run.references}};
        for (const auto& item : left) {
            std::snprintf(name, sizeof name, "objects_%d%s_%s_left", count, side, item.what);
            Figure(name, double(item.value), 0);
        }
    };
    std::snprintf(name, sizeof name, "objects_%d_microseconds_each", count);
    Report(name, shown.microseconds, "us");
    leftovers("", shown);
    std::snprintf(name, sizeof name, "objects_%d_no_display_microseconds_each", count);
    Report(name, hidden.microseconds, "us");
    leftovers("_no_display", hidden);
    std::snprintf(name, sizeof name, "objects_%d_no_display", count);
    Figure(name, hidden.microseconds / shown.microseconds, 1.5);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--peak") == 0) return MeasurePeak(argv[2]);
    if (argc == 4 && std::wcscmp(argv[1], L"--objects") == 0) return MeasureObjects(_wtoi(argv[2]), argv[3]);
    bool quick = false;
    std::vector<std::wstring> only;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--quick") == 0) {
            quick = true;
        } else if (std::wcscmp(argv[i], L"--only") == 0 && i + 1 < argc) {
            for (std::wstring list = argv[++i]; !list.empty();) {
                const std::size_t comma = list.find(L',');
                only.push_back(list.substr(0, comma));
                list.erase(0, comma == std::wstring::npos ? list.size() : comma + 1);
            }
        } else {
            std::fprintf(stderr, "usage: persistence_bench [--quick] [--only NAME[,NAME...]]\n");
            return 2;
        }
    }
    // Whether the figures of a group (named by the start of their names) run.
    const auto wanted = [&](const wchar_t* group) {
        return only.empty() || std::any_of(only.begin(), only.end(), [&](const std::wstring& name) {
                   const std::wstring g(group);
                   return g.compare(0, name.size(), name) == 0 || name.compare(0, g.size(), g) == 0;
               });
    };
    if (FAILED(OleInitialize(nullptr))) return 3;
    int result = 0;
    {
        Bench bench;
        if (!bench.Start()) {
            std::fprintf(stderr, "persistence_bench: cannot load nvrv20oc.rvx\n");
            return 3;
        }
        if (wanted(L"set_parameters_peak_memory")) PeakMemoryFigure(quick);
        if (wanted(L"set_parameters_")) SetParametersFigures(bench, quick);
        const bool serverFigures = wanted(L"get_parameters") || wanted(L"stored_size") || wanted(L"render_") ||
                                   wanted(L"load_") || wanted(L"pdf_") || wanted(L"print_");
        if (serverFigures && RegisterPictureServer()) {
            if (wanted(L"get_parameters")) GetParametersFigures(bench, quick);
            if (wanted(L"stored_size")) StoredSizeFigure(bench, quick);
            PictureFileFigures(bench, quick, wanted);
            if (wanted(L"pdf_")) PdfFigures(quick);
            if (wanted(L"print_")) PrintFigures(quick);
        } else if (serverFigures) {
            std::printf("the picture server cannot be registered: no save, stored size, render, load, PDF or print figures\n");
            ++g_missed;
        }
        if (wanted(L"show_")) ShowFigure(bench);
        if (wanted(L"objects_")) ManyObjectsFigures(quick);
        result = g_missed ? 1 : 0;
    }
    OleUninitialize();
    if (g_missed) std::printf("%d target%s missed\n", g_missed, g_missed == 1 ? "" : "s");
    return result;
}
