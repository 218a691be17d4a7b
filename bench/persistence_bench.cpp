// Persistence and drawing of the OLE container report object, measured side
// by side with the platform doing the same work directly (the floor), in one
// run. One line per figure, "name: value (target <= limit)"; the exit code is
// non-zero when a target is missed.
//
//   wine persistence_bench.exe            all figures
//   wine persistence_bench.exe --quick    small sizes and counts only
//
// Figures:
//   set_parameters_<n>MiB   SetParameters with an n MiB embedded block, against
//                           reading the same bytes into memory and OleLoad
//   set_parameters_peak_memory_64MiB
//                           growth of the peak working set during that load,
//                           against the block's size (measured in a fresh process)
//   get_parameters_16MiB    GetParameters of an object the picture server made
//                           from a 16 MiB picture (its first save; "_unchanged":
//                           a save with nothing changed since), against OleSave
//                           into an HGLOBAL ILockBytes plus one Write
//
// Each ratio sets the module's best round against the floor's, the two
// measured in turn, so that a busy machine slows both alike.
//   show_destination_1      Show against Draw of the same IViewObject2 into
//                           the same rectangle
//   objects_10000_*         10,000 objects created, loaded, drawn, released:
//                           time per object; heap blocks, handles and GDI
//                           objects left over against the start
#include <windows.h>
#include <ole2.h>
#include <psapi.h>
#include <wrl/client.h>

#include <engine/extension_module.h>
#include <nvut20.h>
#include <object/param_list.h>
#include <object/record_fields.h>
#include <support/process_resources.h>

#include <algorithm>
#include <type_traits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;

constexpr DWORD kMiB = 1u << 20;
// {6D0B3E4A-2C55-4F6B-9E1A-7C3D2B1A0F02}: no server anywhere, as on a machine without it.
const CLSID kStoredClass = {0x6d0b3e4a, 0x2c55, 0x4f6b, {0x9e, 0x1a, 0x7c, 0x3d, 0x2b, 0x1a, 0x0f, 0x02}};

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
    if (!(value <= target)) ++g_missed;
}

void Report(const char* name, double value, const char* unit) {
    std::printf("%s: %.1f %s\n", name, value, unit);
    std::fflush(stdout);
}

// The time of `work`: either what it returns (work that times itself) or the
// time the call takes.
template <class Work>
double TimeOf(Work&& work) {
    if constexpr (std::is_same_v<decltype(work()), double>) {
        return work();
    } else {
        const double start = Now();
        work();
        return Now() - start;
    }
}

// The module's time against the floor's for the same work: both warmed up,
// then measured in turn, round by round, so that a burst of load on the
// machine falls on both sides alike; each side's best round counts (what
// the machine lets the work do undisturbed).
struct Pair {
    double module = 0;
    double floor = 0;
    double Ratio() const { return module / floor; }
};

template <class ModuleWork, class FloorWork>
Pair Alternately(int rounds, ModuleWork&& module, FloorWork&& floor) {
    module();
    floor();
    Pair best{1e300, 1e300};
    for (int i = 0; i < rounds; ++i) {
        best.module = std::min(best.module, TimeOf(module));
        best.floor = std::min(best.floor, TimeOf(floor));
    }
    return best;
}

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

