// What the benchmark's figures share: the clock, the figure lines and the
// count of targets missed, timing side by side with a floor, child
// processes, the module as a host loads it, records and streams, and the
// photo-like pictures the figures are measured on.
#pragma once

#include <windows.h>
#include <ole2.h>
#include <wrl/client.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "engine/extension_module.h"
#include "object/record_fields.h"

namespace rvbench {

using Microsoft::WRL::ComPtr;

// Seconds of the performance counter.
double Now();

// Targets missed so far; the benchmark's exit code is non-zero when any is.
extern int g_missed;

// "name: value (target <= limit)", counting the target missed when the value
// is above it.
void Figure(const char* name, double value, double target);
// "name: value unit", a figure without a target.
void Report(const char* name, double value, const char* unit);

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

// Four bytes of a little-endian number.
std::string Le32(DWORD v);

// A record of the version written: content provided or not, fitted to its
// frame, of content type `type` with string content `content`.
std::string Record(bool provided, rv::TOLEContentType type, const std::wstring& content);

// A stream in memory holding `bytes`, and one holding nothing.
ComPtr<IStream> StreamOf(const std::string& bytes);
ComPtr<IStream> EmptyStream();
// The bytes of a stream in memory (one of CreateStreamOnHGlobal).
std::string StreamContent(IStream* stream);

// The module, loaded from beside the benchmark as a host loads it.
class Bench {
public:
    bool Start();
    ComPtr<rv::IRvXObject> Loaded(IStream* stream);
    // The time SetParameters takes on a new object (made and released
    // outside the timing, as the floor makes no report object).
    double TimedLoad(IStream* stream);
    rvhost::ExtensionModule& Module() { return m_module; }

private:
    rvhost::ExtensionModule m_module;
};

SIZE_T PeakWorkingSet(HANDLE process);

// A new file of a unique name in the temporary folder.
std::wstring TempFileName(const wchar_t* prefix);
// A unique name in the temporary folder with `extension`, no file made.
std::wstring PicturePath(const wchar_t* extension);
ULONGLONG FileSize(const std::wstring& path);

std::wstring SelfPath();
// The path of a program or file beside the benchmark.
std::wstring BesideSelf(const wchar_t* name);
std::wstring Quoted(const std::wstring& text);

// What a child process did: its exit code, its standard output, the time from
// its start to its end and its peak working set. The peak is asked of the
// running child every few milliseconds (it is a high-water mark, and Wine
// keeps no counters for a process that has ended), last just before it ends.
struct ChildRun {
    bool started = false;
    DWORD exitCode = 0;
    std::string output;
    double seconds = 0;
    SIZE_T peakWorkingSet = 0;
};

ChildRun RunChild(std::wstring commandLine);

// A photo-like picture of width x height written by WIC's encoder of
// `container`: smooth gradients with a grain of 2^grainBits levels, as a
// camera gives; `quality` for a JPEG. Band by band, so that no full copy of
// it is held here. `seed` starts the grain, so that pictures of one size
// can differ.
bool WritePicture(const std::wstring& path, REFGUID container, UINT width, UINT height, float quality, int grainBits,
                  unsigned seed = 12345);

}  // namespace rvbench