std::string Le32(DWORD v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// A record of the version written: content provided or not, fitted to its
// frame, of content type `type` with string content `content`.
std::string Record(bool provided, rv::TOLEContentType type, const std::wstring& content) {
    rv::TParamList record;
    record.SetAt(rv::RvParam::Version, rv::kRecordVersion);
    record.SetAt(rv::RvParam::ContentProvided, provided ? L"1" : L"0");
    record.SetAt(rv::RvParam::FitToFrame, L"1");
    record.SetAt(rv::RvParam::ContentType, std::to_wstring(unsigned(type)));
    record.SetAt(rv::RvParam::StringContent, content);
    return record.StoredForm();
}

// What a report object stores for that object: its record, then the block.
std::string StoredStream(const std::string& file) {
    return Record(true, rv::ctObject, L"") + Le32(0x434F4442) + Le32(DVASPECT_CONTENT) + Le32(DWORD(file.size())) + file;
}

ComPtr<IStream> StreamOf(const std::string& bytes) {
    ComPtr<IStream> stream;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    ULONG written = 0;
    stream->Write(bytes.data(), ULONG(bytes.size()), &written);
    return stream;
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

class Bench {
public:
    bool Start() {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring folder(path);
        folder.erase(folder.find_last_of(L"\\/") + 1);
        return m_module.Load((folder + L"nvrv20oc.rvx").c_str());
    }
    ComPtr<rv::IRvXObject> Loaded(IStream* stream) {
        auto object = m_module.NewObject();
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        if (object) object->SetParameters(stream);
        return object;
    }
    // The time SetParameters takes on a new object (made and released
    // outside the timing, as the floor makes no report object).
    double TimedLoad(IStream* stream) {
        auto object = m_module.NewObject();
        stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
        const double start = Now();
        object->SetParameters(stream);
        const double time = Now() - start;
        return time;
    }
    rvhost::ExtensionModule& Module() { return m_module; }

private:
    rvhost::ExtensionModule m_module;
};

void SetParametersFigures(Bench& bench, bool quick) {
    struct Size {
        DWORD mib;
        double target;
        int rounds;
    } const sizes[] = {{1, 1.3, 25}, {16, 1.1, 15}, {64, 1.1, 9}};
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

SIZE_T PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize;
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
    const SIZE_T before = PeakWorkingSet();
    auto object = bench.Loaded(stream.Get());
    const SIZE_T after = PeakWorkingSet();
    std::printf("%lu\n", static_cast<unsigned long>(after > before ? after - before : 0));
    object.Reset();
    warm.Reset();
    OleUninitialize();
    return 0;
}

void PeakMemoryFigure(bool quick) {
    const DWORD mib = quick ? 1 : 64;
    const std::string file = StoredObjectFile(std::size_t(mib) * kMiB);
    wchar_t temp[MAX_PATH], streamFile[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"rvb", 0, streamFile);
    const std::string bytes = StoredStream(file);
    HANDLE out = CreateFileW(streamFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(out, bytes.data(), DWORD(bytes.size()), &written, nullptr);
    CloseHandle(out);

    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --peak \"" + streamFile + L"\"";
    wchar_t resultFile[MAX_PATH];
    GetTempFileNameW(temp, L"rvr", 0, resultFile);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE result = CreateFileW(resultFile, GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = result;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    unsigned long growth = 0;
    if (CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(result);
    if (FILE* f = _wfopen(resultFile, L"r")) {
        if (std::fscanf(f, "%lu", &growth) != 1) growth = 0;
        std::fclose(f);
    }
    DeleteFileW(resultFile);
    DeleteFileW(streamFile);
    char name[64];
    std::snprintf(name, sizeof name, "set_parameters_peak_memory_%luMiB", static_cast<unsigned long>(mib));
    Figure(name, growth ? double(growth) / double(file.size()) : 99.0, 2.5);
}

// A BMP file of side x side pixels, 32 bits each, in the temporary folder.
std::wstring PictureFile(int side) {
    wchar_t temp[MAX_PATH], name[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    GetTempFileNameW(temp, L"rvp", 0, name);
    std::wstring path = std::wstring(name) + L".bmp";
    DeleteFileW(name);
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

// GetParameters of an object the picture server made from a file (a real
// save by the server), against OleSave of an object made from the same file
// into an HGLOBAL ILockBytes plus one Write. Like every object the module
// saves, the floor's object carries a presentation that draws without the
// server (a metafile the cache fills itself), so both save the same data.
void GetParametersFigures(Bench& bench, bool quick) {
    HMODULE server = LoadLibraryW(L"picture_server.dll");
    using Export = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = server ? reinterpret_cast<Export>(GetProcAddress(server, "DllRegisterServer")) : nullptr;
    if (!registerServer || FAILED(registerServer())) {
        std::printf("get_parameters: the picture server cannot be registered\n");
        ++g_missed;
        return;
    }
    const int side = quick ? 512 : 2048;  // 1 or 16 MiB of pixels
    const std::wstring picture = PictureFile(side);
    auto recordStream = StreamOf(Record(false, rv::ctFile, picture));

    ComPtr<IOleObject> floorObject;
    {
        ComPtr<ILockBytes> bytes;
        CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
        ComPtr<IStorage> storage;
        StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
        FORMATETC presentation{CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
        OleCreateFromFile(CLSID_NULL, picture.c_str(), IID_IOleObject, OLERENDER_FORMAT, &presentation, nullptr,
                          storage.Get(), reinterpret_cast<void**>(floorObject.GetAddressOf()));
    }
    ComPtr<IPersistStorage> persist;
    if (!floorObject || FAILED(floorObject.As(&persist))) {
        std::printf("get_parameters: no object made from the picture file\n");
        ++g_missed;
        return;
    }
    const auto floorSave = [&] {
        const double start = Now();
        ComPtr<ILockBytes> bytes;
        CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes);
        ComPtr<IStorage> storage;
        StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage);
        OleSave(persist.Get(), storage.Get(), FALSE);
        persist->SaveCompleted(nullptr);
        storage.Reset();
        HGLOBAL memory = nullptr;
        GetHGlobalFromILockBytes(bytes.Get(), &memory);
        STATSTG stat{};
        bytes->Stat(&stat, STATFLAG_NONAME);
        ComPtr<IStream> out;
        CreateStreamOnHGlobal(nullptr, TRUE, &out);
        ULONG written = 0;
        out->Write(GlobalLock(memory), stat.cbSize.LowPart, &written);
        GlobalUnlock(memory);
        return Now() - start;
    };

    // Round by round, in turn: a new object's first save, the save of that
    // object unchanged since, and the floor. The object is made outside the
    // timing; each side's best round counts. The first round warms up.
    double first = 1e300, unchanged = 1e300, floor = 1e300;
    for (int round = 0; round <= 5; ++round) {
        auto object = bench.Loaded(recordStream.Get());
        ComPtr<IStream> out;
        CreateStreamOnHGlobal(nullptr, TRUE, &out);
        double start = Now();
        object->GetParameters(out.Get());
        const double firstTime = Now() - start;
        CreateStreamOnHGlobal(nullptr, TRUE, &out);
        start = Now();
        object->GetParameters(out.Get());
        const double unchangedTime = Now() - start;
        object.Reset();
        const double floorTime = floorSave();
        if (round == 0) continue;
        first = std::min(first, firstTime);
        unchanged = std::min(unchanged, unchangedTime);
        floor = std::min(floor, floorTime);
    }
    floorObject->Close(OLECLOSE_NOSAVE);
    floorObject.Reset();
    persist.Reset();
    DeleteFileW(picture.c_str());
    if (std::getenv("RV_BENCH_DETAIL"))
        std::printf("  first save %.2f ms, unchanged %.2f ms, floor %.2f ms\n", first * 1e3, unchanged * 1e3,
                    floor * 1e3);
    const char* size = quick ? "1MiB" : "16MiB";
    char name[64];
    std::snprintf(name, sizeof name, "get_parameters_%s", size);
    Figure(name, first / floor, 1.2);
    std::snprintf(name, sizeof name, "get_parameters_%s_unchanged", size);
    Figure(name, unchanged / floor, 1.2);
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
        31, [&] { object->Show(page.dc, &frame, 0, nullptr, 0, 1, false); },
        [&] { view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, page.dc, page.dc, &bounds, nullptr, nullptr, 0); });
    Figure("show_destination_1", times.Ratio(), 1.1);
}

LONG LiveHeapBlocks() {
    UtilTestCounts counts{};
    UtilTestGetCounts(&counts);
    return counts.liveBlocks;
}

// Handle values the process has open, found by asking for each one's flags
// (Wine answers 0 to GetProcessHandleCount).
void ManyObjectsFigures(Bench& bench, bool quick) {
    const int count = quick ? 500 : 10000;
    const std::string bytes = StoredStream(StoredObjectFile(0));
    auto stream = StreamOf(bytes);
    Page page(64, 64);
    const RECT frame{0, 0, 64, 64};
    { bench.Loaded(stream.Get()); }  // the module's lasting allocations first
    const LONG blocks = LiveHeapBlocks();
    const DWORD handles = rvtest::ProbeKernelHandles();
    const DWORD gdi = rvtest::ProbeGdiObjects();
    const double start = Now();
    for (int i = 0; i < count; ++i) {
        auto object = bench.Loaded(stream.Get());
        object->Show(page.dc, &frame, 0, nullptr, 0, 1, false);
    }
    const double perObject = (Now() - start) / count * 1e6;
    char name[64];
    std::snprintf(name, sizeof name, "objects_%d_microseconds_each", count);
    Report(name, perObject, "us");
    std::snprintf(name, sizeof name, "objects_%d_heap_blocks_left", count);
    Figure(name, double(LiveHeapBlocks() - blocks), 0);
    std::snprintf(name, sizeof name, "objects_%d_handles_left", count);
    Figure(name, double(rvtest::ProbeKernelHandles()) - double(handles), 0);
    std::snprintf(name, sizeof name, "objects_%d_gdi_objects_left", count);
    Figure(name, double(rvtest::ProbeGdiObjects()) - double(gdi), 0);
    std::snprintf(name, sizeof name, "objects_%d_module_references_left", count);
    Figure(name, bench.Module().CanUnloadNow() == S_OK ? 0 : 1, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc == 3 && std::wcscmp(argv[1], L"--peak") == 0) return MeasurePeak(argv[2]);
    const bool quick = argc > 1 && std::wcscmp(argv[1], L"--quick") == 0;
    if (FAILED(OleInitialize(nullptr))) return 3;
    int result = 0;
    {
        Bench bench;
        if (!bench.Start()) {
            std::fprintf(stderr, "persistence_bench: cannot load nvrv20oc.rvx\n");
            return 3;
        }
        PeakMemoryFigure(quick);
        SetParametersFigures(bench, quick);
        GetParametersFigures(bench, quick);
        ShowFigure(bench);
        ManyObjectsFigures(bench, quick);
        result = g_missed ? 1 : 0;
    }
    OleUninitialize();
    if (g_missed) std::printf("%d target%s missed\n", g_missed, g_missed == 1 ? "" : "s");
    return result;
}
